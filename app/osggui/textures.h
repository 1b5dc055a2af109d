#pragma once

// Putting a picture on geometry: the texture functions of the toolkit's renditions, and the
// texture coordinates that stretch a picture over a shape's bounding rectangle.
//
// Picture files are read under the process-wide image-file lock (core::movie::imageFileMutex);
// everything else runs in the GUI thread.

#include <string>
#include <vector>

#include <osg/Vec2>
#include <osg/Vec4>
#include <osg/ref_ptr>

namespace osg {
class Image;
class StateSet;
}  // namespace osg

namespace marquelle::app::osggui {

class Textures {
 public:
  Textures() = delete;

  // Puts the image into the state set as a texture on unit 0 (clamped to the edges, with the
  // border colour), with blending on, lighting off, in the transparent bin. Throws
  // core::exception::Exception "Textures: no image" for a null image, leaving the state set as
  // it was.
  static void apply(osg::StateSet* stateSet, osg::Image* image, const osg::Vec4& borderColour);
  // The same with the picture read from the file; a file that cannot be read (missing, empty,
  // damaged) throws "Textures: no image".
  static void apply(osg::StateSet* stateSet, const std::string& fileName,
                    const osg::Vec4& borderColour);

  // (0.0, 0.2, 0.3, 1.0).
  static const osg::Vec4& getDefaultBorderColour();

  // The picture in the file through the scene graph's image plug-ins, under the image-file lock;
  // null when it cannot be read.
  static osg::ref_ptr<osg::Image> readImageFile(const std::string& fileName);
};

// Each vertex mapped into the unit square of the vertices' bounding rectangle: (x - xmin) /
// (xmax - xmin), (y - ymin) / (ymax - ymin). The vertices must span a width and a height.
std::vector<osg::Vec2> makeTexCoords(const std::vector<osg::Vec2>& vertices);

}  // namespace marquelle::app::osggui
