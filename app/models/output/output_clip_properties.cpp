/*
 * Edits and compares the records that say where and how a clip is rendered, and builds the method
 * lists offered for them. The pattern parts are not stored: getters and setters work them out from
 * mImageFileSpec each time. Equality is put together from small helpers for location, settings,
 * colour and method, which the background and foreground operators share where they can. "Direct"
 * is made in one place, and its id is what isDirect looks for.
 */
#include "app/models/output/output_clip_properties.h"

#include <cstring>

#include "core/exception/exception.h"
#include "core/render/blend_strategies.h"
#include "core/utils/sequence_pattern.h"

namespace marquelle::app::models {

namespace {

bool sameLocation(const OutputClipProperties& a, const OutputClipProperties& b) {
  // Directories are compared as text, so "/out" and "/out/" differ although they lead to the same
  // place.
  return a.mFilename.string() == b.mFilename.string() &&
         core::utils::sameSequencePattern(a.mImageFileSpec, b.mImageFileSpec);
}

// Takes the common Toolset part, so both kinds of record use it. A setting added to either config
// must be added here too, or an edit of it alone would count as no change.
bool sameSettings(const core::render::Toolset& a, const core::render::Toolset& b) {
  const auto& sa = a.mSamplingConfig;
  const auto& sb = b.mSamplingConfig;
  const auto& pa = a.mPerformanceConfig;
  const auto& pb = b.mPerformanceConfig;
  return sa.mMethod == sb.mMethod && sa.mNormaliseEdges == sb.mNormaliseEdges &&
         sa.mSamplesPerPixel == sb.mSamplesPerPixel && pa.mNumberOfThreads == pb.mNumberOfThreads &&
         pa.mFrameCacheLimitMegaBytes == pb.mFrameCacheLimitMegaBytes &&
         pa.mPrimeFrameCache == pb.mPrimeFrameCache &&
         pa.mMaxThousandRaysPerPass == pb.mMaxThousandRaysPerPass;
}

bool sameColourBytes(const core::geometry::Point4<float>& a,
                     const core::geometry::Point4<float>& b) {
  // Copying the four floats into arrays keeps the comparison to their own bytes, whatever the
  // layout of Point4. Unlike ==, it also finds a NaN equal to another with the same bits.
  const float ca[4] = {a.mX, a.mY, a.mZ, a.mW};
  const float cb[4] = {b.mX, b.mY, b.mZ, b.mW};
  return std::memcmp(ca, cb, sizeof(ca)) == 0;
}

bool sameMethod(const core::utils::ParameterisedMethod& a,
                const core::utils::ParameterisedMethod& b) {
  if (a.mName != b.mName || a.mId != b.mId) return false;
  // Parameters are compared by position, so their order counts; the equal sizes also keep the
  // index inside b's list.
  if (a.mParameters.size() != b.mParameters.size()) return false;
  for (std::size_t i = 0; i < a.mParameters.size(); ++i) {
    // The variant's comparison takes the kind first, then the value (reals exactly).
    if (a.mParameters[i].mValue != b.mParameters[i].mValue) return false;
  }
  return true;
}

}  // namespace

OutputClipProperties::OutputClipProperties() : mImageFileSpec("%04d.tif") {}

std::string OutputClipProperties::getPrefix() const {
  return core::utils::sequencePatternPrefix(mImageFileSpec);
}

std::string OutputClipProperties::getExtension() const {
  const std::string extension = core::utils::sequencePatternExtension(mImageFileSpec);
  // The pattern's extension still has its dot here. The test for empty is needed because substr(1)
  // on an empty string throws std::out_of_range.
  return extension.empty() ? extension : extension.substr(1);
}

void OutputClipProperties::setPrefix(const std::string& prefix) {
  mImageFileSpec = core::utils::setSequencePatternPrefix(mImageFileSpec, prefix);
}

void OutputClipProperties::setExtension(const std::string& extension) {
  mImageFileSpec = core::utils::setSequencePatternExtension(mImageFileSpec, extension);
}

bool isRenderableImageFileSpec(const std::string& spec) {
  std::string prefix;
  std::string suffix;
  std::string extension;
  bool zeroFlag = false;
  int width = 0;
  // The parsed parts are thrown away; what counts is whether the spec parses.
  if (!core::utils::parseSequencePattern(spec, prefix, suffix, extension, zeroFlag, width,
                                         core::utils::WildcardSuffix::Refused)) {
    return false;
  }
  try {
    // A trial run with 1, the number of the first frame. The formatter's own exception becomes
    // false; an exception of another type passes on.
    core::utils::formatString(spec, 1);
  } catch (const core::exception::Exception&) {
    return false;
  }
  return true;
}

bool BackgroundToolsetProperties::isDirect() const {
  return mToolset.mStrategy.mId == kDirectRenderMethodId;
}

OutputClipNodeProperties::OutputClipNodeProperties() {
  // Replaces the method alone; the sampling and performance settings and the colour keep the
  // toolset's defaults.
  mToolset.mStrategy = makeDirectRenderMethod();
}

// Both operands are the common base, so a background record and an output record with the same
// contents compare equal: the node kind plays no part.
bool operator==(const BackgroundToolsetProperties& a, const BackgroundToolsetProperties& b) {
  return sameLocation(a, b) && sameSettings(a.mToolset, b.mToolset) &&
         sameColourBytes(a.mToolset.mBackground, b.mToolset.mBackground) &&
         sameMethod(a.mToolset.mStrategy, b.mToolset.mStrategy);
}

bool operator!=(const BackgroundToolsetProperties& a, const BackgroundToolsetProperties& b) {
  return !(a == b);
}

bool operator==(const ForegroundClipProperties& a, const ForegroundClipProperties& b) {
  return sameLocation(a, b) && sameSettings(a.mToolset, b.mToolset) &&
         sameMethod(a.mToolset.mStrategy, b.mToolset.mStrategy);
}

bool operator!=(const ForegroundClipProperties& a, const ForegroundClipProperties& b) {
  return !(a == b);
}

core::utils::ParameterisedMethod makeDirectRenderMethod() {
  core::utils::ParameterisedMethod method;
  method.mName = "Direct";
  method.mId = kDirectRenderMethodId;
  method.mDescription =
      "'Direct' means render the frames exactly as they are displayed in Marquelle's movie "
      "player.\n\nSampling and performance properties are not applicable with this strategy.";
  return method;
}

std::vector<core::utils::ParameterisedMethod> getBackgroundClipRenderMethods() {
  // The list is a local copy, so adding "Direct" at its end leaves the strategies' own list alone.
  auto methods = core::render::getBackgroundBlendStrategies();
  methods.push_back(makeDirectRenderMethod());
  return methods;
}

std::vector<core::utils::ParameterisedMethod> getOutputClipRenderMethods() {
  auto methods = core::render::getSourceFrameStrategies();
  methods.push_back(makeDirectRenderMethod());
  return methods;
}

}  // namespace marquelle::app::models
