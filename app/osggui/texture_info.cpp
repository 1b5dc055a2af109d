/*
 * Describes a texture by one source, an image or a file name, leaving the other unset; the
 * constructors without coordinates delegate with the rectangle's corners.
 */
#include "app/osggui/texture_info.h"

namespace marquelle::app::osggui {

TextureInfo::TextureInfo(osg::Image* image, const std::vector<osg::Vec2>& texCoords)
    : mImage(image), mTexCoords(texCoords) {}

// The pointer is stored unchecked: null gives coordinates without a texture.
TextureInfo::TextureInfo(osg::Image* image) : TextureInfo(image, getRectangleTexCoords()) {}

TextureInfo::TextureInfo(const std::string& fileName, const std::vector<osg::Vec2>& texCoords)
    : mFileName(fileName), mTexCoords(texCoords) {}

TextureInfo::TextureInfo(const std::string& fileName)
    : TextureInfo(fileName, getRectangleTexCoords()) {}

std::vector<osg::Vec2> TextureInfo::getRectangleTexCoords() {
  return {osg::Vec2(0, 1), osg::Vec2(0, 0), osg::Vec2(1, 0), osg::Vec2(1, 1)};
}

}  // namespace marquelle::app::osggui
