#pragma once

// The archived form of analysis results (class version 3: "mClipFrameIndexes",
// "mInterFrameRotations", "mRotationAdjustments", "mFocalLengthModel",
// "mRollingShutterRotations", "mFailures") and of their failure reports (class version 1:
// "mFrameNumber1", "mFrameNumber2", "mReason"). The derived tables are not stored: reading
// rebuilds them. Versions 0 and 1 stored a "fixedFocalLength" flag in place of the adjustments
// and the model, version 2 the adjustments and then the flag; their model is fitted anew from
// the rotations, fixed or variable as the flag says. Version 3 keeps its stored model.
//
// Include it only where the forms are instantiated (the project-file forms), so that the
// template code of the archive library stays in few translation units.

#include <boost/serialization/map.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include "core/analyser/geometry_archive.h"
#include "core/clip/analysis_results.h"
#include "core/exception/exception.h"
#include "core/sequence/sequence_archive.h"

BOOST_CLASS_VERSION(marquelle::core::clip::AnalysisResults::FailureReport, 1)

namespace boost::serialization {

template <typename Archive>
void serialize(Archive& archive, marquelle::core::clip::AnalysisResults::FailureReport& report,
               const unsigned int version) {
  marquelle::core::exception::throwUnless(
      version == 1, "incorrect serialization class version AnalysisResults::FailureReport");
  archive& make_nvp("mFrameNumber1", report.mFrameNumber1);
  archive& make_nvp("mFrameNumber2", report.mFrameNumber2);
  archive& make_nvp("mReason", report.mReason);
}

}  // namespace boost::serialization

namespace marquelle::core::clip {

template <class Archive>
void AnalysisResults::save(Archive& archive, unsigned int /*version*/) const {
  archive << BOOST_SERIALIZATION_NVP(mClipFrameIndexes);
  archive << BOOST_SERIALIZATION_NVP(mInterFrameRotations);
  archive << BOOST_SERIALIZATION_NVP(mRotationAdjustments);
  archive << BOOST_SERIALIZATION_NVP(mFocalLengthModel);
  archive << BOOST_SERIALIZATION_NVP(mRollingShutterRotations);
  archive << BOOST_SERIALIZATION_NVP(mFailures);
}

template <class Archive>
void AnalysisResults::load(Archive& archive, unsigned int version) {
  // Every version up to the current one reads (the reader refuses newer ones).
  archive >> BOOST_SERIALIZATION_NVP(mClipFrameIndexes);
  archive >> BOOST_SERIALIZATION_NVP(mInterFrameRotations);
  bool fixedFocalLength = false;
  mRotationAdjustments.clear();
  if (version <= 1) {
    archive >> BOOST_SERIALIZATION_NVP(fixedFocalLength);
  } else {
    archive >> BOOST_SERIALIZATION_NVP(mRotationAdjustments);
    if (version == 2)
      archive >> BOOST_SERIALIZATION_NVP(fixedFocalLength);
    else
      archive >> BOOST_SERIALIZATION_NVP(mFocalLengthModel);
  }
  archive >> BOOST_SERIALIZATION_NVP(mRollingShutterRotations);
  archive >> BOOST_SERIALIZATION_NVP(mFailures);
  update(mInterFrameRotations, fixedFocalLength, version <= 2);
}

}  // namespace marquelle::core::clip
