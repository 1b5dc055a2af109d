#pragma once

// RollingShutterPropertiesDialog: the modeless "Rolling Shutter Properties" dialog, in which the
// user tries shutter rates and slice counts on a rolling-shutter node. Each change of the slider
// or the spin box is applied to the node at once (the views show the corrected clip); OK turns
// the final values into one undoable Set Rolling Shutter Properties command run by the
// application's controller, Cancel (Escape, the close button) puts the node back exactly as it
// was when the dialog was shown, per-frame slice adjustments included.
//
// While it is shown (from showEvent to OK or Cancel) the node is marked busy, so that no command
// changes the node, its analysis or the tree around them under the preview. The preview is also
// taken back when the dialog is destroyed and when the node is about to leave its tree.
//
// The main command handler owns it (a child of the main window). The node is held weakly. GUI
// thread only; no slot throws (what the model throws is logged).

#include <QDialog>
#include <memory>

#include "app/models/nodes/rolling_shutter_node.h"
#include "core/clip/analysis_results.h"

namespace Ui {
class RollingShutterProperties;
}

namespace marquelle::app::handlers {

class NodeRemovalWatch;

class RollingShutterPropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  RollingShutterPropertiesDialog(models::RollingShutterNode& node, QWidget* parent);
  // Takes back a preview still on the node.
  ~RollingShutterPropertiesDialog() override;

  // Whether the node shows the dialog's preview (between showing and OK or Cancel).
  bool isPreviewing() const { return mSavedToolSet != nullptr; }

 public slots:
  void rateSliderChange(int position);
  void sliceCountChange(int value);
  void accept() override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Puts back the saved tool set and results and clears the node's busy mark; nothing when
  // nothing is saved.
  void restore();
  // Applies the edit to a copy of the node's tool set, live.
  template <class Edit>
  void preview(const char* what, Edit&& edit);
  // The node while it exists.
  models::RollingShutterNode* liveNode() const;
  void handleLosingNode();

  std::unique_ptr<core::clip::AnalysisResults> mSavedResults;
  std::unique_ptr<models::RollingShutterNode::ToolSet> mSavedToolSet;
  models::RollingShutterNode* mNode;
  std::weak_ptr<framework::BaseNode> mNodeHandle;
  std::unique_ptr<Ui::RollingShutterProperties> mForm;
  bool mUpdating = false;
  NodeRemovalWatch* mRemovalWatch = nullptr;
};

// The slider position of a rate: floor(100 · rate + 0.5).
int rateSliderPosition(double rate);

}  // namespace marquelle::app::handlers
