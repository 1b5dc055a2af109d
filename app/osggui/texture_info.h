#pragma once

// What texture a simple rendition puts on its geometry: a picture file or an image, and one
// texture coordinate per vertex of the geometry, in vertex order. A plain value; the image is
// not owned (the caller keeps it alive until the rendition is made, whose texture then holds it).

#include <string>
#include <vector>

#include <osg/Vec2>

namespace osg {
class Image;
}

namespace marquelle::app::osggui {

class TextureInfo {
 public:
  // No texture.
  TextureInfo() = default;
  TextureInfo(osg::Image* image, const std::vector<osg::Vec2>& texCoords);
  // The coordinates of the four corners in the vertex order of buildRectangleGeometry.
  explicit TextureInfo(osg::Image* image);
  TextureInfo(const std::string& fileName, const std::vector<osg::Vec2>& texCoords);
  explicit TextureInfo(const std::string& fileName);

  const std::string& getFileName() const { return mFileName; }
  osg::Image* getImage() const { return mImage; }
  const std::vector<osg::Vec2>& getTexCoords() const { return mTexCoords; }

  // (0, 1), (0, 0), (1, 0), (1, 1): top left, bottom left, bottom right, top right.
  static std::vector<osg::Vec2> getRectangleTexCoords();

 private:
  std::string mFileName;
  osg::Image* mImage = nullptr;
  std::vector<osg::Vec2> mTexCoords;
};

}  // namespace marquelle::app::osggui
