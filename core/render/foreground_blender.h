#pragma once

// ForegroundBlender lays the foreground actions over rendered background frames: it reads the
// background of output frame n (frame n - 1 of the background clip), follows each output pixel's
// ray into every action and keeps, per pixel, the heaviest contribution that the tool set's blend
// function gives. It also defines the blend functions of the foreground methods: "No blending",
// "Linear fade" and "Auto matte". The foreground render derives from it; the application's
// foreground clip code uses it directly to fill four-plane images whose fourth plane receives
// the weight.
//
// Threads: built per render run or preview and immutable afterwards; blendFrame keeps no state of
// its own, frames are fetched through the clip's frame cache, which locks itself.

#include <memory>

#include "core/geometry/point2.h"
#include "core/geometry/point3.h"
#include "core/geometry/rectangle.h"
#include "core/geometry/region/region.h"
#include "core/image/image_view.h"
#include "core/image/pixel.h"
#include "core/render/action.h"
#include "core/render/render_camera.h"
#include "core/render/renderer_base.h"
#include "core/render/toolset.h"
#include "core/utils/parameterised_method.h"

namespace marquelle::core::render {

// Red, green, blue and weight: 0 lets the background alone show.
using Contribution = image::Pixel<float, 4>;
using BlendFunction = Action::BlendFunction;

class ForegroundBlender : public RendererBase {
 public:
  // The second pointer is held for the blender's lifetime and not used by it.
  ForegroundBlender(std::shared_ptr<InputClip> backgroundClip, std::shared_ptr<const void> held,
                    const ForegroundRenderCamera& renderCamera, const ForegroundToolset& toolset);
  ~ForegroundBlender() override;

  // By strategy id: 3 "Auto matte" (lower and upper colour thresholds, inner and outer
  // distance), 2 "Linear fade" (inner and outer distance), any other "No blending". Values are
  // clamped to the limits of the method list; a missing one, or one of the wrong kind, is
  // refused naming it.
  static BlendFunction makeBlendFunction(const utils::ParameterisedMethod& strategy);

  // Blends the actions into the rectangle's pixels of a four-plane view of the background
  // frame's size. Throws "foreground render blend function input image views of unequal
  // dimensions" for another size, "invalid image coordinates" at the first pixel outside the
  // view (those before it are written), "renderer: cannot read input frame " and the index when
  // the background frame cannot be read.
  void blendFrame(int frameNumber, const geometry::Rectangle<int>& rectangle,
                  const image::ImageView<float, 4>& output) const;
  void blendFrameFullImage(int frameNumber, const image::ImageView<float, 4>& output) const;

  // Starts best as the background with weight 0 and lets every action, in list order, replace
  // it by a heavier contribution.
  void blendActions(int frameNumber, const OutputFrame& frame, const geometry::Point3<double>& ray,
                    Colour background, Contribution& best) const;
  geometry::Point3<double> getPixelRay(const OutputFrame& frame, int x, int y) const {
    return pixelRay(frame, x, y);
  }

  // Every output pixel (x, y) becomes the strategy's blend of the background and foreground
  // pixels at the point (x, y) against the region. All three views have one size, else "foreground
  // render blend function input image views of unequal dimensions".
  static void blendImages(const image::ImageView<const float, 3>& background,
                          const image::ImageView<const float, 3>& foreground,
                          const geometry::region::Region& region,
                          const utils::ParameterisedMethod& strategy,
                          const image::ImageView<float, 4>& output);

  // The blend functions: B the background, F the foreground colour, P the image point, R the
  // action's region.
  static Contribution noBlending(const geometry::Point2<double>& point,
                                 const geometry::region::Region& region, const Colour& background,
                                 const Colour& foreground);
  static Contribution linearFade(int innerDistance, int outerDistance,
                                 const geometry::Point2<double>& point,
                                 const geometry::region::Region& region, const Colour& background,
                                 const Colour& foreground);
  // The thresholds are squared colour distances.
  static Contribution autoMatte(double lowerSquared, double upperSquared, int innerDistance,
                                int outerDistance, const geometry::Point2<double>& point,
                                const geometry::region::Region& region, const Colour& background,
                                const Colour& foreground);

  const ForegroundRenderCamera& getRenderCamera() const { return mRenderCamera; }

 protected:
  std::shared_ptr<const void> mHeldPointer;
  ForegroundRenderCamera mRenderCamera;
  ForegroundToolset mToolset;
  BlendFunction mBlendFunction;
};

}  // namespace marquelle::core::render
