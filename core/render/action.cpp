/*
 * Works out what one action adds to one output pixel. blend finds the region and source frame for
 * the output frame, projects the ray onto the source image plane, samples the clip's frame there
 * and passes the colour to the blend function. The tests that need no image come before the fetch,
 * so a ray that misses costs no frame read. best carries the heaviest result from call to call, so
 * a caller can offer it to several actions in turn.
 */
#include "core/render/action.h"

#include <cmath>
#include <memory>
#include <string>

#include "core/exception/exception.h"
#include "core/image/frame_to_image.h"
#include "core/render/input_clip.h"

namespace marquelle::core::render {

Action::Action(InputClip* clip, const std::vector<geometry::region::Region>& regions,
               const std::vector<int>& sourceFrames)
    : Action(clip, regions, sourceFrames, SamplingConfig(image::SamplingConfig::kBilinear, 1)) {}

Action::Action(InputClip* clip, const std::vector<geometry::region::Region>& regions,
               const std::vector<int>& sourceFrames, const SamplingConfig& config)
    : mInputClip(clip), mRegions(regions), mSourceFrames(sourceFrames), mSamplingConfig(config) {
  checkSizes();
}

Action::~Action() = default;

void Action::checkSizes() const {
  exception::throwUnless(mSourceFrames.size() == mRegions.size(),
                         "action source frames (" + std::to_string(mSourceFrames.size()) +
                             ") and regions (" + std::to_string(mRegions.size()) +
                             ") sizes differ");
}

const geometry::region::Region& Action::getRegion(int index) const {
  exception::throwUnless(index >= 0 && index < static_cast<int>(mRegions.size()),
                         "action has no region for output frame index " + std::to_string(index));
  return mRegions[index];
}

void Action::blend(int outputFrameNumber, const Frame& outputFrame,
                   const geometry::Point3<double>& ray, image::Pixel<float, 3> background,
                   image::Pixel<float, 4>& best, const BlendFunction& blendFunction) const {
  const int entry = outputFrameNumber - 1;
  // The range check in getRegion also guards mSourceFrames[entry] below, since checkSizes holds
  // both lists to one length. An override must keep refusing indices outside the list.
  const geometry::region::Region& region = getRegion(entry);
  if (region.polygonCount() == 0) return;

  const int source = mSourceFrames[entry];
  const std::vector<Frame>& frames = mInputClip->getCameraMove().mFrames;
  exception::throwUnless(source >= 0 && source < static_cast<int>(frames.size()),
                         "action source frame " + std::to_string(source) +
                             " is not in its input clip");
  const Frame& frame = frames[source];

  // The ray into the source frame's camera space, scaled to its image plane.
  const double k = frame.getFocalLength() / outputFrame.getFocalLength();
  const geometry::Point3<double> q =
      frame.getInverseRotation().rotate(geometry::Point3<double>(k * ray.mX, k * ray.mY, k * ray.mZ));
  // Must come before the division: a ray with negative depth would project to a mirrored point,
  // and zero depth has no projection.
  if (q.mZ <= 0.0) return;
  // Brings the point to the depth of the focal length. This cancels k, which changes the length of
  // the ray but, while positive, not its direction.
  const double s = frame.getFocalLength() / q.mZ;
  geometry::Point3<double> p(q.mX * s, q.mY * s, q.mZ * s);
  // The correction moves the point, so it has to come before the edge test.
  if (const analyser::RollingShutterRotation* shutter = frame.getRollingShutter()) {
    p = shutter->correctPoint(p);
  }
  const double aspect = mInputClip->getPixelAspectRatio() * mInputClip->getFrameWidth() /
                        mInputClip->getFrameHeight();
  // x runs from −1 to 1 across the width, and y is in the same unit. A 64 × 48 frame with pixel
  // aspect 1.1 has an aspect of 1.467, so y may reach 0.682 either way.
  if (std::fabs(p.mX) > 1.0 || std::fabs(p.mY) > 1.0 / aspect) return;

  std::shared_ptr<InputClip::FrameImage> keepAlive;
  InputClip::FrameView view = mInputClip->getFrame(source, keepAlive);
  // A view from the cache goes back to it; a frame handed out through the keep-alive pointer
  // was never counted there, and releasing it could take another user's count of the index.
  const bool release = !view.isEmpty() && !keepAlive;
  // Gives the frame back on every way out, including a failed sample and an exception from the
  // blend function. The view must not be used after that.
  struct Releaser {
    InputClip* mClip;
    int mIndex;
    bool mRelease;
    ~Releaser() {
      if (mRelease) mClip->releaseFrame(mIndex);
    }
  } releaser{mInputClip, source, release};
  // An empty view has two meanings: with keepAlive set, the frame came outside the cache; without
  // it, the clip could not supply the frame.
  if (view.isEmpty()) {
    exception::throwUnless(keepAlive != nullptr,
                           "renderer: cannot read input frame " + std::to_string(source));
    view = keepAlive->view();
  }

  const image::FrameToImage toImage(view.width(), view.height(),
                                    mInputClip->getPixelAspectRatio());
  const geometry::Point2<double> point = toImage.map(p.mX, p.mY);
  image::Pixel<float, 3> foreground;
  if (!mSamplingConfig.sample(view, point, foreground)) return;
  const image::Pixel<float, 4> result = blendFunction(point, region, background, foreground);
  // On equal weights the earlier result stays, so the order in which actions are asked decides
  // ties.
  if (result[3] > best[3]) best = result;
}

}  // namespace marquelle::core::render
