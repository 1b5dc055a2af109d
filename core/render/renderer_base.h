#pragma once

// What every renderer of the panorama shares: the input clip it reads, the mapping from output
// pixels to viewing directions, and the sampling step that follows a ray into an input frame,
// samples that frame's image where the ray meets it and hands the colour to the ray's group.
//
// Output pixel (x, y) of a W × H camera with pixel aspect ratio a has the normalised frame
// coordinates u = -2 (x - (W - 1)/2) / W and v = -2 (y - (H - 1)/2) / (W a): u runs from 1 to -1
// across the width, v the same unit scaled by the pixel aspect ratio, decreasing downwards.
//
// Threads: computePixelRays runs on the render thread. sampleFrame runs on several threads at
// once for disjoint rays: the frame, mapping, image and sampling settings are only read, and
// only the ray's own group is written.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/geometry/point2.h"
#include "core/geometry/point3.h"
#include "core/geometry/region/region.h"
#include "core/image/frame_to_image.h"
#include "core/image/image_view.h"
#include "core/image/sampling_config.h"
#include "core/render/camera.h"
#include "core/render/frame.h"
#include "core/render/renderer.h"

namespace marquelle::core::render {

class InputClip;

// Projection of a ray into an input frame, shared by the renders and the sampling step: the
// point where the ray (in world orientation, scaled by the focal-length ratio) meets the
// frame's image plane, corrected by the frame's rolling-shutter model. False when the ray points
// away from the frame's camera.
// projectRay's second half, from the ray already turned into the frame's camera (q).
inline bool projectTurnedRay(const geometry::Point3<double>& q, const Frame& frame,
                             geometry::Point2<double>& framePoint) {
  if (q.mZ <= 0.0) return false;
  const double f = frame.getFocalLength();
  const double s = f / q.mZ;
  if (const analyser::RollingShutterRotation* model = frame.getRollingShutter()) {
    const geometry::Point3<double> p =
        model->correctPoint(geometry::Point3<double>(q.mX * s, q.mY * s, f));
    framePoint = geometry::Point2<double>(p.mX, p.mY);
  } else {
    framePoint = geometry::Point2<double>(q.mX * s, q.mY * s);
  }
  return true;
}

inline bool projectRay(const geometry::Point3<double>& ray, double focalRatio, const Frame& frame,
                       geometry::Point2<double>& framePoint) {
  return projectTurnedRay(frame.getInverseRotation().rotate(ray * focalRatio), frame, framePoint);
}

class RendererBase {
 public:
  RendererBase(std::shared_ptr<InputClip> inputClip, const Camera& camera);
  virtual ~RendererBase();

  // Appends the ray through the centre of pixel (x, y): the frame's rotation applied to
  // (u, v, focal length of the frame). Not normalised.
  void computePixelRays(const OutputFrame& frame, int x, int y,
                        std::vector<geometry::Point3<double>>& rays) const {
    rays.push_back(pixelRay(frame, x, y));
  }
  // The ray through the point (x, y) of the pixel grid, pixel centres lying on whole numbers.
  geometry::Point3<double> pixelRay(const OutputFrame& frame, double x, double y) const {
    return frame.getRotation().rotate(geometry::Point3<double>(
        mXScale * (x - mCentreX), mYScale * mYFactor * (y - mCentreY), frame.getFocalLength()));
  }

  // The sampling step: projects the ray's direction into the frame and, when the frame's image
  // can be sampled there, gives the group the colour. The region is not used. Always true.
  bool sampleFrame(Renderer::Ray& ray, const geometry::region::Region& region, double focalRatio,
                   const Frame& frame, const image::FrameToImage& mapping,
                   const image::ImageView<const float, 3>& image,
                   const image::SamplingConfig& sampling) const;
  // The same step for a ray whose group wants the frame: throws when the ray misses the frame,
  // meets the region or falls where the image cannot be sampled.
  bool sampleFrameChecked(Renderer::Ray& ray, const geometry::region::Region& region,
                          double focalRatio, const Frame& frame, const image::FrameToImage& mapping,
                          const image::ImageView<const float, 3>& image,
                          const image::SamplingConfig& sampling) const;

  // Decodes the input frames from firstIndex to the last into the clip's frame cache; none for a
  // clip without frames.
  void primeFrameCache(int firstIndex);

  int getWidth() const { return mWidth; }
  int getHeight() const { return mHeight; }
  const std::shared_ptr<InputClip>& getInputClip() const { return mInputClip; }

 protected:
  std::shared_ptr<InputClip> mInputClip;
  int mWidth;
  int mHeight;
  double mXScale;   // -2 / width
  double mYScale;   // -2 / height
  double mCentreX;  // (width - 1) / 2
  double mCentreY;  // (height - 1) / 2
  double mYFactor;  // height / (width × pixel aspect ratio)
  double mPixelAspectRatio;
};

}  // namespace marquelle::core::render
