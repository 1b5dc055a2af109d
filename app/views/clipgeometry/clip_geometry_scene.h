#pragma once

// The 3-D scene of one clip's camera geometry: every frame of the clip drawn as a textured
// rectangle placed around the eye by the camera rotation of that frame, at the distance of its
// focal length, so that the frames together rebuild the panorama the camera swept. The clip's
// camera move gives each frame's rotation relative to its predecessor, so the frames hang as a
// chain of transforms, each frame's below the previous one's:
//
//   root → frames group (TopCB) → frame 0's rotation node → frame 1's rotation node → …
//   rotation node (RotateCB): switch (ShowCB) → scale node (ScaleCB) →
//     "focallength" node (FocalLengthCB): the frame node (frame_nodes.h), "overlay" (OverlayCB)
//     spoke switch (ShowSpokeCB): the spoke, a line from the eye to the frame's centre
//
// The eye is at the origin looking along +z with +y up; a frame of half-width 1 lies at z = f in
// its rotated frame, and within a depth band it is scaled about the eye to its display distance,
// keeping its angular size. Each frame has a display state that the viewers set (style, spoke,
// opacity, colour, visibility, node mask, depth order); only what changed is recomputed, in the
// update traversal, and nothing at all while the scene is not dirty.
//
// Images come from the clip's player when it shows the frame, then from the image registry, then
// from a frame getter thread ("Clip Geometry frame getter") or, with synchronous loading, from
// the clip in the GUI thread. Hidden frames and frames whose style shows no picture load nothing.
//
// Ownership: shared (std::shared_ptr) by the viewer that makes it and the composite scene that
// shows it; the clip is not owned (the scene lets it go when it or its player is destroyed); the
// frame getter is the scene's. Threads: GUI thread only; the getter's thread touches only the
// frames it was handed, under their own locks, and its gotFrame arrives queued.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <osg/Group>
#include <osg/Image>
#include <osg/MatrixTransform>
#include <osg/NodeCallback>
#include <osg/NodeVisitor>
#include <osg/Vec4f>
#include <osg/ref_ptr>
#include <osgUtil/LineSegmentIntersector>

#include "app/views/frames/frame.h"
#include "app/views/frames/frame_presentation.h"
#include "app/views/frames/scene_graph_manager.h"

namespace marquelle::app::models {
class CameraMove;
class VideoClipModel;
}  // namespace marquelle::app::models

namespace marquelle::app::views {

class Decorator;
class FrameGetter;

class ClipGeometryScene : public SceneGraphManager {
  Q_OBJECT

 public:
  // The display state of one frame, copied by value.
  struct FrameState {
    // Draw-style bits of the frame presentation: 1 border outline, 2 picture, 4 mesh wireframe.
    int mStyle = 2;
    bool mShowSpoke = false;
    double mOpacity = 1.0;
    // Distance of the frame's plane from the eye; set by the depth layout.
    double mDistance = 1.0;
    // Change bits: 1 rotation or focal length, 2 image, 4 display state.
    unsigned int mFlags = 7;
    bool mHidden = false;
    osg::Vec4f mColour{0.0f, 1.0f, 0.0f, 1.0f};
    unsigned int mNodeMask = 0xffffffff;
  };

  static constexpr unsigned int kGeometryChanged = 1;
  static constexpr unsigned int kImageChanged = 2;
  static constexpr unsigned int kStateChanged = 4;

  // The base of the update callbacks of one frame's nodes: the scene and the frame they serve,
  // which a pick finds from the node it hit.
  class ClipNodeCB : public osg::NodeCallback {
   public:
    ClipNodeCB(ClipGeometryScene* scene, FramePtr frame);
    ClipGeometryScene* getScene() const { return mScene; }
    const FramePtr& getFrame() const { return mFrame; }

   private:
    ClipGeometryScene* mScene;
    FramePtr mFrame;
  };

  // Finds nodes by name; with stopAtFirst it does not descend below a match.
  class FindNamedNodeVisitor : public osg::NodeVisitor {
   public:
    FindNamedNodeVisitor(const std::string& name, bool stopAtFirst);
    void apply(osg::Node& node) override;
    const std::vector<osg::ref_ptr<osg::Node>>& getFound() const { return mFound; }

   private:
    std::string mName;
    bool mStopAtFirst;
    std::vector<osg::ref_ptr<osg::Node>> mFound;
  };

  // An empty region function draws every frame whole. Throws as setClipModel does.
  ClipGeometryScene(models::VideoClipModel* clip, float borderLineWidth, FrameState defaultState,
                    const FramePresentation::RegionFunction& regionFunction,
                    bool synchronousLoading);
  // Border width 2, the default frame state, whole frames, synchronous loading.
  explicit ClipGeometryScene(models::VideoClipModel* clip);
  ~ClipGeometryScene() override;

  // Throws core::exception::Exception "ClipGeometryScene::setClipModel - clip requires a camera "
  // for a clip without a camera move; the previous clip is kept then.
  void setClipModel(models::VideoClipModel* clip);
  models::VideoClipModel* getClipModel() const { return mClipModel; }
  osg::ref_ptr<osg::Node> getRoot() override;

  int getFrameCount() const;
  // Every per-frame accessor and operation throws std::out_of_range outside the clip's frames.
  FramePtr getFrame(int index) const;
  osg::MatrixTransform* getFrameNode(int index) const;
  float getFrameScale(int index) const;
  osg::ref_ptr<osg::Image> getFrameImage(int index) const;
  osg::MatrixTransform* getFocalLengthNode(int index) const;
  // Where the viewers hang marks drawn just in front of the frame's picture.
  osg::Group* getOverlayNode(int index) const;
  // 0 without a clip.
  double getFocalLength(int index) const;
  void addDecorator(std::shared_ptr<Decorator> decorator);
  // Frames handed to the frame getter whose image has not come yet.
  const std::set<int>& getPendingFrames() const { return mPendingFrames; }
  // Null with synchronous loading or without a clip.
  const FrameGetter* getFrameGetter() const { return mFrameGetter; }
  // While off, the scene reports no updateDue: a viewer that changes many frames at once turns
  // it off and asks for one redraw itself.
  void setSignalsEnabled(bool enabled) { mSignalsEnabled = enabled; }
  bool areSignalsEnabled() const { return mSignalsEnabled; }
  // For the tools, after they changed a node themselves; reports nothing.
  void setDirty() { mDirty = true; }
  bool isDirty() const { return mDirty; }

  // For each hit, nearest first, the first update callback that is a ClipNodeCB on the way from
  // the hit node up to the root; hits on anything else add nothing.
  static void collectClipNodeCallbacks(
      const osgUtil::LineSegmentIntersector::Intersections& intersections,
      std::vector<ClipNodeCB*>& callbacks);

  void setFrameStyle(int index, int style);
  int getFrameStyle(int index) const { return mFrameStates.at(index).mStyle; }
  void setShowSpoke(int index, bool show);
  bool isSpokeShown(int index) const { return mFrameStates.at(index).mShowSpoke; }
  // With resetOthers every other frame goes back to opacity 1. Reports updateDue.
  void setFrameOpacity(int index, double opacity, bool resetOthers);
  double getFrameOpacity(int index) const { return mFrameStates.at(index).mOpacity; }
  void setFrameDistance(int index, float distance);
  double getFrameDistance(int index) const { return mFrameStates.at(index).mDistance; }
  void setFrameColour(int index, const osg::Vec4f& colour);
  osg::Vec4f getFrameColour(int index) const { return mFrameStates.at(index).mColour; }
  void setFrameNodeMask(int index, unsigned int mask);
  unsigned int getFrameNodeMask(int index) const { return mFrameStates.at(index).mNodeMask; }
  // These three report updateDue (hideAllFrames once).
  void hideFrame(int index);
  void showFrame(int index, bool hideOthers);
  void hideAllFrames();
  bool isFrameHidden(int index) const { return mFrameStates.at(index).mHidden; }
  void clearFrameFlags(int index) { mFrameStates.at(index).mFlags = 0; }
  unsigned int getFrameFlags(int index) const { return mFrameStates.at(index).mFlags; }
  const FrameState& getFrameState(int index) const { return mFrameStates.at(index); }

  // Depth order, nearest first. A frame not in the order throws core::exception::Exception "frame
  // must be somewhere in the zorder"; bringToFront and sendToBack throw std::out_of_range on an
  // empty order. A frame already in place changes and reports nothing.
  void bringToFront(int frame);
  void sendToBack(int frame);
  void removeFromZOrder(int frame);
  int getZOrderPosition(int frame) const;
  void moveInZOrder(int frame, int position);
  const std::vector<int>& getZOrder() const { return mZOrder; }
  double getOverlayOffset() const { return mOverlayOffset; }

  // Throws core::exception::Exception "Min distance must not be greater than maxDistance" when
  // near exceeds far, the band unchanged. Reports updateDue.
  void setDistanceRange(double nearDistance, double farDistance);
  // Drops the depth band (the frames go back to their own focal planes) and reports updateDue;
  // nothing without a band.
  void requestUpdate();
  bool hasDistanceRange() const { return !mNoDistanceRange; }
  double getMinDistance() const { return mMinDistance; }
  double getMaxDistance() const { return mMaxDistance; }

 public slots:
  void handleFrameChanged(int first, int count);
  void handleImageChanged(int first, int count);
  void handleFrameAdded(int first, int count);
  void handleFrameRemoved(int first, int count);
  void handleRotationChanged(int first, int count);
  void handleFocalLengthChanged(int first, int count);
  void handleOriginChanged();
  void handleModelDeleted();
  void handleFrameFetched(int number);
  // The getter stored no image for the frame: its request ends, the placeholder stays.
  void handleFrameFailed(const FramePtr& frame);

 private:
  // The update callbacks of the frames' nodes, the spoke's and the frames group's, defined in the
  // source file.
  class RotateCB;
  class ShowCB;
  class ScaleCB;
  class FocalLengthCB;
  class ShowSpokeCB;
  class OverlayCB;
  class UpdateSpokeCB;
  class TopCB;

  void installPresentationFunctions(const FramePresentation::RegionFunction& regionFunction);
  osg::ref_ptr<osg::MatrixTransform> createClipFrameNode(int index);
  osg::ref_ptr<osg::Node> createSpoke(const FramePtr& frame);
  void createPlaceholderImage();
  void updateFrameImage(const FramePtr& frame);
  void markImageChanged(int index);
  void startFrameGetter();
  void stopFrameGetter();
  void layoutDepths();
  void emitUpdateDue();
  void markGeometry(int first, int count);
  // The camera move of the clip, or null.
  models::CameraMove* cameraMove() const;
  // The group the frame's rotation node hangs from: the previous frame's node, or the frames
  // group for the first.
  osg::Group* chainParent(int index) const;

  models::VideoClipModel* mClipModel = nullptr;
  bool mNoDistanceRange = true;
  double mMinDistance = 1.0;
  double mMaxDistance = 1.0;
  double mOverlayOffset = 0.1;
  FrameState mDefaultFrameState;
  osg::ref_ptr<osg::Image> mPlaceholderImage;
  float mPixelAspect = 1.0f;
  bool mSignalsEnabled = true;
  osg::ref_ptr<osg::Group> mRoot;
  osg::ref_ptr<osg::Group> mFramesGroup;
  std::vector<int> mZOrder;
  std::set<int> mPendingFrames;
  std::vector<FrameState> mFrameStates;
  std::vector<FramePtr> mFrames;
  float mWireframeLineWidth = 1.0f;
  float mBorderLineWidth;
  std::unique_ptr<FramePresentation> mPresentation;
  FrameGetter* mFrameGetter = nullptr;
  bool mSynchronousLoading;
  bool mDirty = true;
};

using ClipGeometryScenePtr = std::shared_ptr<ClipGeometryScene>;

}  // namespace marquelle::app::views
