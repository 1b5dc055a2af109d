#pragma once

// The settings of a render, saved with the output clips in project files: how input images are
// sampled, how the work is spread over threads and memory, and for the background and foreground
// renders the chosen method with its parameter values (the background also with the colour of
// pixels that no input frame covers).
//
// Archived forms (the member templates are defined and instantiated for the program's archive
// kinds in toolset_archive.cpp):
//   SamplingConfig     version 1: "imageSamplingConfig", "mSamplesPerPixel"
//   PerformanceConfig  version 1: "mNumberOfThreads", "mFrameCacheLimitMegaBytes",
//                      "mPrimeFrameCache", "mMaxThousandRaysPerPass"
//   Toolset            version 1: "mSamplingConfig", "mPerformanceConfig"
//   BackgroundToolset  version 2 (reads 0 to 2): "Toolset", "BackgroundBlendStrategyId",
//                      "NumParameters", one "Param" per parameter, "background" (not in 1)
//   ForegroundToolset  version 1: "Toolset", "ForegroundBlendStrategyId", "NumParameters",
//                      one "Param" per parameter
// Only the method's id and parameter values are stored; reading looks the method up again.
//
// Plain values: copied into each render before it starts.

#include <cstdint>
#include <ostream>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include "core/geometry/point4.h"
#include "core/image/sampling_config.h"
#include "core/utils/parameterised_method.h"

namespace marquelle::core::render {

class SamplingConfig : public image::SamplingConfig {
 public:
  // Bilinear, edges normalised, one sample per pixel.
  SamplingConfig();
  // That method and sample count, edges normalised.
  SamplingConfig(std::int32_t method, int samplesPerPixel);

  template <typename Archive>
  void serialize(Archive& archive, unsigned int version);

  int mSamplesPerPixel;
};

class PerformanceConfig {
 public:
  // The machine's hardware threads (1 when it tells none), 200 MiB of frame cache, no priming,
  // 2048 thousand rays per pass.
  PerformanceConfig();

  template <typename Archive>
  void serialize(Archive& archive, unsigned int version);

  int mNumberOfThreads;
  int mFrameCacheLimitMegaBytes;  // units of 2^20 bytes
  bool mPrimeFrameCache;
  int mMaxThousandRaysPerPass;  // units of 1024 rays
};

class Toolset {
 public:
  // Bilinear, edges normalised, one sample per pixel; default performance settings.
  Toolset();
  Toolset(std::int32_t method, bool normaliseEdges, int samplesPerPixel);

  template <typename Archive>
  void serialize(Archive& archive, unsigned int version);

  SamplingConfig mSamplingConfig;
  PerformanceConfig mPerformanceConfig;
};

class BackgroundToolset : public Toolset {
 public:
  // The Toolset part as the matching Toolset constructor, the first background method
  // ("Nearest frame") and the background (0, 0, 0, 0).
  BackgroundToolset();
  BackgroundToolset(std::int32_t method, bool normaliseEdges, int samplesPerPixel);

  template <typename Archive>
  void save(Archive& archive, unsigned int version) const;
  template <typename Archive>
  void load(Archive& archive, unsigned int version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  utils::ParameterisedMethod mStrategy;
  geometry::Point4<float> mBackground;  // red, green, blue, alpha; the renders use the first three
};

class ForegroundToolset : public Toolset {
 public:
  // The Toolset part likewise and the placeholder method "unnamed", id 0, in no list.
  ForegroundToolset();
  ForegroundToolset(std::int32_t method, bool normaliseEdges, int samplesPerPixel);

  template <typename Archive>
  void save(Archive& archive, unsigned int version) const;
  template <typename Archive>
  void load(Archive& archive, unsigned int version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  utils::ParameterisedMethod mStrategy;
};

std::ostream& operator<<(std::ostream& out, const SamplingConfig& config);
std::ostream& operator<<(std::ostream& out, const PerformanceConfig& config);

}  // namespace marquelle::core::render

BOOST_CLASS_VERSION(marquelle::core::render::SamplingConfig, 1)
BOOST_CLASS_VERSION(marquelle::core::render::PerformanceConfig, 1)
BOOST_CLASS_VERSION(marquelle::core::render::Toolset, 1)
BOOST_CLASS_VERSION(marquelle::core::render::BackgroundToolset, 2)
BOOST_CLASS_VERSION(marquelle::core::render::ForegroundToolset, 1)
