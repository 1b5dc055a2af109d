/*
 * Lets the user try a rate and a slice count on a live node, then drops the trial or turns it into
 * an undoable command. showEvent saves the node's tool set and results and marks it busy, the two
 * change slots edit the node through preview, and restore takes the trial back on OK, Cancel,
 * destruction or loss of the node. A non-null mSavedToolSet is the sign that a preview is running;
 * preview, restore and accept depend on it.
 */
#include "app/handlers/rolling_shutter_properties_dialog.h"

#include <QSlider>
#include <QSpinBox>
#include <cmath>

#include "app/framework/controller.h"
#include "app/handlers/node_removal_watch.h"
#include "app/models/commands/rolling_shutter_commands.h"
#include "app/views/find_prototype.h"
#include "app/views/guarded.h"
#include "ui_rolling_shutter_properties.h"

namespace marquelle::app::handlers {

namespace {

using models::RollingShutterNode;
using models::commands::SetRollingShutterPropertiesCmd;

constexpr int kMaxSliceCount = 47;

}  // namespace

int rateSliderPosition(double rate) {
  // Rounds to the nearest position, halves upwards: a rate of 0.125 gives 12.5 + 0.5 and so 13.
  const double position = std::floor(100.0 * rate + 0.5);
  // The slider clamps to 0 … 100; a rate that is no number shows as 0.
  if (!(position >= 0.0)) return 0;
  // The range is settled before the cast, since casting a double too large for int is undefined.
  return position > 100.0 ? 100 : static_cast<int>(position);
}

RollingShutterPropertiesDialog::RollingShutterPropertiesDialog(RollingShutterNode& node,
                                                               QWidget* parent)
    : QDialog(parent), mNode(&node), mNodeHandle(node.getSharedPtr()),
      mForm(std::make_unique<Ui::RollingShutterProperties>()) {
  mForm->setupUi(this);
  connect(mForm->rateSlider, &QSlider::valueChanged, this,
          &RollingShutterPropertiesDialog::rateSliderChange);
  connect(mForm->sliceCountSpinner, qOverload<int>(&QSpinBox::valueChanged), this,
          &RollingShutterPropertiesDialog::sliceCountChange);
  // The slots are already connected and setRange may move a value, so mUpdating marks these
  // changes as the code's own and preview ignores them.
  mUpdating = true;
  mForm->rateSlider->setRange(0, 100);
  mForm->sliceCountSpinner->setRange(1, kMaxSliceCount);
  mUpdating = false;
  mRemovalWatch = new NodeRemovalWatch({node.getSharedPtr()}, this);
  connect(mRemovalWatch, &NodeRemovalWatch::losingNode, this,
          &RollingShutterPropertiesDialog::handleLosingNode);
}

RollingShutterPropertiesDialog::~RollingShutterPropertiesDialog() { restore(); }

RollingShutterNode* RollingShutterPropertiesDialog::liveNode() const {
  // The raw mNode is handed out only while the weak handle shows that the node exists, so callers
  // must test for null.
  return mNodeHandle.expired() ? nullptr : mNode;
}

void RollingShutterPropertiesDialog::showEvent(QShowEvent* event) {
  views::guarded("Rolling Shutter Properties: showing", [this] {
    RollingShutterNode* node = liveNode();
    if (node == nullptr) return;
    // A preview still on the node (shown again without OK or Cancel) is kept as it is.
    if (mSavedToolSet == nullptr) {
      // The results are copied first because mSavedToolSet alone marks a running preview: if this
      // copy throws, restore has no half-saved state to act on.
      mSavedResults = std::make_unique<core::clip::AnalysisResults>(node->getAnalysisResults());
      mSavedToolSet = std::make_unique<RollingShutterNode::ToolSet>(node->getToolSet());
    }
    const RollingShutterNode::ToolSet& toolSet = node->getToolSet();
    // The widgets clamp what lies outside their ranges; the node keeps its own values.
    mUpdating = true;
    // A rate of 0.333 shows as 33 but stays 0.333 on the node, because mUpdating keeps the slider
    // from writing 0.33 back.
    mForm->rateSlider->setValue(rateSliderPosition(toolSet.mRate));
    mForm->sliceCountSpinner->setValue(toolSet.mSliceCount);
    mUpdating = false;
    node->setBusy(true);
  });
  QDialog::showEvent(event);
}

template <class Edit>
void RollingShutterPropertiesDialog::preview(const char* what, Edit&& edit) {
  if (mUpdating || mSavedToolSet == nullptr) return;
  views::guarded(what, [&] {
    RollingShutterNode* node = liveNode();
    if (node == nullptr) return;
    RollingShutterNode::ToolSet toolSet = node->getToolSet();
    edit(toolSet);
    node->setToolSet(toolSet, true);
  });
}

void RollingShutterPropertiesDialog::rateSliderChange(int position) {
  preview("Rolling Shutter Properties: the rate",
          [position](RollingShutterNode::ToolSet& toolSet) { toolSet.mRate = position / 100.0; });
}

void RollingShutterPropertiesDialog::sliceCountChange(int value) {
  preview("Rolling Shutter Properties: the granularity",
          [value](RollingShutterNode::ToolSet& toolSet) { toolSet.mSliceCount = value; });
}

void RollingShutterPropertiesDialog::restore() {
  if (mSavedToolSet == nullptr) return;
  // Both copies leave the members before the node is touched, so a second call, such as the
  // destructor's after Cancel, finds nothing to do.
  std::unique_ptr<RollingShutterNode::ToolSet> toolSet = std::move(mSavedToolSet);
  std::unique_ptr<core::clip::AnalysisResults> results = std::move(mSavedResults);
  views::guarded("Rolling Shutter Properties: putting the node back", [&] {
    RollingShutterNode* node = liveNode();
    if (node == nullptr) return;
    // The mark goes first: whatever the node throws, it is not left busy for ever.
    node->setBusy(false);
    node->setToolSet(*toolSet, false);
    if (results) node->setAnalysisResults(*results);
  });
}

void RollingShutterPropertiesDialog::accept() {
  if (mSavedToolSet != nullptr) {
    framework::CommandPtr command;
    RollingShutterNode::ToolSet chosen;
    views::guarded("Rolling Shutter Properties: the command", [&] {
      RollingShutterNode* node = liveNode();
      if (node == nullptr) return;
      if (framework::Command* prototype = views::findPrototype<SetRollingShutterPropertiesCmd>(node))
        command = prototype->clone();
      // Must be read before restore, which overwrites the chosen values on the node.
      chosen = node->getToolSet();
    });
    // Restoring before execution lifts the busy mark and lets the command start from the node's
    // original values, not from the preview.
    restore();
    auto* properties = dynamic_cast<SetRollingShutterPropertiesCmd*>(command.get());
    framework::Controller* controller = framework::Controller::instance();
    // A lost node or a missing prototype leaves the command null; the cast then gives null too and
    // the dialog just closes.
    if (properties != nullptr && controller != nullptr) {
      properties->setToolSet(chosen);
      if (controller->checkCanExecute(command)) controller->execute(command);
    }
  }
  QDialog::accept();
}

void RollingShutterPropertiesDialog::reject() {
  restore();
  QDialog::reject();
}

void RollingShutterPropertiesDialog::handleLosingNode() {
  // A visible dialog is closed as well, since it has no node left to edit.
  if (isVisible()) {
    reject();
  } else {
    restore();
  }
}

}  // namespace marquelle::app::handlers
