/*
 * Copies images that a camera-move node has rendered into numbered files, one position of a frame
 * list at a time. Both the node's signal and a timer lead to getFrame, which works from mPosition
 * and writes until an image is lacking or the render ends. Every ending goes through finish, and a
 * non-null mTimer marks a render whose final report is still due. stop only changes mRenderState,
 * which getFrame or the destructor then acts on.
 */
#include "app/models/nodes/output_clip_render_from_ui.h"

#include <exception>

#include "app/models/nodes/camera_move_node.h"
#include "core/clip/render_state.h"
#include "core/movie/movie_factory.h"
#include "core/utils/sequence_files.h"

namespace marquelle::app::models {

namespace {

// Changes the caller's object and returns it, so the size and rate are set before the initialiser
// list builds the movie from it.
core::movie::OutputMovie::Configuration& sizedFor(core::movie::OutputMovie::Configuration& configuration,
                                                  CameraMoveNode& node) {
  configuration.mFrameWidth = node.getFrameWidth();
  configuration.mFrameHeight = node.getFrameHeight();
  configuration.mFrameRate = node.getFps();
  return configuration;
}

}  // namespace

OutputClipRenderFromUi::OutputClipRenderFromUi(CameraMoveNode& cameraMoveNode,
                                               const std::string& outputDirectory,
                                               core::movie::OutputMovie::Configuration& configuration,
                                               const core::sequence::Sequence& frames,
                                               bool selectedFramesOnly)
    : mCameraMoveNode(&cameraMoveNode),
      mOutputMovie(std::make_unique<core::movie::OutputMovie>(
          outputDirectory, sizedFor(configuration, cameraMoveNode))),
      mRenderState(core::clip::render_state::kInitialised),
      mSelectedFramesOnly(selectedFramesOnly),
      mFrames(frames) {}

// The final report still asks the node for its frame height, so the node must outlive a running
// render.
OutputClipRenderFromUi::~OutputClipRenderFromUi() { finish(); }

std::unique_ptr<core::movie::Movie> OutputClipRenderFromUi::makeMovie() {
  return core::movie::makeImageSequenceMovie(mOutputMovie->getFileName(), mOutputMovie->getFileSpec(),
                                            nullptr);
}

bool OutputClipRenderFromUi::isReady() { return mCameraMoveNode->isImageGeneratorActive(); }

// The position indexes mFrames and files count from 1: in the list {1, 3}, position 1 is frame 3,
// file number 4.
bool OutputClipRenderFromUi::isOutputFileWritten(int position) const {
  return core::utils::sequenceFileExists(mOutputMovie->getFileName(), mOutputMovie->getFileSpec(),
                                         mFrames.valueAt(position) + 1);
}

void OutputClipRenderFromUi::start(const ProgressCallback& callback) {
  mRenderState = core::clip::render_state::kRunning;
  mProgressCallback = callback;
  mTimer = new QTimer(this);
  connect(mCameraMoveNode, &CameraMoveNode::imageRendered, this, &OutputClipRenderFromUi::getFrame);
  connect(mTimer, &QTimer::timeout, this, &OutputClipRenderFromUi::getFrame);
  mPosition = 0;
  // Needs mPosition reset first. If every file exists it ends at mFrames.size(), and the first
  // getFrame completes without writing.
  if (!mSelectedFramesOnly) skipWrittenFrames();
  mTimer->start(2000);
}

void OutputClipRenderFromUi::stop() { mRenderState = core::clip::render_state::kStopped; }

void OutputClipRenderFromUi::skipWrittenFrames() {
  while (mPosition < mFrames.size() && isOutputFileWritten(mPosition)) ++mPosition;
}

void OutputClipRenderFromUi::getFrame() {
  while (mRenderState == core::clip::render_state::kRunning) {
    if (mPosition >= mFrames.size()) {
      mRenderState = core::clip::render_state::kComplete;
      break;
    }
    const int frame = mFrames.valueAt(mPosition);
    // The reference keeps the image alive until it is written.
    const osg::ref_ptr<osg::Image> image = mCameraMoveNode->getFrameImage(frame);
    if (!image) return;  // asked for; the next imageRendered or tick tries again
    try {
      mOutputMovie->writeFrame(image.get(), frame + 1);
    } catch (const std::exception& error) {
      // Out of a slot the exception would end the program, and the timer would retry the same
      // frame for ever: the render fails here, with the writer's reason.
      mRenderState = core::clip::render_state::kFailed;
      mErrorText = error.what();
      // mPosition has not moved, so the final report names the frame that failed.
      break;
    }
    // The last frame leaves before the running report and the increment, so finish finds it in
    // range and reports it as written.
    if (mPosition == mFrames.size() - 1) {
      mRenderState = core::clip::render_state::kComplete;
      break;
    }
    report(frame + 1, false, core::clip::render_state::kRunning, std::string());
    ++mPosition;
    if (!mSelectedFramesOnly) skipWrittenFrames();
  }
  finish();
}

void OutputClipRenderFromUi::finish() {
  if (mTimer == nullptr) return;
  disconnect(mCameraMoveNode, nullptr, this, nullptr);
  delete mTimer;
  mTimer = nullptr;
  bool skipped = true;
  if (mPosition < mFrames.size()) {
    skipped = mRenderState != core::clip::render_state::kComplete;
  } else {
    // With four files already there, position 4 becomes 3 and the report is frame 4, skipped,
    // complete. An empty list gives -1, which the size check below keeps from being looked up.
    mPosition = mFrames.size() - 1;
  }
  // Still running here only when destroyed mid-render: that ends it as a stop would.
  const int state = mRenderState == core::clip::render_state::kRunning
                        ? core::clip::render_state::kStopped
                        : mRenderState;
  // The receiver may destroy this generator inside the call: nothing of it is touched after.
  const int frameNumber = mFrames.size() > 0 ? mFrames.valueAt(mPosition) + 1 : 0;
  report(frameNumber, skipped, state, mErrorText);
}

void OutputClipRenderFromUi::report(int frameNumber, bool skipped, int state,
                                    const std::string& error) {
  const core::render::Renderer::ProgressReport progressReport(
      frameNumber, mReportImage, true, mCameraMoveNode->getFrameHeight(), skipped);
  core::clip::Renderer::Progress progress(progressReport);
  progress.mState = state;
  progress.mErrorText = error;
  if (mProgressCallback) {
    // A copy, because the receiver may destroy this object, and mProgressCallback with it, while
    // the function is still running.
    const ProgressCallback callback = mProgressCallback;
    callback(progress);
  }
}

}  // namespace marquelle::app::models
