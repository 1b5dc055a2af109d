#pragma once

// CueActionDialog: the modeless "Action Timing" dialog, in which the user times the action of
// each action stream of a camera move's scene against the move. Every change goes straight into
// the move's cue cards, so that the views show it at once; OK turns the edits into one Cue
// Action command run by the application's controller, Cancel (Escape, the close button) puts
// back the cards the dialog found when it was shown.
//
// While it is shown (from showEvent to OK or Cancel) the move is marked busy, so that no command
// changes it meanwhile and no Cue Action executes or undoes on it: an undo there would take the
// dialog's live cards into the history, and Cancel or OK would then write back cards the history
// says were undone. Edit > Undo and Redo are asked again as the mark comes and goes. A dialog
// destroyed while shown lets go of the move.
//
// The main command handler owns it (a child of the main window) and makes a new one for each
// request. The move and its streams are held weakly: when one of them is about to leave its tree
// the dialog closes as a Cancel while they are still in place, and afterwards it does nothing
// more with them. GUI thread only; no slot throws (what the model throws is logged).

#include <QDialog>
#include <map>
#include <memory>
#include <vector>

#include "app/framework/command_ptr.h"
#include "app/models/nodes/camera_move_node.h"

namespace Ui {
class CueAction;
}

namespace marquelle::app::models {
class StreamNode;
}

namespace marquelle::app::handlers {

class NodeRemovalWatch;

class CueActionDialog : public QDialog {
  Q_OBJECT

 public:
  // The node must offer a Cue Action prototype command.
  CueActionDialog(models::CameraMoveNode& node, QWidget* parent);
  // Lets go of the move while shown.
  ~CueActionDialog() override;

  // Brings every control, the command's cue cards and OK's enabled state into line with the node.
  void updateControls();

 protected:
  void showEvent(QShowEvent* event) override;

 public slots:
  void actionSliderChange(int value);
  void cameraSliderChange(int value);
  void relativeTimingChange(int value);
  void align();
  void freezeFrameBefore(bool on);
  void freezeFrameAfter(bool on);
  void streamSelectionChanged();
  void frameChanged();
  void accept() override;
  void reject() override;

 private:
  using SavedCards = std::map<std::weak_ptr<framework::BaseNode>, models::CameraMoveNode::CueCard,
                              std::owner_less<>>;

  // The streams of the selected rows that still exist, in row order.
  std::vector<models::StreamNode*> selectedStreams() const;
  // Changes the card of every selected stream, then refreshes.
  template <class Edit>
  void editSelectedCards(const char* what, Edit&& edit);
  void doUpdateControls();
  void restoreSavedCards();
  // At show: takes the cards Cancel gives back and marks the move busy; nothing while it holds it.
  void holdMove();
  // Clears the mark; nothing unless it holds the move.
  void letGoOfMove();
  // The command passes the controller's check once the dialog's own mark is off, as OK takes it
  // off before it runs the command.
  bool commandCanRun() const;
  // A fresh copy of the node's Cue Action prototype, or empty.
  framework::CommandPtr cloneCueAction() const;
  // The node, while it exists and has not left its tree since the dialog was made.
  models::CameraMoveNode* liveNode() const;
  // Before the node or a stream leaves the tree: cancel, then let go of them.
  void handleLosingNode();

  std::unique_ptr<Ui::CueAction> mForm;
  models::CameraMoveNode* mNode;
  std::weak_ptr<framework::BaseNode> mNodeHandle;
  framework::CommandPtr mCommand;
  SavedCards mSavedCueCards;
  std::vector<std::weak_ptr<framework::BaseNode>> mStreams;
  bool mUpdating = false;
  // Between holdMove and letGoOfMove.
  bool mHolding = false;
  // Set once the node or a stream left the tree: the dialog no longer touches them.
  bool mReleased = false;
  NodeRemovalWatch* mRemovalWatch = nullptr;
};

}  // namespace marquelle::app::handlers
