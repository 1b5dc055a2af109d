#pragma once

// The player commands that every clip node offers (Play, Rewind, Fast Forward, Go to Last
// Frame): UI commands on the player of the node's clip, never undone. Prototypes so far
// (prototype_only.h). The node belongs to its tree; GUI thread only.

#include "app/framework/ui_command.h"
#include "app/models/commands/prototype_only.h"

namespace marquelle::app::models {
class BaseMovieNode;
}

namespace marquelle::app::models::commands {

// What the four share: the node, which is their subject.
class PlaybackCommand : public PrototypeOnly<framework::UiCommand> {
 public:
  explicit PlaybackCommand(BaseMovieNode& node) : mNode(&node) {}
  framework::BaseSubject* subject() const override;

 protected:
  PlaybackCommand(const PlaybackCommand&) = default;

 private:
  BaseMovieNode* mNode;
};

class PlayCmd : public PlaybackCommand {
 public:
  using PlaybackCommand::PlaybackCommand;
  PlayCmd(const PlayCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Play"
  QString name() const override;
};

class RewindCmd : public PlaybackCommand {
 public:
  using PlaybackCommand::PlaybackCommand;
  RewindCmd(const RewindCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Rewind"
  QString name() const override;
};

class FastFwdCmd : public PlaybackCommand {
 public:
  using PlaybackCommand::PlaybackCommand;
  FastFwdCmd(const FastFwdCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Fast Forward"
  QString name() const override;
};

class GoLastFrameCmd : public PlaybackCommand {
 public:
  using PlaybackCommand::PlaybackCommand;
  GoLastFrameCmd(const GoLastFrameCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Go to Last Frame"
  QString name() const override;
};

}  // namespace marquelle::app::models::commands
