#pragma once

// The simple renditions: one coloured, optionally textured geometry, scaled to the element's
// size (a vertex (x, y) lands at (x * width, y * height)) and lifted by the rendition's z step.
// Its kinds, which differ only in the geometry they build, live here with it: a point at the
// element's origin, a circle, a rectangle and a polygon, each given in units of the element's
// size, so that a rectangle (0, 0, 1, 1) or a circle of diameter 1 fills the element.
//
// The circle, rectangle and polygon geometry sits at z = +depth of the element, which cancels the
// element's renditions transform (at -depth); it is not rebuilt when the depth changes later.
// Ownership: the rendition owns its geode and geometry; the image of its texture description is
// not owned (the texture made from it holds it). GUI thread only.

#include <vector>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Vec2>
#include <osg/Vec4>
#include <osg/ref_ptr>

#include "app/osggui/rendition.h"
#include "app/osggui/texture_info.h"

namespace marquelle::app::osggui {

class SimpleRendition : public Rendition {
 public:
  // Primitive mode GL_POLYGON, point size 1. A texture file that cannot be read throws
  // core::exception::Exception "Textures: no image".
  SimpleRendition(osg::Vec4 colour, const TextureInfo& texture);
  // No texture; the point size matters only for modes that draw points.
  SimpleRendition(osg::Vec4 colour, int mode, float pointSize);

  void build(Element* element) override;
  void update(Element* element) override;

  osg::Vec4 getColour() const { return mColour; }
  // Takes effect at the next frame: the geometry draws without display lists.
  void setColour(osg::Vec4 colour);

  osg::Geometry* getGeometry() { return mGeometry.get(); }
  const osg::Geometry* getGeometry() const { return mGeometry.get(); }

 protected:
  int getMode() const { return mMode; }

 private:
  void construct();

  osg::Vec4 mColour;
  int mMode;
  float mPointSize;
  TextureInfo mTexture;
  osg::ref_ptr<osg::Geode> mGeode;
  osg::ref_ptr<osg::Geometry> mGeometry;
};

// One point at the element's origin, whatever the element's size.
class PointRendition : public SimpleRendition {
 public:
  PointRendition(osg::Vec4 colour, float pointSize);
  void build(Element* element) override;
};

class CircleRendition : public SimpleRendition {
 public:
  CircleRendition(double diameter, osg::Vec4 colour, const TextureInfo& texture);
  CircleRendition(double diameter, osg::Vec4 colour, int mode, float pointSize);
  void build(Element* element) override;

 private:
  double mDiameter;
};

class RectangleRendition : public SimpleRendition {
 public:
  RectangleRendition(osg::Vec4 colour, const TextureInfo& texture, double x, double y,
                     double width, double height);
  RectangleRendition(osg::Vec4 colour, int mode, float pointSize, double x, double y,
                     double width, double height);
  void build(Element* element) override;

 private:
  double mX;
  double mY;
  double mWidth;
  double mHeight;
};

class PolygonRendition : public SimpleRendition {
 public:
  PolygonRendition(const std::vector<osg::Vec2>& vertices, osg::Vec4 colour,
                   const TextureInfo& texture);
  PolygonRendition(const std::vector<osg::Vec2>& vertices, osg::Vec4 colour, int mode,
                   float pointSize);
  void build(Element* element) override;

 private:
  std::vector<osg::Vec2> mVertices;
};

}  // namespace marquelle::app::osggui
