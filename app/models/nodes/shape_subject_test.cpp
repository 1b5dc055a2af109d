/*
 * Checks polygons, rectangles and margins through the vertex interface they share. The polygon and
 * rectangle tests pin down how an index and a fraction become coordinates and which calls are
 * refused; the remaining tests compare the kinds with each other in matching, cloning, silence on
 * direct edits, and regions. A scripted clip and a node stand behind the margins shapes, which are
 * made from a node and not from coordinates.
 */
#include "app/models/nodes/shape_subject.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/models/nodes/margins_subject.h"
#include "app/models/nodes/polygon_subject.h"
#include "app/models/nodes/rectangle_subject.h"
#include "testing/exception_expectations.h"
#include "testing/prototype_names.h"
#include "testing/scripted_clip.h"
#include "testing/shape_vertices.h"
#include "testing/signal_log.h"

namespace marquelle::app::models {
namespace {

using core::geometry::Point2;
using core::geometry::Rectangle;
using marquelle::testing::expectThrowsMessage;
using marquelle::testing::Points;

// Index 0 uses the edge from (0, 0) back to the last vertex (10, 10); half of it is (5, 5), which
// becomes the new first vertex.
TEST(Polygon, AVertexAddedFirstLiesOnTheClosingEdge) {
  PolygonSubject polygon(Points{{0, 0}, {10, 0}, {10, 10}});
  polygon.addVertex(0, 0.5);
  EXPECT_EQ((Points{{5, 5}, {0, 0}, {10, 0}, {10, 10}}), polygon.getPolygon());
}

// Going from vertex 1 at x = 3 halfway to x = 0 gives 1.5, which is stored as 2.
TEST(Polygon, AVertexAddedInsideRoundsHalfUpTowardThePreviousVertex) {
  PolygonSubject polygon(Points{{0, 0}, {3, 0}, {3, 3}});
  polygon.addVertex(1, 0.5);
  EXPECT_EQ((Points{{0, 0}, {2, 0}, {3, 0}, {3, 3}}), polygon.getPolygon());
}

// With three vertices the valid indexes are 0 to 2, and addVertex refuses 3 as well, so it cannot
// append past the end. The comparison after the refused calls shows that none of them altered the
// polygon.
TEST(Polygon, NeedsThreeVerticesAndRefusesOthers) {
  const Points twoPoints{{0, 0}, {1, 1}};
  expectThrowsMessage([&] { PolygonSubject polygon(twoPoints); },
                      "PolygonSubject::PolygonSubject - poly has insufficient vertices");
  PolygonSubject polygon(Points{{0, 0}, {4, 0}, {4, 4}});
  expectThrowsMessage([&] { polygon.getVertex(3); }, "PolygonSubject::getVertex, illegal vertex");
  const Point2<int> origin(0, 0);
  expectThrowsMessage([&] { polygon.setVertex(-1, origin); },
                      "PolygonSubject::setVertex, illegal vertex");
  expectThrowsMessage([&] { polygon.addVertex(3, 0.5); },
                      "PolygonSubject::addVertex, illegal vertex");
  expectThrowsMessage([&] { polygon.removeVertex(3); },
                      "PolygonSubject::removeVertex, illegal vertex");
  EXPECT_EQ((Points{{0, 0}, {4, 0}, {4, 4}}), polygon.getPolygon());
  EXPECT_FALSE(polygon.canRemoveVertex());
  // A fourth vertex makes removal possible; taking the same index out again restores the triangle.
  polygon.addVertex(1, 0.5);
  EXPECT_TRUE(polygon.canRemoveVertex());
  polygon.removeVertex(1);
  EXPECT_EQ((Points{{0, 0}, {4, 0}, {4, 4}}), polygon.getPolygon());
}

// Width and height turn into coordinates: 10 + 30 = 40 and 20 + 40 = 60. The corners follow the
// outline, so no edges cross.
TEST(Polygon, OfARectangleRunsAroundItsCorners) {
  const RectangleSubject rectangle(Rectangle<int>(10, 20, 30, 40));
  const PolygonSubject polygon(rectangle);
  EXPECT_EQ((Points{{10, 20}, {40, 20}, {40, 60}, {10, 60}}), polygon.getPolygon());
}

TEST(Rectangle, VertexZeroMovesTheCornerAndVertexOneTheFarCorner) {
  RectangleSubject rectangle(Rectangle<int>(10, 20, 30, 40));
  EXPECT_EQ((Point2<int>(10, 20)), rectangle.getVertex(0));
  EXPECT_EQ((Point2<int>(40, 60)), rectangle.getVertex(1));
  // Moving vertex 0 keeps the size, so the far corner travels along from (40, 60) to (30, 40).
  rectangle.setVertex(0, {0, 0});
  EXPECT_EQ(Rectangle<int>(0, 0, 30, 40), rectangle.getRect());
  // Moving vertex 1 resizes instead: (5, 5) less the corner (0, 0) leaves 5 x 5.
  rectangle.setVertex(1, {5, 5});
  EXPECT_EQ(Rectangle<int>(0, 0, 5, 5), rectangle.getRect());
  expectThrowsMessage([&] { rectangle.getVertex(2); }, "RectangleSubject::getVertex out of range");
  const Point2<int> one(1, 1);
  expectThrowsMessage([&] { rectangle.setVertex(-1, one); },
                      "RectangleSubject::setVertex out of range");
  // Its vertex list is fixed.
  rectangle.addVertex(0, 0.5);
  // Unlike a polygon, a rectangle ignores both calls without throwing, and its count stays 2.
  rectangle.removeVertex(0);
  EXPECT_EQ(2, rectangle.getVertexCount());
}

// The triangles match in spite of different coordinates, while the square has four vertices to
// their three. Margins and rectangle are compared both ways because the exact classes must agree,
// whichever side asks.
TEST(Shapes, OnlyKindsAndVertexCountsMatch) {
  const RectangleSubject rectangle(Rectangle<int>(0, 0, 5, 5));
  const PolygonSubject triangle(Points{{0, 0}, {4, 0}, {4, 4}});
  const PolygonSubject other(Points{{1, 1}, {2, 0}, {9, 4}});
  const PolygonSubject square(rectangle);
  EXPECT_TRUE(triangle.isSameShape(other));
  EXPECT_FALSE(triangle.isSameShape(square));
  EXPECT_FALSE(rectangle.isSameShape(triangle));
  EXPECT_TRUE(rectangle.isSameShape(*rectangle.clone()));

  marquelle::testing::ScriptedClip clip(5, 64, 48);
  marquelle::testing::ClipNode node(&clip, "node");
  const MarginsSubject margins(node);
  EXPECT_FALSE(margins.isSameShape(rectangle));
  EXPECT_FALSE(rectangle.isSameShape(margins));
}

// The originals get their command first, so an empty clone shows that commands are not copied. A
// margins clone arrives with exactly one, without a call to createCommands here.
TEST(Shapes, OnlyMarginsClonesCarryAnEditCommand) {
  RectangleSubject rectangle(Rectangle<int>(0, 0, 5, 5));
  rectangle.createCommands();
  EXPECT_EQ(QStringList{"Edit Shape"}, marquelle::testing::prototypeNames(rectangle));
  EXPECT_TRUE(rectangle.hasEditCommand());
  EXPECT_FALSE(rectangle.clone()->hasEditCommand());
  EXPECT_EQ(0, rectangle.clone()->commandCount());
  PolygonSubject triangle(Points{{0, 0}, {4, 0}, {4, 4}});
  triangle.createCommands();
  EXPECT_EQ(0, triangle.clone()->commandCount());

  marquelle::testing::ScriptedClip clip(5, 64, 48);
  marquelle::testing::ClipNode node(&clip, "node");
  const MarginsSubject margins(node);
  const ShapeSubjectPtr copy = margins.clone();
  EXPECT_TRUE(copy->hasEditCommand());
  EXPECT_EQ(QStringList{"Edit Shape"}, marquelle::testing::prototypeNames(*copy));
}

// Setting, adding and removing a vertex all change the polygon, yet the log must stay empty; code
// that edits a shape directly cannot count on observers hearing of it.
TEST(Shapes, TheirOwnOperationsAnnounceNothing) {
  PolygonSubject polygon(Points{{0, 0}, {4, 0}, {4, 4}});
  marquelle::testing::SignalLog log;
  log.watch(&polygon, &framework::BaseSubject::subjectChanged, "changed",
            [](const framework::BaseSubject&, bool) { return QString(); });
  polygon.setVertex(0, {1, 1});
  polygon.addVertex(0, 0.5);
  polygon.removeVertex(0);
  EXPECT_TRUE(log.text().isEmpty());
}

// The rectangle spans x 2 to 6 and y 3 to 8, so (3, 4) is inside and the other two points are well
// outside. The polygon made from its corners must agree.
TEST(Shapes, TheRegionIsTheFigure) {
  const RectangleSubject rectangle(Rectangle<int>(2, 3, 4, 5));
  const PolygonSubject polygon(rectangle);
  EXPECT_TRUE(rectangle.getRegion().containsPoint(3, 4, false));
  EXPECT_FALSE(rectangle.getRegion().containsPoint(0, 0, false));
  EXPECT_TRUE(polygon.getRegion().containsPoint(3, 4, false));
  EXPECT_FALSE(polygon.getRegion().containsPoint(10, 10, false));
}

}  // namespace
}  // namespace marquelle::app::models
