/*
 * Replaces the rotation between two rows of an analysed clip and undoes this by swapping whole
 * results with the node. The first run turns the rows and the dragged rotation into one
 * replacement step, keeps the node's results and hands the step over; later runs find kept results
 * and only exchange. The repeating variant listens to the controller and copies the parameters of
 * finished rotate-frame commands while staying on its own node.
 */
#include "app/models/commands/rotate_frame_commands.h"

#include "app/framework/controller.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/kept_results.h"
#include "app/models/nodes/analysis_node.h"
#include "core/exception/exception.h"
#include "core/geometry/point3.h"
#include "core/geometry/quaternion.h"

namespace marquelle::app::models::commands {

RotateFrameCmd::RotateFrameCmd(AnalysisNode& node, int algorithm)
    : mNode(&node), mAlgorithm(algorithm) {}

// mReplacement and mKeptResults stay empty in the copy, so its first run builds its own step
// instead of exchanging results that belong to the source command.
RotateFrameCmd::RotateFrameCmd(const RotateFrameCmd& other)
    : Command(other), mNode(other.mNode), mAlgorithm(other.mAlgorithm) {
  copyParameters(other);
}

// Leaves mNode out, which lets a repeat command take parameters from a command of another node and
// still act on its own.
void RotateFrameCmd::copyParameters(const RotateFrameCmd& other) {
  mAlgorithm = other.mAlgorithm;
  mFrame1 = other.mFrame1;
  mFrame2 = other.mFrame2;
  mRotation = other.mRotation;
}

framework::CommandPtr RotateFrameCmd::clone() const {
  return std::shared_ptr<RotateFrameCmd>(new RotateFrameCmd(*this));
}

// Rows start at -1, so a command whose setParameters was never called is refused here.
bool RotateFrameCmd::canExecute() {
  return isExecutable() && mNode->hasAnalysisResults() && !mNode->isBusy() && mFrame1 >= 0 &&
         mFrame2 >= 0 && mAlgorithm != None;
}

bool RotateFrameCmd::canUndo() {
  return isExecuted() && mNode->hasAnalysisResults() && !mNode->isBusy();
}

QString RotateFrameCmd::name() const {
  QString text = tr("Rotate Frame ");
  if (mAlgorithm == Even) {
    text += " Even";
  } else if (mAlgorithm == Weighted) {
    text += " Weighted";
  }
  return text;
}

framework::BaseSubject* RotateFrameCmd::subject() const { return mNode; }

void RotateFrameCmd::setParameters(int frame1, int frame2, const osg::Quat& rotation) {
  mFrame1 = frame1;
  mFrame2 = frame2;
  mRotation = rotation;
}

void RotateFrameCmd::getParameters(int& frame1, int& frame2, osg::Quat& rotation) const {
  frame1 = mFrame1;
  frame2 = mFrame2;
  rotation = mRotation;
}

int RotateFrameCmd::doExecute() {
  if (mReplacement.empty()) {
    if (mAlgorithm != Even && mAlgorithm != Weighted)
      throw core::exception::Exception("unknown rotate frame algorithm");
    makeInterFrameRotation();
  }
  // Kept results with a rotation in them mean that an earlier run took place: this is a redo, and
  // the exchange puts the changed results back.
  if (!holdsNoRotation(mKeptResults)) {
    mNode->setAnalysisResults(mKeptResults);
    return Executed;
  }
  // Must be read before replaceInterFrameRotation changes the node's results, or undo would have
  // nothing earlier to return to.
  mKeptResults = mNode->getAnalysisResults();
  bool weighted = false;
  switch (mAlgorithm) {
    case Even:
      weighted = false;
      break;
    case Weighted:
      weighted = true;
      break;
    default:
      throw core::exception::Exception("unknown rotate frame command algorithm");
  }
  mNode->replaceInterFrameRotation(mReplacement.front(), true, weighted);
  return Executed;
}

int RotateFrameCmd::doUndo() {
  mNode->setAnalysisResults(mKeptResults);
  return Undone;
}

void RotateFrameCmd::makeInterFrameRotation() {
  VideoClipModel* clip = mNode->getVideoClipModel();
  const int count = clip == nullptr ? 0 : clip->getFrameCount();
  // Without a clip the count is 0, which refuses every row from 0 up. With 100 frames, rows 0 to
  // 99 pass and 100 throws. Negative rows are not caught here but in canExecute.
  if (mFrame1 >= count || mFrame2 >= count)
    throw core::exception::Exception("rotate frame row outside the clip");
  mReplacement.resize(1);
  core::analyser::InterFrameRotation& step = mReplacement.front();
  step = core::analyser::InterFrameRotation();
  // The results count frames from 1.
  step.mFrameNumber1 = clip->getSourceFrameIndex(mFrame1) + 1;
  // A row whose source index is 41 becomes frame number 42. The focal length below is looked up
  // with this number, already counted from 1.
  step.mFrameNumber2 = clip->getSourceFrameIndex(mFrame2) + 1;
  if (mNode->hasAnalysisResults()) {
    double angle = 0.0;
    osg::Vec3f axis;
    mRotation.getRotate(angle, axis);
    step.mRotation = core::geometry::Quaternion(
        core::geometry::Point3<double>(axis.x(), axis.y(), axis.z()), angle);
    step.mLens.mFocalLength =
        mNode->getAnalysisResults().getFocalLengthModel().getFocalLength(step.mFrameNumber2);
  }
}

RepeatRotateFrameCmd::RepeatRotateFrameCmd(AnalysisNode& node, int algorithm)
    : RotateFrameCmd(node, algorithm) {
  followController();
}

// Qt does not copy connections with an object, so the copy has to connect itself to the
// controller.
RepeatRotateFrameCmd::RepeatRotateFrameCmd(const RepeatRotateFrameCmd& other)
    : RotateFrameCmd(other) {
  followController();
}

void RepeatRotateFrameCmd::followController() {
  if (framework::Controller* controller = framework::Controller::instance()) {
    connect(controller, &framework::Controller::finished, this,
            &RepeatRotateFrameCmd::commandFinished);
  }
}

framework::CommandPtr RepeatRotateFrameCmd::clone() const {
  return std::shared_ptr<RepeatRotateFrameCmd>(new RepeatRotateFrameCmd(*this));
}

QString RepeatRotateFrameCmd::name() const { return tr("Repeat ") + RotateFrameCmd::name(); }

// Other kinds of command fail the cast and change nothing. Repeat commands pass it as well, since
// they derive from RotateFrameCmd.
void RepeatRotateFrameCmd::commandFinished(const framework::CommandPtr& command) {
  if (const auto* finished = dynamic_cast<const RotateFrameCmd*>(command.get()))
    copyParameters(*finished);
}

}  // namespace marquelle::app::models::commands
