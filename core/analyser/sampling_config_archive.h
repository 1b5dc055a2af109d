#pragma once

// The archived form of the image sampling settings, which the analyser's sampling strategy holds
// as its base: class version 3, "mMethod" and "mNormaliseEdges". Versions 2 and below also
// stored a kernel size after the method, which is read and dropped; versions below 2 had no
// edge normalisation, which then stays on. Non-intrusive, so that the image library itself stays
// free of the archive library.

#include <cstdint>

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/version.hpp>

#include "core/image/sampling_config.h"

namespace boost::serialization {

template <typename Archive>
void save(Archive& archive, const marquelle::core::image::SamplingConfig& config,
          const unsigned int /*version*/) {
  const std::int32_t method = config.mMethod;
  const bool normaliseEdges = config.mNormaliseEdges;
  archive << make_nvp("mMethod", method);
  archive << make_nvp("mNormaliseEdges", normaliseEdges);
}

template <typename Archive>
void load(Archive& archive, marquelle::core::image::SamplingConfig& config,
          const unsigned int version) {
  std::int32_t method = config.mMethod;
  archive >> make_nvp("mMethod", method);
  config.mMethod = method;
  if (version <= 2) {
    std::int32_t kernelSize = 0;
    archive >> make_nvp("mKernelSize", kernelSize);
  }
  bool normaliseEdges = true;
  if (version >= 2) archive >> make_nvp("mNormaliseEdges", normaliseEdges);
  config.mNormaliseEdges = normaliseEdges;
}

template <typename Archive>
void serialize(Archive& archive, marquelle::core::image::SamplingConfig& config,
               const unsigned int version) {
  split_free(archive, config, version);
}

}  // namespace boost::serialization

BOOST_CLASS_VERSION(marquelle::core::image::SamplingConfig, 3)
