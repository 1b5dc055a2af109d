/*
 * Fills in a shape's colours, visibility flags, sizes and drag settings, and prints them as one
 * line of text. The default and the colour-name constructors both delegate to the osg::Vec4 one,
 * the only place where the members are set.
 */
#include "app/osggui/shape_style.h"

#include "app/osggui/named_colours.h"

namespace marquelle::app::osggui {

// All three parts start hidden, although each has a colour: white fill, grey outline, red points.
ShapeStyle::ShapeStyle()
    : ShapeStyle(osg::Vec4(1, 1, 1, 1), osg::Vec4(0.5f, 0.5f, 0.5f, 1), osg::Vec4(1, 0, 0, 1),
                 false, false, false, 1.5f, 3.0f, false, false) {}

// Argument order needs care: bool and float convert to each other silently, so a swapped pair
// still compiles. In the initialisers the outer name is the member and the inner one the
// parameter.
ShapeStyle::ShapeStyle(const osg::Vec4& fillColour, const osg::Vec4& outlineColour,
                       const osg::Vec4& pointColour, bool fillShown, bool outlineShown,
                       bool pointsShown, float lineWidth, float pointSize, bool exclusiveDrag,
                       bool moveAsWhole)
    : fillColour(fillColour),
      outlineColour(outlineColour),
      pointColour(pointColour),
      fillShown(fillShown),
      outlineShown(outlineShown),
      pointsShown(pointsShown),
      lineWidth(lineWidth),
      pointSize(pointSize),
      exclusiveDrag(exclusiveDrag),
      moveAsWhole(moveAsWhole) {}

ShapeStyle::ShapeStyle(const std::string& fillColour, const std::string& outlineColour,
                       const std::string& pointColour, bool fillShown, bool outlineShown,
                       bool pointsShown, float lineWidth, float pointSize, bool exclusiveDrag,
                       bool moveAsWhole)
    : ShapeStyle(getNamedColour(fillColour), getNamedColour(outlineColour),
                 getNamedColour(pointColour), fillShown, outlineShown, pointsShown, lineWidth,
                 pointSize, exclusiveDrag, moveAsWhole) {}

std::ostream& operator<<(std::ostream& out, const ShapeStyle& style) {
  // Returns the stream, so that the shown or hidden text can be chained straight after the colour.
  const auto colour = [&out](const osg::Vec4& c) -> std::ostream& {
    return out << "(" << c.r() << ", " << c.g() << ", " << c.b() << ", " << c.a() << ")";
  };
  out << "fill ";
  colour(style.fillColour) << (style.fillShown ? " shown" : " hidden") << ", outline ";
  colour(style.outlineColour) << (style.outlineShown ? " shown" : " hidden") << ", points ";
  colour(style.pointColour) << (style.pointsShown ? " shown" : " hidden");
  // The two drag settings appear only when set. A default style ends with "line width 1.5, point
  // size 3".
  return out << ", line width " << style.lineWidth << ", point size " << style.pointSize
             << (style.exclusiveDrag ? ", exclusive drag" : "")
             << (style.moveAsWhole ? ", moved as a whole" : "");
}

}  // namespace marquelle::app::osggui
