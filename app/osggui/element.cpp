/*
 * Builds a positioned scene graph node with two branches under one auto transform: a switch of
 * renditions, shifted by the depth, and a transform that takes the children. Position and size
 * setters end in updateRenditions, which first refreshes the cached bounding box and then lets
 * each rendition adapt to the element. An element with a zero width or height takes that extent
 * from its children. The constructors go through construct, which must create the inner nodes
 * before any setter can run.
 */
#include "app/osggui/element.h"

#include <algorithm>

#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/Geode>
#include <osg/StateSet>

#include "app/osggui/rendition.h"
#include "app/osggui/sequence_rendition.h"

namespace marquelle::app::osggui {
namespace {

// Depths are negated when they become z. The children's plane thus lies at 0.02 and the
// renditions' at first at -0.01, which leaves 0.03 between them, or 30 rendition steps of 0.001.
constexpr float kDefaultDepth = -0.02f;
constexpr float kInitialDepth = 0.01f;
constexpr float kDefaultZOffset = 0.5f;
constexpr float kRenditionZStep = 0.001f;
constexpr float kDefaultSize = 16.0f;

}  // namespace

osg::StateSet* getElementStateSet() {
  // Held by a plain pointer that is never released: every element of the program shares it.
  static osg::StateSet* const stateSet = [] {
    auto* set = new osg::StateSet;
    // Without this extra reference the set would be deleted when the last element let go of it,
    // and the static pointer would dangle.
    set->ref();
    set->setMode(GL_BLEND, osg::StateAttribute::ON);
    set->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    set->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    set->setMode(GL_DEPTH_TEST, osg::StateAttribute::ON);
    set->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
                              osg::StateAttribute::ON);
    // LEQUAL lets a fragment at the same depth as an earlier one still be drawn, and the last
    // argument keeps depth writes on.
    set->setAttributeAndModes(new osg::Depth(osg::Depth::LEQUAL, 0.0, 1.0, true),
                              osg::StateAttribute::ON);
    return set;
  }();
  return stateSet;
}

// Uses the first parent path only, so a node with several parents gets one of its positions. The
// translation is in row 3 of an OSG matrix.
osg::Vec3 getWorldPosition(const osg::Node* node) {
  const osg::MatrixList matrices = node->getWorldMatrices();
  if (matrices.empty()) return osg::Vec3(0, 0, 0);
  const osg::Matrixd& m = matrices.front();
  const double w = m(3, 3);
  return osg::Vec3(m(3, 0) / w, m(3, 1) / w, m(3, 2) / w);
}

Element::Element(float x, float y, float width, float height)
    : mWidth(width), mHeight(height), mDepth(kInitialDepth) {
  construct(x, y);
}

// Argument types decide the size: float coordinates give a zero size, measured from the children,
// while double coordinates give 16 x 16.
Element::Element(float x, float y) : mWidth(0), mHeight(0), mDepth(kInitialDepth) {
  construct(x, y);
}

Element::Element(double x, double y, double width, double height)
    : mWidth(static_cast<float>(width)),
      mHeight(static_cast<float>(height)),
      mDepth(kInitialDepth) {
  construct(static_cast<float>(x), static_cast<float>(y));
}

Element::Element(double x, double y)
    : mWidth(kDefaultSize), mHeight(kDefaultSize), mDepth(kInitialDepth) {
  construct(static_cast<float>(x), static_cast<float>(y));
}

Element::Element() : mWidth(kDefaultSize), mHeight(kDefaultSize), mDepth(kInitialDepth) {
  construct(0, 0);
}

Element::~Element() {
  mAutoTransform = nullptr;
  mChildElementsTransform = nullptr;
  mRenditionsTransform = nullptr;
  mRenditionsSwitch = nullptr;
}

// Runs within the constructor, so virtual calls made from here reach Element's own versions and
// not those of a derived class.
void Element::construct(float x, float y) {
  setName("element");
  setStateSet(getElementStateSet());
  setCullingActive(false);
  mRenditionsSwitch = new osg::Switch;
  mRenditionsSwitch->setName("renditions switch");
  mRenditionsSwitch->setAllChildrenOn();
  mRenditionsTransform = new osg::MatrixTransform;
  mRenditionsTransform->addChild(mRenditionsSwitch.get());
  mAutoTransform = new osg::AutoTransform;
  mChildElementsTransform =
      new osg::MatrixTransform(osg::Matrixd::translate(0, 0, -getDefaultDepth()));
  mAutoTransform->addChild(mRenditionsTransform.get());
  mAutoTransform->addChild(mChildElementsTransform.get());
  // The qualified call is needed because Element::addChild adds to the children's transform, which
  // already lies under the auto transform; using it here would close a cycle in the graph.
  osg::Group::addChild(mAutoTransform.get());
  setDepth(mDepth);
  mBoundingBox = computeBoundingBox();
  mBoundingBoxValid = true;
  setZOffset(kDefaultZOffset);
  // Comes after setZOffset, which sets mZ to -0.5.
  setTranslation(x, y, mZ);
}

// Replaces the whole matrix, so a rotation or scale set on the element is lost.
void Element::setTranslation(double x, double y, double z) {
  setMatrix(osg::Matrixd::translate(x, y, z));
}

// Leaves the cached bounding box as it is; an extent measured from children takes in the new one
// at the next updateRenditions.
bool Element::addChild(osg::Node* child) { return mChildElementsTransform->addChild(child); }

bool Element::removeChildren(unsigned int position, unsigned int count) {
  return mChildElementsTransform->removeChildren(position, count);
}

void Element::addElement(Element* element) {
  // Cancels the default offset of 0.5, so that the element lies in the plane of its parent's
  // children. Its x and y are kept.
  element->setZOffset(0.0);
  mChildElementsTransform->addChild(element);
}

unsigned int Element::getNumElements() const { return mChildElementsTransform->getNumChildren(); }

osg::Node* Element::getElement(unsigned int position) {
  return mChildElementsTransform->getChild(position);
}

const osg::Node* Element::getElement(unsigned int position) const {
  return mChildElementsTransform->getChild(position);
}

double Element::getDefaultDepth() const { return kDefaultDepth; }

double Element::getDepth() const { return mDepth; }

void Element::setDepth(double depth) {
  mDepth = depth;
  // Replaces the matrix, and with it any x and y given by setRenditionOffset; that method in turn
  // keeps the depth.
  mRenditionsTransform->setMatrix(osg::Matrixd::translate(0, 0, -depth));
  mRenditionsTransform->dirtyBound();
}

void Element::setRenditionOffset(float x, float y) {
  mRenditionsTransform->setMatrix(osg::Matrixd::translate(x, y, -mDepth));
  mRenditionsTransform->dirtyBound();
}

void Element::setPosition(const osg::Vec2& position) {
  setTranslation(position.x(), position.y(), mZ);
  updateRenditions();
}

void Element::moveBy(const osg::Vec2& offset) {
  // Pre-multiplying applies the offset in the element's own coordinates and keeps the rest of the
  // matrix, z included.
  preMult(osg::Matrixd::translate(offset.x(), offset.y(), 0));
  updateRenditions();
}

double Element::getWidth() const {
  const osg::BoundingBox& box = getBoundingBox();
  return box.xMax() - box.xMin();
}

double Element::getHeight() const {
  const osg::BoundingBox& box = getBoundingBox();
  return box.yMax() - box.yMin();
}

double Element::getZOffset() const { return mZ; }

void Element::setWidth(double width) {
  mWidth = static_cast<float>(width);
  updateRenditions();
}

void Element::setHeight(double height) {
  mHeight = static_cast<float>(height);
  updateRenditions();
}

void Element::setSize(double width, double height) {
  mWidth = static_cast<float>(width);
  mHeight = static_cast<float>(height);
  updateRenditions();
}

void Element::setZOffset(double offset) {
  mZ = -offset;
  const osg::Vec3d at = getMatrix().getTrans();
  setTranslation(static_cast<float>(at.x()), static_cast<float>(at.y()), mZ);
  updateRenditions();
}

// A size with both sides non-zero is taken as given. Otherwise only the zero sides are measured:
// width 50 and height 0 give x from 0 to 50 and y from the children. A geode with centre (10, 5)
// and radius 8 spans -3 to 13 in y.
osg::BoundingBox Element::computeBoundingBox() const {
  osg::BoundingBox box(0, 0, 0, mWidth, mHeight, 0);
  if (mWidth * mHeight != 0) return box;
  // The origin is always inside the extent of the children.
  float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  const auto widen = [&](float x0, float x1, float y0, float y1) {
    xMin = std::min(xMin, x0);
    xMax = std::max(xMax, x1);
    yMin = std::min(yMin, y0);
    yMax = std::max(yMax, y1);
  };
  for (unsigned int i = 0; i < mChildElementsTransform->getNumChildren(); ++i) {
    const osg::Node* child = mChildElementsTransform->getChild(i);
    if (const auto* element = dynamic_cast<const Element*>(child)) {
      // Taken in the child's own coordinates, as the child computes it.
      const osg::BoundingBox& childBox = element->getBoundingBox();
      // An empty OSG box has its maximum below its minimum; widening by it would spoil the extent.
      if (childBox.xMax() < childBox.xMin() || childBox.yMax() < childBox.yMin() ||
          childBox.zMax() < childBox.zMin()) {
        continue;
      }
      widen(childBox.xMin(), childBox.xMax(), childBox.yMin(), childBox.yMax());
    } else if (const auto* geode = dynamic_cast<const osg::Geode*>(child)) {
      const osg::BoundingSphere& sphere = geode->getBound();
      // A negative radius marks an empty sphere in OSG.
      if (sphere.radius() < 0) continue;
      const osg::Vec3& c = sphere.center();
      const float r = sphere.radius();
      widen(c.x() - r, c.x() + r, c.y() - r, c.y() + r);
    }
  }
  if (mWidth == 0) {
    box.xMin() = xMin;
    box.xMax() = xMax;
  }
  if (mHeight == 0) {
    box.yMin() = yMin;
    box.yMax() = yMax;
  }
  return box;
}

void Element::updateRenditions() {
  mBoundingBoxValid = false;
  // The box must be fresh before the loop, since a rendition that asks for getWidth or getHeight
  // reads it.
  mBoundingBox = computeBoundingBox();
  mBoundingBoxValid = true;
  for (unsigned int i = 0; i < mRenditionsSwitch->getNumChildren(); ++i) {
    auto* rendition = dynamic_cast<Rendition*>(mRenditionsSwitch->getChild(i));
    if (rendition) rendition->update(this);
  }
}

void Element::addRendition(Rendition* rendition, bool shown) {
  if (!rendition) return;
  rendition->build(this);
  // The count is taken before the rendition is added, so the first gets z 0 and the fourth 0.003,
  // each above those added earlier.
  rendition->setZ(mRenditionsSwitch->getNumChildren() * kRenditionZStep);
  mRenditionsSwitch->addChild(rendition, shown);
  rendition->update(this);
}

// With value false the two lists swap roles: on {1} and off {0} then hide rendition 1 and show 0.
// An index in both lists ends as the off list sets it. A sequence in the on list restarts whenever
// value is true, even if it was already showing.
void Element::showRenditions(const std::vector<unsigned int>& on,
                             const std::vector<unsigned int>& off, bool value) {
  for (unsigned int index : on) {
    mRenditionsSwitch->setValue(index, value);
    // The range check keeps getChild from being called with a position that has no child.
    if (!value || index >= mRenditionsSwitch->getNumChildren()) continue;
    if (auto* sequence = dynamic_cast<SequenceRendition*>(mRenditionsSwitch->getChild(index))) {
      sequence->restart();
    }
  }
  for (unsigned int index : off) mRenditionsSwitch->setValue(index, !value);
}

unsigned int Element::getChildIndex(const osg::Node* node) const {
  return mChildElementsTransform->getChildIndex(node);
}

void Element::setAutoScaleToScreen(bool autoScale) {
  mAutoTransform->setAutoRotateMode(osg::AutoTransform::NO_ROTATION);
  mAutoTransform->setAutoScaleToScreen(autoScale);
}

osg::Vec3 Element::getPosition() const { return getMatrix().getTrans(); }

// Returns a reference to the cache, so the values seen through it change with the next
// updateRenditions.
const osg::BoundingBox& Element::getBoundingBox() const {
  if (!mBoundingBoxValid) {
    mBoundingBox = computeBoundingBox();
    mBoundingBoxValid = true;
  }
  return mBoundingBox;
}

float Element::getDefaultZOffset() { return kDefaultZOffset; }

}  // namespace marquelle::app::osggui
