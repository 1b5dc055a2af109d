#pragma once

// One piece of foreground action: for every output frame, the input frame of an input clip that
// shows the action and the region of that input frame (in its pixel coordinates) that holds it.
// The foreground blender asks each action, pixel by pixel, for its contribution: the action
// follows the output pixel's ray into its input frame, samples the frame there and lets the blend
// function weigh the sampled colour against the background colour inside and around the region.
//
// The entry for output frame number n (from 1) is index n - 1 of both lists. The input clip is
// not owned and must outlive the action. blend reads the clip's frames through its cache and may
// run on any thread that may read the clip.

#include <functional>
#include <vector>

#include "core/geometry/point2.h"
#include "core/geometry/point3.h"
#include "core/geometry/region/region.h"
#include "core/image/pixel.h"
#include "core/render/frame.h"
#include "core/render/toolset.h"

namespace marquelle::core::render {

class InputClip;

class Action {
 public:
  // (image point, region, background colour, foreground colour) → red, green, blue, weight.
  using BlendFunction = std::function<image::Pixel<float, 4>(
      const geometry::Point2<double>&, const geometry::region::Region&,
      const image::Pixel<float, 3>&, const image::Pixel<float, 3>&)>;

  // Sampling bilinear with edges normalised. Both throw "action source frames (" n ") and regions
  // (" m ") sizes differ" unless there is one source frame per region.
  Action(InputClip* clip, const std::vector<geometry::region::Region>& regions,
         const std::vector<int>& sourceFrames);
  Action(InputClip* clip, const std::vector<geometry::region::Region>& regions,
         const std::vector<int>& sourceFrames, const SamplingConfig& config);
  virtual ~Action();

  // Throws "action has no region for output frame index " and the index outside the list.
  virtual const geometry::region::Region& getRegion(int index) const;

  InputClip* getInputClip() const { return mInputClip; }
  const std::vector<geometry::region::Region>& getRegions() const { return mRegions; }
  const std::vector<int>& getSourceFrames() const { return mSourceFrames; }
  void setSamplingConfig(const SamplingConfig& config) { mSamplingConfig = config; }

  // Replaces `best` (red, green, blue, weight) by the blend function's result when that weighs
  // strictly more. The ray is the output pixel's world direction through the output frame. No
  // contribution for an empty region, a ray behind the source frame's camera or outside its
  // frame, or a point the sampling cannot read. Throws "renderer: cannot read input frame " and
  // the clip frame index when the clip cannot give the frame, and names an output frame or source
  // frame that the action or its clip does not have.
  void blend(int outputFrameNumber, const Frame& outputFrame, const geometry::Point3<double>& ray,
             image::Pixel<float, 3> background, image::Pixel<float, 4>& best,
             const BlendFunction& blendFunction) const;

 private:
  void checkSizes() const;

  InputClip* mInputClip;
  std::vector<geometry::region::Region> mRegions;
  std::vector<int> mSourceFrames;
  SamplingConfig mSamplingConfig;
};

}  // namespace marquelle::core::render
