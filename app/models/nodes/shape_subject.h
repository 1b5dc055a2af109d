#pragma once

// ShapeSubject: an editable two-dimensional figure in integer pixel coordinates of a clip frame:
// the shapes that streams draw on their control frames (polygons and rectangles) and the
// rectangle through which a movie node edits its clip's margins. A subject, not a tree node: it
// carries its edit command's prototype once createCommands has run and announces a change only
// when a command that changed it finishes (the shape's own operations announce nothing).
//
// Streams and control frames treat every shape as its ordered vertex list (getVertexCount,
// getVertex, setVertex); that is the whole contract between a shape and the interpolation. A
// failed operation throws core::exception::Exception and leaves the shape as it was.
//
// Owned through std::shared_ptr by the control frames that list it (and the undo records that
// hold a removed one); GUI thread only, like every subject.
//
// Archived in project files (class version 1, no export key; the subject part is not archived) as
// "mEditCmd"; a read value true ends the read with createCommands. Another class version is
// refused with "incorrect serialization class version ShapeSubject" (the kinds' refusals name
// them); the control frame's shape list destroys a shape whose read threw, since the archive
// library leaves it to whoever reads. The kinds are exported as "Polygon" and "Rectangle"; the archiving
// functions are instantiated in app/models/persistence/archived_forms.cpp.

#include <memory>
#include <string>

#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/version.hpp>

#include "app/framework/base_subject.h"
#include "core/geometry/point2.h"
#include "core/geometry/region/region.h"

namespace boost::serialization {
class access;
}

namespace marquelle::app::models {

class ShapeSubject;
using ShapeSubjectPtr = std::shared_ptr<ShapeSubject>;

class ShapeSubject : public framework::BaseSubject,
                     public std::enable_shared_from_this<ShapeSubject> {
 public:
  ShapeSubject();
  ~ShapeSubject() override;
  ShapeSubject(const ShapeSubject&) = delete;
  ShapeSubject& operator=(const ShapeSubject&) = delete;

  virtual core::geometry::region::Region getRegion() const = 0;
  // Of the same concrete kind (a margins rectangle is not a plain rectangle) with as many
  // vertices.
  virtual bool isSameShape(const ShapeSubject& other) const;
  // A new copy of the shape; polygons and rectangles come without commands.
  virtual ShapeSubjectPtr clone() const = 0;
  virtual int getVertexCount() const = 0;
  virtual core::geometry::Point2<int> getVertex(int index) const = 0;
  virtual void setVertex(int index, const core::geometry::Point2<int>& point) = 0;
  // Whether vertices can be added and removed.
  virtual bool canEditVertices() const = 0;
  virtual bool canRemoveVertex() const = 0;
  // A new vertex before vertex index, on the edge from it to the vertex before it (the last one
  // for index 0), fraction of the way along.
  virtual void addVertex(int index, double fraction) = 0;
  virtual void removeVertex(int index) = 0;

  // Adds the edit command's prototype, made for this shape; every call adds one more.
  void createCommands();
  bool hasEditCommand() const { return mEditCmd; }

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  bool mEditCmd = false;
};

}  // namespace marquelle::app::models

BOOST_SERIALIZATION_ASSUME_ABSTRACT(marquelle::app::models::ShapeSubject)
BOOST_CLASS_VERSION(marquelle::app::models::ShapeSubject, 1)
