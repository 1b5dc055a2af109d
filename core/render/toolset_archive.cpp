// The archived forms of the render settings, in this one unit so that the archive library's
// templates are instantiated once, for every archive kind the program reads and writes.

#include <string>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

#include "core/analyser/geometry_archive.h"
#include "core/analyser/sampling_config_archive.h"
#include "core/archive/xml_input_archive.h"
#include "core/exception/exception.h"
#include "core/render/blend_strategies.h"
#include "core/render/toolset.h"

namespace marquelle::core::render {

namespace {

// One stored parameter value, in the archive library's form of a variant of bool, int and
// double: "which" (0 bool, 1 int, 2 double), then "value". The values are variants of the
// standard library, which the archive library does not know, hence the form by hand.
struct ParamValue {
  utils::ParameterValue mValue;

  template <typename Archive>
  void save(Archive& archive, const unsigned int /*version*/) const {
    const int which = static_cast<int>(mValue.index());
    archive << boost::serialization::make_nvp("which", which);
    std::visit([&archive](const auto& value) { archive << boost::serialization::make_nvp("value", value); },
               mValue);
  }

  template <typename Archive>
  void load(Archive& archive, const unsigned int /*version*/) {
    int which = -1;
    archive >> boost::serialization::make_nvp("which", which);
    switch (which) {
      case 0: {
        bool value = false;
        archive >> boost::serialization::make_nvp("value", value);
        mValue = value;
        break;
      }
      case 1: {
        int value = 0;
        archive >> boost::serialization::make_nvp("value", value);
        mValue = value;
        break;
      }
      case 2: {
        double value = 0.0;
        archive >> boost::serialization::make_nvp("value", value);
        mValue = value;
        break;
      }
      default:
        // What the archive library's own variant form throws for a selector it has no type for.
        throw boost::archive::archive_exception(boost::archive::archive_exception::unsupported_version);
    }
  }
  BOOST_SERIALIZATION_SPLIT_MEMBER()
};

template <typename Archive>
void saveStrategy(Archive& archive, const char* idName, const utils::ParameterisedMethod& strategy) {
  const int id = strategy.mId;
  const int count = static_cast<int>(strategy.mParameters.size());
  archive << boost::serialization::make_nvp(idName, id);
  archive << boost::serialization::make_nvp("NumParameters", count);
  for (const utils::Parameter& parameter : strategy.mParameters) {
    const ParamValue value{parameter.mValue};
    archive << boost::serialization::make_nvp("Param", value);
  }
}

// Reads the id, the count and every stored value (all of them, to stay in step with the file),
// then looks the method up and gives its parameters the stored values in order; values beyond
// the method's parameters are dropped. A stored value keeps the type the file gives it. The values
// are read before the lookup, so a hostile count cannot make a placeholder larger than what the
// file holds.
template <typename Archive, typename Lookup>
utils::ParameterisedMethod loadStrategy(Archive& archive, const char* idName, Lookup lookup) {
  int id = 0;
  int count = 0;
  archive >> boost::serialization::make_nvp(idName, id);
  archive >> boost::serialization::make_nvp("NumParameters", count);
  std::vector<utils::ParameterValue> values;
  for (int i = 0; i < count; ++i) {
    ParamValue value;
    archive >> boost::serialization::make_nvp("Param", value);
    values.push_back(value.mValue);
  }
  utils::ParameterisedMethod strategy = lookup(id, count);
  for (std::size_t i = 0; i < values.size() && i < strategy.mParameters.size(); ++i) {
    strategy.mParameters[i].mValue = values[i];
  }
  return strategy;
}

}  // namespace

template <typename Archive>
void SamplingConfig::serialize(Archive& archive, const unsigned int version) {
  exception::throwUnless(version == 1,
                         "incorrect serialization class version renderer::SamplingConfig");
  archive& boost::serialization::make_nvp(
      "imageSamplingConfig", boost::serialization::base_object<image::SamplingConfig>(*this));
  archive& boost::serialization::make_nvp("mSamplesPerPixel", mSamplesPerPixel);
}

template <typename Archive>
void PerformanceConfig::serialize(Archive& archive, const unsigned int version) {
  exception::throwUnless(version == 1,
                         "incorrect serialization class version renderer::PerformanceConfig");
  archive& boost::serialization::make_nvp("mNumberOfThreads", mNumberOfThreads);
  archive& boost::serialization::make_nvp("mFrameCacheLimitMegaBytes", mFrameCacheLimitMegaBytes);
  archive& boost::serialization::make_nvp("mPrimeFrameCache", mPrimeFrameCache);
  archive& boost::serialization::make_nvp("mMaxThousandRaysPerPass", mMaxThousandRaysPerPass);
}

template <typename Archive>
void Toolset::serialize(Archive& archive, const unsigned int version) {
  exception::throwUnless(version == 1, "incorrect serialization class version renderer::Toolset");
  archive& boost::serialization::make_nvp("mSamplingConfig", mSamplingConfig);
  archive& boost::serialization::make_nvp("mPerformanceConfig", mPerformanceConfig);
}

template <typename Archive>
void BackgroundToolset::save(Archive& archive, const unsigned int /*version*/) const {
  archive << boost::serialization::make_nvp("Toolset",
                                            boost::serialization::base_object<Toolset>(*this));
  saveStrategy(archive, "BackgroundBlendStrategyId", mStrategy);
  archive << boost::serialization::make_nvp("background", mBackground);
}

template <typename Archive>
void BackgroundToolset::load(Archive& archive, const unsigned int version) {
  exception::throwUnless(version <= 2,
                         "incorrect serialization class version render::BackgroundToolset");
  archive >> boost::serialization::make_nvp("Toolset",
                                            boost::serialization::base_object<Toolset>(*this));
  mStrategy = loadStrategy(archive, "BackgroundBlendStrategyId", findBackgroundBlendStrategy);
  if (version == 1) {
    mBackground = getDefaultBackground();
  } else {
    archive >> boost::serialization::make_nvp("background", mBackground);
  }
}

template <typename Archive>
void ForegroundToolset::save(Archive& archive, const unsigned int /*version*/) const {
  archive << boost::serialization::make_nvp("Toolset",
                                            boost::serialization::base_object<Toolset>(*this));
  saveStrategy(archive, "ForegroundBlendStrategyId", mStrategy);
}

template <typename Archive>
void ForegroundToolset::load(Archive& archive, const unsigned int version) {
  exception::throwUnless(version == 1,
                         "incorrect serialization class version render::ForegroundToolset");
  archive >> boost::serialization::make_nvp("Toolset",
                                            boost::serialization::base_object<Toolset>(*this));
  mStrategy = loadStrategy(archive, "ForegroundBlendStrategyId", findForegroundBlendStrategy);
}

// The archive kinds: the project file reader, the library's XML and text archives.
#define MARQUELLE_RENDER_TOOLSET_ARCHIVES(Type)                                              \
  template void Type::serialize(archive::XmlInputArchive&, unsigned int);                   \
  template void Type::serialize(boost::archive::xml_iarchive&, unsigned int);               \
  template void Type::serialize(boost::archive::xml_oarchive&, unsigned int);               \
  template void Type::serialize(boost::archive::text_iarchive&, unsigned int);              \
  template void Type::serialize(boost::archive::text_oarchive&, unsigned int);
#define MARQUELLE_RENDER_TOOLSET_SPLIT_ARCHIVES(Type)                                        \
  template void Type::load(archive::XmlInputArchive&, unsigned int);                        \
  template void Type::load(boost::archive::xml_iarchive&, unsigned int);                    \
  template void Type::save(boost::archive::xml_oarchive&, unsigned int) const;              \
  template void Type::load(boost::archive::text_iarchive&, unsigned int);                   \
  template void Type::save(boost::archive::text_oarchive&, unsigned int) const;

MARQUELLE_RENDER_TOOLSET_ARCHIVES(SamplingConfig)
MARQUELLE_RENDER_TOOLSET_ARCHIVES(PerformanceConfig)
MARQUELLE_RENDER_TOOLSET_ARCHIVES(Toolset)
MARQUELLE_RENDER_TOOLSET_SPLIT_ARCHIVES(BackgroundToolset)
MARQUELLE_RENDER_TOOLSET_SPLIT_ARCHIVES(ForegroundToolset)

}  // namespace marquelle::core::render
