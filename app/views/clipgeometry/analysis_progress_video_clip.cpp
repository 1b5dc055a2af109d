/*
 * Presents a private clone of the analysed clip whose frame sequence is rewritten as reports come
 * in, so that rows 0 and 1 stand for whichever source frames are being compared. Frame, size and
 * name queries go straight to the clone, and its signals are re-emitted so that listeners need to
 * know only this object. update() drives it: it filters the report, changes the sequence, then
 * stores the rotation, which the nested camera model reads back when asked for the transform from
 * row 0 to row 1.
 */
#include "app/views/clipgeometry/analysis_progress_video_clip.h"

#include "app/models/clips/camera_move.h"
#include "app/models/clips/osg_rotation.h"
#include "app/models/nodes/base_analysis_node.h"
#include "core/exception/exception.h"

namespace marquelle::app::models {
namespace {

// The pair shown: the second frame turned against the first by the reported rotation, both at
// one focal length.
class ProgressCameraModel : public CameraMove {
 public:
  explicit ProgressCameraModel(AnalysisProgressVideoClip* clip) : mClip(clip) {}
  osg::Matrixd getRelativeTransform(int from, int to) override {
    osg::Matrixd transform;
    const core::analyser::InterFrameRotation* rotation = mClip->getRotation();
    // Only the step from row 0 to row 1 has a rotation. Other requests, 1 to 0 included, and those
    // made before a rotation was reported get the identity matrix.
    if (from == 0 && to == 1 && rotation != nullptr) {
      osg::Quat quat;
      toOsgQuat(rotation->mRotation, quat);
      transform.setRotate(quat);
    }
    return transform;
  }
  osg::Matrixd getOriginTransform() override { return osg::Matrixd(); }
  double getFocalLength(int) override { return 3.0; }

 private:
  // The clip owns this camera, so the back pointer stays valid for as long as the camera exists.
  AnalysisProgressVideoClip* mClip;
};

// Runs as an argument of the delegating constructor, so a node without a clip is refused before
// any member is built.
std::unique_ptr<VideoClipModel> copyOf(BaseAnalysisNode& node) {
  VideoClipModel* clip = node.getVideoClipModel();
  if (clip == nullptr) {
    throw core::exception::Exception(
        "AnalysisProgressVideoClip::AnalysisProgressVideoClip, analysis node has no clip");
  }
  return clip->clone();
}

}  // namespace

AnalysisProgressVideoClip::AnalysisProgressVideoClip(BaseAnalysisNode& node)
    : AnalysisProgressVideoClip(node, copyOf(node)) {}

AnalysisProgressVideoClip::AnalysisProgressVideoClip(BaseAnalysisNode& node,
                                                     std::unique_ptr<VideoClipModel> subClip)
    : mNode(&node), mSubClip(std::move(subClip)) {
  // Must be read before the next line empties the clone; update() checks the frames of a report
  // against it.
  mAnalysedFrames = mSubClip->getFrameSequence();
  mSubClip->setFrameSequence(core::sequence::Sequence());
  // Connected after the emptying, so whatever the clone signals while losing its frames is not
  // passed on.
  connectRelays();
  if (mSubClip->getFrameCount() != 0) {
    throw core::exception::Exception("AnalysisProgressVideoClip ctor frame seq not null");
  }
  mCamera = std::make_unique<ProgressCameraModel>(this);
}

AnalysisProgressVideoClip::~AnalysisProgressVideoClip() = default;

void AnalysisProgressVideoClip::connectRelays() {
  connect(mSubClip.get(), &VideoClipModel::frameImageContentsChanged, this,
          &AnalysisProgressVideoClip::relayFrameImageContentsChanged);
  connect(mSubClip.get(), &VideoClipModel::frameAdded, this,
          &AnalysisProgressVideoClip::relayFrameAdded);
  connect(mSubClip.get(), &VideoClipModel::frameDeleted, this,
          &AnalysisProgressVideoClip::relayFrameDeleted);
}

std::unique_ptr<VideoClipModel> AnalysisProgressVideoClip::clone() {
  return std::unique_ptr<VideoClipModel>(new AnalysisProgressVideoClip(*mNode, mSubClip->clone()));
}

void AnalysisProgressVideoClip::update(const core::analyser::RotationProgress& progress) {
  const int first = progress.mRotation.mFrameNumber1;
  const int second = progress.mRotation.mFrameNumber2;
  if (first < 1) return;
  if (!mAnalysedFrames.findIndex(first - 1) ||
      (second > 0 && !mAnalysedFrames.findIndex(second - 1))) {
    return;
  }
  core::sequence::Sequence pair;
  // Reports count frames from 1 and the sequence from 0: a report on 5 and 8 gives the source
  // frames 4 and 7.
  pair.insert(first - 1, first - 1);
  if (second > 0 && second != first) pair.insert(second - 1, second - 1);
  // A further report on the same pair leaves the sequence alone, so a new rotation by itself does
  // not replace the frames.
  if (pair.values() != mSubClip->getFrameSequence().values()) mSubClip->setFrameSequence(pair);
  if (second > 0) {
    mRotation = std::make_unique<core::analyser::InterFrameRotation>(progress.mRotation);
    // The rotation must be stored first, because the camera model reads it through getRotation().
    // mLastTransform starts as the identity, so a first rotation by nothing emits no signal.
    const osg::Matrixd transform = mCamera->getRelativeTransform(0, 1);
    if (transform != mLastTransform) {
      mLastTransform = transform;
      emit transformChanged(0, 2);
    }
  }
}

int AnalysisProgressVideoClip::rowCount(const QModelIndex& parent) const {
  return mSubClip->rowCount(parent);
}

QVariant AnalysisProgressVideoClip::data(const QModelIndex& index, int role) const {
  // A model index belongs to the model that made it, so row and column are turned into an index of
  // the clone.
  return mSubClip->data(mSubClip->index(index.row(), index.column()), role);
}

int AnalysisProgressVideoClip::getFrameCount() { return mSubClip->getFrameCount(); }

Frame* AnalysisProgressVideoClip::getFrame(int row) { return mSubClip->getFrame(row); }

int AnalysisProgressVideoClip::getSourceFrameIndex(int row) {
  return mSubClip->getSourceFrameIndex(row);
}

CameraMove* AnalysisProgressVideoClip::getCameraMove() { return mCamera.get(); }

const core::sequence::Sequence& AnalysisProgressVideoClip::getFrameSequence() {
  return mSubClip->getFrameSequence();
}

int AnalysisProgressVideoClip::getFrameWidth() { return mSubClip->getFrameWidth(); }

int AnalysisProgressVideoClip::getFrameHeight() { return mSubClip->getFrameHeight(); }

float AnalysisProgressVideoClip::getPixelAspectRatio() { return mSubClip->getPixelAspectRatio(); }

core::movie::Movie* AnalysisProgressVideoClip::getMovie() { return mSubClip->getMovie(); }

const core::movie::Movie* AnalysisProgressVideoClip::getMovie() const {
  // The cast picks the const overload; a const unique_ptr still gives access to a non-const
  // object.
  return static_cast<const VideoClipModel&>(*mSubClip).getMovie();
}

QString AnalysisProgressVideoClip::getName() { return mSubClip->getName(); }

void AnalysisProgressVideoClip::setName(const QString& name) { mSubClip->setName(name); }

std::string AnalysisProgressVideoClip::getImageKey() { return mSubClip->getImageKey(); }

// Rows here and in the clone are the same, so the relays pass first and count on unchanged.
void AnalysisProgressVideoClip::relayFrameImageContentsChanged(int first, int count) {
  emit frameImageContentsChanged(first, count);
}

void AnalysisProgressVideoClip::relayFrameAdded(int first, int count) {
  emit frameAdded(first, count);
}

void AnalysisProgressVideoClip::relayFrameDeleted(int first, int count) {
  emit frameDeleted(first, count);
}

}  // namespace marquelle::app::models
