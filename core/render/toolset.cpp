/*
 * Builds the settings of a render from defaults or caller-chosen sampling values, and prints two
 * of them as short text. The sampling arguments pass down through the base constructors, while the
 * performance settings take their defaults whichever toolset constructor runs. The two
 * constructors of each derived toolset repeat the same starting values, so a change to one belongs
 * in the other.
 */
#include "core/render/toolset.h"

#include <algorithm>
#include <thread>

#include "core/render/blend_strategies.h"

namespace marquelle::core::render {

SamplingConfig::SamplingConfig() : SamplingConfig(kBilinear, 1) {}

SamplingConfig::SamplingConfig(std::int32_t method, int samplesPerPixel)
    : image::SamplingConfig(method, true), mSamplesPerPixel(samplesPerPixel) {}

// hardware_concurrency() returns an unsigned number, so it is cast to int to give std::max two
// arguments of one type.
PerformanceConfig::PerformanceConfig()
    : mNumberOfThreads(std::max(1, static_cast<int>(std::thread::hardware_concurrency()))),
      mFrameCacheLimitMegaBytes(200),
      mPrimeFrameCache(false),
      mMaxThousandRaysPerPass(2048) {}

Toolset::Toolset() = default;

Toolset::Toolset(std::int32_t method, bool normaliseEdges, int samplesPerPixel)
    : mSamplingConfig(method, samplesPerPixel) {
  // Set in the body because the sampling constructor passes true to its base for the edge flag.
  mSamplingConfig.mNormaliseEdges = normaliseEdges;
}

BackgroundToolset::BackgroundToolset()
    : mStrategy(getBackgroundBlendStrategies().front()), mBackground(0.0f, 0.0f, 0.0f, 0.0f) {}

BackgroundToolset::BackgroundToolset(std::int32_t method, bool normaliseEdges,
                                     int samplesPerPixel)
    : Toolset(method, normaliseEdges, samplesPerPixel),
      mStrategy(getBackgroundBlendStrategies().front()),
      mBackground(0.0f, 0.0f, 0.0f, 0.0f) {}

ForegroundToolset::ForegroundToolset() : mStrategy(makePlaceholderStrategy(0, 0)) {}

ForegroundToolset::ForegroundToolset(std::int32_t method, bool normaliseEdges,
                                     int samplesPerPixel)
    : Toolset(method, normaliseEdges, samplesPerPixel), mStrategy(makePlaceholderStrategy(0, 0)) {}

std::ostream& operator<<(std::ostream& out, const SamplingConfig& config) {
  // The cast selects the base part's operator; without it this overload would call itself without
  // end.
  return out << "render::SamplingConfig(" << static_cast<const image::SamplingConfig&>(config)
             << ", " << config.mSamplesPerPixel << " samples per pixel)";
}

std::ostream& operator<<(std::ostream& out, const PerformanceConfig& config) {
  return out << "PerformanceConfig(" << config.mNumberOfThreads << " threads, cache "
             << config.mFrameCacheLimitMegaBytes << " MiB, prime "
             << (config.mPrimeFrameCache ? "on" : "off") << ", " << config.mMaxThousandRaysPerPass
             << " thousand rays per pass)";
}

}  // namespace marquelle::core::render
