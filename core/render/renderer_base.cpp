/*
 * Follows a ray into an input frame and gives the colour found there to the ray's group. Both
 * sampling steps take the same path: projectRay finds the point in the frame's plane, the mapping
 * turns it into an image point, and the sampler reads the colour. They differ in what a miss
 * means: sampleFrame adds nothing and goes on, while sampleFrameChecked throws and puts the points
 * reached so far in the message.
 */
#include "core/render/renderer_base.h"

#include <cmath>
#include <sstream>
#include <string>

#include "core/exception/exception.h"
#include "core/render/input_clip.h"

namespace marquelle::core::render {

namespace {

// "[ x:0.5, y:-0.25]", six significant digits.
std::string pointText(const geometry::Point2<double>& p) {
  std::ostringstream out;
  out.precision(6);
  out << "[ x:" << p.mX << ", y:" << p.mY << "]";
  return out.str();
}

geometry::Point2<double> imagePoint(const image::FrameToImage& mapping,
                                    const geometry::Point2<double>& framePoint) {
  return mapping.map(framePoint);
}

}  // namespace

// The scales use mWidth and mHeight, which are declared earlier and so already set. For 640 × 480
// and a pixel aspect ratio of 1, mXScale is -0.003125 and mCentreX 319.5, so column 0 gets u =
// 0.9984375.
RendererBase::RendererBase(std::shared_ptr<InputClip> inputClip, const Camera& camera)
    : mInputClip(std::move(inputClip)),
      mWidth(camera.getWidth()),
      mHeight(camera.getHeight()),
      mXScale(-2.0 / mWidth),
      mYScale(-2.0 / mHeight),
      mCentreX((mWidth - 1) / 2.0),
      mCentreY((mHeight - 1) / 2.0),
      mYFactor(mHeight / (mWidth * camera.getPixelAspectRatio())),
      mPixelAspectRatio(camera.getPixelAspectRatio()) {}

RendererBase::~RendererBase() = default;

bool RendererBase::sampleFrame(Renderer::Ray& ray, const geometry::region::Region& /*region*/,
                               double focalRatio, const Frame& frame,
                               const image::FrameToImage& mapping,
                               const image::ImageView<const float, 3>& image,
                               const image::SamplingConfig& sampling) const {
  // The ray must already have its group, which is dereferenced without a test.
  RayGroup& group = *ray.mRayGroup;
  geometry::Point2<double> framePoint;
  if (!projectRay(group.mDirection, focalRatio, frame, framePoint)) return true;
  Colour colour;
  if (sampling.sample(image, imagePoint(mapping, framePoint), colour)) {
    // The group gets the point in the frame's plane, not the image point.
    group.addSample(frame, framePoint, colour);
  }
  return true;
}

bool RendererBase::sampleFrameChecked(Renderer::Ray& ray, const geometry::region::Region& region,
                                      double focalRatio, const Frame& frame,
                                      const image::FrameToImage& mapping,
                                      const image::ImageView<const float, 3>& image,
                                      const image::SamplingConfig& sampling) const {
  RayGroup& group = *ray.mRayGroup;
  geometry::Point2<double> framePoint(0.0, 0.0);
  const bool ahead = projectRay(group.mDirection, focalRatio, frame, framePoint);
  // projectRay leaves the point unset for a ray pointing away, so the mapping is asked about it
  // when the ray points ahead.
  if (!ahead || !mapping.isWithinFrame(framePoint)) {
    throw exception::Exception(
        "ray group uses input frame but does not intersect it, frame point: " +
        pointText(ahead ? framePoint : geometry::Point2<double>(0.0, 0.0)));
  }
  const geometry::Point2<double> at = imagePoint(mapping, framePoint);
  // The region is tested in image coordinates, hence after the mapping.
  if (region.contains(at)) {
    throw exception::Exception("ray uses input frame but ray intersects action: frame point: " +
                               pointText(framePoint) + ", image point: " + pointText(at));
  }
  Colour colour;
  if (!sampling.sample(image, at, colour)) {
    throw exception::Exception(
        "ray uses input frame but sampler does not intersect it, frame point: " +
        pointText(framePoint) + ", image point: " + pointText(at));
  }
  group.addSample(frame, framePoint, colour);
  return true;
}

void RendererBase::primeFrameCache(int firstIndex) {
  // The second argument is the last index itself: 9 for a clip of 10 input frames.
  mInputClip->primeFrameCache(firstIndex, mInputClip->getInputFrameIndices().size() - 1);
}

}  // namespace marquelle::core::render
