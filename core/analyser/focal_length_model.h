#pragma once

// One focal length per frame of a clip, fitted to the clip's inter-frame rotations: either one
// fixed focal length for the whole clip, or a variable one that follows the zoom factors from
// frame to frame. Pairs weigh by how much pan and tilt they contain (a roll about the optical
// axis says nothing about the focal length) and by the quality of their fit.
//
// The analysis results own one, fit it after an analysis, rescale and renumber it and ask it
// for the focal length of each frame. A plain value.

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include "core/analyser/inter_frame_rotation.h"
#include "core/exception/exception.h"

namespace marquelle::core::analyser {

// A focal length a camera can have: finite and above 0. Everything that divides by one or turns
// it into a projection relies on that, so a value from outside is refused where it enters.
inline bool isValidFocalLength(double f) { return std::isfinite(f) && f > 0.0; }

class FocalLengthModel {
 public:
  struct Configuration {
    // Least length of the x-y part of a pair's unit rotation axis for the pair to count.
    double mRotationAxisComponentThreshold = 0.3;
    // The fixed fit is clamped to this range.
    double mFocalLengthUpperLimit = 40.0;
    double mFocalLengthLowerLimit = 0.2;

    template <typename Archive>
    void serialize(Archive& archive, const unsigned int version) {
      exception::throwUnless(
          version == 1, "incorrect serialization class version FocalLengthModel Configuration");
      archive& boost::serialization::make_nvp("mRotationAxisComponentThreshold",
                                              mRotationAxisComponentThreshold);
      archive& boost::serialization::make_nvp("mFocalLengthUpperLimit", mFocalLengthUpperLimit);
      archive& boost::serialization::make_nvp("mFocalLengthLowerLimit", mFocalLengthLowerLimit);
    }
  };

  FocalLengthModel();
  // The defaults, then estimate(rotations, fixed).
  FocalLengthModel(const std::vector<InterFrameRotation>& rotations, bool fixed);

  Configuration& getConfiguration() { return mConfiguration; }
  const Configuration& getConfiguration() const { return mConfiguration; }

  // An empty list leaves the model invalid and otherwise unchanged. Throws "invalid bracket
  // parameter values" when rounding collapses the variable fit's search interval.
  void estimate(const std::vector<InterFrameRotation>& rotations, bool fixed);

  // The fixed focal length; in the variable model the frame's own, or the mean focal length
  // (the first frame's) for a frame it does not list. Validity is not consulted.
  double getFocalLength(int frameNumber) const;
  double getMeanFocalLength() const { return mMeanFocalLength; }
  bool isFixedFocalLength() const { return mIsFixedFocalLength; }
  bool isValid() const { return mValid; }

  // Rescales every focal length so that the mean becomes f; an invalid model ignores it. Throws
  // "FocalLengthModel::setMeanFocalLength, invalid focal length" unless isValidFocalLength(f).
  void setMeanFocalLength(double f);
  // The first rotation's first frame, then every rotation's second frame. Throws for an empty
  // list.
  void setFrameNumbers(const std::vector<InterFrameRotation>& rotations);

  const std::vector<double>& getVariableFocalLengths() const { return mVariableFocalLengths; }
  const std::vector<int>& getFrameNumbers() const { return mFrameNumbers; }

  // The weight of one pair in the fits; fit is the pair's fit after shifting.
  double weight(const InterFrameRotation& rotation, double fit) const;

  template <typename Archive>
  void serialize(Archive& archive, const unsigned int version) {
    exception::throwUnless(version == 1,
                           "incorrect serialization class version FocalLengthModel");
    archive& boost::serialization::make_nvp("mConfiguration", mConfiguration);
    archive& boost::serialization::make_nvp("mMeanFocalLength", mMeanFocalLength);
    if constexpr (Archive::is_loading::value)
      exception::throwUnless(isValidFocalLength(mMeanFocalLength),
                             "FocalLengthModel, invalid mMeanFocalLength in archive");
    archive& boost::serialization::make_nvp("mIsFixedFocalLength", mIsFixedFocalLength);
    archive& boost::serialization::make_nvp("mVariableFocalLengths", mVariableFocalLengths);
    if constexpr (Archive::is_loading::value)
      exception::throwUnless(std::all_of(mVariableFocalLengths.begin(),
                                         mVariableFocalLengths.end(), isValidFocalLength),
                             "FocalLengthModel, invalid mVariableFocalLengths in archive");
    archive& boost::serialization::make_nvp("mFrameNumbers", mFrameNumbers);
    archive& boost::serialization::make_nvp("mValid", mValid);
  }

 private:
  void estimateFixed(const std::vector<InterFrameRotation>& rotations,
                     const std::vector<double>& fits);
  void estimateVariable(const std::vector<InterFrameRotation>& rotations,
                        const std::vector<double>& fits);

  Configuration mConfiguration;
  double mMeanFocalLength;
  bool mIsFixedFocalLength;
  std::vector<double> mVariableFocalLengths;
  std::vector<int> mFrameNumbers;
  bool mValid;
};

// The halving bracket search of a one-dimensional minimum over [lo, hi]: each pass keeps the
// half (or the middle half) that holds the least of five samples, until the interval is no wider
// than 1e-6 or the samples agree within 1e-6. Suited to convex functions.
double bracketMinimum(const std::function<double(double)>& f, double lo, double hi);

}  // namespace marquelle::core::analyser

BOOST_CLASS_VERSION(marquelle::core::analyser::FocalLengthModel, 1)
BOOST_CLASS_VERSION(marquelle::core::analyser::FocalLengthModel::Configuration, 1)
