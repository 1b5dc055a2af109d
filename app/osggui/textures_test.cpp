/*
 * Checks the state that Textures::apply() leaves in a state set, its failure on unusable pictures,
 * and the coordinates from makeTexCoords() and TextureInfo. The texture tests read the state set
 * back without drawing anything. Two helpers serve them: one fetches the texture from unit 0, the
 * other demands the exact exception. Picture files live in a temporary directory made by each test
 * that needs them.
 */
#include "app/osggui/textures.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <osg/Image>
#include <osg/StateSet>
#include <osg/Texture2D>
#include <osg/ref_ptr>

#include "app/osggui/texture_info.h"
#include "core/exception/exception.h"
#include "testing/image_files.h"
#include "testing/random.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::osggui {
namespace {

using testing::TemporaryDirectory;

// Null both for an empty unit 0 and for a texture of another type. The state set keeps ownership,
// so it must outlive the pointer.
const osg::Texture2D* textureOf(const osg::StateSet& state) {
  return dynamic_cast<const osg::Texture2D*>(
      state.getTextureAttribute(0, osg::StateAttribute::TEXTURE));
}

// Comparing the message keeps an Exception raised for another reason from passing; any other
// exception type escapes and fails the test.
void expectNoImage(const std::function<void()>& apply) {
  try {
    apply();
    ADD_FAILURE() << "a texture was made without an image";
  } catch (const core::exception::Exception& error) {
    EXPECT_STREQ("Textures: no image", error.what());
  }
}

TEST(Textures, PutTheImageOnUnitZeroClampedAndBlended) {
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->allocateImage(8, 8, 1, GL_RGBA, GL_UNSIGNED_BYTE);
  osg::ref_ptr<osg::StateSet> state = new osg::StateSet;
  Textures::apply(state.get(), image.get(), Textures::getDefaultBorderColour());
  const osg::Texture2D* texture = textureOf(*state);
  ASSERT_NE(nullptr, texture);
  EXPECT_EQ(image.get(), texture->getImage());
  EXPECT_EQ(osg::Object::DYNAMIC, texture->getDataVariance());
  EXPECT_EQ(osg::Texture::CLAMP_TO_EDGE, texture->getWrap(osg::Texture::WRAP_S));
  EXPECT_EQ(osg::Texture::CLAMP_TO_EDGE, texture->getWrap(osg::Texture::WRAP_T));
  // The colour was widened from float to double, so the expected values are float literals too:
  // 0.2 as a double differs from 0.2f.
  EXPECT_EQ(osg::Vec4d(0.0, 0.2f, 0.3f, 1.0), texture->getBorderColor());
  EXPECT_EQ(osg::StateAttribute::ON,
            state->getTextureMode(0, GL_TEXTURE_2D) & osg::StateAttribute::ON);
  EXPECT_EQ(osg::StateAttribute::ON, state->getMode(GL_BLEND) & osg::StateAttribute::ON);
  // Compared whole, not masked: OFF is 0, so a masked value would match whatever was set.
  EXPECT_EQ(osg::StateAttribute::OFF, state->getMode(GL_LIGHTING));
  EXPECT_EQ(int(osg::StateSet::TRANSPARENT_BIN), state->getRenderingHint());
}

TEST(Textures, ReadAPictureFile) {
  TemporaryDirectory dir;
  const std::string file = dir.file("quadrants.png");
  // 2 x 2 pixels of 3 channels take the 12 values given.
  ASSERT_TRUE(testing::writeImageFile(file, 2, 2, 3, 8, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}));
  osg::ref_ptr<osg::StateSet> state = new osg::StateSet;
  Textures::apply(state.get(), file, Textures::getDefaultBorderColour());
  const osg::Texture2D* texture = textureOf(*state);
  ASSERT_NE(nullptr, texture);
  ASSERT_NE(nullptr, texture->getImage());
  EXPECT_EQ(2, texture->getImage()->s());
  EXPECT_EQ(2, texture->getImage()->t());
}

TEST(Textures, WithoutAnImageThrowAndLeaveTheStateAsItWas) {
  TemporaryDirectory dir;
  std::string noise(2048, '\0');
  for (char& c : noise) c = static_cast<char>(testing::uniformInt(0, 255));
  // A path never written, a file without bytes, noise under two extensions so that different
  // readers meet it, a PNG that ends after its 8-byte signature, and a directory.
  const std::vector<std::string> files = {
      dir.file("missing.png"),
      dir.write("empty.png", ""),
      dir.write("noise.png", noise),
      dir.write("noise.jpg", noise),
      dir.write("truncated.png", std::string("\x89PNG\r\n\x1a\n", 8)),
      dir.path().string(),
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    // A new state set for each file, so nothing left by one case can affect the next.
    osg::ref_ptr<osg::StateSet> state = new osg::StateSet;
    expectNoImage([&] { Textures::apply(state.get(), file, Textures::getDefaultBorderColour()); });
    EXPECT_EQ(nullptr, textureOf(*state));
    // INHERIT is the answer for a mode that was never set, so this shows that blending was not
    // touched before the throw.
    EXPECT_EQ(osg::StateAttribute::INHERIT, state->getMode(GL_BLEND));
    // The reader reports failure by null; the exception comes from apply().
    EXPECT_FALSE(Textures::readImageFile(file).valid());
  }
  osg::ref_ptr<osg::StateSet> state = new osg::StateSet;
  expectNoImage([&] {
    Textures::apply(state.get(), static_cast<osg::Image*>(nullptr), osg::Vec4(1, 1, 1, 1));
  });
  EXPECT_EQ(nullptr, textureOf(*state));
}

TEST(MakeTexCoords, MapsTheVerticesIntoTheUnitSquareOfTheirBounds) {
  const std::vector<osg::Vec2> square = {{-2, -1}, {2, -1}, {2, 3}, {-2, 3}};
  EXPECT_EQ((std::vector<osg::Vec2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}), makeTexCoords(square));
  // All coordinates are negative, so extremes that started from 0 would give wrong results here.
  const std::vector<osg::Vec2> negative = {{-10, -20}, {-6, -20}, {-8, -10}};
  EXPECT_EQ((std::vector<osg::Vec2>{{0, 0}, {1, 0}, {0.5f, 1}}), makeTexCoords(negative));
}

TEST(TextureInfo, OfAPictureAloneFitsTheRectanglesVertexOrder) {
  // Top left, bottom left, bottom right, top right: the corners of buildRectangleGeometry.
  const std::vector<osg::Vec2> corners = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  // The file need not exist, since a description does not open it.
  EXPECT_EQ(corners, TextureInfo(std::string("a.png")).getTexCoords());
  EXPECT_EQ(corners, TextureInfo(static_cast<osg::Image*>(nullptr)).getTexCoords());
  const TextureInfo none;
  EXPECT_TRUE(none.getFileName().empty());
  EXPECT_EQ(nullptr, none.getImage());
  EXPECT_TRUE(none.getTexCoords().empty());
}

}  // namespace
}  // namespace marquelle::app::osggui
