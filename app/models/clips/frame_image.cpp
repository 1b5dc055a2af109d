/*
 * Builds the views' picture from raw decoded pixels, or a plain grey one when there are none.
 */
#include "app/models/clips/frame_image.h"

#include <cstring>

#include "core/movie/osg_image_conversion.h"

namespace marquelle::app::models {

osg::ref_ptr<osg::Image> makeFrameImage(int width, int height, const unsigned char* rgb) {
  if (width <= 0 || height <= 0) return nullptr;
  osg::ref_ptr<osg::Image> image = core::movie::makeRgbImage(width, height, 128);
  if (!image->data()) return nullptr;
  // The copy reads as many bytes as the image holds, so rgb must supply width × height × 3.
  if (rgb) std::memcpy(image->data(), rgb, image->getTotalSizeInBytes());
  image->setOrigin(osg::Image::TOP_LEFT);
  image->dirty();
  return image;
}

}  // namespace marquelle::app::models
