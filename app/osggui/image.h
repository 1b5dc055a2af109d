#pragma once

// The picture element: an active element (active.h) that shows one scene-graph image as a
// textured quad, one scene unit per image pixel, stretched horizontally by a pixel aspect, with
// a fully transparent background rendition over the same rectangle. The picture hangs under the
// element's child-elements transform, 0.02 nearer than its renditions. The frame view and the
// image widget show their pictures with it, under the camera of createOrthographicCamera
// (orthographic_camera.h). Not to be confused with osg::Image, the pixels it shows.
//
// Ownership: the element holds its image, texture and picture geode. Threads: GUI thread only;
// picture files are read under the process-wide image-file lock.

#include <string>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/Texture2D>
#include <osg/ref_ptr>

#include "app/osggui/active.h"

namespace marquelle::app::osggui {

class Image : public Active {
 public:
  // Size 0 x 0 until a picture gives it one.
  Image(float x, float y, osg::Image* image, float pixelAspect);
  // The picture read from the file, pixel aspect 1; a file that cannot be read shows nothing.
  Image(float x, float y, const std::string& fileName);
  // As the float forms, but 16 x 16 until a picture arrives.
  Image(double x, double y, const std::string& fileName);
  Image(double x, double y, osg::Image* image, float pixelAspect);

  osg::Image* getImage() { return mImage.get(); }
  const osg::Image* getImage() const { return mImage.get(); }
  float getPixelAspect() const { return mPixelAspect; }

  // Shows the image (null clears the picture): a new picture refits the quad and gives the
  // texture the image, keeping geode and texture; a picture of the same size and format keeps
  // the texture's object too, so that only the pixels are loaded. Clearing a picture whose geode is no longer a
  // child of the element throws core::exception::Exception "Could not remove child geode".
  void setImage(osg::Image* image, float pixelAspect);

  // A new picture geode (and texture, kept as the element's) for the image; null for none.
  osg::Geode* createGeode(osg::Image* image);
  // Fits the geometry's quad and the element's size to the image at the current pixel aspect.
  void buildQuad(osg::Geometry* geometry, osg::Image* image);

  osg::Geode* getPictureGeode() { return mPictureGeode.get(); }
  osg::Texture2D* getTexture() { return mTexture.get(); }

 protected:
  ~Image() override;

 private:
  void showFirstPicture(osg::Image* image);

  osg::ref_ptr<osg::Geode> mPictureGeode;
  float mPixelAspect;
  osg::ref_ptr<osg::Image> mImage;
  osg::ref_ptr<osg::Texture2D> mTexture;
  bool mHasBackground = false;
};

}  // namespace marquelle::app::osggui
