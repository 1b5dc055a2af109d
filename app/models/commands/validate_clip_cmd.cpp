#include "app/models/commands/validate_clip_cmd.h"

#include <cmath>

#include "app/models/nodes/base_movie_node.h"
#include "app/models/nodes/meta_types.h"
#include "core/exception/exception.h"

namespace marquelle::app::models::commands {

using core::movie::MovieValidator;

ValidateClipCmd::ValidateClipCmd(BaseMovieNode& node) : mNode(&node) { connectNode(); }

ValidateClipCmd::ValidateClipCmd(const ValidateClipCmd& other)
    : Command(other), mNode(other.mNode) {
  connectNode();
}

void ValidateClipCmd::connectNode() {
  // The record crosses threads under the name of the node's signal.
  registerMetaTypes();
  if (!connect(mNode, &BaseMovieNode::movieValidationProgressed, this,
               &ValidateClipCmd::handleProgressed, Qt::QueuedConnection)) {
    throw core::exception::Exception("failed to connect movie validation progress signal");
  }
}

framework::CommandPtr ValidateClipCmd::clone() const {
  return std::shared_ptr<ValidateClipCmd>(new ValidateClipCmd(*this));
}

bool ValidateClipCmd::canExecute() { return mNode->canValidateMovie(); }

bool ValidateClipCmd::canUndo() { return false; }

bool ValidateClipCmd::isCancellable() { return mNode->isValidatingMovie(); }

bool ValidateClipCmd::isUndoable() const { return false; }

QString ValidateClipCmd::name() const { return tr("Validate Clip"); }

QString ValidateClipCmd::progressText() const { return tr("Validating Clip"); }

framework::BaseSubject* ValidateClipCmd::subject() const { return mNode; }

int ValidateClipCmd::doExecute() {
  mNode->validateMovie();
  // A validation that did not start would never report its end.
  if (!mNode->isValidatingMovie())
    throw core::exception::Exception("movie validation did not start");
  return Executing;
}

int ValidateClipCmd::doCancel() {
  mNode->stopMovieValidation();
  return Cancelling;
}

int ValidateClipCmd::doUndo() { return Undone; }

void ValidateClipCmd::handleProgressed(const MovieValidator::Progress& progress) {
  // Every command on the node hears its records: an ended one must not end again on a later
  // run's records (nor hand that run's frames to the node a second time).
  const int state = getState();
  if (state != Executing && state != Cancelling) return;
  switch (progress.mState) {
    case MovieValidator::Progress::kValidating:
      if (progress.mTotalFrames > 0) {
        reportProgress(static_cast<int>(std::floor(
            static_cast<double>(progress.mFramesDone) / progress.mTotalFrames * 100.0 + 0.5)));
      }
      break;
    case MovieValidator::Progress::kFinished:
      mUnreadableFrames = progress.mInvalidFrames;
      mNode->handleMovieValidated(mUnreadableFrames);
      setStateAndNotify(Executed, false);
      break;
    case MovieValidator::Progress::kCancelled:
    case 5:  // the complete state of the writers' records; no validator sends it
      mNode->cancelMovieValidation();
      setStateAndNotify(Cancelled, false);
      break;
    case MovieValidator::Progress::kFailed:
      // The node lets the validator go as after a stop; the reason is the validator's.
      mNode->cancelMovieValidation();
      fail(QString::fromStdString(progress.mMessage));
      break;
    default:
      break;
  }
}

}  // namespace marquelle::app::models::commands
