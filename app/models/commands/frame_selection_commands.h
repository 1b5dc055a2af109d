#pragma once

// The frame-selection commands that every clip node offers (Select All, Clear Selection, Select
// Frames..., Invert Selection): UI commands on the application's frame selection
// (BaseMovieNode::getFrameSelection), whatever node they belong to; the node is only their
// subject. They need a frame selector whose clip has frames. GUI thread only.

#include <QItemSelection>
#include <QItemSelectionModel>
#include <memory>

#include "app/framework/ui_command.h"

namespace marquelle::app::models {
class BaseMovieNode;
class VideoClipModel;
}  // namespace marquelle::app::models

namespace marquelle::app::models::commands {

// The node and the selection a command applies, empty when made.
class SelectCmd : public framework::UiCommand {
 public:
  explicit SelectCmd(BaseMovieNode& node) : mNode(&node) {}
  framework::BaseSubject* subject() const override;
  // Executable, and a frame selection over a clip with frames.
  bool canExecute() override;
  // Adds the stored selection to the frame selection, or clears it when the stored one is empty.
  int doExecute() override;

 protected:
  SelectCmd(const SelectCmd&) = default;
  // The frame selection and its clip, both null unless the base test passes.
  static std::shared_ptr<QItemSelectionModel> frameSelection(VideoClipModel*& clip);
  // One range over every frame of the clip.
  static QItemSelection wholeClip(VideoClipModel& clip);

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
  // As the base, and the selection is not already the one whole range.
  bool canExecute() override;
  int doExecute() override;
};

class ClearSelectionCmd : public SelectCmd {
 public:
  using SelectCmd::SelectCmd;
  ClearSelectionCmd(const ClearSelectionCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Clear Selection"
  QString name() const override;
  // As the base, and something is selected.
  bool canExecute() override;
  int doExecute() override;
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
  // Toggles every frame; the stored selection plays no part.
  int doExecute() override;
};

}  // namespace marquelle::app::models::commands
