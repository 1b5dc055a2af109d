/*
 * Turns a picture into texture state and computes coordinates that fit it to a shape. The file
 * form of apply() reads through readImageFile() and passes the result to the image form, whose
 * null check thus serves both. Textures are made anew on each call and not shared between state
 * sets.
 */
#include "app/osggui/textures.h"

#include <algorithm>
#include <mutex>

#include <osg/Image>
#include <osg/StateSet>
#include <osg/Texture2D>
#include <osgDB/ReadFile>
#include <osgDB/Registry>

#include "core/exception/exception.h"
#include "core/movie/image_file_mutex.h"

namespace marquelle::app::osggui {

void Textures::apply(osg::StateSet* stateSet, osg::Image* image, const osg::Vec4& borderColour) {
  core::exception::throwUnless(image != nullptr, "Textures: no image");
  osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D;
  texture->setDataVariance(osg::Object::DYNAMIC);
  texture->setBorderColor(osg::Vec4d(borderColour));
  texture->setImage(image);
  texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
  texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
  // Takes the place of any texture already on unit 0 and drops the state set's reference to it, so
  // repeated calls do not pile up textures.
  stateSet->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
  stateSet->setMode(GL_BLEND, osg::StateAttribute::ON);
  stateSet->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
  stateSet->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
}

void Textures::apply(osg::StateSet* stateSet, const std::string& fileName,
                     const osg::Vec4& borderColour) {
  const osg::ref_ptr<osg::Image> image = readImageFile(fileName);
  apply(stateSet, image.get(), borderColour);
}

const osg::Vec4& Textures::getDefaultBorderColour() {
  static const osg::Vec4 colour(0.0f, 0.2f, 0.3f, 1.0f);
  return colour;
}

osg::ref_ptr<osg::Image> Textures::readImageFile(const std::string& fileName) {
  // The mutex is recursive, so a thread that already holds it can read here without deadlock.
  std::lock_guard<std::recursive_mutex> lock(core::movie::imageFileMutex());
  return osgDB::readRefImageFile(fileName, osgDB::Registry::instance()->getOptions());
}

std::vector<osg::Vec2> makeTexCoords(const std::vector<osg::Vec2>& vertices) {
  if (vertices.empty()) return {};
  // The extremes start from a real vertex, hence the return above for an empty list.
  float xMin = vertices.front().x(), xMax = xMin;
  float yMin = vertices.front().y(), yMax = yMin;
  for (const osg::Vec2& v : vertices) {
    xMin = std::min(xMin, v.x());
    xMax = std::max(xMax, v.x());
    yMin = std::min(yMin, v.y());
    yMax = std::max(yMax, v.y());
  }
  std::vector<osg::Vec2> coords;
  coords.reserve(vertices.size());
  for (const osg::Vec2& v : vertices) {
    // For (-10, -20), (-6, -20), (-8, -10) the spans are 4 and 10, so the last vertex maps to (2 /
    // 4, 10 / 10) = (0.5, 1).
    coords.emplace_back((v.x() - xMin) / (xMax - xMin), (v.y() - yMin) / (yMax - yMin));
  }
  return coords;
}

}  // namespace marquelle::app::osggui
