#pragma once

// A frame of the clip geometry convention drawn by hand, for the tests and benchmarks of what
// looks at clip frames in 3-D: the eye at the origin looking along +z with +y up, a picture of
// half-width 1 at its focal length with its column 0 at x = +1 and its row 0 (the scene graph's
// first row) at the bottom, turned about the eye by the frame's rotation. Header-only.

#include <algorithm>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osg/ref_ptr>

#include "app/models/clips/osg_rotation.h"
#include "core/geometry/quaternion.h"

namespace marquelle::testing {

// An RGB picture whose every part differs from its mirror images and whose rows differ: red
// grows to the right, green upwards (row 0 at the bottom), blue marks the top-left quarter.
inline osg::ref_ptr<osg::Image> patternImage(int width, int height) {
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->allocateImage(width, height, 1, GL_RGB, GL_UNSIGNED_BYTE, 1);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      unsigned char* pixel = image->data(column, row);
      pixel[0] = static_cast<unsigned char>(255 * column / std::max(1, width - 1));
      pixel[1] = static_cast<unsigned char>(255 * row / std::max(1, height - 1));
      pixel[2] = column < width / 2 && row >= height / 2 ? 255 : 0;
    }
  }
  return image;
}

// The picture's frame plane at focal length f (in half-widths), turned by the rotation.
inline osg::ref_ptr<osg::Node> framePlane(const osg::ref_ptr<osg::Image>& picture, double f,
                                          const core::geometry::Quaternion& rotation) {
  const float h = static_cast<float>(picture->t()) / static_cast<float>(picture->s());
  const float z = static_cast<float>(f);
  osg::ref_ptr<osg::Geometry> quad = new osg::Geometry;
  osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
  vertices->push_back({1.0f, -h, z});
  vertices->push_back({-1.0f, -h, z});
  vertices->push_back({-1.0f, h, z});
  vertices->push_back({1.0f, h, z});
  osg::ref_ptr<osg::Vec2Array> texture = new osg::Vec2Array;
  texture->push_back({0.0f, 0.0f});
  texture->push_back({1.0f, 0.0f});
  texture->push_back({1.0f, 1.0f});
  texture->push_back({0.0f, 1.0f});
  quad->setVertexArray(vertices.get());
  quad->setTexCoordArray(0, texture.get());
  osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
  colours->push_back({1.0f, 1.0f, 1.0f, 1.0f});
  quad->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
  quad->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
  osg::ref_ptr<osg::Texture2D> tex = new osg::Texture2D(picture.get());
  tex->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
  tex->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
  tex->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
  tex->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
  tex->setResizeNonPowerOfTwoHint(false);
  osg::StateSet* state = quad->getOrCreateStateSet();
  state->setTextureAttributeAndModes(0, tex.get());
  state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
  state->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(quad.get());
  osg::Quat quat;
  app::models::toOsgQuat(rotation, quat);
  osg::ref_ptr<osg::MatrixTransform> turn = new osg::MatrixTransform(osg::Matrixd::rotate(quat));
  turn->addChild(geode.get());
  return turn;
}

}  // namespace marquelle::testing
