#pragma once

// The update callbacks that keep a frame node (frame_nodes.h) current by itself: at every update
// traversal each asks the presentation's functions (the copies it took when the node was built)
// about its frame again, compares the answers with the ones it acted on last, and changes its node
// only when an answer changed: the switch children for a draw style, an outline's colour and
// width, the blending for an opacity, texture and geometry for an image, aspect, depth, region or
// mesh, the whole frame's children for the hidden predicate, and the decorators' places when the
// picture changes height.
//
// A check whose function throws a standard exception reports no change and keeps its cache, so a
// failing function leaves the node as it was; the opacity callback's image check, the image
// callback's region check, the vertex function and the bound listeners let theirs pass.
//
// Ownership: each callback belongs to the node or drawable it is attached to and holds its frame
// (FrameCB) by shared pointer. GUI thread only (the update traversal).

#include <functional>
#include <memory>
#include <vector>

#include <osg/BoundingBox>
#include <osg/Drawable>
#include <osg/NodeCallback>
#include <osg/observer_ptr>

#include "app/views/frames/frame_presentation.h"

namespace marquelle::app::views {

class Decorator;

// The frame a per-frame callback acts on; a pick finds a node's frame by casting its callback to
// this.
class FrameCB {
 public:
  explicit FrameCB(FramePtr frame) : mFrame(std::move(frame)) {}
  virtual ~FrameCB() = default;
  const FramePtr& getFrame() const { return mFrame; }

 private:
  FramePtr mFrame;
};

// On a frame's switch: the draw-style bits.
class DrawStyleCB : public osg::NodeCallback, public FrameCB {
 public:
  // Throws std::bad_function_call for an empty function.
  DrawStyleCB(FramePresentation::DrawStyleFunction function, FramePtr frame);
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override;

 private:
  int mDrawStyle;
  FramePresentation::DrawStyleFunction mFunction;
};

// On an outline group: its colour and line width.
class OutlineCB : public osg::NodeCallback, public FrameCB {
 public:
  OutlineCB(bool wireframe, FramePresentation::OutlineColourFunction colourFunction,
            FramePresentation::OutlineWidthFunction widthFunction, FramePtr frame);
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override;

 private:
  int part() const { return mWireframe ? 4 : 1; }
  bool checkColour();
  bool checkWidth();

  osg::Vec4 mColour{0.0f, 0.0f, 0.0f, 0.0f};
  float mWidth = 0.0f;
  bool mWireframe;
  FramePresentation::OutlineColourFunction mColourFunction;
  FramePresentation::OutlineWidthFunction mWidthFunction;
};

// On a frame group: empties it while the frame is hidden and builds its children again from the
// presentation's current functions when it is shown.
class TopCB : public osg::NodeCallback, public FrameCB {
 public:
  // Throws std::bad_function_call for an empty predicate.
  TopCB(FramePresentation* presentation, FramePresentation::HiddenPredicate predicate,
        FramePtr frame);
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override;
  bool isHidden() const { return mHidden; }

 private:
  FramePresentation* mPresentation;
  bool mHidden;
  FramePresentation::HiddenPredicate mPredicate;
};

// On a frame geode: constant-alpha blending for an opacity below 1, source-alpha blending for
// opaque frames and translucent images.
class UpdateOpacityCB : public osg::NodeCallback, public FrameCB {
 public:
  UpdateOpacityCB(FramePresentation::ImageFunction imageFunction,
                  FramePresentation::OpacityFunction opacityFunction, FramePtr frame);
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override;

 private:
  float mOpacity = 1.0f;
  osg::ref_ptr<osg::Image> mImage;
  FramePresentation::ImageFunction mImageFunction;
  FramePresentation::OpacityFunction mOpacityFunction;
};

// On a frame geometry: a new image goes into the texture; a new depth, aspect, region, image size
// or origin, or mesh setting rebuilds the geometry (one rebuild per traversal, also where the
// geometry is reached through two parents, as the textured one is); a meshed frame's
// vertices are corrected at every traversal.
class UpdateImageCB : public osg::Drawable::UpdateCallback, public FrameCB {
 public:
  // Told when a rebuild moved the lower y bound of the geometry.
  using BoundListener = std::function<void(const osg::BoundingBox& oldBox,
                                           const osg::BoundingBox& newBox)>;

  UpdateImageCB(FramePresentation::ImageFunction imageFunction,
                FramePresentation::DepthFunction depthFunction,
                FramePresentation::ScaleFunction scaleFunction,
                FramePresentation::RegionFunction regionFunction,
                FramePresentation::MeshFunction meshFunction, VertexFunction vertexFunction,
                FramePtr frame, bool textured);
  void update(osg::NodeVisitor* visitor, osg::Drawable* drawable) override;
  void addBoundListener(BoundListener listener) { mBoundListeners.push_back(std::move(listener)); }

 private:
  bool checkDepth();
  bool checkScale();
  bool checkRegion();
  bool checkMesh();

  float mDepth = 0.0f;
  float mScale = 1.0f;
  osg::ref_ptr<osg::Image> mImage;
  core::geometry::region::Region mRegion;
  bool mHasRegion = false;
  AlphaMap mAlphas;
  bool mMesh = false;
  int mSubdivisions = 0;
  bool mTextured;
  FramePresentation::ImageFunction mImageFunction;
  FramePresentation::DepthFunction mDepthFunction;
  FramePresentation::ScaleFunction mScaleFunction;
  FramePresentation::RegionFunction mRegionFunction;
  FramePresentation::MeshFunction mMeshFunction;
  VertexFunction mVertexFunction;
  std::vector<BoundListener> mBoundListeners;
  // The frame stamp of the traversal that reached this callback last.
  bool mHasTraversed = false;
  unsigned int mLastFrameNumber = 0;
};

// On a decorator's transform: moves the decorator by half the change of the picture's upper
// bound, up for decorators hanging from the lower edge, down for the others.
class UpdateDecoratorTransformCB : public osg::NodeCallback {
 public:
  UpdateDecoratorTransformCB(UpdateImageCB* imageCallback, std::shared_ptr<Decorator> decorator);
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override;
  double getOffset() const { return mOffset; }

 private:
  void boundChanged(const osg::BoundingBox& oldBox, const osg::BoundingBox& newBox);

  osg::observer_ptr<UpdateImageCB> mImageCallback;
  std::shared_ptr<Decorator> mDecorator;
  bool mDirty = false;
  double mOffset = 0.0;
};

}  // namespace marquelle::app::views
