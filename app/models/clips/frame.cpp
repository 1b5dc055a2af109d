/*
 * Derives a frame's size and image plane from its picture, and makes snapshots of frames. The
 * derived values go through the virtual getImage, so a kind of frame needs to supply only its
 * picture to get them. A snapshot is a frame of its own that no longer asks its source for
 * anything.
 */
#include "app/models/clips/frame.h"

namespace marquelle::app::models {
namespace {

using Corner = core::geometry::Point2<double>;

// The half height of the image plane when its half width is 1; 0 for a frame without width,
// whose ratio is undefined.
double halfHeight(double width, double height) { return width > 0.0 ? height / width : 0.0; }

// A frame's values taken at one moment; answers from them alone.
class FrameCopy : public Frame {
 public:
  explicit FrameCopy(Frame& source) {
    // One call fetches the five values together, so that image, number and time match. The corners
    // are asked for separately because a kind may override them. The picture is shared by
    // reference count, not duplicated.
    source.getFrameData(mImage, mPixelAspectRatio, mFrameNumber, mTime, mKeyFrame);
    mUpperRight = source.getUpperRight();
    mLowerLeft = source.getLowerLeft();
  }

  void getFrameData(osg::ref_ptr<osg::Image>& image, double& pixelAspectRatio, int& frameNumber,
                    double& time, bool& keyFrame) override {
    image = mImage;
    pixelAspectRatio = mPixelAspectRatio;
    frameNumber = mFrameNumber;
    time = mTime;
    keyFrame = mKeyFrame;
  }
  osg::ref_ptr<osg::Image> getImage() override { return mImage; }
  Corner getUpperRight() override { return mUpperRight; }
  Corner getLowerLeft() override { return mLowerLeft; }
  double getPixelAspectRatio() override { return mPixelAspectRatio; }
  int getFrameNumber() override { return mFrameNumber; }
  double getTime() override { return mTime; }
  bool isKeyFrame() override { return mKeyFrame; }

 private:
  osg::ref_ptr<osg::Image> mImage;
  Corner mUpperRight;
  Corner mLowerLeft;
  double mPixelAspectRatio = 1.0;
  int mFrameNumber = 0;
  double mTime = 0.0;
  bool mKeyFrame = false;
};

}  // namespace

Frame::~Frame() = default;

double Frame::getWidth() {
  // The local reference keeps the picture alive while its size is read.
  const osg::ref_ptr<osg::Image> image = getImage();
  return image ? image->s() : 0.0;
}

double Frame::getHeight() {
  const osg::ref_ptr<osg::Image> image = getImage();
  return image ? image->t() : 0.0;
}

// A 320 × 240 picture gives (1, 0.75) here and (-1, -0.75) for the lower left.
Corner Frame::getUpperRight() { return Corner(1.0, halfHeight(getWidth(), getHeight())); }

Corner Frame::getLowerLeft() { return Corner(-1.0, -halfHeight(getWidth(), getHeight())); }

std::unique_ptr<Frame> Frame::clone() { return std::make_unique<FrameCopy>(*this); }

}  // namespace marquelle::app::models
