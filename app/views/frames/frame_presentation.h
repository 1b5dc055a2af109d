#pragma once

// FramePresentation: how a view's frames look in a scene graph: a few drawing values and a set of
// per-frame functions, each answering one question about a frame (its image, pixel aspect,
// depth, opacity, draw style, outline colour and width, whether it is hidden, which region of it
// to draw, whether to draw it as a corrected mesh), and the decorators added to every frame node.
// The builders (frame_nodes.h) make a frame's subtree from it; the subtree's callbacks
// (frame_callbacks.h) ask the functions again at every update traversal, so a view restyles its
// frames by changing what its functions answer and requesting a redraw.
//
// The value members are defaults and scratch: a builder that asks a function about the frame it
// builds writes the answer into the matching member and builds from it, so with a function set a
// member holds the answer for the frame built last, without one its value applies to every frame.
//
// Draw-style bits: 1 the border outline, 2 the picture, 4 the mesh wireframe. The colour and
// width functions are asked per outline part with the part's bit (1 border, 4 wireframe).
//
// Ownership: held by its view, which outlives every frame node built from it (a hidden frame's
// callback builds its children again from it). Nodes take copies of the functions when they are
// built. GUI thread only; the functions read frames through their locked operations.

#include <functional>
#include <memory>
#include <vector>

#include <osg/Image>
#include <osg/Vec4>
#include <osg/ref_ptr>

#include "app/views/frames/frame.h"
#include "app/views/frames/frame_geometry.h"
#include "core/geometry/region/region.h"

namespace marquelle::app::views {

class Decorator;

class FramePresentation {
 public:
  using DrawStyleFunction = std::function<int(FramePtr)>;
  using OutlineColourFunction = std::function<void(FramePtr, int part, osg::Vec4& colour)>;
  using OpacityFunction = std::function<float(FramePtr)>;
  using DepthFunction = std::function<float(FramePtr)>;
  using ImageFunction = std::function<osg::ref_ptr<osg::Image>(FramePtr)>;
  using OutlineWidthFunction = std::function<float(FramePtr, int part)>;
  using HiddenPredicate = std::function<bool(FramePtr)>;
  using ScaleFunction = std::function<float(FramePtr)>;
  using RegionFunction =
      std::function<bool(FramePtr, core::geometry::region::Region& region, AlphaMap& alphas)>;
  using MeshFunction = std::function<bool(FramePtr, int& subdivisions)>;

  // An empty image function stands for the frame's own image; the pixel aspect is the frame's.
  explicit FramePresentation(ImageFunction imageFunction = ImageFunction());

  void setDrawStyleFunction(DrawStyleFunction function) { mDrawStyleFunction = std::move(function); }
  void setOutlineColourFunction(OutlineColourFunction function) {
    mOutlineColourFunction = std::move(function);
  }
  void setOpacityFunction(OpacityFunction function) { mOpacityFunction = std::move(function); }
  void setDepthFunction(DepthFunction function) { mDepthFunction = std::move(function); }
  void setImageFunction(ImageFunction function) { mImageFunction = std::move(function); }
  void setOutlineWidthFunction(OutlineWidthFunction function) {
    mOutlineWidthFunction = std::move(function);
  }
  void setHiddenPredicate(HiddenPredicate predicate) { mHiddenPredicate = std::move(predicate); }
  void setScaleFunction(ScaleFunction function) { mScaleFunction = std::move(function); }
  void setRegionFunction(RegionFunction function) { mRegionFunction = std::move(function); }
  void setMeshFunctions(MeshFunction meshFunction, VertexFunction vertexFunction) {
    mMeshFunction = std::move(meshFunction);
    mVertexFunction = std::move(vertexFunction);
  }
  void setDepth(float depth) { mDepth = depth; }
  void setScale(float scale) { mScale = scale; }
  // Appends the decorator (not null), replacing the first one of the same placement.
  void addDecorator(std::shared_ptr<Decorator> decorator);

  int mDrawStyle = 2;
  float mOutlineWidth = 3.0f;
  osg::Vec4 mOutlineColour{1.0f, 0.0f, 0.0f, 0.0f};
  float mOpacity = 1.0f;
  float mDepth = 0.0f;
  bool mHidden = false;
  float mScale = 1.0f;
  DrawStyleFunction mDrawStyleFunction;
  OutlineColourFunction mOutlineColourFunction;
  OpacityFunction mOpacityFunction;
  DepthFunction mDepthFunction;
  ImageFunction mImageFunction;
  OutlineWidthFunction mOutlineWidthFunction;
  HiddenPredicate mHiddenPredicate;
  ScaleFunction mScaleFunction;
  RegionFunction mRegionFunction;
  MeshFunction mMeshFunction;
  VertexFunction mVertexFunction;
  std::vector<std::shared_ptr<Decorator>> mDecorators;
};

}  // namespace marquelle::app::views
