#pragma once

// The player commands that every clip node offers (Play, Rewind, Fast Forward, Go to Last
// Frame): UI commands on the player of the node's clip, never undone. Go to Last Frame waits
// for a clip with frames: an empty clip has no last frame to seek. The node belongs to its
// tree; GUI thread only.

#include "app/framework/ui_command.h"

namespace marquelle::app::models {
class BaseMovieNode;
class Playable;
}  // namespace marquelle::app::models

namespace marquelle::app::models::commands {

// What the four share: the node, which is their subject, and its clip's player.
class PlaybackCommand : public framework::UiCommand {
 public:
  explicit PlaybackCommand(BaseMovieNode& node) : mNode(&node) {}
  framework::BaseSubject* subject() const override;
  // Executable, and the node's clip has a player.
  bool canExecute() override;

 protected:
  PlaybackCommand(const PlaybackCommand&) = default;
  // The player of the node's clip, or null.
  Playable* player() const;
  BaseMovieNode& node() const { return *mNode; }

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
  // Stops a playing player, starts a stopped one.
  int doExecute() override;
};

class RewindCmd : public PlaybackCommand {
 public:
  using PlaybackCommand::PlaybackCommand;
  RewindCmd(const RewindCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Rewind"
  QString name() const override;
  int doExecute() override;
};

class FastFwdCmd : public PlaybackCommand {
 public:
  using PlaybackCommand::PlaybackCommand;
  FastFwdCmd(const FastFwdCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Fast Forward"
  QString name() const override;
  // The player's step forward.
  int doExecute() override;
};

class GoLastFrameCmd : public PlaybackCommand {
 public:
  using PlaybackCommand::PlaybackCommand;
  GoLastFrameCmd(const GoLastFrameCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Go to Last Frame"
  QString name() const override;
  // As the others, and the clip has frames.
  bool canExecute() override;
  int doExecute() override;
};

}  // namespace marquelle::app::models::commands
