/*
 * Keeps a rectangle as an origin and a size and converts to and from corner points on access, so
 * the far corner is derived, never stored.
 */
#include "app/models/nodes/rectangle_subject.h"

#include "core/exception/exception.h"

namespace marquelle::app::models {

using core::geometry::Point2;

RectangleSubject::RectangleSubject() = default;

RectangleSubject::RectangleSubject(const core::geometry::Rectangle<int>& rectangle)
    : mRect(rectangle) {}

// The base is default-constructed, so nothing in the other's ShapeSubject part reaches a copy or a
// clone().
RectangleSubject::RectangleSubject(const RectangleSubject& other)
    : ShapeSubject(), mRect(other.mRect) {}

RectangleSubject::~RectangleSubject() = default;

core::geometry::region::Region RectangleSubject::getRegion() const {
  return core::geometry::region::Region(mRect);
}

ShapeSubjectPtr RectangleSubject::clone() const {
  return std::make_shared<RectangleSubject>(*this);
}

Point2<int> RectangleSubject::getVertex(int index) const {
  core::exception::throwUnless(index == 0 || index == 1,
                               "RectangleSubject::getVertex out of range");
  if (index == 0) return Point2<int>(mRect.mX, mRect.mY);
  return Point2<int>(mRect.mX + mRect.mWidth, mRect.mY + mRect.mHeight);
}

void RectangleSubject::setVertex(int index, const Point2<int>& point) {
  core::exception::throwUnless(index == 0 || index == 1,
                               "RectangleSubject::setVertex out of range");
  if (index == 0) {
    // Size stays, so vertex 1 shifts too: for (10, 20, 30, 40), vertex 0 set to (0, 0) takes
    // vertex 1 from (40, 60) to (30, 40).
    mRect.mX = point.mX;
    mRect.mY = point.mY;
  } else {
    // Measured from the current origin, hence vertex 0 first: origin (10, 20) and point (5, 50)
    // give width -5, height 30.
    mRect.mWidth = point.mX - mRect.mX;
    mRect.mHeight = point.mY - mRect.mY;
  }
}

void RectangleSubject::addVertex(int /*index*/, double /*fraction*/) {}

void RectangleSubject::removeVertex(int /*index*/) {}

}  // namespace marquelle::app::models
