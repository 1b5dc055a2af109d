#include "app/osggui/image.h"

#include <osg/NodeCallback>
#include <osg/PrimitiveSet>
#include <osg/StateSet>

#include "app/osggui/simple_rendition.h"
#include "app/osggui/textures.h"
#include "core/exception/exception.h"

namespace marquelle::app::osggui {
namespace {

// The cull traversal of a subgraph that is never drawn: it stops here.
class NeverDrawn : public osg::NodeCallback {
 public:
  void operator()(osg::Node*, osg::NodeVisitor*) override {}
};

// Fully transparent: it gives the element its extent for picking without showing. Picks do not
// run cull callbacks, so it is never drawn: blending nothing over the whole picture cost a pass
// over every pixel of it.
RectangleRendition* makeBackground() {
  auto* background =
      new RectangleRendition(osg::Vec4(0.1f, 0.1f, 0.1f, 0.0f), GL_QUADS, 1.5f, 0, 0, 1, 1);
  background->setCullCallback(new NeverDrawn);
  return background;
}

// The two pictures fill a texture of the same size and internal format from pixels of the same
// kind.
bool sameLayout(const osg::Image* a, const osg::Image* b) {
  return a != nullptr && b != nullptr && a->s() == b->s() && a->t() == b->t() &&
         a->r() == b->r() && a->getPixelFormat() == b->getPixelFormat() &&
         a->getDataType() == b->getDataType() &&
         a->getInternalTextureFormat() == b->getInternalTextureFormat();
}

}  // namespace

Image::Image(float x, float y, osg::Image* image, float pixelAspect)
    : Active(x, y), mPixelAspect(pixelAspect) {
  showFirstPicture(image);
}

Image::Image(float x, float y, const std::string& fileName) : Active(x, y), mPixelAspect(1.0f) {
  showFirstPicture(Textures::readImageFile(fileName).get());
}

Image::Image(double x, double y, const std::string& fileName)
    : Active(x, y), mPixelAspect(1.0f) {
  showFirstPicture(Textures::readImageFile(fileName).get());
}

Image::Image(double x, double y, osg::Image* image, float pixelAspect)
    : Active(x, y), mPixelAspect(pixelAspect) {
  showFirstPicture(image);
}

Image::~Image() {
  mTexture = nullptr;
  mImage = nullptr;
  mPictureGeode = nullptr;
}

void Image::showFirstPicture(osg::Image* image) {
  if (!image) return;
  if (!mHasBackground) {
    addRendition(makeBackground(), true);
    mHasBackground = true;
  }
  mPictureGeode = createGeode(image);
  addChild(mPictureGeode.get());
  mImage = image;
}

osg::Geode* Image::createGeode(osg::Image* image) {
  if (!image) return nullptr;
  mTexture = new osg::Texture2D;
  mTexture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
  mTexture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
  mTexture->setResizeNonPowerOfTwoHint(false);
  mTexture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
  mTexture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
  mTexture->setImage(image);

  osg::ref_ptr<osg::StateSet> state = new osg::StateSet;
  state->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
  state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
  state->setTextureAttributeAndModes(0, mTexture.get(), osg::StateAttribute::ON);

  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  geometry->setStateSet(state.get());
  buildQuad(geometry.get(), image);
  auto* colours = new osg::Vec4Array;
  colours->push_back(osg::Vec4(1, 1, 1, 1));
  geometry->setColorArray(colours, osg::Array::BIND_OVERALL);
  geometry->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));

  auto* geode = new osg::Geode;
  geode->addDrawable(geometry.get());
  return geode;
}

void Image::buildQuad(osg::Geometry* geometry, osg::Image* image) {
  const float w = static_cast<float>(image->s()) * mPixelAspect;
  const float h = static_cast<float>(image->t());
  auto* vertices = new osg::Vec3Array;
  vertices->push_back(osg::Vec3(0, 0, 0));
  vertices->push_back(osg::Vec3(0, h, 0));
  vertices->push_back(osg::Vec3(w, h, 0));
  vertices->push_back(osg::Vec3(w, 0, 0));
  geometry->setVertexArray(vertices);
  // Upright in a scene whose y axis points up, whichever row the image stores first.
  auto* coords = new osg::Vec2Array;
  if (image->getOrigin() == osg::Image::TOP_LEFT) {
    coords->push_back(osg::Vec2(0, 1));
    coords->push_back(osg::Vec2(0, 0));
    coords->push_back(osg::Vec2(1, 0));
    coords->push_back(osg::Vec2(1, 1));
  } else {
    coords->push_back(osg::Vec2(0, 0));
    coords->push_back(osg::Vec2(0, 1));
    coords->push_back(osg::Vec2(1, 1));
    coords->push_back(osg::Vec2(1, 0));
  }
  geometry->setTexCoordArray(0, coords, osg::Array::BIND_PER_VERTEX);
  setWidth(w);
  setHeight(h);
  geometry->dirtyBound();
}

void Image::setImage(osg::Image* image, float pixelAspect) {
  const osg::ref_ptr<osg::Image> previous = mImage;
  mImage = image;
  if (image) {
    mPixelAspect = pixelAspect;
    if (!mPictureGeode) {
      showFirstPicture(image);
      return;
    }
    osg::Geometry* geometry = mPictureGeode->getDrawable(0)->asGeometry();
    buildQuad(geometry, image);
    const bool newPixelsOnly = image != previous.get() && sameLayout(previous.get(), image);
    mTexture->setImage(image);
    // A picture of the same size and layout brings only new pixels: they are loaded into the
    // texture object the context already has. The texture loads its image again when the
    // image's change count differs from the one it loaded, which a new image sets to 0: an
    // image never changed (count 0), or the same image given again, takes a new object.
    if (!newPixelsOnly || image->getModifiedCount() == 0) mTexture->dirtyTextureObject();
    geometry->dirtyBound();
    return;
  }
  if (!mPictureGeode) return;
  const unsigned int index = getChildIndex(mPictureGeode.get());
  core::exception::throwUnless(index < getNumElements(), "Could not remove child geode");
  removeChildren(index, 1);
  mPictureGeode = nullptr;
}

}  // namespace marquelle::app::osggui
