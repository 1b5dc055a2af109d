// The displayed frame (number, image, placeholder, loading from a clip, the registry), the frame
// plane's two conversions and the frame geometry built from them.

#include "app/views/frames/frame.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <osg/Geometry>
#include <osg/PrimitiveSet>

#include "app/models/clips/image_registry.h"
#include "app/views/frames/frame_geometry.h"
#include "core/exception/exception.h"
#include "testing/picture_clip.h"

namespace marquelle::app::views {
namespace {

using core::geometry::Point2;
using core::geometry::region::Region;
using testing::makePicture;
using testing::PictureClip;

// ---- Frames ----

struct FrameTest : ::testing::Test {
  // Members are built in declaration order, so the placeholder has to stay above the frame, whose
  // constructor takes it.
  osg::ref_ptr<osg::Image> placeholder = makePicture(2, 2, 200);
  FramePtr frame = std::make_shared<Frame>(3, placeholder, 0.5);
  osg::ref_ptr<osg::Image> loaded = makePicture(4, 2, 9);

  // Each out value starts different from what is expected (no image, scale 0, key true), so a
  // getImageState() that wrote nothing would fail here. The number is left unchecked because the
  // callers have frames with different numbers.
  void expectPlaceholder() {
    osg::ref_ptr<osg::Image> image;
    float scale = 0.0f;
    bool key = true;
    int number = -1;
    frame->getImageState(image, scale, key, number);
    EXPECT_EQ(image, placeholder);
    EXPECT_FLOAT_EQ(scale, 0.5f);
    EXPECT_FALSE(key);
  }
};

TEST_F(FrameTest, ANewFrameShowsItsPlaceholder) {
  EXPECT_EQ(frame->getNumber(), 3);
  expectPlaceholder();
  EXPECT_EQ(frame->getNode(), nullptr);
  // A frame may be made without a placeholder; its image is then null rather than an empty
  // picture.
  Frame empty(0, nullptr, 1.0);
  EXPECT_EQ(empty.getImage(), nullptr);
}

// The last argument is the row the image was read for. The frame stands at 3, so an image for row
// 4 is dropped together with its scale and key flag, and one for row 3 replaces all three.
TEST_F(FrameTest, AStaleImageChangesNothingACurrentOneReplacesAllThree) {
  frame->setImageForFrame(loaded, 2.0f, true, 4);
  expectPlaceholder();
  frame->setImageForFrame(loaded, 2.0f, true, 3);
  EXPECT_EQ(frame->getImage(), loaded);
  EXPECT_FLOAT_EQ(frame->getScale(), 2.0f);
  EXPECT_TRUE(frame->isKeyFrame());
}

// renumber() changes the number alone, while setNumber() also falls back to the placeholder, its
// scale and a cleared key flag. The second store has to name row 8, because one for another row
// would be refused and resetImage() would have nothing to undo.
TEST_F(FrameTest, SetNumberBringsThePlaceholderRenumberKeepsTheImage) {
  frame->setImageForFrame(loaded, 2.0f, true, 3);
  frame->renumber(7);
  EXPECT_EQ(frame->getNumber(), 7);
  EXPECT_EQ(frame->getImage(), loaded);
  EXPECT_TRUE(frame->isKeyFrame());
  frame->setNumber(8);
  EXPECT_EQ(frame->getNumber(), 8);
  expectPlaceholder();
  frame->setImageForFrame(loaded, 2.0f, true, 8);
  frame->resetImage();
  EXPECT_EQ(frame->getNumber(), 8);
  expectPlaceholder();
}

// setPlaceholder() only stores the picture and its scale for the next reset; what is shown stays
// until then. setImage() swaps the picture alone, so the scale remains the placeholder's 3.0 and
// not a value belonging to the new image.
TEST_F(FrameTest, ANewPlaceholderShowsOnlyAfterAReset) {
  osg::ref_ptr<osg::Image> other = makePicture(3, 3, 1);
  frame->setPlaceholder(other, 3.0);
  EXPECT_EQ(frame->getImage(), placeholder);
  frame->resetImage();
  EXPECT_EQ(frame->getImage(), other);
  EXPECT_FLOAT_EQ(frame->getScale(), 3.0f);
  frame->setImage(loaded);
  EXPECT_EQ(frame->getImage(), loaded);
  EXPECT_FLOAT_EQ(frame->getScale(), 3.0f);
}

// The inner block holds the only reference to the node. Leaving it deletes the node, and the frame
// must then answer null instead of a dangling pointer, so whoever builds the node has to keep it
// alive.
TEST_F(FrameTest, TheNodeIsObservedNotOwned) {
  {
    osg::ref_ptr<osg::Node> node = new osg::Node;
    frame->setNode(node.get());
    EXPECT_EQ(frame->getNode(), node.get());
  }
  EXPECT_EQ(frame->getNode(), nullptr);
}

// The fixture's frame starts on row 3, which is the row set up to report a wrong source frame, so
// the first load fails without a setNumber(). Both refusals return false and leave the
// placeholder; a good load takes the scale and key flag along with the picture. The first byte of
// a loaded picture is compared with its row number.
TEST_F(FrameTest, LoadImageStoresOnlyTheRowItAskedFor) {
  PictureClip::Settings settings;
  settings.firstSource = 10;
  settings.wrongRows = {3};
  settings.emptyRows = {4};
  settings.pixelAspect = 2.0;
  PictureClip clip(settings);
  EXPECT_FALSE(frame->loadImage(clip)) << "the clip's frame reports another source frame";
  EXPECT_EQ(frame->getImage(), placeholder);
  frame->setNumber(4);
  EXPECT_FALSE(frame->loadImage(clip)) << "no picture";
  EXPECT_EQ(frame->getImage(), placeholder);
  frame->setNumber(6);
  ASSERT_TRUE(frame->loadImage(clip));
  ASSERT_NE(frame->getImage(), nullptr);
  EXPECT_EQ(frame->getImage()->data()[0], 6);
  EXPECT_FLOAT_EQ(frame->getScale(), 2.0f);
  EXPECT_TRUE(frame->isKeyFrame());
  // The frame is still on row 6, now read from a second clip that throws there. The exception has
  // to reach the caller of loadImage() and is not turned into a false result.
  settings.throwingRows = {6};
  PictureClip throwing(settings);
  EXPECT_THROW(frame->loadImage(throwing), std::runtime_error);
}

// Another thread can renumber the frame between the lookup of the clip's frame and the store: the
// read goes to the new row, and the caller learns which row the result is for.
TEST_F(FrameTest, ARenumberingDuringTheLookupSendsTheReadToTheNewRow) {
  // Stands in for the other thread: the renumbering happens inside the lookup, after loadImage()
  // has chosen row 3 and before it gets the clip's frame, so the race runs the same way each time
  // on one thread.
  struct RenumberingClip : PictureClip {
    using PictureClip::PictureClip;
    app::models::Frame* getFrame(int row) override {
      // The exchange empties the pointer, so only the first lookup moves the frame, from 3 to 5.
      // Later lookups run undisturbed, including the one after setNumber(4) below, which would
      // otherwise be sent to row 5 again.
      if (const FramePtr target = std::exchange(renumbered, nullptr)) target->renumber(to);
      return PictureClip::getFrame(row);
    }
    FramePtr renumbered;
    int to = 0;
  };
  RenumberingClip clip{PictureClip::Settings{}};
  clip.renumbered = frame;
  clip.to = 5;
  int row = -1;
  ASSERT_TRUE(frame->loadImage(clip, &row));
  EXPECT_EQ(row, 5);
  EXPECT_EQ(frame->getNumber(), 5);
  EXPECT_EQ(frame->getImage()->data()[0], 5) << "the picture of the new row";
  // The row variable still holds 5 from the load before, so reading 4 afterwards proves that the
  // row is reported for a failed load too.
  frame->setNumber(4);
  clip.settings().emptyRows = {4};
  EXPECT_FALSE(frame->loadImage(clip, &row));
  EXPECT_EQ(row, 4);
}

TEST_F(FrameTest, OnlyFullHeightImagesOfAClipWithAKeyReachTheRegistry) {
  struct Case {
    std::string key;
    int clipHeight;
    bool filed;
  };
  // The pictures are 6 pixels high, so a clip height of 6 makes them full frames and 12 makes them
  // half-height ones that must not be filed. The third case is full height but has no key to file
  // under. The registry is asked without an object, so a key of its own for each case keeps one
  // case from finding another's entry.
  const Case cases[] = {{"frames-test/full", 6, true},
                        {"frames-test/miniature", 12, false},
                        {"", 6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + std::to_string(c.clipHeight));
    PictureClip::Settings settings;
    settings.imageKey = c.key;
    PictureClip clip(settings);
    // The pictures are 8 × 6; the clip says how high its full frames are.
    clip.setFrameSize(8, c.clipHeight);
    frame->setNumber(2);
    ASSERT_TRUE(frame->loadImage(clip));
    osg::ref_ptr<osg::Image> found;
    float aspect = 0.0f;
    bool key = false;
    // A hit counts only if it also delivers an image, hence the second operand.
    EXPECT_EQ(models::ImageRegistry::findImage(c.key, 3, found, aspect, key) && found,
              c.filed);
    if (c.filed) {
      // Compares pointers: the registry has to hold the very image the frame shows, not a copy of
      // its pixels.
      EXPECT_EQ(found, frame->getImage());
    }
  }
}

// ---- The frame plane ----

TEST(FramePlane, TheCornersOfAFourByTwoImage) {
  struct Case {
    osg::Image::Origin origin;
    float px, py, scale;
    osg::Vec2f plane;
  };
  // Across the image x runs from +1 down to -1, so it falls as the pixel column grows. The half
  // height is height / (width * scale): 2 / 4 = 0.5 at scale 1 and 0.25 at scale 2. The origin
  // only turns the sign of y, and the centre (2, 1) maps to (0, 0) either way.
  const Case cases[] = {
      {osg::Image::BOTTOM_LEFT, 0, 0, 1, {1.0f, -0.5f}},
      {osg::Image::TOP_LEFT, 0, 0, 1, {1.0f, 0.5f}},
      {osg::Image::BOTTOM_LEFT, 4, 2, 1, {-1.0f, 0.5f}},
      {osg::Image::TOP_LEFT, 4, 2, 1, {-1.0f, -0.5f}},
      {osg::Image::BOTTOM_LEFT, 0, 0, 2, {1.0f, -0.25f}},
      {osg::Image::TOP_LEFT, 2, 1, 1, {0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    osg::ref_ptr<osg::Image> image = makePicture(4, 2, 0, 255, c.origin);
    const osg::Vec2f plane = pixelToPlane(c.px, c.py, *image, c.scale);
    EXPECT_FLOAT_EQ(plane.x(), c.plane.x()) << c.px << ", " << c.py << " origin " << c.origin;
    EXPECT_FLOAT_EQ(plane.y(), c.plane.y()) << c.px << ", " << c.py << " origin " << c.origin;
  }
}

// The round trip includes both ends, 0 and 4 across and 0 and 2 up, since positions are edges as
// well as centres. Steps of 0.5 and 0.25 are exact in a float, so the loops do reach the last
// value.
TEST(FramePlane, PlaneToPixelInvertsInsideAndClampsBelowOnly) {
  for (const auto origin : {osg::Image::BOTTOM_LEFT, osg::Image::TOP_LEFT}) {
    osg::ref_ptr<osg::Image> image = makePicture(4, 2, 0, 255, origin);
    for (float px = 0.0f; px <= 4.0f; px += 0.5f) {
      for (float py = 0.0f; py <= 2.0f; py += 0.25f) {
        const osg::Vec2f plane = pixelToPlane(px, py, *image, 1.5f);
        const osg::Vec2f back = planeToPixel(plane.x(), plane.y(), *image, 1.5f);
        EXPECT_NEAR(back.x(), px, 1e-5) << origin;
        EXPECT_NEAR(back.y(), py, 1e-5) << origin;
      }
    }
  }
  osg::ref_ptr<osg::Image> image = makePicture(4, 2, 0);  // bottom-left: y = -0.5 is row 0
  // x = -3 is clamped to -1, which is the far edge at pixel 4, and y = -7 to -0.5, which is row 0.
  EXPECT_FLOAT_EQ(planeToPixel(-3.0, -7.0, *image, 1.0f).x(), 4.0f);
  EXPECT_FLOAT_EQ(planeToPixel(-3.0, -7.0, *image, 1.0f).y(), 0.0f);
  // Beyond +1 and the upper edge nothing is clamped: outside the image.
  EXPECT_FLOAT_EQ(planeToPixel(3.0, 1.5, *image, 1.0f).x(), -4.0f);
  // Without a clamp x = 3 gives 4 * (1 - 3) / 2 = -4, and y = 1.5 gives (1.5 + 0.5) * 2 = 4, twice
  // the image's height. A caller has to check the result against the image's size before using it
  // as a pixel.
  EXPECT_FLOAT_EQ(planeToPixel(3.0, 1.5, *image, 1.0f).y(), 4.0f);
}

// The member takes pixel indices and answers for their centres: pixel (0, 0) is position (0.5,
// 0.5), so x = 1 - 2 * 0.5 / 4 = 0.75 and y = -0.5 + 0.5 / 2 = -0.25. Indices equal to the width
// or height are already outside and give (0, 0), as does a frame without an image. That is also
// the plane point of the image's centre.
TEST(FramePlane, TheMemberAnswersForPixelCentresInsideTheImageOnly) {
  Frame frame(0, makePicture(4, 2, 0), 1.0);
  EXPECT_FLOAT_EQ(frame.pixelToPlane(0, 0).x(), 0.75f);
  EXPECT_FLOAT_EQ(frame.pixelToPlane(0, 0).y(), -0.25f);
  EXPECT_EQ(frame.pixelToPlane(4, 0), osg::Vec2f(0.0f, 0.0f));
  EXPECT_EQ(frame.pixelToPlane(0, 2), osg::Vec2f(0.0f, 0.0f));
  Frame empty(0, nullptr, 1.0);
  EXPECT_EQ(empty.pixelToPlane(0, 0), osg::Vec2f(0.0f, 0.0f));
}

// ---- Frame geometry ----

const osg::Vec3Array& verticesOf(osg::Geometry& geometry) {
  // The casts in these three helpers are unchecked. They hold for geometry filled by
  // buildFrameGeometry(), and a geometry that has not been built yet has no array to refer to.
  return *static_cast<osg::Vec3Array*>(geometry.getVertexArray());
}
const osg::Vec2Array& texCoordsOf(osg::Geometry& geometry) {
  return *static_cast<osg::Vec2Array*>(geometry.getTexCoordArray(0));
}
const osg::Vec4Array& coloursOf(osg::Geometry& geometry) {
  return *static_cast<osg::Vec4Array*>(geometry.getColorArray());
}

TEST(FrameGeometry, AFourByTwoImageIsOneQuadAtItsPixelCentres) {
  osg::ref_ptr<osg::Image> image = makePicture(4, 2, 0);
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  buildFrameGeometry(geometry.get(), false, 3.0f, 1.0f, nullptr, image.get(), nullptr, false, 0);
  // The corners lie at the centres of the corner pixels, not on the image's edge: columns 0 and 3
  // give 0.5 / 4 = 0.125 and 3.5 / 4 = 0.875, rows 0 and 1 give 0.5 / 2 = 0.25 and 1.5 / 2 = 0.75.
  const osg::Vec2 expected[] = {{0.125f, 0.25f}, {0.875f, 0.25f}, {0.875f, 0.75f}, {0.125f, 0.75f}};
  ASSERT_EQ(texCoordsOf(*geometry).size(), 4u);
  ASSERT_EQ(geometry->getNumPrimitiveSets(), 1u);
  EXPECT_EQ(geometry->getPrimitiveSet(0)->getMode(), GLenum(osg::PrimitiveSet::POLYGON));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(texCoordsOf(*geometry)[i], expected[i]) << i;
    // Multiplying by the image's size turns a texture coordinate back into a pixel position, here
    // 0.125 * 4 = 0.5, so each vertex is tied to the texel it shows. The depth argument is passed
    // through as z.
    const osg::Vec2f plane = pixelToPlane(expected[i].x() * 4, expected[i].y() * 2, *image, 1.0f);
    EXPECT_EQ(verticesOf(*geometry)[i], osg::Vec3(plane.x(), plane.y(), 3.0f)) << i;
    // Without an alpha map each vertex is opaque white, which leaves the texture's colours
    // unchanged.
    EXPECT_EQ(coloursOf(*geometry)[i], osg::Vec4(1, 1, 1, 1)) << i;
  }
  // Textured, the same quad is drawn as its two triangles.
  osg::ref_ptr<osg::Geometry> textured = new osg::Geometry;
  buildFrameGeometry(textured.get(), true, 3.0f, 1.0f, nullptr, image.get(), nullptr, false, 0);
  ASSERT_EQ(textured->getNumPrimitiveSets(), 1u);
  EXPECT_EQ(textured->getPrimitiveSet(0)->getMode(), GLenum(osg::PrimitiveSet::TRIANGLE_FAN));
  EXPECT_EQ(textured->getPrimitiveSet(0)->getNumIndices(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(texCoordsOf(*textured)[i], expected[i]) << i;
}

TEST(FrameGeometry, ARegionIsDrawnTexturedOnlyAndClampedToTheImage) {
  osg::ref_ptr<osg::Image> image = makePicture(4, 2, 0);
  const Point2<int> corners[] = {{1, 0}, {9, 0}, {9, 1}, {1, 1}};
  const Region region(std::begin(corners), std::end(corners));
  // Alphas are keyed by the region's own vertices, before clamping: the key is (9, 1) although the
  // image is only 4 wide and the vertex is drawn inside it.
  AlphaMap alphas{{{9, 1}, 0.25f}};
  osg::ref_ptr<osg::Geometry> plain = new osg::Geometry;
  buildFrameGeometry(plain.get(), false, 0.0f, 1.0f, &region, image.get(), &alphas, false, 0);
  // 0.125 is the centre of column 0. Had the region been used, its first corner in column 1 would
  // give 1.5 / 4 = 0.375.
  EXPECT_EQ(texCoordsOf(*plain)[0], osg::Vec2(0.125f, 0.25f)) << "the whole image outlined";
  osg::ref_ptr<osg::Geometry> textured = new osg::Geometry;
  buildFrameGeometry(textured.get(), true, 0.0f, 1.0f, &region, image.get(), &alphas, false, 0);
  // Tessellated into triangles over the region's four vertices, column 9 drawn at 3.5.
  ASSERT_GE(texCoordsOf(*textured).size(), 4u);
  // The tessellator decides the order and number of vertices, so the test looks at extremes over
  // all of them and not at fixed positions.
  float maxS = 0.0f;
  float minAlpha = 1.0f;
  for (std::size_t i = 0; i < texCoordsOf(*textured).size(); ++i) {
    maxS = std::max(maxS, texCoordsOf(*textured)[i].x());
    minAlpha = std::min(minAlpha, coloursOf(*textured)[i].a());
  }
  EXPECT_FLOAT_EQ(maxS, 3.5f / 4.0f);
  EXPECT_FLOAT_EQ(minAlpha, 0.25f);
  for (unsigned i = 0; i < textured->getNumPrimitiveSets(); ++i) {
    EXPECT_NE(textured->getPrimitiveSet(i)->getMode(), GLenum(osg::PrimitiveSet::POLYGON));
  }
}

TEST(FrameGeometry, SubdivisionCutsEdgesStrictlyBetweenTheirEnds) {
  const Point2<int> corners[] = {{0, 0}, {99, 0}, {99, 49}, {0, 49}};
  Region region(std::begin(corners), std::end(corners));
  // Only the two left corners have values, so just the left edge has both ends valued and can hand
  // a value on to its cut.
  AlphaMap alphas{{{0, 0}, 0.2f}, {{0, 49}, 0.6f}};
  // The flag chooses rows (true) or columns (false). Two parts of 50 rows cut at row 25, which
  // splits the two vertical edges; two parts of 100 columns cut at column 50, which splits the
  // horizontal ones. Position 0 is a corner already and adds no duplicate vertex.
  subdivideRegionEdges(region, 2, 50, alphas, true);
  subdivideRegionEdges(region, 2, 100, alphas, false);
  const auto& polygon = *region.begin();
  const std::vector<Point2<int>> expected = {{0, 0}, {50, 0}, {99, 0}, {99, 25},
                                             {99, 49}, {50, 49}, {0, 49}, {0, 25}};
  EXPECT_EQ(std::vector<Point2<int>>(polygon.begin(), polygon.end()), expected);
  ASSERT_EQ(alphas.count({0, 25}), 1u);
  // The expected 0.4 is the plain mean of 0.2 and 0.6. Weighting by position along the edge would
  // give about 0.404, since row 25 is not quite the middle of 0 to 49.
  EXPECT_FLOAT_EQ(alphas.at(Point2<int>(0, 25)), 0.4f);
  EXPECT_EQ(alphas.count({50, 0}), 0u) << "one end without a value";
  // The two given values and the one at (0, 25); the other three cuts have at least one end
  // without a value and get no entry.
  EXPECT_EQ(alphas.size(), 3u);
}

TEST(FrameGeometry, AMeshTriangulatesTheGridInsideTheOutline) {
  osg::ref_ptr<osg::Image> image = makePicture(64, 48, 0);
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  buildFrameGeometry(geometry.get(), true, 2.0f, 1.0f, nullptr, image.get(), nullptr, true, 3);
  // 9 interior points and the outline cut at three rows and three columns: 4 + 12 vertices.
  EXPECT_EQ(verticesOf(*geometry).size(), 25u);
  ASSERT_EQ(geometry->getNumPrimitiveSets(), 1u);
  EXPECT_EQ(geometry->getPrimitiveSet(0)->getMode(), GLenum(osg::PrimitiveSet::TRIANGLES));
  // The indices are read in threes, so a remainder would mean an incomplete triangle.
  EXPECT_EQ(geometry->getPrimitiveSet(0)->getNumIndices() % 3, 0u);
  EXPECT_GT(geometry->getPrimitiveSet(0)->getNumIndices(), 0u);
  // applyVertexFunction() throws when these two counts differ, so a mesh has to keep them equal.
  EXPECT_EQ(texCoordsOf(*geometry).size(), verticesOf(*geometry).size());
  for (const osg::Vec3& vertex : verticesOf(*geometry)) EXPECT_FLOAT_EQ(vertex.z(), 2.0f);

  osg::ref_ptr<osg::Geometry> none = new osg::Geometry;
  buildFrameGeometry(none.get(), true, 2.0f, 1.0f, nullptr, image.get(), nullptr, true, 0);
  EXPECT_EQ(verticesOf(*none).size(), 4u) << "no subdivisions: plain polygons";
}

TEST(FrameGeometry, AHostileSubdivisionCountIsCappedAtTheImagesSide) {
  osg::ref_ptr<osg::Image> image = makePicture(64, 48, 0);
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  buildFrameGeometry(geometry.get(), true, 0.0f, 1.0f, nullptr, image.get(), nullptr, true, 1000000);
  // At most one interior point for each position on a grid of the shorter side, 48 * 48, plus up
  // to 64 vertices along each of the four edges: 2560 in all. The lower bound below shows that the
  // cap still leaves a mesh and does not fall back to the plain quad.
  EXPECT_LE(verticesOf(*geometry).size(), 48u * 48u + 4u * 64u);
  EXPECT_GT(verticesOf(*geometry).size(), 4u);
}

TEST(FrameGeometry, MeshAlphasFadeFromValuedTowardsUnvaluedVertices) {
  osg::ref_ptr<osg::Image> image = makePicture(40, 40, 0);
  // The left edge fades out (alpha 0), the right edge has no values.
  const Point2<int> corners[] = {{0, 0}, {39, 0}, {39, 39}, {0, 39}};
  const Region region(std::begin(corners), std::end(corners));
  AlphaMap alphas{{{0, 0}, 0.0f}, {{0, 39}, 0.0f}};
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  buildFrameGeometry(geometry.get(), true, 0.0f, 1.0f, &region, image.get(), &alphas, true, 1);
  bool sawMiddle = false;
  for (std::size_t i = 0; i < verticesOf(*geometry).size(); ++i) {
    const osg::Vec2 st = texCoordsOf(*geometry)[i];
    // A corner pixel 39 is drawn at its centre, 39.5 / 40, so scaling back gives 39.5 and cutting
    // off the fraction recovers the index 39 despite small rounding errors.
    const Point2<int> at(static_cast<int>(st.x() * 40), static_cast<int>(st.y() * 40));
    const float alpha = coloursOf(*geometry)[i].a();
    if (at == Point2<int>(39, 39) || at == Point2<int>(39, 0)) {
      // A vertex without a value stays opaque; the fade must not leak into the right-hand corners.
      EXPECT_FLOAT_EQ(alpha, 1.0f);
    }
    if (at == Point2<int>(0, 20)) {
      EXPECT_FLOAT_EQ(alpha, 0.0f) << "a cut of two valued ends";
    }
    if (std::abs(st.x() - 0.5f) < 0.01f && std::abs(st.y() - 0.5f) < 0.01f) {
      // The one interior point: about as far from the valued cut (0, 20) as from the unvalued
      // ones (20, 0) and (39, 20).
      sawMiddle = true;
      EXPECT_GT(alpha, 0.4f);
      EXPECT_LT(alpha, 0.6f);
    }
  }
  // The checks on the middle run only if a vertex is found there, so without this flag a mesh
  // lacking its interior point would pass.
  EXPECT_TRUE(sawMiddle);
}

TEST(FrameGeometry, TheVertexCorrectionMovesEveryVertexFromItsTextureCoordinate) {
  auto frame = std::make_shared<Frame>(0, makePicture(4, 2, 0), 1.0);
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  buildFrameGeometry(geometry.get(), true, 5.0f, 1.0f, nullptr, frame->getImage().get(), nullptr,
                     false, 0);
  const VertexFunction lift = [](FramePtr, const osg::Vec3d& point) {
    return point + osg::Vec3d(0.0, 0.0, 10.0);
  };
  // The geometry is built at depth 5, yet lifting by 10 gives 10 and not 15, and a second run
  // gives 10 again and not 20. The function receives a point worked out afresh from the texture
  // coordinate with z = 0, so repeated updates do not add up.
  for (int run = 0; run < 2; ++run) {
    applyVertexFunction(geometry.get(), frame, lift);
    for (std::size_t i = 0; i < verticesOf(*geometry).size(); ++i) {
      EXPECT_FLOAT_EQ(verticesOf(*geometry)[i].z(), 10.0f) << "run " << run;
    }
  }
  EXPECT_FLOAT_EQ(verticesOf(*geometry)[0].x(), 0.75f);
  // A fifth texture coordinate against four vertices breaks the pairing, and the mismatch is
  // reported by an exception.
  static_cast<osg::Vec2Array*>(geometry->getTexCoordArray(0))->push_back(osg::Vec2(0, 0));
  try {
    applyVertexFunction(geometry.get(), frame, lift);
    ADD_FAILURE() << "no exception";
  } catch (const core::exception::Exception& error) {
    EXPECT_STREQ(error.what(), "Vertex doesn't have a matching set of texture coordinates ");
  }
  // The arrays still differ in size here, so this also shows that an empty function returns before
  // the counts are compared.
  EXPECT_NO_THROW(applyVertexFunction(geometry.get(), frame, VertexFunction()));
}

}  // namespace
}  // namespace marquelle::app::views
