#pragma once

// Every parameter of the camera rotation analysis: how many sample points to take and where, how
// colours are sampled and compared, how the preliminary flow analysis and the rotation analysis
// minimise, and the rolling-shutter settings that the analysis carries for the clip pipeline.
//
// Plain value records. The clip pipeline's tool set derives from ToolSet; analysis nodes keep
// one, the settings dialog edits it and the project file archives it (class version 3; versions
// 1 and 2 are read and converted).

#include <cstdint>
#include <ostream>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/version.hpp>

#include "core/analyser/sampling_config_archive.h"
#include "core/exception/exception.h"
#include "core/image/sampling_config.h"

namespace marquelle::core::analyser {

// The texture measure: the side of the sections on which texture is measured and the frequency
// band, in pixels, whose power counts.
struct SamplePointTextureStrategy {
  SamplePointTextureStrategy() = default;
  SamplePointTextureStrategy(int sectionSize, int lo, int hi)
      : mSectionSize(sectionSize), mLo(lo), mHi(hi) {}

  template <typename Archive>
  void serialize(Archive& archive, const unsigned int version) {
    exception::throwUnless(version == 1,
                           "incorrect serialization class version SamplePointTextureStrategy");
    archive& boost::serialization::make_nvp("mSectionSize", mSectionSize);
    archive& boost::serialization::make_nvp("mLo", mLo);
    archive& boost::serialization::make_nvp("mHi", mHi);
  }

  int mSectionSize = 32;
  int mLo = 12;
  int mHi = 16;
};

bool operator==(const SamplePointTextureStrategy& a, const SamplePointTextureStrategy& b);
inline bool operator!=(const SamplePointTextureStrategy& a, const SamplePointTextureStrategy& b) {
  return !(a == b);
}
std::ostream& operator<<(std::ostream& out, const SamplePointTextureStrategy& strategy);

// How colours are sampled (the image sampling method, bilinear by default) and compared.
class SamplingStrategy : public image::SamplingConfig {
 public:
  SamplingStrategy() : image::SamplingConfig(kBilinear, true) {}

  template <typename Archive>
  void serialize(Archive& archive, const unsigned int version) {
    exception::throwUnless(version == 1,
                           "incorrect serialization class version SamplingStrategy");
    archive& boost::serialization::make_nvp(
        "SamplingConfig", boost::serialization::base_object<image::SamplingConfig>(*this));
    archive& boost::serialization::make_nvp("mOutOfFrameValue", mOutOfFrameValue);
    archive& boost::serialization::make_nvp("mReportSampleDiagnostics", mReportSampleDiagnostics);
  }

  // The cost of a sample point that cannot be compared.
  double mOutOfFrameValue = 1.0;
  // The colour distance below which a sample point counts as matched; not archived.
  double mMatchThreshold = 0.05;
  // The sample points and their area travel with the progress reports.
  bool mReportSampleDiagnostics = false;
};

std::ostream& operator<<(std::ostream& out, const SamplingStrategy& strategy);

// The minimisation settings of one analyser.
struct RotationAnalyserStrategy {
  explicit RotationAnalyserStrategy(bool includeFocalLength = false)
      : mIncludeFocalLength(includeFocalLength) {}

  template <typename Archive>
  void serialize(Archive& archive, const unsigned int version) {
    exception::throwUnless(version == 1,
                           "incorrect serialization class version RotationAnalyserStrategy");
    archive& boost::serialization::make_nvp("mMinimiser", mMinimiser);
    archive& boost::serialization::make_nvp("mMinimisationConvergenceTolerance",
                                            mMinimisationConvergenceTolerance);
    archive& boost::serialization::make_nvp("mMinimisationIterationLimit",
                                            mMinimisationIterationLimit);
    archive& boost::serialization::make_nvp("mStepFactor", mStepFactor);
    archive& boost::serialization::make_nvp("mIncludeZoom", mIncludeZoom);
    archive& boost::serialization::make_nvp("mIncludeFocalLength", mIncludeFocalLength);
    archive& boost::serialization::make_nvp("mNumAuxParams", mNumAuxParams);
  }

  // Which minimiser; 0, the downhill simplex, is the only one.
  int mMinimiser = 0;
  double mMinimisationConvergenceTolerance = 1e-9;
  int mMinimisationIterationLimit = 10000;
  // Scale of the initial steps.
  double mStepFactor = 2.4;
  bool mIncludeFocalLength;
  bool mIncludeZoom = false;
  int mNumAuxParams = 0;
};

bool operator==(const RotationAnalyserStrategy& a, const RotationAnalyserStrategy& b);
inline bool operator!=(const RotationAnalyserStrategy& a, const RotationAnalyserStrategy& b) {
  return !(a == b);
}
std::ostream& operator<<(std::ostream& out, const RotationAnalyserStrategy& strategy);

struct RollingShutterStrategy {
  template <typename Archive>
  void serialize(Archive& archive, const unsigned int version) {
    exception::throwUnless(version == 1,
                           "incorrect serialization class version RollingShutterStrategy");
    archive& boost::serialization::make_nvp("mNumberOfSlices", mNumberOfSlices);
  }

  int mNumberOfSlices = 0;
};

class ToolSet {
 public:
  static constexpr double kDefaultSampleDensity = 500.0;
  static constexpr double kLowestSampleDensity = 400.0;
  static constexpr double kHighestSampleDensity = 10000.0;
  static constexpr double kDefaultRetryCostFactor = 1.4;

  ToolSet() : ToolSet(kDefaultSampleDensity) {}
  explicit ToolSet(double sampleDensity)
      : mSampleDensity(sampleDensity),
        mFlowAnalyserStrategy(false),
        mRotationAnalyserStrategy(true) {}

  // Every field but the rolling-shutter strategy and the match threshold, doubles exactly (a
  // not-a-number value makes tool sets unequal).
  bool operator==(const ToolSet& other) const;
  bool operator!=(const ToolSet& other) const { return !(*this == other); }

  // The density's place in the range the settings offer, 0 at the lowest and 1 at the highest;
  // the setter does not clamp.
  double getSampleDensityFraction() const;
  void setSampleDensityFraction(double fraction);

  // Versions 1 and 2 had no sampling margin (it becomes 16); version 1 stored the grid spacing d,
  // which is the density d² × 640 × 480 of a full-size frame.
  template <typename Archive>
  void serialize(Archive& archive, const unsigned int version) {
    exception::throwUnless(version >= 1 && version <= 3,
                           "incorrect serialization class version analyser ToolSet");
    using boost::serialization::make_nvp;
    archive& make_nvp("mSampleDensity", mSampleDensity);
    if (version == 3) {
      archive& make_nvp("mSamplingMargin", mSamplingMargin);
    } else if (Archive::is_loading::value) {
      if (version == 1) mSampleDensity = mSampleDensity * mSampleDensity * 640 * 480;
      mSamplingMargin = kOldSamplingMargin;
    }
    archive& make_nvp("mFlowAnalyserMargin", mFlowAnalyserMargin);
    archive& make_nvp("mFlowAnalyserSectionSize", mFlowAnalyserSectionSize);
    archive& make_nvp("mRandomSamplingFactor", mRandomSamplingFactor);
    archive& make_nvp("mTextureSamplingFactor", mTextureSamplingFactor);
    archive& make_nvp("mEdgesSamplingFactor", mEdgesSamplingFactor);
    archive& make_nvp("mRetryCostFactor", mRetryCostFactor);
    archive& make_nvp("mSamplingStrategy", mSamplingStrategy);
    archive& make_nvp("mTextureStrategy", mTextureStrategy);
    archive& make_nvp("mFlowAnalyserStrategy", mFlowAnalyserStrategy);
    archive& make_nvp("mRotationAnalyserStrategy", mRotationAnalyserStrategy);
    archive& make_nvp("mRollingShutterAnalysis", mRollingShutterAnalysis);
    archive& make_nvp("mRollingShutterStrategy", mRollingShutterStrategy);
  }

  // Points for a whole frame; each point strategy asks for its factor times this.
  double mSampleDensity;
  // Pixels at every frame edge in which no sample point is placed.
  int mSamplingMargin = 16;
  // The pair analysis first estimates the rotation from the visual flow; not archived.
  bool mPreliminaryFlowAnalysis = false;
  int mFlowAnalyserMargin = 8;
  int mFlowAnalyserSectionSize = 64;
  double mRandomSamplingFactor = 0.8;
  double mTextureSamplingFactor = 0.0;
  double mEdgesSamplingFactor = 1.0;
  // A pair whose fit exceeds the clip's reference fit times (2 × this − 1) is a poor one: the clip
  // pipeline keeps its reference fit by this rule, and the pair analysis, which receives that
  // reference, searches such a pair once more.
  double mRetryCostFactor = kDefaultRetryCostFactor;
  SamplePointTextureStrategy mTextureStrategy;
  SamplingStrategy mSamplingStrategy;
  RotationAnalyserStrategy mFlowAnalyserStrategy;
  RotationAnalyserStrategy mRotationAnalyserStrategy;
  // Carried and archived for the clip pipeline; the frame-pair analysis does not read them.
  bool mRollingShutterAnalysis = false;
  RollingShutterStrategy mRollingShutterStrategy;

 private:
  static constexpr int kOldSamplingMargin = 16;
};

std::ostream& operator<<(std::ostream& out, const ToolSet& tools);

}  // namespace marquelle::core::analyser

BOOST_CLASS_VERSION(marquelle::core::analyser::SamplePointTextureStrategy, 1)
BOOST_CLASS_VERSION(marquelle::core::analyser::SamplingStrategy, 1)
BOOST_CLASS_VERSION(marquelle::core::analyser::RotationAnalyserStrategy, 1)
BOOST_CLASS_VERSION(marquelle::core::analyser::RollingShutterStrategy, 1)
BOOST_CLASS_VERSION(marquelle::core::analyser::ToolSet, 3)
