/*
 * Checks the conversion byte by byte: row order, channel order, padded source rows, and null input
 * on either side. The pictures are a few pixels in size, so the expected bytes can be worked out
 * by hand.
 */
#include "app/qosgutil/qimage_conversion.h"

#include <gtest/gtest.h>

#include <QImage>
#include <osg/Image>
#include <osg/ref_ptr>

namespace marquelle::app::qosgutil {
namespace {

TEST(SetImageFromQImage, StoresRgbaRowsFromTheBottomUp) {
  QImage image(1, 2, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(255, 0, 0, 255));  // top
  image.setPixel(0, 1, qRgba(0, 0, 255, 128));  // bottom
  osg::ref_ptr<osg::Image> target = new osg::Image;
  setImageFromQImage(image, target.get());
  ASSERT_EQ(1, target->s());
  ASSERT_EQ(2, target->t());
  EXPECT_EQ(1, target->r());
  EXPECT_EQ(static_cast<GLenum>(GL_RGBA), target->getPixelFormat());
  EXPECT_EQ(static_cast<GLenum>(GL_UNSIGNED_BYTE), target->getDataType());
  ASSERT_EQ(8u, target->getTotalSizeInBytes());
  // The bottom pixel comes first, blue with its alpha of 128 kept, then the opaque red top one.
  const unsigned char expected[8] = {0, 0, 255, 128, 255, 0, 0, 255};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], target->data()[i]) << "byte " << i;
}

TEST(SetImageFromQImage, CopiesEveryRowOfAWideImageOfAnyFormat) {
  // 3 pixels of RGB888 make rows of 9 bytes, which Qt pads to 12.
  QImage image(3, 2, QImage::Format_RGB888);
  image.fill(QColor(10, 20, 30));
  image.setPixel(2, 0, qRgb(200, 100, 50));
  osg::ref_ptr<osg::Image> target = new osg::Image;
  setImageFromQImage(image, target.get());
  ASSERT_EQ(3, target->s());
  ASSERT_EQ(2, target->t());
  // Row 1 of the target is the top row of the picture.
  const unsigned char* topRight = target->data(2, 1);
  EXPECT_EQ(200, topRight[0]);
  EXPECT_EQ(100, topRight[1]);
  EXPECT_EQ(50, topRight[2]);
  // RGB888 has no alpha, so the conversion must fill in opaque.
  EXPECT_EQ(255, topRight[3]);
  const unsigned char* bottomLeft = target->data(0, 0);
  EXPECT_EQ(10, bottomLeft[0]);
  EXPECT_EQ(30, bottomLeft[2]);
}

TEST(SetImageFromQImage, ANullImageGivesAnEmptyImage) {
  osg::ref_ptr<osg::Image> target = new osg::Image;
  // Gives the target pixels first, so that the test sees them dropped.
  target->allocateImage(4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE);
  setImageFromQImage(QImage(), target.get());
  EXPECT_EQ(0, target->s());
  EXPECT_EQ(0, target->t());
  EXPECT_EQ(nullptr, target->data());
  // A null target must simply return without a crash.
  setImageFromQImage(QImage(2, 2, QImage::Format_RGB32), nullptr);
}

}  // namespace
}  // namespace marquelle::app::qosgutil
