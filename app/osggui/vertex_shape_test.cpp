/*
 * Checks shapes built from vertices: rectangles that stay rectangular while a corner moves,
 * polygons with a draggable handle on each vertex, and the fill, outline and points drawn from
 * them. Most tests build a shape in the style kShown, change it directly or through a handle, and
 * compare its vertices with literal corners, then confirm that the handles followed. The fill is
 * judged by the area of its triangles, so a test does not depend on how the tessellator cuts it
 * up. The last test takes the long way round, sending pointer events through the event handler
 * until a vertex moves.
 */
#include "app/osggui/vertex_shape.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <osg/LineWidth>
#include <osg/Point>

#include "app/osggui/edit_polygon.h"
#include "app/osggui/edit_rect.h"
#include "app/osggui/event_handler.h"
#include "app/osggui/move_controller.h"
#include "app/osggui/polygon.h"
#include "app/osggui/simple_rendition.h"
#include "testing/exception_expectations.h"
#include "testing/toolkit_scene.h"

namespace osg {
// So that a failing comparison shows the coordinates.
inline void PrintTo(const Vec2& v, std::ostream* out) { *out << "(" << v.x() << ", " << v.y() << ")"; }
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads have to stand in
// namespace osg beside the vector types.
inline void PrintTo(const Vec3& v, std::ostream* out) {
  *out << "(" << v.x() << ", " << v.y() << ", " << v.z() << ")";
}
}  // namespace osg

namespace marquelle::app::osggui {
namespace {

using Corners = std::vector<osg::Vec2>;

// The result is a copy, so vertices taken before a move can be compared with those taken after it.
Corners verticesOf(const VertexShape& shape) {
  Corners vertices;
  shape.getVertices(vertices);
  return vertices;
}

// Every handle sits on its vertex.
void expectHandlesOnVertices(EditPolygon& shape) {
  const Corners vertices = verticesOf(shape);
  // The assertion guards the indexing below. A fatal failure leaves just this helper, not the test
  // that called it, and compiles only in a function returning void.
  ASSERT_EQ(static_cast<int>(vertices.size()), shape.getNumHandles());
  for (int i = 0; i < shape.getNumHandles(); ++i) {
    const osg::Vec3 at = shape.getVertexHandle(i)->getPosition();
    EXPECT_EQ(vertices[i], osg::Vec2(at.x(), at.y())) << "handle " << i;
    // The index ties a handle to its vertex and has to follow renumbering: after removeVertex(0),
    // the handle on the former vertex 1 must report 0.
    EXPECT_EQ(i, shape.getVertexHandle(i)->getIndex());
  }
}

// The area the fill's triangles cover.
double filledArea(Polygon& polygon) {
  const osg::Geometry* fill = polygon.getPartGeometry(Polygon::FILL);
  const auto* vertices = dynamic_cast<const osg::Vec3Array*>(fill->getVertexArray());
  // Areas are added unsigned, so triangles of opposite winding cannot cancel out, and overlapping
  // ones would count twice.
  double area = 0;
  for (unsigned int p = 0; p < fill->getNumPrimitiveSets(); ++p) {
    const osg::PrimitiveSet* set = fill->getPrimitiveSet(p);
    std::vector<unsigned int> indices;
    // index() turns a position in the set into a vertex number, whether the set lists its indices
    // or names a range, so the cases below need not tell the two apart.
    for (unsigned int i = 0; i < set->getNumIndices(); ++i) indices.push_back(set->index(i));
    const auto triangle = [&](unsigned int a, unsigned int b, unsigned int c) {
      const osg::Vec3 u = (*vertices)[b] - (*vertices)[a], v = (*vertices)[c] - (*vertices)[a];
      // Half the cross product's size, with z ignored: edges (10, 0) and (0, 10) give 50.
      area += 0.5 * std::abs(u.x() * v.y() - u.y() * v.x());
    };
    switch (set->getMode()) {
      case GL_TRIANGLES:
        // Written as i + 2 < size because size - 2 would wrap around for an unsigned size below 2.
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
          triangle(indices[i], indices[i + 1], indices[i + 2]);
        }
        break;
      case GL_TRIANGLE_STRIP:
        // Each index after the second closes a triangle with the two before it. A strip's
        // alternating winding does not matter, since the areas are unsigned.
        for (std::size_t i = 0; i + 2 < indices.size(); ++i) {
          triangle(indices[i], indices[i + 1], indices[i + 2]);
        }
        break;
      // The tessellator leaves a triangle, or fewer vertices, as it was: convex.
      case GL_POLYGON:
      case GL_TRIANGLE_FAN:
        // The triangles fan out from the first index, so 0 1 2 3 gives (0, 1, 2) and (0, 2, 3).
        // The sum is right for a convex outline only.
        for (std::size_t i = 1; i + 1 < indices.size(); ++i) {
          triangle(indices[0], indices[i], indices[i + 1]);
        }
        break;
      default:
        // An unexpected mode is reported instead of skipped, because its missing area would
        // otherwise look like a wrong fill.
        ADD_FAILURE() << "fill primitive of mode " << set->getMode();
    }
  }
  return area;
}

// All three parts are shown. The line width of 1.5 is read back from the state set in the handle
// test below, so the two have to change together.
const ShapeStyle kShown(osg::Vec4(0.5f, 0.5f, 0.5f, 0.5f), osg::Vec4(0.1f, 0.1f, 1.0f, 0.75f),
                        osg::Vec4(1, 1, 0, 1), true, true, true, 1.5f, 1.0f, false, false);

ShapeStyle movedAsWhole() {
  ShapeStyle style = kShown;
  style.moveAsWhole = true;
  return style;
}

TEST(EditRect, ADraggedCornerTakesItsNeighboursAlongAndTheOppositeStays) {
  osg::ref_ptr<EditRect> rect = new EditRect(nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 20.0, 10.0, kShown);
  // The corners start at the origin and go up first, so corner 0 shares its x with corner 1 and
  // its y with corner 3.
  EXPECT_EQ((Corners{{0, 0}, {0, 10}, {20, 10}, {20, 0}}), verticesOf(*rect));
  // What the move controller does with a drag of the handle of corner 0.
  rect->getVertexHandle(0)->moveBy(osg::Vec2(5, -3));
  // Corner 0 moved by (5, -3): corner 1 takes over the x of 5, corner 3 the y of -3, and corner 2
  // stays at (20, 10).
  EXPECT_EQ((Corners{{5, -3}, {5, 10}, {20, 10}, {20, -3}}), verticesOf(*rect));
  expectHandlesOnVertices(*rect);
  // The other corners, each with its own neighbours.
  struct Case {
    int corner;
    Corners expected;
  };
  const Case cases[] = {
      {1, {{3, 0}, {3, 12}, {20, 12}, {20, 0}}},
      {2, {{0, 0}, {0, 12}, {23, 12}, {23, 0}}},
      {3, {{0, 2}, {0, 10}, {23, 10}, {23, 2}}},
  };
  // Indexed by corner minus one, because the cases start at corner 1; corner 0 was dragged above.
  const float offsets[][2] = {{3, 2}, {3, 2}, {3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.corner);
    // A new rectangle for each case, so that the offsets do not add up from one corner to the
    // next.
    osg::ref_ptr<EditRect> fresh = new EditRect(nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 20.0, 10.0, kShown);
    fresh->moveVertexBy(c.corner, offsets[c.corner - 1][0], offsets[c.corner - 1][1]);
    EXPECT_EQ(c.expected, verticesOf(*fresh));
    expectHandlesOnVertices(*fresh);
  }
}

TEST(EditRect, ASetCornerKeepsTheOppositeOneAndTheRectangle) {
  struct Case {
    int corner;
    osg::Vec2 to;
    Corners expected;
  };
  // Targets are absolute here, not offsets: corner 2 set to (30, 15) gives corner 3 the x of 30
  // and corner 1 the y of 15. Corner 7 does not exist, and setting it leaves the rectangle as it
  // was.
  const Case cases[] = {
      {2, {30, 15}, {{0, 0}, {0, 15}, {30, 15}, {30, 0}}},
      {0, {-5, -2}, {{-5, -2}, {-5, 10}, {20, 10}, {20, -2}}},
      {1, {4, 14}, {{4, 0}, {4, 14}, {20, 14}, {20, 0}}},
      {3, {25, 1}, {{0, 1}, {0, 10}, {25, 10}, {25, 1}}},
      {7, {99, 99}, {{0, 0}, {0, 10}, {20, 10}, {20, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.corner);
    osg::ref_ptr<EditRect> rect = new EditRect(nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 20.0, 10.0, kShown);
    rect->setVertex(c.corner, c.to.x(), c.to.y());
    EXPECT_EQ(c.expected, verticesOf(*rect));
    expectHandlesOnVertices(*rect);
  }
}

TEST(VertexShapes, MovedAsAWholeTheyMoveEachVertexOnceOrOnlyTheElement) {
  const Corners triangle = {{0, 0}, {10, 0}, {0, 10}};
  osg::ref_ptr<EditRect> rect = new EditRect(nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 20.0, 10.0, kShown);
  // Moving the corners one by one with moveVertexBy would shift each coordinate twice, once for
  // the corner and once for the neighbour sharing it: corner 0 would end at (8, 12) instead of (4,
  // 6).
  rect->moveBy(osg::Vec2(4, 6));
  EXPECT_EQ((Corners{{4, 6}, {4, 16}, {24, 16}, {24, 6}}), verticesOf(*rect));
  expectHandlesOnVertices(*rect);
  osg::ref_ptr<EditPolygon> polygon = new EditPolygon(nullptr, 0.0f, 0.0f, triangle, kShown);
  polygon->moveBy(osg::Vec2(-1, 2));
  EXPECT_EQ((Corners{{-1, 2}, {9, 2}, {-1, 12}}), verticesOf(*polygon));
  expectHandlesOnVertices(*polygon);
  osg::ref_ptr<Polygon> plain = new Polygon(0.0, 0.0, triangle, kShown);
  plain->moveBy(osg::Vec2(1, 1));
  EXPECT_EQ((Corners{{1, 1}, {11, 1}, {1, 11}}), verticesOf(*plain));

  // With moveAsWhole only the element moves; its handles go along with it.
  osg::ref_ptr<EditRect> whole = new EditRect(nullptr, 5.0f, 5.0f, 0.0f, 0.0f, 20.0, 10.0,
                                              movedAsWhole());
  osg::ref_ptr<EditPolygon> wholePolygon =
      new EditPolygon(nullptr, 5.0f, 5.0f, triangle, movedAsWhole());
  // The casts give both list entries one type, without which the loop's initializer list could not
  // be deduced.
  for (VertexShape* shape : {static_cast<VertexShape*>(whole.get()),
                             static_cast<VertexShape*>(wholePolygon.get())}) {
    const Corners before = verticesOf(*shape);
    shape->moveBy(osg::Vec2(4, 6));
    EXPECT_EQ(before, verticesOf(*shape));
    // The offset goes into the element's position, 5 + 4 and 5 + 6. Vertices are relative to that
    // position, so they read the same as before.
    EXPECT_EQ(osg::Vec3(9, 11, -0.5f), shape->getPosition());
  }
}

TEST(EditPolygon, HandlesTakeTheDefaultLookTheSharedMoveSinkAndStartHidden) {
  osg::ref_ptr<MoveController> move = new MoveController(true);
  osg::ref_ptr<EditPolygon> polygon =
      new EditPolygon(move.get(), 0.0f, 0.0f, {{0, 0}, {40, 0}, {40, 30}}, kShown);
  ASSERT_EQ(3, polygon->getNumHandles());
  EXPECT_FALSE(polygon->isAnyHandleShown());
  EXPECT_EQ(move.get(), polygon->getMoveSink()->getController());
  // Three is one past the last handle. An index out of range gives null here, so callers have to
  // check the result.
  EXPECT_EQ(nullptr, polygon->getVertexHandle(3));
  EXPECT_EQ(nullptr, polygon->getVertexHandle(-1));
  const VertexShape::Vertex* handle = polygon->getVertexHandle(1);
  EXPECT_EQ(polygon.get(), handle->getOwner());
  EXPECT_DOUBLE_EQ(13, getHandleSize());
  EXPECT_DOUBLE_EQ(13, handle->getWidth());
  EXPECT_DOUBLE_EQ(0, handle->getZOffset());
  const osg::Switch* looks = handle->getRenditionsSwitch();
  ASSERT_EQ(3u, looks->getNumChildren());
  const osg::Vec4 colours[] = {{1, 1, 1, 0.7f}, {0.2f, 1, 1, 0.7f}, {1, 1, 0, 0.5f}};
  for (unsigned int i = 0; i < 3; ++i) {
    const auto* look = dynamic_cast<const SimpleRendition*>(looks->getChild(i));
    ASSERT_NE(nullptr, look);
    EXPECT_EQ(colours[i], look->getColour());
    // Exactly one look is on at the start, the first.
    EXPECT_EQ(i == 0, looks->getValue(i));
  }
  // The hover sink first, the move sink shared and last.
  const std::vector<EventSink*> sinks = handle->getEventSinks();
  ASSERT_EQ(2u, sinks.size());
  EXPECT_NE(nullptr, dynamic_cast<PointerVisitEventSink*>(sinks[0]));
  EXPECT_EQ(polygon->getMoveSink(), sinks[1]);
  // Handles 1 and 2 hold the very same sink object, so a change to it reaches both.
  EXPECT_EQ(polygon->getMoveSink(), polygon->getVertexHandle(2)->getEventSinks()[1]);
  // The handle switch shares the parts' line width and point size.
  EXPECT_EQ(polygon->getPartSwitch()->getStateSet(), polygon->getHandleSwitch()->getStateSet());
  const auto* width = dynamic_cast<const osg::LineWidth*>(
      polygon->getPartSwitch()->getStateSet()->getAttribute(osg::StateAttribute::LINEWIDTH));
  ASSERT_NE(nullptr, width);
  EXPECT_FLOAT_EQ(1.5f, width->getWidth());
  // This compares pointers: the shape uses the common state set itself, so altering it through one
  // shape would show in others that use it.
  EXPECT_EQ(getVertexShapeStateSet(), polygon->getStateSet());

  // Shown, listed or all; added vertices rebuild every handle hidden.
  polygon->setHandlesShown({2, 7, -1}, true);
  // Handle 2 alone is enough for the answer to be true; 7 and -1 name no handle and are passed
  // over.
  EXPECT_TRUE(polygon->isAnyHandleShown());
  EXPECT_EQ(3u, polygon->getHandleSwitch()->getNumChildren());
  polygon->setHandlesShown(true);
  // All handles are shown just before this, so the false below proves the rebuild hid them. Code
  // that wants them visible has to show them again after adding a vertex.
  polygon->addVertex(osg::Vec2(0, 30));
  EXPECT_EQ(4, polygon->getNumHandles());
  EXPECT_FALSE(polygon->isAnyHandleShown());
  expectHandlesOnVertices(*polygon);
  polygon->removeVertex(0);
  // There is no vertex 9, so this call changes nothing, while removing vertex 0 moved the others
  // down by one.
  polygon->removeVertex(9);
  EXPECT_EQ((Corners{{40, 0}, {40, 30}, {0, 30}}), verticesOf(*polygon));
  expectHandlesOnVertices(*polygon);
}

TEST(EditPolygon, ASetupFunctionGivesTheHandlesTheirLooks) {
  int calls = 0;
  osg::ref_ptr<osg::Image> icon = new osg::Image;
  icon->allocateImage(4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE);
  const auto setup = [&](VertexShape::Vertex& handle) {
    // The checks below rely on the setup running once per handle in vertex order: the first call
    // gives handle 0 its icons, the second gives handle 1 its discs.
    if (calls++ == 0) {
      handle.setIcons(icon.get(), icon.get(), icon.get(), 9);
    } else {
      handle.setDiscLook(10.7, osg::Vec4(1, 0, 0, 1), osg::Vec4(0, 1, 0, 1), osg::Vec4(0, 0, 1, 1));
    }
  };
  osg::ref_ptr<EditPolygon> polygon =
      new EditPolygon(nullptr, 0.0f, 0.0f, {{0, 0}, {10, 0}}, kShown, setup);
  EXPECT_EQ(2, calls);
  const VertexShape::Vertex* icons = polygon->getVertexHandle(0);
  EXPECT_DOUBLE_EQ(9, icons->getWidth());
  ASSERT_EQ(3u, icons->getRenditionsSwitch()->getNumChildren());
  const auto* normal = dynamic_cast<const SimpleRendition*>(icons->getRenditionsSwitch()->getChild(0));
  EXPECT_EQ(osg::Vec4(1, 1, 1, 1), normal->getColour());
  const VertexShape::Vertex* disc = polygon->getVertexHandle(1);
  EXPECT_FLOAT_EQ(10.7f, static_cast<float>(disc->getWidth()));
  EXPECT_NE(nullptr, dynamic_cast<const CircleRendition*>(disc->getRenditionsSwitch()->getChild(2)));
  // Centred on a whole number of pixels: half of 10.
  const auto* offset = dynamic_cast<const osg::MatrixTransform*>(disc->getRenditionsSwitch()->getParent(0));
  // The fraction of 10.7 is dropped, not rounded: 11 would give -5.5 and the full width -5.35.
  // getWidth() still reports 10.7.
  EXPECT_FLOAT_EQ(-5, offset->getMatrix().getTrans().x());

  // A missing icon is refused before the handle changes.
  osg::ref_ptr<VertexShape::Vertex> bare = new VertexShape::Vertex(polygon.get(), 0);
  // The null stands between two valid icons, so all three have to be checked before the first is
  // used; otherwise the handle would be left half set up.
  testing::expectThrowsMessage([&] { bare->setIcons(icon.get(), nullptr, icon.get(), 13); },
                               "Textures: no image");
  EXPECT_EQ(0u, bare->getRenditionsSwitch()->getNumChildren());
  EXPECT_TRUE(bare->getEventSinks().empty());
  EXPECT_DOUBLE_EQ(0, bare->getWidth());
  // A handle whose vertex is gone cannot be placed.
  osg::ref_ptr<VertexShape::Vertex> stray = new VertexShape::Vertex(polygon.get(), 5);
  // The polygon has two vertices, so index 5 throws, unlike getVertexHandle, which answers a bad
  // index with null.
  EXPECT_THROW(polygon->placeVertexHandle(stray.get()), std::out_of_range);
}

TEST(Polygon, FillsWhatItsOutlineEnclosesAndNothingOfItsHull) {
  struct Case {
    const char* what;
    Corners outline;
    double area;
  };
  const Case cases[] = {
      {"a square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 100},
      {"a clockwise square", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 100},
      // 20 x 20 less its upper right 10 x 10: the hull would be 350.
      {"an L", {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}, 300},
      // Two triangles of opposite winding, of 25 each.
      {"a bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    osg::ref_ptr<Polygon> polygon = new Polygon(0.0f, 0.0f, c.outline, kShown);
    // For the bow tie, whose edges cross at (5, 5), the expected 25 is one of its two triangles;
    // filling both would give 50.
    EXPECT_NEAR(c.area, filledArea(*polygon), 1e-3);
    // The outline and the points keep every vertex as given.
    const osg::Geometry* outline = polygon->getPartGeometry(Polygon::OUTLINE);
    ASSERT_EQ(1u, outline->getNumPrimitiveSets());
    EXPECT_EQ(static_cast<GLenum>(GL_LINE_LOOP), outline->getPrimitiveSet(0)->getMode());
    // A line loop closes itself, so the first vertex is not repeated. The bow tie's outline also
    // keeps its four vertices, with none added at the crossing.
    EXPECT_EQ(c.outline.size(), outline->getPrimitiveSet(0)->getNumIndices());
    EXPECT_EQ(static_cast<GLenum>(GL_POINTS),
              polygon->getPartGeometry(Polygon::POINTS)->getPrimitiveSet(0)->getMode());
  }
  // A vertex set anew retessellates the fill.
  osg::ref_ptr<Polygon> reshaped = new Polygon(0.0f, 0.0f, cases[0].outline, kShown);
  reshaped->setVertex(1, 20, 0);
  // The square has become a trapezoid with parallel sides of 20 and 10 and a height of 10, hence
  // 150; a stale fill would still measure 100.
  EXPECT_NEAR(150, filledArea(*reshaped), 1e-3);
}

TEST(Polygon, DrawsWhatFewVerticesItHasAndRebuildsFromAFreshCopy) {
  for (const Corners& few : {Corners{}, Corners{{3, 4}}, Corners{{0, 0}, {5, 5}}}) {
    SCOPED_TRACE(few.size());
    osg::ref_ptr<EditPolygon> polygon = new EditPolygon(nullptr, 0.0f, 0.0f, few, kShown);
    EXPECT_EQ(static_cast<int>(few.size()), polygon->getNumHandles());
    EXPECT_NEAR(0, filledArea(*polygon), 1e-9);
    // Calls that name a missing vertex do nothing. Starting from (3, 4) alone, this one gives (4,
    // 5), setVertex(1) and removeVertex(5) are ignored, and adding (9, 9) makes two vertices.
    polygon->moveVertexBy(0, 1.0f, 1.0f);
    polygon->setVertex(1, 2.0f, 2.0f);
    polygon->removeVertex(5);
    polygon->addVertex(osg::Vec2(9, 9));
    EXPECT_EQ(static_cast<int>(few.size()) + 1, polygon->getNumHandles());
    EXPECT_EQ(few.size() + 1,
              polygon->getPartGeometry(Polygon::OUTLINE)->getPrimitiveSet(0)->getNumIndices());
    expectHandlesOnVertices(*polygon);
  }
  osg::ref_ptr<Polygon> polygon = new Polygon(0.0f, 0.0f, {{0, 0}, {10, 0}, {0, 10}}, kShown);
  const auto* drawn =
      dynamic_cast<const osg::Vec3Array*>(polygon->getPartGeometry(Polygon::OUTLINE)->getVertexArray());
  // The outline draws from an array of its own, not from the shape's vertex array, and its copy
  // carries the outline's depth of -0.02.
  EXPECT_NE(polygon->getVertexArray(), drawn);
  EXPECT_FLOAT_EQ(-0.02f, (*drawn)[0].z());
  // A display list would keep drawing the old triangles after a vertex change unless it were
  // invalidated.
  EXPECT_FALSE(polygon->getPartGeometry(Polygon::FILL)->getUseDisplayList());
  polygon->moveVertexBy(2, 0.0, 5.0);
  // The array is fetched again because a rebuild may have replaced it, which would leave the
  // earlier pointer dangling.
  drawn = dynamic_cast<const osg::Vec3Array*>(polygon->getPartGeometry(Polygon::OUTLINE)->getVertexArray());
  EXPECT_EQ(osg::Vec3(0, 15, -0.02f), (*drawn)[2]);
  EXPECT_NEAR(75, filledArea(*polygon), 1e-3);
}

TEST(Polygon, PartsFollowTheirFlagsAndAFlagAlreadySetChangesNothing) {
  // A default style shows none of the parts, so each switch below starts off.
  osg::ref_ptr<Polygon> polygon = new Polygon(0.0f, 0.0f, {{0, 0}, {10, 0}, {0, 10}}, ShapeStyle());
  osg::Switch* parts = polygon->getPartSwitch();
  ASSERT_EQ(3u, parts->getNumChildren());
  for (unsigned int i = 0; i < 3; ++i) EXPECT_FALSE(parts->getValue(i));
  polygon->setFillShown(true);
  polygon->setPointsShown(true);
  bool fill, outline, points;
  polygon->getPartsShown(fill, outline, points);
  EXPECT_TRUE(fill && points && !outline);
  EXPECT_TRUE(parts->getValue(Polygon::FILL));
  polygon->setFillShown(false);
  EXPECT_FALSE(parts->getValue(Polygon::FILL));
  // The flag is already false: the part's switch is left as it is, even if set behind its back.
  parts->setValue(Polygon::FILL, true);
  polygon->setFillShown(false);
  // The setter compares with its own flag, not with the switch, so a value written straight to the
  // switch goes unnoticed until the flag really changes.
  EXPECT_TRUE(parts->getValue(Polygon::FILL));
  polygon->setOutlineShown(true);
  EXPECT_TRUE(parts->getValue(Polygon::OUTLINE));
}

TEST(VertexShapes, ReportTheirExtentAndRotation) {
  osg::ref_ptr<Polygon> polygon = new Polygon(0.0f, 0.0f, {{3, -1}, {-2, 4}, {5, 2}}, kShown);
  // The four limits come from different vertices: the second gives the smallest x and largest y,
  // the third the largest x, the first the smallest y.
  EXPECT_FLOAT_EQ(-2, polygon->getMinX());
  EXPECT_FLOAT_EQ(5, polygon->getMaxX());
  EXPECT_FLOAT_EQ(-1, polygon->getMinY());
  EXPECT_FLOAT_EQ(4, polygon->getMaxY());
  osg::ref_ptr<Polygon> empty = new Polygon(0.0f, 0.0f, {}, kShown);
  // With no vertices the extent is 0 rather than some extreme starting value.
  EXPECT_FLOAT_EQ(0, empty->getMaxY());
  // The same rotation comes back, as an angle of either sign.
  for (double angle : {0.0, 0.5, -0.5, 2.0, -2.0, 4.0}) {
    polygon->setRotation(angle);
    // Cosine and sine are compared because the angle may return a full turn away, such as 4.0 as
    // about -2.28. Both are needed, since the cosine alone cannot tell 0.5 from -0.5.
    EXPECT_NEAR(std::cos(angle), std::cos(polygon->getRotation()), 1e-9) << angle;
    EXPECT_NEAR(std::sin(angle), std::sin(polygon->getRotation()), 1e-9) << angle;
  }
  const ShapeStyle style;
  EXPECT_EQ(osg::Vec4(0.5f, 0.5f, 0.5f, 1), style.outlineColour);
  EXPECT_FALSE(style.fillShown || style.outlineShown || style.pointsShown);
  EXPECT_FLOAT_EQ(3.0f, style.pointSize);
  const ShapeStyle named("gray50", "blue", "yellow", true, true, true, 1.5f, 1.0f, false, false);
  EXPECT_EQ(osg::Vec4(1, 1, 0, 1), named.pointColour);
  EXPECT_EQ(osg::Vec4(0, 0, 1, 1), named.outlineColour);
}

TEST(EditPolygon, AHandleDraggedThroughTheEventHandlerMovesItsVertex) {
  testing::ToolkitScene scene;
  osg::ref_ptr<EventHandler> handler = new EventHandler(&scene.viewer(), &scene.overlay());
  osg::ref_ptr<MoveController> move = new MoveController(true);
  osg::ref_ptr<EditPolygon> polygon = new EditPolygon(
      move.get(), 100.0f, 100.0f, {{0, 0}, {100, 0}, {100, 80}, {0, 80}}, kShown);
  // Handles start hidden, and the press below has to hit one.
  polygon->setHandlesShown(true);
  scene.overlay().addChild(polygon.get());
  // Handle 2 at (200, 180): pressed off its centre, so that no pick meets a diagonal.
  EXPECT_TRUE(handler->handle(*scene.press(202, 181), scene.adapter()));
  EXPECT_TRUE(move->isMoving());
  // The drags add (20, 0) and then (10, -10), taking vertex 2 from (100, 80) to (130, 70). The
  // press was (2, 1) off the handle's centre, and that offset is kept: snapping to the pointer
  // would give (132, 71).
  handler->handle(*scene.drag(222, 181), scene.adapter());
  handler->handle(*scene.drag(232, 171), scene.adapter());
  // Released where the last drag ended, so the release adds no movement of its own.
  handler->handle(*scene.release(232, 171), scene.adapter());
  EXPECT_FALSE(move->isMoving());
  EXPECT_EQ((Corners{{0, 0}, {100, 0}, {130, 70}, {0, 80}}), verticesOf(*polygon));
  expectHandlesOnVertices(*polygon);
  // One entry for each event: the press and both drags ask for continuous updates, and the release
  // ends them.
  EXPECT_EQ((std::vector<std::string>{"on", "on", "on", "off"}), scene.adapter().continuousUpdates);
}

}  // namespace
}  // namespace marquelle::app::osggui
