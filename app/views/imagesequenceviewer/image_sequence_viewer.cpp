/*
 * Shows a clip as a limited window of miniatures under one root node and fills in their images as
 * the view moves. setClipModel has rebuildMiniatures make a new root, the frames from 0 on and the
 * getters that load their images. Each update traversal then calls updateVisibleRange, and when
 * the view nears the window's end relayoutMiniatures shifts the window and renumbers old frames
 * instead of making new ones. Images come from the registry or the getters, with the placeholder
 * standing in until then, and updateDue tells listeners to redraw. The clip's signals must be
 * disconnected and the getters stopped before the clip is exchanged.
 */
#include "app/views/imagesequenceviewer/image_sequence_viewer.h"

#include <algorithm>
#include <exception>

#include <osg/NodeCallback>

#include "app/models/clips/image_registry.h"
#include "app/models/clips/video_clip_model.h"
#include "app/views/frames/frame_getter.h"
#include "app/views/guarded.h"
#include "core/exception/exception.h"

namespace marquelle::app::views {

namespace {

// Moves the window of miniatures from the update traversal, before the miniatures are updated.
class UpdateFramesCB : public osg::NodeCallback {
 public:
  explicit UpdateFramesCB(ImageSequenceViewer* viewer) : mViewer(viewer) {}
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    // A re-layout adds and removes children of the root, so it has to be finished before traverse
    // walks them.
    mViewer->updateVisibleRange();
    traverse(node, visitor);
  }

 private:
  ImageSequenceViewer* mViewer;
};

}  // namespace

ImageSequenceViewer::ImageSequenceViewer(models::VideoClipModel* clip, Options options)
    : mModel(clip), mOptions(std::move(options)) {}

ImageSequenceViewer::~ImageSequenceViewer() {
  // The getters were given the clip and signal this object, so their threads are ended before
  // anything else is taken down.
  stopFrameGetters();
  // The root may outlive this viewer in a view: its callback must not call back.
  if (mRoot.valid()) mRoot->setUpdateCallback(nullptr);
}

osg::ref_ptr<osg::Node> ImageSequenceViewer::getRoot() { return mRoot; }

void ImageSequenceViewer::setPlaceholderImage(const osg::ref_ptr<osg::Image>& placeholder) {
  mOptions.placeholder = placeholder;
  // The cached copy was scaled from the old picture; getImageForFrame makes another when it is
  // next needed.
  mScaledPlaceholder = nullptr;
}

float ImageSequenceViewer::getMiniatureHeight() const {
  const osg::Image* image = mOptions.placeholder.get();
  // Without a usable picture or scale the miniature is square, which also avoids a division by
  // zero. A 16 by 9 placeholder at scale 1 gives 2 · 9 / 16 = 1.125.
  if (!image || image->s() <= 0 || mOptions.defaultScale == 0.0f) return getMiniatureWidth();
  return static_cast<float>(2.0 * image->t() / (image->s() * mOptions.defaultScale));
}

int ImageSequenceViewer::getClipFrameCount() const { return mModel ? mModel->getFrameCount() : 0; }

int ImageSequenceViewer::getMiniatureCount() const {
  return std::min(getClipFrameCount(), mOptions.maxMiniatures);
}

void ImageSequenceViewer::setClipModel(models::VideoClipModel* clip) {
  mVisibleRange = Range(0, 0);
  if (mModel) disconnect(mModel, nullptr, this, nullptr);
  // The threads are stopped while the old clip is still in place, so the caller may destroy that
  // clip once this returns.
  stopFrameGetters();
  mModel = clip;
  if (mModel) {
    using models::VideoClipModel;
    connect(mModel, &VideoClipModel::frameImageContentsChanged, this,
            &ImageSequenceViewer::handleImageContentsChanged);
    connect(mModel, &VideoClipModel::frameAdded, this,
            &ImageSequenceViewer::handleClipLengthIncreased);
    connect(mModel, &VideoClipModel::frameDeleted, this,
            &ImageSequenceViewer::handleClipLengthReduced);
    // The lambda drops whatever the signal carries, so the slot runs with its default arguments.
    connect(mModel, &VideoClipModel::originChanged, this, [this] { handleImageContentsChanged(); });
    connect(mModel, &VideoClipModel::transformChanged, this,
            &ImageSequenceViewer::handleImageContentsChanged);
    connect(mModel, &VideoClipModel::focalLengthChanged, this,
            &ImageSequenceViewer::handleImageContentsChanged);
  }
  rebuildMiniatures();
}

void ImageSequenceViewer::rebuildMiniatures() {
  for (const FramePtr& frame : mMiniatures) {
    // Frames are shared pointers and may be held elsewhere, so they are detached from their image
    // and node before the list lets go of them.
    frame->resetImage();
    frame->setNode(nullptr);
  }
  mMiniatures.clear();
  // Frames are unused only while relayoutMiniatures is running. Any left here mean that it was
  // interrupted or that this was called from within it.
  if (!mUnusedFrames.empty()) throw core::exception::Exception("Unused frames exist!");
  // A view may still hold the old root, which must no longer move the window of the new one.
  if (mRoot.valid()) mRoot->setUpdateCallback(nullptr);
  mRoot = new osg::Group;
  mRoot->setDataVariance(osg::Object::DYNAMIC);
  mRoot->setUpdateCallback(new UpdateFramesCB(this));
  // Without a clip the new root stays empty and no getters run.
  if (!mModel) return;
  startFrameGetters();
  const int count = getMiniatureCount();
  for (int i = 0; i < count; ++i) {
    FramePtr frame = createFrame(i);
    mMiniatures.push_back(frame);
    requestImage(frame, mBackgroundGetter.get());
  }
}

void ImageSequenceViewer::startFrameGetters() {
  stopFrameGetters();
  mBackgroundGetter = std::make_unique<FrameGetter>("Background frame getter", mModel);
  connect(mBackgroundGetter.get(), &FrameGetter::gotFrame, this,
          &ImageSequenceViewer::handleFrameFetched);
  mBackgroundGetter->start(FrameGetter::Priority::Idle);
  // Under load on demand there is no visible getter. A request for a visible frame then does
  // nothing, and getImageForFrame reads the image when it is asked for.
  if (mOptions.loadOnDemand) return;
  mVisibleGetter = std::make_unique<FrameGetter>("Visible frame getter", mModel);
  connect(mVisibleGetter.get(), &FrameGetter::gotFrame, this,
          &ImageSequenceViewer::handleFrameFetched);
  mVisibleGetter->start(FrameGetter::Priority::Inherit);
}

void ImageSequenceViewer::stopFrameGetters() {
  for (std::unique_ptr<FrameGetter>* getter : {&mBackgroundGetter, &mVisibleGetter}) {
    // The order matters: ask the thread to stop, wait until it has ended, and only then destroy
    // the getter.
    if (!*getter) continue;
    (*getter)->stop();
    (*getter)->wait();
    getter->reset();
  }
}

FramePtr ImageSequenceViewer::createFrame(int number) {
  FramePtr frame = std::make_shared<Frame>(number, mOptions.placeholder,
                                           static_cast<double>(mOptions.defaultScale));
  // The root holds the node; the frame only observes it.
  const osg::ref_ptr<osg::Node> node = createMiniature(frame);
  // The local reference keeps the node alive until addChild takes one of its own.
  frame->setNode(node.get());
  mRoot->addChild(node.get());
  return frame;
}

// Returns true only if the image was stored during the call. False covers both a queued request
// and a frame that cannot be had.
bool ImageSequenceViewer::requestImage(const FramePtr& frame, FrameGetter* getter) {
  if (mOptions.registryOnly) {
    const int number = frame->getNumber();
    // A row beyond the clip (a miniature of a dropped frame) has no source frame.
    if (!mModel || number < 0 || number >= mModel->getFrameCount()) return false;
    try {
      osg::ref_ptr<osg::Image> image;
      float aspect = mOptions.defaultScale;
      bool keyFrame = false;
      // The registry is asked with the source index plus one, so source frame 0 is looked up as 1.
      if (!models::ImageRegistry::findImage(mModel->getImageKey(),
                                            mModel->getSourceFrameIndex(number) + 1, image, aspect,
                                            keyFrame) ||
          !image) {
        return false;
      }
      frame->setImageForFrame(image, aspect, keyFrame, number);
      return true;
    } catch (const std::exception&) {
      // A failed lookup counts as no image yet, and the frame keeps what it shows.
      return false;
    }
  }
  if (!getter) return false;
  bool loadedNow = false;
  getter->fetch(frame, loadedNow);
  return loadedNow;
}

FramePtr ImageSequenceViewer::findMiniature(int frameNumber) const {
  for (const FramePtr& frame : mMiniatures) {
    if (frame->getNumber() == frameNumber) return frame;
  }
  return nullptr;
}

bool ImageSequenceViewer::isPlaceholder(const osg::ref_ptr<osg::Image>& image) const {
  // Compares pointers, not pixels, so a scaled copy of the placeholder does not count as the
  // placeholder.
  return image == mOptions.placeholder;
}

osg::ref_ptr<osg::Image> ImageSequenceViewer::scaledToImageHeight(
    const osg::ref_ptr<osg::Image>& image) const {
  const int height = mOptions.imageHeight;
  if (height <= 0 || image->t() == height) return image;
  // The image may be shared with the registry or be the placeholder itself, so a copy is scaled
  // and not the original.
  osg::ref_ptr<osg::Image> copy =
      static_cast<osg::Image*>(image->clone(osg::CopyOp::DEEP_COPY_IMAGES));
  // Multiplying before dividing keeps the integer width close: 1920 by 1080 at height 90 gives 90
  // · 1920 / 1080 = 160. The caller must have ruled out a height of 0.
  copy->scaleImage(height * image->s() / image->t(), height, 1, image->getDataType());
  return copy;
}

osg::ref_ptr<osg::Image> ImageSequenceViewer::getImageForFrame(int frameNumber) const {
  const FramePtr frame = findMiniature(frameNumber);
  if (!frame) return mOptions.placeholder;
  osg::ref_ptr<osg::Image> image = frame->getImage();
  // Under load on demand no getter loads a visible frame: a frame still waiting for its image
  // (showing the placeholder) reads it now.
  if ((!image || isPlaceholder(image)) && mOptions.loadOnDemand && mModel) {
    // This loads on the calling thread, which waits for the image.
    frame->loadImage(*mModel);
    image = frame->getImage();
  }
  // An image without pixels (a height of 0 cannot be scaled) shows as the placeholder.
  if (!image || image->s() <= 0 || image->t() <= 0) image = mOptions.placeholder;
  if (!image || image->t() <= 0) return image;
  if (mOptions.imageHeight <= 0 || image->t() == mOptions.imageHeight) return image;
  if (isPlaceholder(image)) {
    // The frame keeps the placeholder itself, so that a re-layout knows it still wants its image.
    if (!mScaledPlaceholder.valid()) mScaledPlaceholder = scaledToImageHeight(image);
    return mScaledPlaceholder;
  }
  osg::ref_ptr<osg::Image> scaled = scaledToImageHeight(image);
  // The scaled image is stored in the frame, so the next call finds the right height and returns
  // without scaling again.
  frame->setImage(scaled);
  return scaled;
}

float ImageSequenceViewer::getScaleForFrame(int frameNumber) const {
  const FramePtr frame = findMiniature(frameNumber);
  // A scale of 0 counts as not set.
  if (!frame || frame->getScale() == 0.0f) return mOptions.defaultScale;
  return frame->getScale();
}

bool ImageSequenceViewer::isKeyFrame(int frameNumber) const {
  const FramePtr frame = findMiniature(frameNumber);
  return frame && frame->isKeyFrame();
}

bool ImageSequenceViewer::isOutsideVisibleRange(int frameNumber) {
  if (!mModel || frameNumber < 0 || frameNumber >= mModel->getFrameCount()) return true;
  const Range range = getVisibleRange();
  return frameNumber < range.first || frameNumber > range.second;
}

void ImageSequenceViewer::updateVisibleRange() {
  if (!mModel) return;
  Range range = getVisibleRange();
  if (range == mVisibleRange) return;
  mVisibleRange = range;
  // lo and hi refer to the local copy, so the limiting below leaves mVisibleRange as the camera
  // gave it and the comparison above keeps working.
  auto& [lo, hi] = range;
  const int frameCount = getClipFrameCount();
  if (lo < 0) {
    if (hi < 0) return;
    lo = 0;
  }
  if (hi >= frameCount) {
    if (lo >= frameCount) return;
    hi = frameCount - 1;
  }
  const int cap = getMiniatureCount();
  // When every frame of the clip has a miniature there is nothing to move.
  if (cap == frameCount || mMiniatures.empty()) return;
  const int first = mMiniatures.front()->getNumber();
  const int last = mMiniatures.back()->getNumber();
  core::exception::throwUnless(first <= last, "min must be less than max");
  // A view wider than the window keeps its middle part: for 100 to 149 and a cap of 35, 15 frames
  // are too many, so lo becomes 107 and hi 141.
  if (hi - lo + 1 > cap) {
    lo += (hi - lo + 1 - cap) / 2;
    hi = lo + cap - 1;
  }
  const int margin = mOptions.relayoutMargin;
  if ((first > 0 && lo < first + margin) || (last < frameCount && hi > last - margin) ||
      static_cast<int>(mMiniatures.size()) < cap) {
    relayoutMiniatures(lo, hi);
  }
}

void ImageSequenceViewer::relayoutMiniatures(int lo, int hi) {
  // Queued requests belong to the old window. Frames that stay and still show the placeholder are
  // requested again below.
  for (FrameGetter* getter : {mBackgroundGetter.get(), mVisibleGetter.get()}) {
    if (getter) getter->clearQueue();
  }
  const int cap = getMiniatureCount();
  const int frameCount = getClipFrameCount();
  // Centres the window on the visible range, then pushes it back inside the clip. For 996 to 999
  // of 1000 frames and a cap of 35, 996 + 1 - 17 = 980 would end at 1015, so the start becomes
  // 965.
  int start = lo + (hi - lo) / 2 - cap / 2;
  if (start < 0) start = 0;
  if (start + cap > frameCount) start = frameCount - cap;
  const int end = start + cap;
  const auto inWindow = [start, end](const FramePtr& frame) {
    return frame->getNumber() >= start && frame->getNumber() < end;
  };

  mUnusedFrames = std::move(mMiniatures);
  mMiniatures.clear();
  std::vector<FramePtr> reused;
  auto front = mUnusedFrames.begin();
  while (front != mUnusedFrames.end() && inWindow(*front)) reused.push_back(*front++);
  mUnusedFrames.erase(mUnusedFrames.begin(), front);
  std::vector<FramePtr> fromBack;
  // The old window is one consecutive run, so the frames still wanted lie at its front or its
  // back. Those from the back are collected in falling order, which the sort puts right.
  while (!mUnusedFrames.empty() && inWindow(mUnusedFrames.back())) {
    fromBack.push_back(mUnusedFrames.back());
    mUnusedFrames.pop_back();
  }
  reused.insert(reused.begin(), fromBack.begin(), fromBack.end());
  std::sort(reused.begin(), reused.end(), [](const FramePtr& a, const FramePtr& b) {
    return a->getNumber() < b->getNumber();
  });
  if (!reused.empty()) {
    // The loop below matches frames to indices in a single pass and would miss some if there were
    // a gap. For 484 to 490, 484 + 7 equals 490 + 1.
    core::exception::throwUnless(
        reused.front()->getNumber() + static_cast<int>(reused.size()) ==
            reused.back()->getNumber() + 1,
        "Reused miniatures should be in a consecutive range");
  }

  auto next = reused.begin();
  for (int index = start; index < end; ++index) {
    // Frames in view go to the visible getter, the rest of the window to the background one.
    FrameGetter* getter =
        index < lo || index > hi ? mBackgroundGetter.get() : mVisibleGetter.get();
    if (next != reused.end() && (*next)->getNumber() == index) {
      const FramePtr frame = *next++;
      mMiniatures.push_back(frame);
      if (isPlaceholder(frame->getImage())) requestImage(frame, getter);
      continue;
    }
    FramePtr frame;
    if (!mUnusedFrames.empty()) {
      frame = mUnusedFrames.back();
      mUnusedFrames.pop_back();
      // The old frame keeps its node under the root and only takes a new number, which saves
      // building a miniature.
      frame->setNumber(index);
    } else {
      frame = createFrame(index);
    }
    mMiniatures.push_back(frame);
    requestImage(frame, getter);
  }
  // Frames are left over only if the old window held more than the new one needs. Their nodes must
  // leave the root, or they would still be drawn.
  for (const FramePtr& frame : mUnusedFrames) {
    if (osg::Node* node = frame->getNode()) mRoot->removeChild(node);
    frame->resetImage();
    frame->setNode(nullptr);
  }
  mUnusedFrames.clear();
}

void ImageSequenceViewer::handleFrameFetched(int) { emit updateDue(); }

void ImageSequenceViewer::handleImageContentsChanged(int first, int count) {
  guarded("Refreshing the frame selector's miniatures", [&] {
    if (count < 1) return;
    bool storedNow = false;
    bool found = false;
    const Range range = getVisibleRange();
    for (int n = first; n < first + count; ++n) {
      const FramePtr frame = findMiniature(n);
      // A frame outside the window has no miniature to refresh; its image is requested when the
      // window reaches it.
      if (!frame) continue;
      found = true;
      frame->resetImage();
      const bool visible = n >= range.first && n <= range.second;
      storedNow = requestImage(frame, visible ? mVisibleGetter.get() : mBackgroundGetter.get());
    }
    // A frame read at once (from the registry) announces nothing by itself; under load on
    // demand a visible frame is read when drawn.
    if (storedNow || (found && mOptions.loadOnDemand)) emit updateDue();
  });
}

void ImageSequenceViewer::handleClipLengthReduced(int, int) {}

void ImageSequenceViewer::handleClipLengthIncreased(int first, int count) {
  guarded("Following the frames added to the frame selector's clip", [&] {
    stopFrameGetters();
    if (!mModel) return;
    startFrameGetters();
    while (static_cast<int>(mMiniatures.size()) < getMiniatureCount()) {
      // The window is shorter than the cap only while it covers the clip from frame 0, so its size
      // is the next free number: 20 miniatures and 5 added frames give 20 to 24.
      mMiniatures.push_back(createFrame(static_cast<int>(mMiniatures.size())));
    }
    // The new getters know nothing of what the old ones still had queued.
    for (const FramePtr& frame : mMiniatures) {
      const int n = frame->getNumber();
      // Frames in the changed range are left out because handleImageContentsChanged requests them
      // just below.
      if ((n < first || n >= first + count) && isPlaceholder(frame->getImage())) {
        requestImage(frame, mBackgroundGetter.get());
      }
    }
    handleImageContentsChanged(first, count);
    emit updateDue();
  });
}

}  // namespace marquelle::app::views
