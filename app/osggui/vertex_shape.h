#pragma once

// An active element drawn from an editable list of vertices, and the draggable handle of one of
// its vertices. Everything a shape draws hangs under its shape transform (which may hold a
// rotation about z), below the element's child-elements transform; vertex coordinates are in the
// element's frame, each at the element's default depth (-0.02). The kinds are Polygon (fill,
// outline and points; polygon.h), EditPolygon (with one handle per vertex; edit_polygon.h) and
// EditRect (an edit polygon that stays an axis-aligned rectangle; edit_rect.h). Shapes issue no
// commands: their users watch the moves and turn finished edits into commands.
//
// Ownership: the shape owns its transform and vertex array; a handle knows its shape by a plain
// pointer (the shape owns its handles). Threads: GUI thread only.

#include <vector>

#include <osg/Array>
#include <osg/Image>
#include <osg/MatrixTransform>
#include <osg/Vec2>
#include <osg/Vec4>
#include <osg/ref_ptr>

#include "app/osggui/active.h"
#include "app/osggui/shape_style.h"

namespace marquelle::app::osggui {

class VertexShape : public Active {
 public:
  // The handle of one vertex: dragging it moves its vertex, and its shape places it on the
  // vertex again. Its looks have three renditions, normal (shown), selected and hover, centred on
  // the handle's position and kept at their size on the screen whatever the zoom, and a hover
  // sink (ENTER shows rendition 2, LEAVE rendition 0).
  class Vertex : public Active {
   public:
    Vertex(VertexShape* owner, int index);

    int getIndex() const { return mIndex; }
    VertexShape* getOwner() const { return mOwner; }
    // Moves the vertex by the offset through its shape.
    void moveBy(const osg::Vec2& offset) override;

    // Textured unit squares; a null image throws core::exception::Exception "Textures: no
    // image" before anything changes.
    void setIcons(osg::Image* normal, osg::Image* selected, osg::Image* hover, int size);
    // Filled squares (point sizes 1.5, 1.5, 1.0) or discs (1.5) of the three colours; the size
    // is truncated to a whole number of pixels for the centring.
    void setSquareLook(double size, const osg::Vec4& normal, const osg::Vec4& selected,
                       const osg::Vec4& hover);
    void setDiscLook(double size, const osg::Vec4& normal, const osg::Vec4& selected,
                     const osg::Vec4& hover);

   protected:
    ~Vertex() override;

   private:
    // What every look ends with: the hover sink, the centring and the constant screen size.
    void finishLook(int size);

    VertexShape* mOwner;
    int mIndex;
  };

  VertexShape(float x, float y, const std::vector<osg::Vec2>& points, const ShapeStyle& style);

  // Moves vertex index by the offset and rebuilds; an index outside the list is ignored.
  virtual void moveVertexBy(int index, float dx, float dy);
  virtual void moveVertexBy(int index, double dx, double dy);
  // Sets x and y of vertex index and rebuilds; an index outside the list is ignored.
  virtual void setVertex(int index, float x, float y);
  virtual void rebuildGeometry() = 0;
  // Puts the handle on its vertex; a handle whose index is outside the list throws
  // std::out_of_range.
  virtual void placeVertexHandle(Vertex* handle);
  // None in a shape without handles.
  virtual Vertex* getVertexHandle(int index);
  virtual const Vertex* getVertexHandle(int index) const;
  // With moveAsWhole the element moves; otherwise every vertex, in order.
  void moveBy(const osg::Vec2& offset) override;

  osg::Vec3Array* getVertexArray() { return mVertices.get(); }
  const osg::Vec3Array* getVertexArray() const { return mVertices.get(); }
  // Appends (x, y) of every vertex, in order.
  void getVertices(std::vector<osg::Vec2>& vertices) const;
  int getNumVertices() const { return static_cast<int>(mVertices->size()); }
  // Over all vertices; 0 without any.
  float getMinX() const;
  float getMaxX() const;
  float getMinY() const;
  float getMaxY() const;
  // A rotation about z by the angle (radians), and the angle read back (negated for an axis
  // towards negative z).
  void setRotation(double angle);
  double getRotation() const;
  void getPartsShown(bool& fillShown, bool& outlineShown, bool& pointsShown) const;
  const ShapeStyle& getStyle() const { return mStyle; }
  osg::MatrixTransform* getShapeTransform() { return mShapeTransform.get(); }

 protected:
  ~VertexShape() override;
  ShapeStyle& style() { return mStyle; }

 private:
  // The smallest or largest coordinate on the axis (0 x, 1 y); 0 without vertices.
  float extreme(int axis, bool largest) const;

  ShapeStyle mStyle;
  osg::ref_ptr<osg::MatrixTransform> mShapeTransform;
  osg::ref_ptr<osg::Vec3Array> mVertices;
};

// 13: the size of the default handle look.
double getHandleSize();

// The corners of the rectangle in EditRect's order: (x, y), (x, y + h), (x + w, y + h),
// (x + w, y).
std::vector<osg::Vec2> makeRectangleCorners(float x, float y, float w, float h);

}  // namespace marquelle::app::osggui
