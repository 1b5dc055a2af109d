#pragma once

// How a vertex shape (vertex_shape.h) looks and moves: the colours and visibility of its fill,
// outline and point markers, the outline width and marker size, whether its handles' drags go
// no further than the dragged handle (the consume flag of its move sink), and whether moving
// the shape moves the element or each vertex. A plain value, copied into each shape.

#include <ostream>
#include <string>

#include <osg/Vec4>

namespace marquelle::app::osggui {

struct ShapeStyle {
  // White fill, grey outline, red points, no part shown, width 1.5, point size 3, both drag
  // flags clear.
  ShapeStyle();
  ShapeStyle(const osg::Vec4& fillColour, const osg::Vec4& outlineColour,
             const osg::Vec4& pointColour, bool fillShown, bool outlineShown, bool pointsShown,
             float lineWidth, float pointSize, bool exclusiveDrag, bool moveAsWhole);
  // The colours by name (named_colours.h).
  ShapeStyle(const std::string& fillColour, const std::string& outlineColour,
             const std::string& pointColour, bool fillShown, bool outlineShown, bool pointsShown,
             float lineWidth, float pointSize, bool exclusiveDrag, bool moveAsWhole);

  osg::Vec4 fillColour;
  osg::Vec4 outlineColour;
  osg::Vec4 pointColour;
  bool fillShown;
  bool outlineShown;
  bool pointsShown;
  float lineWidth;
  float pointSize;
  bool exclusiveDrag;
  bool moveAsWhole;
};

std::ostream& operator<<(std::ostream& out, const ShapeStyle& style);

}  // namespace marquelle::app::osggui
