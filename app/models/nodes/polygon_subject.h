#pragma once

// PolygonSubject: a closed polygon of at least three vertices (the closing edge runs from the
// last vertex to the first), whose vertices can be moved, added and removed. A stream shape
// (shape_subject.h).
//
// Archived (class version 1, export key "Polygon") as its ShapeSubject part under
// "ShapeSubject", then "mPolygon"; another class version is refused with "incorrect
// serialization class version PolygonSubject". A polygon being read starts empty.

#include <vector>

#include <boost/serialization/version.hpp>

#include "app/models/nodes/shape_subject.h"

namespace marquelle::app::models {

class RectangleSubject;

class PolygonSubject : public ShapeSubject {
 public:
  // Throws "PolygonSubject::PolygonSubject - poly has insufficient vertices" for fewer than 3.
  explicit PolygonSubject(const std::vector<core::geometry::Point2<int>>& points);
  // The same check.
  PolygonSubject(const PolygonSubject& other);
  // The rectangle's corners (x, y), (x + w, y), (x + w, y + h), (x, y + h).
  explicit PolygonSubject(const RectangleSubject& rectangle);
  ~PolygonSubject() override;

  core::geometry::region::Region getRegion() const override;
  ShapeSubjectPtr clone() const override;
  int getVertexCount() const override;
  // Both throw "PolygonSubject::getVertex, illegal vertex" ("…setVertex…") outside the vertices.
  core::geometry::Point2<int> getVertex(int index) const override;
  void setVertex(int index, const core::geometry::Point2<int>& point) override;
  bool canEditVertices() const override { return true; }
  // More than three vertices.
  bool canRemoveVertex() const override;
  // The new vertex is vertex index + floor(fraction * (previous - vertex index) + 0.5), x and y
  // apart. Throws "PolygonSubject::addVertex, illegal vertex" outside the vertices.
  void addVertex(int index, double fraction) override;
  // Does not refuse to go below three vertices: callers ask canRemoveVertex. Throws
  // "PolygonSubject::removeVertex, illegal vertex" outside the vertices.
  void removeVertex(int index) override;

  // The rectangle's corners, in the order of the rectangle constructor.
  void setFromRectangle(const RectangleSubject& rectangle);
  std::vector<core::geometry::Point2<int>> getPolygon() const { return mPolygon; }

 private:
  friend class boost::serialization::access;
  // For reading: no vertices.
  PolygonSubject();
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  bool isVertex(int index) const;

  std::vector<core::geometry::Point2<int>> mPolygon;
};

}  // namespace marquelle::app::models

BOOST_CLASS_VERSION(marquelle::app::models::PolygonSubject, 1)
