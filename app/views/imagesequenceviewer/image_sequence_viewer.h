#pragma once

// ImageSequenceViewer: the frames of one clip as a strip of miniatures, the scene-graph manager
// of the frame selector's view. It keeps a miniature only for a window of at most a few dozen
// consecutive frames, moves the window when the part of the strip the camera sees comes near its
// ends (reusing the miniatures of leaving frames for entering ones, renumbered), and has the
// images loaded by two frame getters: frames the camera sees by the "Visible frame getter", the
// others by the idle-priority "Background frame getter". Where a miniature stands, how it looks
// and what the camera sees are the subclass's (createMiniature, getVisibleRange).
//
// Ownership: the clip is the caller's and must outlive its use here (a new clip or null replaces
// it); the getters and the root group are this viewer's; a miniature's frame observes its node,
// which the root holds.
//
// Threads: GUI thread only (the update traversal that moves the window runs inside the Qt
// painting of the view); the getters' threads touch only the frames handed to them, under each
// frame's own lock, and report through gotFrame, queued to handleFrameFetched.

#include <memory>
#include <utility>
#include <vector>

#include <osg/Group>
#include <osg/Image>
#include <osg/ref_ptr>

#include "app/views/frames/frame.h"
#include "app/views/frames/scene_graph_manager.h"

namespace marquelle::app::models {
class VideoClipModel;
}

namespace marquelle::app::views {

class FrameGetter;

class ImageSequenceViewer : public SceneGraphManager {
  Q_OBJECT

 public:
  struct Options {
    // Most miniatures at a time.
    int maxMiniatures = 35;
    // How near (in frames) the visible range may come to an end of the window before it moves.
    int relayoutMargin = 5;
    // Shown by a miniature whose image is not there; its size fixes the miniatures' height.
    osg::ref_ptr<osg::Image> placeholder;
    // The pixel aspect of the placeholder and of frames whose own is 0.
    float defaultScale = 1.0f;
    // The height in pixels miniature images are scaled to; 0 or less shows them as loaded.
    int imageHeight = -1;
    // No visible getter: a frame's image missing when drawn is read at once from the clip.
    bool loadOnDemand = false;
    // Images come only from the image registry; nothing is loaded.
    bool registryOnly = false;
  };
  // The first and last frame of the strip the camera sees, both included.
  using Range = std::pair<int, int>;

  // Builds nothing and starts no thread: the subclass's constructor calls rebuildMiniatures.
  ImageSequenceViewer(models::VideoClipModel* clip, Options options);
  ~ImageSequenceViewer() override;

  osg::ref_ptr<osg::Node> getRoot() override;
  virtual Range getVisibleRange() = 0;
  // Moves the window of miniatures when the visible range has come near one of its ends.
  virtual void updateVisibleRange();
  virtual void setClipModel(models::VideoClipModel* clip);

  // Take effect for images asked for and frames made afterwards.
  void setImageHeight(int height) { mOptions.imageHeight = height; }
  void setRegistryOnly(bool registryOnly) { mOptions.registryOnly = registryOnly; }
  void setPlaceholderImage(const osg::ref_ptr<osg::Image>& placeholder);
  void setDefaultScale(float scale) { mOptions.defaultScale = scale; }

  models::VideoClipModel* getModel() const { return mModel; }
  float getMiniatureWidth() const { return 2.0f; }
  // The height of a miniature 2 wide with the placeholder's aspect.
  float getMiniatureHeight() const;
  int getClipFrameCount() const;
  int getMiniatureCount() const;
  // The frames that have a miniature, in ascending order.
  const std::vector<FramePtr>& getMiniatures() const { return mMiniatures; }
  bool hasFrameGetters() const { return mBackgroundGetter != nullptr; }

  // Per-frame answers for the presentation; a number without a miniature gets the placeholder,
  // the default scale, no key flag.
  osg::ref_ptr<osg::Image> getImageForFrame(int frameNumber) const;
  float getScaleForFrame(int frameNumber) const;
  bool isKeyFrame(int frameNumber) const;
  bool isOutsideVisibleRange(int frameNumber);

 public slots:
  void handleFrameFetched(int frameNumber);
  virtual void handleImageContentsChanged(int first = 0, int count = 1);
  virtual void handleClipLengthReduced(int first, int count);
  virtual void handleClipLengthIncreased(int first, int count);

 protected:
  virtual osg::ref_ptr<osg::Node> createMiniature(FramePtr frame) = 0;
  // Empties the strip and builds the miniatures of the window at the clip's start anew, with new
  // getters and a new root (which whoever shows getRoot must attach).
  void rebuildMiniatures();
  // Asks for the frame's image; true when it was stored at once. Without the getter (the visible
  // one under load on demand) nothing is asked: the image is read when the frame is drawn.
  virtual bool requestImage(const FramePtr& frame, FrameGetter* getter);
  FrameGetter* getBackgroundGetter() const { return mBackgroundGetter.get(); }
  FrameGetter* getVisibleGetter() const { return mVisibleGetter.get(); }

 private:
  void startFrameGetters();
  void stopFrameGetters();
  // A frame with its miniature, whose node joins the root.
  FramePtr createFrame(int number);
  FramePtr findMiniature(int frameNumber) const;
  void relayoutMiniatures(int lo, int hi);
  bool isPlaceholder(const osg::ref_ptr<osg::Image>& image) const;
  osg::ref_ptr<osg::Image> scaledToImageHeight(const osg::ref_ptr<osg::Image>& image) const;

  models::VideoClipModel* mModel;
  std::vector<FramePtr> mMiniatures;
  std::vector<FramePtr> mUnusedFrames;
  Options mOptions;
  osg::ref_ptr<osg::Group> mRoot;
  // The placeholder scaled to the image height, made once; frames keep the placeholder itself,
  // so a frame still without its image is known by it.
  mutable osg::ref_ptr<osg::Image> mScaledPlaceholder;
  Range mVisibleRange{0, 0};
  std::unique_ptr<FrameGetter> mBackgroundGetter;
  std::unique_ptr<FrameGetter> mVisibleGetter;
};

}  // namespace marquelle::app::views
