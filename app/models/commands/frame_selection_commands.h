#pragma once

// The frame-selection commands that every clip node offers (Select All, Clear Selection, Select
// Frames..., Invert Selection): UI commands on the application's frame selection
// (BaseMovieNode::getFrameSelection), whatever node they belong to; the node is only their
// subject. Prototypes so far (prototype_only.h). GUI thread only.

#include <QItemSelection>

#include "app/framework/ui_command.h"
#include "app/models/commands/prototype_only.h"

namespace marquelle::app::models {
class BaseMovieNode;
}

namespace marquelle::app::models::commands {

// The node and the selection a command applies, empty when made.
class SelectCmd : public PrototypeOnly<framework::UiCommand> {
 public:
  explicit SelectCmd(BaseMovieNode& node) : mNode(&node) {}
  framework::BaseSubject* subject() const override;

 protected:
  SelectCmd(const SelectCmd&) = default;

  BaseMovieNode* mNode;
  QItemSelection mSelection;
};

class SelectAllCmd : public SelectCmd {
 public:
  using SelectCmd::SelectCmd;
  SelectAllCmd(const SelectAllCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Select All"
  QString name() const override;
};

class ClearSelectionCmd : public SelectCmd {
 public:
  using SelectCmd::SelectCmd;
  ClearSelectionCmd(const ClearSelectionCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Clear Selection"
  QString name() const override;
};

class SelectSubsetCmd : public SelectCmd {
 public:
  using SelectCmd::SelectCmd;
  SelectSubsetCmd(const SelectSubsetCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Select Frames..."
  QString name() const override;
  // The frames to select, chosen in the select-frames dialog.
  void setFrames(const QItemSelection& frames) { mSelection = frames; }
};

class InvertSelectionCmd : public SelectCmd {
 public:
  using SelectCmd::SelectCmd;
  InvertSelectionCmd(const InvertSelectionCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Invert Selection"
  QString name() const override;
};

}  // namespace marquelle::app::models::commands
