/*
 * Lays foreground colours over a background, giving every pixel a colour and a weight. A strategy
 * id is first turned into a blend function with its checked parameters bound in; that happens
 * once, in the constructor or at the start of blendImages, so a bad parameter is refused before a
 * pixel is written. blendFrame then fetches the background frame and takes each pixel through
 * blendActions, which hands the function and the pixel's ray to the actions, while blendImages
 * calls the function directly on two images of equal size.
 */
#include "core/render/foreground_blender.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include "core/exception/exception.h"
#include "core/render/blend_strategies.h"
#include "core/render/fetched_frame.h"
#include "core/render/input_clip.h"

namespace marquelle::core::render {

namespace {

// Shared by blendFrame and blendImages, so both refuse with the same words.
const char kUnequalViews[] =
    "foreground render blend function input image views of unequal dimensions";

// Parameter i of the strategy, checked for presence and kind against the list's entry of the
// same id and clamped to its limits: a distance of 0 would divide 0 by 0.
template <typename T>
T parameterValue(const utils::ParameterisedMethod& strategy, std::size_t i) {
  // The list entry is read first because its name goes into both messages: a strategy that lacks
  // entry i has no name of its own to give. The local copy keeps limits valid until the return.
  const utils::ParameterisedMethod listed = findForegroundBlendStrategy(strategy.mId, 0);
  const utils::Parameter& limits = listed.mParameters.at(i);
  exception::throwUnless(i < strategy.mParameters.size(),
                         "missing renderer foreground blend parameter: " + limits.mName);
  const utils::ParameterValue& value = strategy.mParameters[i].mValue;
  // Checked before std::get, which would otherwise throw std::bad_variant_access without naming
  // the parameter.
  exception::throwUnless(std::holds_alternative<T>(value),
                         "invalid type of renderer foreground blend parameter: " + limits.mName);
  return std::clamp(std::get<T>(value), std::get<T>(limits.mMinimum), std::get<T>(limits.mMaximum));
}

// t·a + (1 − t)·b per channel, in single precision, with the weight.
Contribution mix(double t, const Colour& a, const Colour& b, double weight) {
  const float ft = static_cast<float>(t);
  Contribution result;
  for (int c = 0; c < 3; ++c) result[c] = ft * a[c] + (1.0f - ft) * b[c];
  result[3] = static_cast<float>(weight);
  return result;
}

// Copies the colour without arithmetic, so a pure background or foreground pixel keeps its exact
// channel values.
Contribution withWeight(const Colour& colour, float weight) {
  return Contribution{{colour[0], colour[1], colour[2], weight}};
}

}  // namespace

// The base takes its camera from the parameter, as mRenderCamera is not yet built when the base is
// initialised. A strategy that makeBlendFunction refuses makes the construction itself throw.
ForegroundBlender::ForegroundBlender(std::shared_ptr<InputClip> backgroundClip,
                                     std::shared_ptr<const void> held,
                                     const ForegroundRenderCamera& renderCamera,
                                     const ForegroundToolset& toolset)
    : RendererBase(std::move(backgroundClip), renderCamera.getCamera()),
      mHeldPointer(std::move(held)),
      mRenderCamera(renderCamera),
      mToolset(toolset),
      mBlendFunction(makeBlendFunction(toolset.mStrategy)) {}

ForegroundBlender::~ForegroundBlender() = default;

BlendFunction ForegroundBlender::makeBlendFunction(const utils::ParameterisedMethod& strategy) {
  using namespace std::placeholders;
  switch (strategy.mId) {
    case 3: {
      const double lower = parameterValue<double>(strategy, 0);
      const double upper = parameterValue<double>(strategy, 1);
      const int inner = parameterValue<int>(strategy, 2);
      const int outer = parameterValue<int>(strategy, 3);
      // Captures by value, so the function can outlive the strategy it was made from. The
      // thresholds are squared because autoMatte compares them with a squared colour distance:
      // 0.07 becomes 0.0049.
      return [=](const geometry::Point2<double>& point, const geometry::region::Region& region,
                 const Colour& background, const Colour& foreground) {
        return autoMatte(lower * lower, upper * upper, inner, outer, point, region, background,
                         foreground);
      };
    }
    case 2: {
      const int inner = parameterValue<int>(strategy, 0);
      const int outer = parameterValue<int>(strategy, 1);
      return [=](const geometry::Point2<double>& point, const geometry::region::Region& region,
                 const Colour& background, const Colour& foreground) {
        return linearFade(inner, outer, point, region, background, foreground);
      };
    }
    // Reads no parameters, so these strategies are not refused for a missing or mistyped value.
    default:
      return &ForegroundBlender::noBlending;
  }
}

Contribution ForegroundBlender::noBlending(const geometry::Point2<double>& point,
                                           const geometry::region::Region& region,
                                           const Colour& background, const Colour& foreground) {
  return region.contains(point) ? withWeight(foreground, 1.0f) : withWeight(background, 0.0f);
}

// The weight falls from 1 at the inner distance inside the edge to 0 at the outer distance outside
// it, and both branches meet on the edge at outer / (inner + outer). With distances 8 and 1, a
// point 4 inside has t = 4 / 9 and weight 5 / 9; on the edge either branch gives 1 / 9.
Contribution ForegroundBlender::linearFade(int innerDistance, int outerDistance,
                                           const geometry::Point2<double>& point,
                                           const geometry::region::Region& region,
                                           const Colour& background, const Colour& foreground) {
  const double inner = innerDistance;
  const double outer = outerDistance;
  const double d = region.distanceToEdges(point);
  if (region.contains(point)) {
    if (d > inner) return withWeight(foreground, 1.0f);
    // Here t is the background's share, hence the swapped colours and the weight 1 - t; in the
    // branch below it is the foreground's share.
    const double t = (inner - d) / (inner + outer);
    return mix(t, background, foreground, 1.0 - t);
  }
  if (d > outer) return withWeight(background, 0.0f);
  const double t = (outer - d) / (inner + outer);
  return mix(t, foreground, background, t);
}

Contribution ForegroundBlender::autoMatte(double lowerSquared, double upperSquared,
                                          int /*innerDistance*/, int outerDistance,
                                          const geometry::Point2<double>& point,
                                          const geometry::region::Region& region,
                                          const Colour& background, const Colour& foreground) {
  const double outer = outerDistance;
  const double d = region.distanceToEdges(point);
  const bool inside = region.contains(point);
  // This return also guards the division at the end: an outside point that gets past it has a
  // distance below outer, so outer is above 0.
  if (!inside && d >= outer) return withWeight(background, 0.0f);
  double e = 0.0;
  for (int c = 0; c < 3; ++c) {
    const double delta = static_cast<double>(foreground[c]) - background[c];
    e += delta * delta;
  }
  double w = 0.0;
  Contribution matte = withWeight(background, 0.0f);
  if (e > upperSquared) {
    w = 1.0;
    matte = withWeight(foreground, 1.0f);
  } else if (e > lowerSquared) {
    // Reached only with e above the lower and not above the upper threshold, so the divisor is
    // positive; equal thresholds never get here. With 0.0049, 0.0225 and e = 0.01, w = sqrt(0.0051
    // / 0.0176), about 0.54.
    w = std::sqrt((e - lowerSquared) / (upperSquared - lowerSquared));
    matte = mix(w, foreground, background, w);
  }
  if (inside) return matte;
  // Mixes the original colours rather than matte, since t already contains w and matte would apply
  // it twice. With outer 4, d 1 and w 0.5, t = 3 * 0.5 / 4 = 0.375.
  const double t = (outer - d) * w / outer;
  return mix(t, foreground, background, t);
}

void ForegroundBlender::blendActions(int frameNumber, const OutputFrame& frame,
                                     const geometry::Point3<double>& ray, Colour background,
                                     Contribution& best) const {
  best = withWeight(background, 0.0f);
  // The same best passes from one action to the next, so list order settles ties: of two actions
  // that both give weight 1, the first listed stays.
  for (const auto& action : mRenderCamera.getActions()) {
    action->blend(frameNumber, frame, ray, background, best, mBlendFunction);
  }
}

void ForegroundBlender::blendFrame(int frameNumber, const geometry::Rectangle<int>& rectangle,
                                   const image::ImageView<float, 4>& output) const {
  // Output frames count from 1, the clip and the camera's frame list from 0. The fetched frame
  // must live until the loop ends, since background views its pixels; its destructor also hands
  // the frame back when a throw leaves the loop.
  FetchedFrame fetched(*mInputClip, frameNumber - 1);
  const image::ImageView<const float, 3>& background = fetched.view();
  // With equal sizes, the per-pixel check against the output covers the background as well.
  exception::throwUnless(
      output.width() == background.width() && output.height() == background.height(),
      kUnequalViews);
  const OutputFrame frame = mRenderCamera.getFrames().at(static_cast<std::size_t>(frameNumber - 1));
  for (int y = rectangle.mY; y < rectangle.mY + rectangle.mHeight; ++y) {
    for (int x = rectangle.mX; x < rectangle.mX + rectangle.mWidth; ++x) {
      // Checked before the background pixel at (x, y) is read.
      exception::throwUnless(x >= 0 && x < output.width() && y >= 0 && y < output.height(),
                             "invalid image coordinates");
      // Each view has its own stride, counted in floats, so the input and output indices can
      // differ. Widening y before the multiplication keeps the product from overflowing int.
      const std::ptrdiff_t in = static_cast<std::ptrdiff_t>(y) * background.stride() + x;
      const Colour colour{
          {background.plane(0)[in], background.plane(1)[in], background.plane(2)[in]}};
      Contribution best;
      blendActions(frameNumber, frame, getPixelRay(frame, x, y), colour, best);
      const std::ptrdiff_t out = static_cast<std::ptrdiff_t>(y) * output.stride() + x;
      for (int c = 0; c < 4; ++c) output.plane(c)[out] = best[c];
    }
  }
}

void ForegroundBlender::blendFrameFullImage(int frameNumber,
                                            const image::ImageView<float, 4>& output) const {
  // The rectangle comes from the clip, not from the output, so an output of another size is
  // refused by blendFrame's check instead of being filled in part.
  blendFrame(
      frameNumber,
      geometry::Rectangle<int>(0, 0, mInputClip->getFrameWidth(), mInputClip->getFrameHeight()),
      output);
}

void ForegroundBlender::blendImages(const image::ImageView<const float, 3>& background,
                                    const image::ImageView<const float, 3>& foreground,
                                    const geometry::region::Region& region,
                                    const utils::ParameterisedMethod& strategy,
                                    const image::ImageView<float, 4>& output) {
  exception::throwUnless(
      background.width() == foreground.width() && background.height() == foreground.height() &&
          background.width() == output.width() && background.height() == output.height(),
      kUnequalViews);
  // Made after the size check, so unequal views are reported ahead of a bad parameter.
  const BlendFunction blend = makeBlendFunction(strategy);
  for (int y = 0; y < output.height(); ++y) {
    for (int x = 0; x < output.width(); ++x) {
      const std::ptrdiff_t b = static_cast<std::ptrdiff_t>(y) * background.stride() + x;
      const std::ptrdiff_t f = static_cast<std::ptrdiff_t>(y) * foreground.stride() + x;
      const Colour back{{background.plane(0)[b], background.plane(1)[b], background.plane(2)[b]}};
      const Colour fore{{foreground.plane(0)[f], foreground.plane(1)[f], foreground.plane(2)[f]}};
      // The pixel's whole coordinates are the region point, with no half-pixel shift.
      const Contribution result = blend(geometry::Point2<double>(x, y), region, back, fore);
      const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(y) * output.stride() + x;
      for (int c = 0; c < 4; ++c) output.plane(c)[o] = result[c];
    }
  }
}

}  // namespace marquelle::core::render
