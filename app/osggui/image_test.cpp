/*
 * Exercises the picture element and the overlay camera by building small scene graphs in memory
 * and reading their nodes back, so nothing is drawn. Images come from makePicture or from files in
 * a temporary directory; the quad, its texture coordinates and its state are reached through the
 * element's picture geode. The cases follow the element through its life: first picture, refit,
 * replacement, clearing, refill, and starting with no readable picture. The last one puts an
 * element under the camera and compares depths with the clip planes.
 */
#include "app/osggui/image.h"

#include <vector>

#include <gtest/gtest.h>

#include <osg/Texture2D>

#include "app/osggui/orthographic_camera.h"
#include "app/osggui/simple_rendition.h"
#include "testing/exception_expectations.h"
#include "testing/image_files.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::osggui {
namespace {

// The pixels are allocated but never written, so tests may rely on the size, origin and address of
// the image, not on its contents.
osg::ref_ptr<osg::Image> makePicture(int width, int height,
                                     osg::Image::Origin origin = osg::Image::BOTTOM_LEFT) {
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->allocateImage(width, height, 1, GL_RGBA, GL_UNSIGNED_BYTE);
  image->setOrigin(origin);
  return image;
}

// Needs an element that has a picture at the moment: the picture geode is null before the first
// one and after clearing. The quad is the geode's drawable 0.
osg::Geometry* pictureGeometry(Image& element) {
  return element.getPictureGeode()->getDrawable(0)->asGeometry();
}

// Returns a copy, so a quad read before a later setImage keeps its old corners. The order is
// bottom left, top left, top right, bottom right.
std::vector<osg::Vec3> quadOf(Image& element) {
  const auto* vertices = dynamic_cast<const osg::Vec3Array*>(pictureGeometry(element)->getVertexArray());
  return std::vector<osg::Vec3>(vertices->begin(), vertices->end());
}

TEST(ImageElement, FitsItsQuadToThePictureStretchedByThePixelAspect) {
  osg::ref_ptr<osg::Image> picture = makePicture(720, 576);
  // Only the width is stretched: 720 pixels at aspect 2 give 1440 units, while the 576 rows stay
  // 576 units.
  osg::ref_ptr<Image> element = new Image(0.0f, 0.0f, picture.get(), 2.0f);
  EXPECT_EQ(picture.get(), element->getImage());
  EXPECT_EQ((std::vector<osg::Vec3>{{0, 0, 0}, {0, 576, 0}, {1440, 576, 0}, {1440, 0, 0}}),
            quadOf(*element));
  EXPECT_DOUBLE_EQ(1440, element->getWidth());
  EXPECT_DOUBLE_EQ(576, element->getHeight());
  // The transparent background rendition covers the same rectangle.
  ASSERT_EQ(1u, element->getRenditionsSwitch()->getNumChildren());
  auto* background = dynamic_cast<RectangleRendition*>(element->getRenditionsSwitch()->getChild(0));
  ASSERT_NE(nullptr, background);
  // The rendition is switched on but has alpha 0, so it covers the rectangle without showing a
  // colour.
  EXPECT_EQ(osg::Vec4(0.1f, 0.1f, 0.1f, 0.0f), background->getColour());
  EXPECT_TRUE(element->getRenditionsSwitch()->getValue(0));
  // The background gets its size from its matrix, not from its vertices, so the scale is what has
  // to follow the element's 1440 x 576.
  const osg::Vec3d scale = background->getMatrix().getScale();
  EXPECT_DOUBLE_EQ(1440, scale.x());
  EXPECT_DOUBLE_EQ(576, scale.y());

  // The picture's state: no culling of faces, no lighting, the texture on unit 0, linear and
  // clamped, never resized to a power of two.
  const osg::StateSet* state = pictureGeometry(*element)->getStateSet();
  EXPECT_EQ(osg::StateAttribute::OFF, state->getMode(GL_CULL_FACE));
  EXPECT_EQ(osg::StateAttribute::OFF, state->getMode(GL_LIGHTING));
  const osg::Texture2D* texture = element->getTexture();
  EXPECT_EQ(texture, state->getTextureAttribute(0, osg::StateAttribute::TEXTURE));
  EXPECT_EQ(picture.get(), texture->getImage());
  EXPECT_EQ(osg::Texture::LINEAR, texture->getFilter(osg::Texture::MIN_FILTER));
  EXPECT_EQ(osg::Texture::LINEAR, texture->getFilter(osg::Texture::MAG_FILTER));
  EXPECT_EQ(osg::Texture::CLAMP_TO_EDGE, texture->getWrap(osg::Texture::WRAP_S));
  EXPECT_EQ(osg::Texture::CLAMP_TO_EDGE, texture->getWrap(osg::Texture::WRAP_T));
  // Neither 720 nor 576 is a power of two; with the hint on, OSG would rescale the picture before
  // loading it.
  EXPECT_FALSE(texture->getResizeNonPowerOfTwoHint());
}

TEST(ImageElement, ShowsEitherOriginUpright) {
  for (const osg::Image::Origin origin : {osg::Image::TOP_LEFT, osg::Image::BOTTOM_LEFT}) {
    SCOPED_TRACE(origin == osg::Image::TOP_LEFT ? "top left" : "bottom left");
    osg::ref_ptr<osg::Image> picture = makePicture(40, 30, origin);
    osg::ref_ptr<Image> element = new Image(0.0f, 0.0f, picture.get(), 1.0f);
    const std::vector<osg::Vec3> quad = quadOf(*element);
    const auto* coords =
        dynamic_cast<const osg::Vec2Array*>(pictureGeometry(*element)->getTexCoordArray(0));
    // Asserted rather than expected, because the loop below indexes four coordinates.
    ASSERT_EQ(4u, coords->size());
    for (unsigned int i = 0; i < 4; ++i) {
      // The first row stored (t = 0) is the top row of a top-left image, the bottom row else.
      const bool firstRow = (*coords)[i].y() == 0;
      // The quad is 30 units high at aspect 1, so y is either 0 or 30 and the test for the top
      // edge can be exact.
      const bool atTop = quad[i].y() == 30;
      // For a top-left image the vertices at y 30 must have t 0 and those at y 0 must not; for a
      // bottom-left image the pairing is reversed at each of the four vertices.
      EXPECT_EQ(origin == osg::Image::TOP_LEFT, firstRow == atTop) << "vertex " << i;
      // The origin concerns rows alone: s runs from left to right in both cases, or the picture
      // would be mirrored.
      EXPECT_EQ(quad[i].x() == 40, (*coords)[i].x() == 1) << "vertex " << i;
    }
  }
}

TEST(ImageElement, ANewPictureRefitsAndClearingItDropsTheGeodeOnly) {
  osg::ref_ptr<osg::Image> picture = makePicture(720, 576);
  osg::ref_ptr<Image> element = new Image(0.0, 0.0, picture.get(), 1.0f);
  const osg::Geode* geode = element->getPictureGeode();
  // Held, so that a new texture cannot take its address.
  const osg::ref_ptr<osg::Texture2D> texture = element->getTexture();
  // The same picture at another aspect: the quad refits in place.
  element->setImage(picture.get(), 2.0f);
  EXPECT_EQ(geode, element->getPictureGeode());
  EXPECT_EQ(texture.get(), element->getTexture());
  EXPECT_DOUBLE_EQ(1440, element->getWidth());
  EXPECT_FLOAT_EQ(2.0f, element->getPixelAspect());
  // Another picture goes into the same texture.
  osg::ref_ptr<osg::Image> other = makePicture(100, 50);
  // Unlike the call before, this changes the image as well as the aspect: 100 x 50 at aspect 1 has
  // to replace both the old image in the texture and the old corners.
  element->setImage(other.get(), 1.0f);
  EXPECT_EQ(geode, element->getPictureGeode());
  EXPECT_EQ(other.get(), element->getTexture()->getImage());
  EXPECT_EQ((std::vector<osg::Vec3>{{0, 0, 0}, {0, 50, 0}, {100, 50, 0}, {100, 0, 0}}),
            quadOf(*element));

  // Cleared: no geode, no image; the background rendition and the pixel aspect stay.
  element->setImage(nullptr, 3.0f);
  EXPECT_EQ(nullptr, element->getPictureGeode());
  EXPECT_EQ(nullptr, element->getImage());
  EXPECT_EQ(0u, element->getNumElements());
  EXPECT_EQ(1u, element->getRenditionsSwitch()->getNumChildren());
  // The 3 passed along with the null image is ignored; the aspect is still the 1 given with the
  // last picture.
  EXPECT_FLOAT_EQ(1.0f, element->getPixelAspect());
  // Clearing an element that is already clear must pass quietly: there is no geode left to remove,
  // so the exception for a missing child does not apply.
  element->setImage(nullptr, 1.0f);

  // The next picture builds a new geode and texture, and no second background.
  element->setImage(picture.get(), 1.0f);
  ASSERT_NE(nullptr, element->getPictureGeode());
  EXPECT_NE(texture.get(), element->getTexture());
  // Together with the 0 after clearing, this shows that the picture geode is what getNumElements
  // counts here.
  EXPECT_EQ(1u, element->getNumElements());
  EXPECT_EQ(1u, element->getRenditionsSwitch()->getNumChildren());
  EXPECT_DOUBLE_EQ(720, element->getWidth());
}

TEST(ImageElement, ClearingAPictureTakenFromItsElementIsRefusedInTheSystemsWords) {
  osg::ref_ptr<osg::Image> picture = makePicture(16, 16);
  osg::ref_ptr<Image> element = new Image(0.0f, 0.0f, picture.get(), 1.0f);
  // Takes the geode out from under the element while the element still keeps its own reference to
  // it, the one state in which clearing looks for a child that is not there.
  element->removeChildren(element->getChildIndex(element->getPictureGeode()), 1);
  testing::expectThrowsMessage([&] { element->setImage(nullptr, 1.0f); },
                               "Could not remove child geode");
  // The image is let go even though the call throws, so a caller that catches the exception finds
  // an element without an image.
  EXPECT_EQ(nullptr, element->getImage());
}

TEST(ImageElement, StartsWithoutAPictureFromNullOrAnUnreadableFile) {
  testing::TemporaryDirectory directory;
  osg::ref_ptr<Image> none = new Image(5.0f, 6.0f, nullptr, 1.0f);
  EXPECT_EQ(nullptr, none->getPictureGeode());
  // The background arrives with the first picture, so an element that never had one has no
  // rendition at all.
  EXPECT_EQ(0u, none->getRenditionsSwitch()->getNumChildren());
  EXPECT_DOUBLE_EQ(0, none->getWidth());
  // The double literals choose the constructor that starts at 16 x 16, hence the width of 16
  // below; the float form above stays at 0.
  osg::ref_ptr<Image> missing = new Image(0.0, 0.0, directory.file("missing.png"));
  EXPECT_EQ(nullptr, missing->getPictureGeode());
  EXPECT_DOUBLE_EQ(16, missing->getWidth());
  // This file exists but does not decode, which must end the same way as a missing file: no image
  // and no exception.
  osg::ref_ptr<Image> damaged = new Image(0.0f, 0.0f, directory.write("damaged.png", "not a png"));
  EXPECT_EQ(nullptr, damaged->getImage());

  const std::string file = directory.file("picture.png");
  // 12 x 8 pixels of three values each take the 288 samples passed here.
  ASSERT_TRUE(testing::writeImageFile(file, 12, 8, 3, 8, std::vector<std::uint16_t>(12 * 8 * 3, 9)));
  osg::ref_ptr<Image> read = new Image(0.0f, 0.0f, file);
  ASSERT_NE(nullptr, read->getImage());
  EXPECT_DOUBLE_EQ(12, read->getWidth());
  EXPECT_DOUBLE_EQ(8, read->getHeight());
  EXPECT_FLOAT_EQ(1.0f, read->getPixelAspect());
}

TEST(OrthographicCamera, ShowsTheViewsPixelsWithAPictureElementNearerThanItsPlane) {
  osg::ref_ptr<osg::Camera> camera = createOrthographicCamera(0, 640, 0, 480, 0, 1);
  EXPECT_EQ(osg::Transform::ABSOLUTE_RF, camera->getReferenceFrame());
  EXPECT_EQ(osg::Camera::POST_RENDER, camera->getRenderOrder());
  EXPECT_EQ(0, camera->getRenderOrderNum());
  EXPECT_EQ(static_cast<GLbitfield>(GL_DEPTH_BUFFER_BIT), camera->getClearMask());
  EXPECT_EQ(0, camera->getCullingMode() & osg::CullSettings::SMALL_FEATURE_CULLING);
  EXPECT_TRUE(camera->getViewMatrix().isIdentity());
  double left, right, bottom, top, zNear, zFar;
  ASSERT_TRUE(camera->getProjectionMatrixAsOrtho(left, right, bottom, top, zNear, zFar));
  EXPECT_DOUBLE_EQ(640, right - left);
  EXPECT_DOUBLE_EQ(480, top - bottom);
  // A tolerance is needed around zero, where a comparison relative to the value would forgive
  // practically no rounding from recovering the planes out of the matrix.
  EXPECT_NEAR(0, zNear, 1e-12);
  EXPECT_NEAR(1, zFar, 1e-12);
  // Eye z from 0 to -1 lies between the clip planes.
  const osg::Matrixd& projection = camera->getProjectionMatrix();
  // OSG multiplies row vectors from the left, and the eye looks along negative z: distance 0 is z
  // 0 and maps to -1, distance 1 is z -1 and maps to 1.
  EXPECT_NEAR(-1, (osg::Vec3d(320, 240, 0) * projection).z(), 1e-9);
  EXPECT_NEAR(1, (osg::Vec3d(320, 240, -1) * projection).z(), 1e-9);

  osg::ref_ptr<osg::Image> picture = makePicture(64, 48);
  osg::ref_ptr<Image> element = new Image(0.0, 0.0, picture.get(), 1.0f);
  element->setZOffset(1.0);
  camera->addChild(element.get());
  // An offset of 1 puts the element at z -1, exactly on the far plane. The picture lies 0.02
  // nearer, at -0.98, and so stays inside the clip range.
  EXPECT_FLOAT_EQ(-1.0f, getWorldPosition(element.get()).z());
  EXPECT_FLOAT_EQ(-0.98f, getWorldPosition(element->getPictureGeode()).z());
}

}  // namespace
}  // namespace marquelle::app::osggui
