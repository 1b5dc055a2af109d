/*
 * Applies new frame sizes, focal lengths, rotations and analysis results to camera nodes and keeps
 * what is needed to take them back. The setters only store a request; canExecute judges it, and
 * doExecute and doUndo act on the node. For the move commands both go through one exchange(),
 * which leaves the replaced values in the command for the next step, so runs and undos must
 * alternate. ControlFrameValuesCmd holds that logic for control frames, while its subclasses
 * supply the reading, the writing and the rule for a valid value. The overall focal length
 * differs: its results are computed once, on the first run.
 */
#include "app/models/commands/camera_move_frame_commands.h"

#include <algorithm>

#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/camera_move_node.h"
#include "core/analyser/focal_length_model.h"
#include "core/exception/exception.h"

namespace marquelle::app::models::commands {

framework::CommandPtr SetFrameSizeCmd::clone() const {
  return std::make_shared<SetFrameSizeCmd>(*this);
}

QString SetFrameSizeCmd::name() const { return QObject::tr("Camera Move Properties..."); }

bool SetFrameSizeCmd::canExecute() { return isExecutable() && mWidth > 0 && mHeight > 0; }

// Looser than canExecute because after a run the members hold the size the move had before, not a
// requested one. Only the unset -1 is ruled out.
bool SetFrameSizeCmd::canUndo() { return isExecuted() && mWidth >= 0 && mHeight >= 0; }

int SetFrameSizeCmd::doExecute() {
  exchange();
  return Executed;
}

int SetFrameSizeCmd::doUndo() {
  exchange();
  return Undone;
}

void SetFrameSizeCmd::setFrameSize(int width, int height) {
  mWidth = width;
  mHeight = height;
}

int SetFrameSizeCmd::getCurrentWidth() const { return getCameraMove().getFrameWidth(); }

int SetFrameSizeCmd::getCurrentHeight() const { return getCameraMove().getFrameHeight(); }

void SetFrameSizeCmd::exchange() {
  CameraMoveNode& move = getCameraMove();
  // Both old values are read before setFrameSize overwrites them. From 720 x 576 with 1920 x 1080
  // requested, the move gets the latter and the command keeps the former.
  const int width = move.getFrameWidth();
  const int height = move.getFrameHeight();
  move.setFrameSize(mWidth, mHeight);
  mWidth = width;
  mHeight = height;
}

template <class Value>
bool ControlFrameValuesCmd<Value>::hasValidValues() const {
  return std::all_of(mValues.begin(), mValues.end(),
                     [this](const auto& entry) { return isValidValue(entry.second); });
}

template <class Value>
bool ControlFrameValuesCmd<Value>::canExecute() {
  // Indices are not checked here. One outside the move passes this question and makes exchange()
  // throw.
  return isExecutable() && !mValues.empty() && hasValidValues();
}

template <class Value>
bool ControlFrameValuesCmd<Value>::canUndo() {
  return isExecuted() && !mValues.empty();
}

template <class Value>
int ControlFrameValuesCmd<Value>::doExecute() {
  exchange();
  return Executed;
}

template <class Value>
int ControlFrameValuesCmd<Value>::doUndo() {
  exchange();
  return Undone;
}

template <class Value>
void ControlFrameValuesCmd<Value>::exchange() {
  // All indices are checked in a pass of their own, and then all values, so the write loop starts
  // only when the whole map is acceptable.
  const int count = getCameraMove().getControlFrameCount();
  for (const auto& entry : mValues) {
    core::exception::throwUnless(entry.first >= 0 && entry.first < count, invalidIndexMessage());
  }
  core::exception::throwUnless(hasValidValues(), invalidValueMessage());
  Values replaced;
  for (const auto& [index, value] : mValues) {
    // The old value has to be read before the write replaces it. Map keys are unique, so no
    // control frame is read again after its change.
    replaced[index] = read(index);
    write(index, value);
  }
  // Until here the command still holds the requested values, so a failed check leaves them as they
  // were set.
  mValues.swap(replaced);
}

// The member bodies are visible only in this source, and the header declares these instances
// extern. Another value type needs a line in both places.
template class ControlFrameValuesCmd<double>;
template class ControlFrameValuesCmd<core::geometry::Quaternion>;

framework::CommandPtr SetFocalLengthCmd::clone() const {
  return std::make_shared<SetFocalLengthCmd>(*this);
}

QString SetFocalLengthCmd::name() const { return QObject::tr("Set focal length"); }

// The index is checked before the node is called, so the command supplies the message itself.
const char* SetFocalLengthCmd::invalidIndexMessage() const {
  return "CameraMoveNode::setControlFrameFocalLength, invalid index";
}

bool SetFocalLengthCmd::isValidValue(const double& focalLength) const {
  return core::analyser::isValidFocalLength(focalLength);
}

const char* SetFocalLengthCmd::invalidValueMessage() const {
  return "CameraMoveNode::setControlFrameFocalLength, invalid focal length";
}

double SetFocalLengthCmd::read(int index) const {
  return getCameraMove().getControlFrameFocalLength(index);
}

void SetFocalLengthCmd::write(int index, const double& value) {
  getCameraMove().setControlFrameFocalLength(index, value);
}

framework::CommandPtr RotateVirtualFrameCmd::clone() const {
  return std::make_shared<RotateVirtualFrameCmd>(*this);
}

QString RotateVirtualFrameCmd::name() const { return QObject::tr("Rotate frame"); }

const char* RotateVirtualFrameCmd::invalidIndexMessage() const {
  return "CameraMoveNode::setRotation, invalid index";
}

// This class does not override isValidValue, so the base accepts any quaternion and only the index
// can be refused.
core::geometry::Quaternion RotateVirtualFrameCmd::read(int index) const {
  return getCameraMove().getControlFrameRotation(index);
}

void RotateVirtualFrameCmd::write(int index, const core::geometry::Quaternion& value) {
  getCameraMove().setRotation(index, value);
}

SetOverallFocalLengthCmd::SetOverallFocalLengthCmd(AnalysisNodeImpl& node) : mNode(&node) {}

// The results are left out: a clone computes its own from the node when it first runs.
SetOverallFocalLengthCmd::SetOverallFocalLengthCmd(const SetOverallFocalLengthCmd& other)
    : Command(other), mNode(other.mNode), mFocalLength(other.mFocalLength) {}

framework::CommandPtr SetOverallFocalLengthCmd::clone() const {
  // make_shared cannot reach the private copy constructor, hence the plain new.
  return std::shared_ptr<SetOverallFocalLengthCmd>(new SetOverallFocalLengthCmd(*this));
}

QString SetOverallFocalLengthCmd::name() const { return QObject::tr("Set Overall Focal Length"); }

framework::BaseSubject* SetOverallFocalLengthCmd::subject() const { return mNode; }

bool SetOverallFocalLengthCmd::canExecute() {
  // 0 is also the unset value; a NaN or infinity from a view's arithmetic is refused here.
  return isExecutable() && core::analyser::isValidFocalLength(mFocalLength) && !mNode->isBusy();
}

bool SetOverallFocalLengthCmd::canUndo() {
  return isExecuted() && mAnalysisResults != nullptr && !mNode->isBusy();
}

int SetOverallFocalLengthCmd::doExecute() {
  // A redo finds the results already there and skips the computation, so a focal length set after
  // the first run has no effect.
  if (!mAnalysisResults) {
    auto results = std::make_unique<core::clip::AnalysisResults>(mNode->getAnalysisResults());
    results->setMeanFocalLength(mFocalLength);
    // Stored only once the rescaling has succeeded; if it throws, the member stays null and the
    // next run starts over.
    mAnalysisResults = std::move(results);
  }
  mNode->setAnalysisResults(*mAnalysisResults);
  return Executed;
}

int SetOverallFocalLengthCmd::doUndo() {
  // Relies on canUndo having found the results not null.
  mNode->setAnalysisResults(*mAnalysisResults);
  return Undone;
}

}  // namespace marquelle::app::models::commands
