/*
 * Keeps a built frame node in step with the answers of its presentation functions. The
 * constructors take the first answers without touching the node, so whoever builds the node must
 * already have applied the same values. At a traversal the new answer is compared with the cached
 * one, usually through changed, and the node is altered on a difference before the traversal goes
 * on to its children. UpdateImageCB also reports a moved lower bound to its listeners;
 * UpdateDecoratorTransformCB registers one of these, collects the shift and applies it when its
 * own transform is visited.
 */
#include "app/views/frames/frame_callbacks.h"

#include <osg/FrameStamp>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/Switch>

#include "app/views/frames/decorator.h"
#include "app/views/frames/frame_nodes.h"
#include "core/exception/exception.h"

namespace marquelle::app::views {

using core::geometry::region::Region;

namespace {

// Asks the function; a standard exception counts as the same answer.
template <class Answer, class Ask>
bool changed(Answer& cached, Ask&& ask) {
  // The cache is written after ask has returned and before the caller acts on the answer, so a
  // given change is reported once, whether or not the caller could apply it.
  try {
    Answer answer = ask();
    if (answer == cached) return false;
    cached = answer;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// No image counts as opaque. For an image, the call may have to scan the pixels, so callers test
// cheaper conditions first.
bool isTranslucent(const osg::Image* image) { return image && image->isImageTranslucent(); }

bool sameAlphas(const AlphaMap& a, const AlphaMap& b) {
  // With equal sizes guaranteed here, the loop can step through both maps together and test just
  // one of them for its end.
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (!(i->first == j->first) || i->second != j->second) return false;
  }
  return true;
}

}  // namespace

// ---- DrawStyleCB ----

DrawStyleCB::DrawStyleCB(FramePresentation::DrawStyleFunction function, FramePtr frame)
    : FrameCB(std::move(frame)), mDrawStyle(function(getFrame())), mFunction(std::move(function)) {}

void DrawStyleCB::operator()(osg::Node* node, osg::NodeVisitor* visitor) {
  if (mFunction && changed(mDrawStyle, [&] { return mFunction(getFrame()); })) {
    // The cache already holds the new style here, so on a node that is not a switch the change is
    // dropped and not tried again.
    if (auto* drawSwitch = dynamic_cast<osg::Switch*>(node)) applyDrawStyle(drawSwitch, mDrawStyle);
  }
  traverse(node, visitor);
}

// ---- OutlineCB ----

OutlineCB::OutlineCB(bool wireframe, FramePresentation::OutlineColourFunction colourFunction,
                     FramePresentation::OutlineWidthFunction widthFunction, FramePtr frame)
    : FrameCB(std::move(frame)),
      mWireframe(wireframe),
      mColourFunction(std::move(colourFunction)),
      mWidthFunction(std::move(widthFunction)) {
  // The function writes straight into mColour, which starts as transparent black and stays so if
  // the function leaves it alone.
  if (mColourFunction) mColourFunction(getFrame(), part(), mColour);
  if (mWidthFunction) mWidth = mWidthFunction(getFrame(), part());
}

bool OutlineCB::checkColour() {
  if (!mColourFunction) return false;
  return changed(mColour, [&] {
    // Starts from the same transparent black as the constructor did, so a function that leaves the
    // colour unset gives an equal answer and causes no change.
    osg::Vec4 colour(0.0f, 0.0f, 0.0f, 0.0f);
    mColourFunction(getFrame(), part(), colour);
    return colour;
  });
}

bool OutlineCB::checkWidth() {
  if (!mWidthFunction) return false;
  return changed(mWidth, [&] { return mWidthFunction(getFrame(), part()); });
}

void OutlineCB::operator()(osg::Node* node, osg::NodeVisitor* visitor) {
  auto* group = dynamic_cast<osg::Group*>(node);
  // The check stands before the group test, so the cache follows the function even when the node
  // is not a group. Colour and width are independent: both can change in one traversal.
  if (checkColour() && group) setOutlineEmission(group, mColour);
  if (checkWidth() && group) setOutlineLineWidth(group, mWidth);
  traverse(node, visitor);
}

// ---- TopCB ----

TopCB::TopCB(FramePresentation* presentation, FramePresentation::HiddenPredicate predicate,
             FramePtr frame)
    : FrameCB(std::move(frame)),
      mPresentation(presentation),
      mHidden(predicate(getFrame())),
      mPredicate(std::move(predicate)) {}

void TopCB::operator()(osg::Node* node, osg::NodeVisitor* visitor) {
  // The constructor records the first answer but leaves the group alone, so the group must start
  // out empty if the frame was hidden then.
  if (mPredicate && changed(mHidden, [&] { return mPredicate(getFrame()); })) {
    if (auto* group = dynamic_cast<osg::Group*>(node)) {
      if (mHidden) {
        group->removeChildren(0, group->getNumChildren());
      } else {
        // mPresentation is a plain pointer, used whenever a frame is shown again, so the
        // presentation must outlive this callback's last traversal.
        buildFrameChildren(*mPresentation, group, getFrame());
      }
    }
  }
  // Comes after the rebuild, so a frame that has just been shown has its new children updated in
  // this same traversal.
  if (!mHidden) traverse(node, visitor);
}

// ---- UpdateOpacityCB ----

UpdateOpacityCB::UpdateOpacityCB(FramePresentation::ImageFunction imageFunction,
                                 FramePresentation::OpacityFunction opacityFunction,
                                 FramePtr frame)
    : FrameCB(std::move(frame)),
      mImage(imageFunction(getFrame())),
      mImageFunction(std::move(imageFunction)),
      mOpacityFunction(std::move(opacityFunction)) {
  if (mOpacityFunction) mOpacity = mOpacityFunction(getFrame());
}

void UpdateOpacityCB::operator()(osg::Node* node, osg::NodeVisitor* visitor) {
  bool change =
      mOpacityFunction && changed(mOpacity, [&] { return mOpacityFunction(getFrame()); });
  // A changed opacity skips this check and sets the blending from the cached image; an image that
  // changed at the same time is noticed at the next traversal.
  if (!change && mImageFunction) {
    // The blending depends on the image only through its translucency.
    // At opacity 1 both kinds of image blend by source alpha: no scan of their pixels.
    osg::ref_ptr<osg::Image> image = mImageFunction(getFrame());
    if (image != mImage) {
      // Going from an opaque to a translucent image at opacity 0.5 changes the blending; at
      // opacity 1 the first test fails and neither image is scanned.
      change = mOpacity != 1.0f && isTranslucent(image.get()) != isTranslucent(mImage.get());
      // Remembered at opacity 1 too, so that a later drop in opacity judges the translucency of
      // the image now shown.
      mImage = image;
    }
  }
  if (change) setUpFrameBlending(node, mOpacity, mOpacity != 1.0f && isTranslucent(mImage.get()));
  traverse(node, visitor);
}

// ---- UpdateImageCB ----

UpdateImageCB::UpdateImageCB(FramePresentation::ImageFunction imageFunction,
                             FramePresentation::DepthFunction depthFunction,
                             FramePresentation::ScaleFunction scaleFunction,
                             FramePresentation::RegionFunction regionFunction,
                             FramePresentation::MeshFunction meshFunction,
                             VertexFunction vertexFunction, FramePtr frame, bool textured)
    : FrameCB(std::move(frame)),
      mImage(imageFunction(getFrame())),
      mTextured(textured),
      mImageFunction(std::move(imageFunction)),
      mDepthFunction(std::move(depthFunction)),
      mScaleFunction(std::move(scaleFunction)),
      mRegionFunction(std::move(regionFunction)),
      mMeshFunction(std::move(meshFunction)),
      mVertexFunction(std::move(vertexFunction)) {
  // These first answers are the baseline for the check methods. A function that is empty leaves
  // the member's default in force, and its check then reports no change.
  if (mDepthFunction) mDepth = mDepthFunction(getFrame());
  if (mScaleFunction) mScale = mScaleFunction(getFrame());
  if (mRegionFunction) mHasRegion = mRegionFunction(getFrame(), mRegion, mAlphas);
  if (mMeshFunction) mMesh = mMeshFunction(getFrame(), mSubdivisions);
}

bool UpdateImageCB::checkDepth() {
  return mDepthFunction && changed(mDepth, [&] { return mDepthFunction(getFrame()); });
}

bool UpdateImageCB::checkScale() {
  return mScaleFunction && changed(mScale, [&] { return mScaleFunction(getFrame()); });
}

bool UpdateImageCB::checkRegion() {
  if (!mRegionFunction) return false;
  Region region;
  AlphaMap alphas;
  // Three answers have to be compared together, so changed is not used. A throw here leaves the
  // method before any of the three caches is touched.
  const bool hasRegion = mRegionFunction(getFrame(), region, alphas);
  const bool change =
      hasRegion != mHasRegion || (hasRegion && (region != mRegion || !sameAlphas(alphas, mAlphas)));
  mHasRegion = hasRegion;
  mRegion = std::move(region);
  mAlphas = std::move(alphas);
  return change;
}

bool UpdateImageCB::checkMesh() {
  if (!mMeshFunction) return false;
  try {
    // Both answers go into locals first, so a throw midway cannot leave a new flag beside an old
    // subdivision count.
    int subdivisions = 0;
    const bool mesh = mMeshFunction(getFrame(), subdivisions);
    if (mesh == mMesh && subdivisions == mSubdivisions) return false;
    mMesh = mesh;
    mSubdivisions = subdivisions;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void UpdateImageCB::update(osg::NodeVisitor* visitor, osg::Drawable* drawable) {
  // The textured geode is drawn by the picture and by the wireframe, so one traversal reaches
  // this callback twice: it acts once per frame stamp.
  const osg::FrameStamp* stamp = visitor ? visitor->getFrameStamp() : nullptr;
  if (stamp) {
    // mHasTraversed is needed because mLastFrameNumber starts at 0: without it a first traversal
    // with frame number 0 would be taken for a repeat.
    if (mHasTraversed && stamp->getFrameNumber() == mLastFrameNumber) return;
    mHasTraversed = true;
    mLastFrameNumber = stamp->getFrameNumber();
  }
  bool sizeChanged = false;
  bool originChanged = false;
  if (mImageFunction) {
    osg::ref_ptr<osg::Image> image;
    try {
      image = mImageFunction(getFrame());
    } catch (const std::exception&) {
      image = nullptr;
    }
    // A null image, whether returned or left by a failed call, is ignored: the last picture stays
    // in the texture and in mImage.
    if (image && image != mImage) {
      sizeChanged = !mImage || image->s() != mImage->s() || image->t() != mImage->t();
      originChanged = !mImage || image->getOrigin() != mImage->getOrigin();
      mImage = image;
      if (mTextured) setFrameTextureImage(drawable, mImage);
    }
  }
  // One rebuild per traversal: the checks after the first change wait for the next one.
  const bool rebuild =
      checkDepth() || checkScale() || checkRegion() || sizeChanged || originChanged || checkMesh();
  auto* geometry = dynamic_cast<osg::Geometry*>(drawable);
  if (!geometry) return;
  // Changes noticed while there is no usable image are not lost: the first usable one differs in
  // size, and that rebuild takes the cached depth, scale, region and mesh.
  if (rebuild && mImage && mImage->s() > 0 && mImage->t() > 0) {
    const osg::BoundingBox oldBox = geometry->getBoundingBox();
    // The values come from the caches, so a check skipped by the short circuit above still has its
    // old answer here and reports its change at the next traversal.
    buildFrameGeometry(geometry, mTextured, mDepth, mScale, mHasRegion ? &mRegion : nullptr,
                       mImage.get(), mHasRegion ? &mAlphas : nullptr, mMesh && mTextured,
                       mSubdivisions);
    const osg::BoundingBox newBox = geometry->getBoundingBox();
    if (newBox.yMin() != oldBox.yMin()) {
      for (const BoundListener& listener : mBoundListeners) listener(oldBox, newBox);
    }
  }
  // Must follow the rebuild, which writes uncorrected vertices.
  if (mMesh) applyVertexFunction(geometry, getFrame(), mVertexFunction);
}

// ---- UpdateDecoratorTransformCB ----

UpdateDecoratorTransformCB::UpdateDecoratorTransformCB(UpdateImageCB* imageCallback,
                                                       std::shared_ptr<Decorator> decorator)
    : mImageCallback(imageCallback), mDecorator(std::move(decorator)) {
  // The image callback and this one live in the same frame group and go together.
  osg::observer_ptr<UpdateDecoratorTransformCB> self(this);
  // The listener holds an observer pointer, so the image callback does not keep this object alive;
  // once it is deleted, lock fails and the call does nothing.
  imageCallback->addBoundListener(
      [self](const osg::BoundingBox& oldBox, const osg::BoundingBox& newBox) {
        osg::ref_ptr<UpdateDecoratorTransformCB> callback;
        if (self.lock(callback)) callback->boundChanged(oldBox, newBox);
      });
}

void UpdateDecoratorTransformCB::boundChanged(const osg::BoundingBox& oldBox,
                                              const osg::BoundingBox& newBox) {
  mDirty = true;
  // If yMax goes from 0.5 to 0.75, the change is 0.125, added for a non-zero vertical edge and
  // subtracted for zero. A listener hears one step at a time, so the offset is summed over the
  // rebuilds.
  const double change = 0.5 * (newBox.yMax() - oldBox.yMax());
  mOffset += mDecorator->mVerticalEdge != 0 ? change : -change;
}

void UpdateDecoratorTransformCB::operator()(osg::Node* node, osg::NodeVisitor* visitor) {
  if (mDirty) {
    mDirty = false;
    auto* transform = dynamic_cast<osg::MatrixTransform*>(node);
    if (!transform) {
      throw core::exception::Exception(
          "UpdateDecoratorTransformCB - not associated with a matrix transform");
    }
    // Replaces the whole matrix, which is why mOffset holds the total shift and not the latest
    // step.
    transform->setMatrix(osg::Matrix::translate(0.0, mOffset, 0.0));
    transform->dirtyBound();
  }
  traverse(node, visitor);
}

}  // namespace marquelle::app::views
