/*
 * Keeps a closed polygon as a list of integer points and edits it in place. Construction from
 * points and copying go through checkedPoints, a rectangle arrives as the four corners of
 * cornersOf, and the private default constructor starts without vertices. The calls that take an
 * index check it with isVertex first, so the unchecked vector accesses behind them stay in range.
 */
#include "app/models/nodes/polygon_subject.h"

#include <cmath>

#include "app/models/nodes/rectangle_subject.h"
#include "core/exception/exception.h"

namespace marquelle::app::models {
namespace {

using core::geometry::Point2;

// Returns the points so that the check can run inside an initializer list. Copying uses it too, so
// clone throws for a polygon that removeVertex has taken below three vertices.
std::vector<Point2<int>> checkedPoints(const std::vector<Point2<int>>& points) {
  core::exception::throwUnless(points.size() >= 3,
                               "PolygonSubject::PolygonSubject - poly has insufficient vertices");
  return points;
}

std::vector<Point2<int>> cornersOf(const RectangleSubject& rectangle) {
  const core::geometry::Rectangle<int> r = rectangle.getRect();
  return {{r.mX, r.mY},
          {r.mX + r.mWidth, r.mY},
          {r.mX + r.mWidth, r.mY + r.mHeight},
          {r.mX, r.mY + r.mHeight}};
}

// The floor matters for negative steps, because the cast alone truncates toward zero. From 10 to 1
// at 0.3 the step is -2.7 + 0.5 = -2.2, floored to -3, which gives 7; truncated it would give 8.
int along(int from, int to, double fraction) {
  return from + static_cast<int>(std::floor(fraction * (to - from) + 0.5));
}

}  // namespace

PolygonSubject::PolygonSubject() = default;

PolygonSubject::PolygonSubject(const std::vector<Point2<int>>& points)
    : mPolygon(checkedPoints(points)) {}

PolygonSubject::PolygonSubject(const PolygonSubject& other)
    : ShapeSubject(), mPolygon(checkedPoints(other.mPolygon)) {}

PolygonSubject::PolygonSubject(const RectangleSubject& rectangle)
    : mPolygon(cornersOf(rectangle)) {}

PolygonSubject::~PolygonSubject() = default;

core::geometry::region::Region PolygonSubject::getRegion() const {
  return core::geometry::region::Region(mPolygon.begin(), mPolygon.end());
}

ShapeSubjectPtr PolygonSubject::clone() const { return std::make_shared<PolygonSubject>(*this); }

int PolygonSubject::getVertexCount() const { return static_cast<int>(mPolygon.size()); }

bool PolygonSubject::isVertex(int index) const { return index >= 0 && index < getVertexCount(); }

Point2<int> PolygonSubject::getVertex(int index) const {
  core::exception::throwUnless(isVertex(index), "PolygonSubject::getVertex, illegal vertex");
  return mPolygon[static_cast<std::size_t>(index)];
}

void PolygonSubject::setVertex(int index, const Point2<int>& point) {
  core::exception::throwUnless(isVertex(index), "PolygonSubject::setVertex, illegal vertex");
  mPolygon[static_cast<std::size_t>(index)] = point;
}

bool PolygonSubject::canRemoveVertex() const { return getVertexCount() > 3; }

void PolygonSubject::addVertex(int index, double fraction) {
  core::exception::throwUnless(isVertex(index), "PolygonSubject::addVertex, illegal vertex");
  const Point2<int> at = mPolygon[static_cast<std::size_t>(index)];
  const Point2<int> previous = index == 0 ? mPolygon.back() : mPolygon[index - 1];
  const Point2<int> added(along(at.mX, previous.mX, fraction), along(at.mY, previous.mY, fraction));
  // The new vertex takes this index and the old one moves to index + 1, so it lies on the edge
  // between previous and at. For index 0 that is the closing edge from the last vertex.
  mPolygon.insert(mPolygon.begin() + index, added);
}

void PolygonSubject::removeVertex(int index) {
  core::exception::throwUnless(isVertex(index), "PolygonSubject::removeVertex, illegal vertex");
  mPolygon.erase(mPolygon.begin() + index);
}

void PolygonSubject::setFromRectangle(const RectangleSubject& rectangle) {
  mPolygon = cornersOf(rectangle);
}

}  // namespace marquelle::app::models
