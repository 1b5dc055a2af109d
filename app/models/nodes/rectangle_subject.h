#pragma once

// RectangleSubject: an axis-aligned rectangle edited through two vertices, the corner (x, y)
// (vertex 0, which moves the rectangle) and the far corner (x + width, y + height) (vertex 1,
// which sizes it, without reordering, so width and height may become zero or negative). Written
// vertex 0 first, then vertex 1, a vertex list sets the rectangle exactly. A stream shape
// (shape_subject.h), and the base of the margins rectangle.
//
// Archived (class version 1, export key "Rectangle") as its ShapeSubject part under
// "ShapeSubject", then "mRect"; another class version is refused with "incorrect serialization
// class version RectangleSubject". A rectangle being read starts as (0, 0, 0, 0).

#include <boost/serialization/version.hpp>

#include "app/models/nodes/shape_subject.h"
#include "core/geometry/rectangle.h"

namespace marquelle::app::models {

class RectangleSubject : public ShapeSubject {
 public:
  explicit RectangleSubject(const core::geometry::Rectangle<int>& rectangle);
  // The rectangle only.
  RectangleSubject(const RectangleSubject& other);
  ~RectangleSubject() override;

  core::geometry::region::Region getRegion() const override;
  ShapeSubjectPtr clone() const override;
  int getVertexCount() const override { return 2; }
  // Throws "RectangleSubject::getVertex out of range" unless index is 0 or 1.
  core::geometry::Point2<int> getVertex(int index) const override;
  // Throws "RectangleSubject::setVertex out of range" unless index is 0 or 1.
  void setVertex(int index, const core::geometry::Point2<int>& point) override;
  bool canEditVertices() const override { return false; }
  bool canRemoveVertex() const override { return false; }
  // Nothing: a rectangle keeps its two vertices.
  void addVertex(int index, double fraction) override;
  void removeVertex(int index) override;

  const core::geometry::Rectangle<int>& getRect() const { return mRect; }
  // Announces nothing.
  void setRect(const core::geometry::Rectangle<int>& rectangle) { mRect = rectangle; }

 protected:
  // For reading: (0, 0, 0, 0).
  RectangleSubject();

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  core::geometry::Rectangle<int> mRect;
};

}  // namespace marquelle::app::models

BOOST_CLASS_VERSION(marquelle::app::models::RectangleSubject, 1)
