/*
 * Translates between a rotation record and the flat vector of numbers that the simplex minimiser
 * works on. A run packs the start record into a point, lets the minimiser call back into the bound
 * cost through cost(), and unpacks the best point. Packing, step sizes and unpacking must agree on
 * one order and on the length from getParameterCount(), or values land in the wrong field.
 */
#include "core/analyser/rotation_analyser.h"

#include "core/exception/exception.h"
#include "core/geometry/spherical_angles.h"
#include "core/numerics/minimiser.h"

namespace marquelle::core::analyser {
namespace {

// One degree in radians, in single precision.
constexpr double kDegree = 0.01745329238474369;

// Rounds to the nearest float and widens again, so 0.1 becomes about 0.1000000015.
double single(double value) { return static_cast<float>(value); }

}  // namespace

RotationAnalyser::RotationAnalyser(const View& view, const RotationAnalyserStrategy& strategy,
                                   double pixelAspectRatio)
    : mView(view),
      mCurrent(view),
      mTransform(view.width(), view.height(), pixelAspectRatio),
      mStrategy(strategy) {}

int RotationAnalyser::getParameterCount() const {
  return 3 + (mStrategy.mIncludeFocalLength ? 1 : 0) + (mStrategy.mIncludeZoom ? 1 : 0) +
         std::max(0, mStrategy.mNumAuxParams);
}

int RotationAnalyser::getIterationLimit() const {
  // Multiplying before the integer division keeps the fraction: a limit of 100 with 4 parameters
  // gives 133, while 4 / 3 first would give 100.
  return mStrategy.mMinimisationIterationLimit * getParameterCount() / 3;
}

double RotationAnalyser::getTolerance() const {
  // The count is at least 3, so the factor stays between 0 and 1; six parameters halve the
  // tolerance.
  return single(3.0 / getParameterCount() * mStrategy.mMinimisationConvergenceTolerance);
}

std::vector<double> RotationAnalyser::toPoint(const Parameters& parameters) const {
  const geometry::SphericalAngles angles(parameters.mAxis);
  std::vector<double> point{single(angles.mAlpha), single(angles.mBeta),
                            single(parameters.mTheta)};
  if (mStrategy.mIncludeFocalLength) point.push_back(single(parameters.mLogLambda));
  if (mStrategy.mIncludeZoom) point.push_back(single(parameters.mZoomFactor));
  // The record carries no auxiliary values: they start at 0.
  point.resize(static_cast<std::size_t>(getParameterCount()), 0.0);
  return point;
}

std::vector<double> RotationAnalyser::getSteps() const {
  const double s = mStrategy.mStepFactor;
  std::vector<double> steps{10 * s * kDegree, 10 * s * kDegree, 20 * s * kDegree};
  if (mStrategy.mIncludeFocalLength) steps.push_back(static_cast<double>(0.02f) * s);
  if (mStrategy.mIncludeZoom) steps.push_back(50 * s);
  // Auxiliary entries get a step of 0.
  steps.resize(static_cast<std::size_t>(getParameterCount()), 0.0);
  return steps;
}

Parameters RotationAnalyser::toParameters(const std::vector<double>& point) const {
  Parameters parameters = mStart;
  parameters.mAxis = geometry::SphericalAngles(point[0], point[1]).getDirection();
  parameters.mTheta = point[2];
  std::size_t next = 3;
  if (mStrategy.mIncludeFocalLength) parameters.mLogLambda = point[next++];
  // The index depends on the terms before it: zoom sits at 4 after a focal-length term and at 3
  // without one.
  if (mStrategy.mIncludeZoom) parameters.mZoomFactor = point[next++];
  // Nowhere to hold auxiliary values in this record: only their count is kept.
  parameters.mNumAuxParams = static_cast<int>(point.size() - next);
  return parameters;
}

float RotationAnalyser::cost(int /*n*/, const std::vector<double>& point) {
  // Calling an empty std::function throws std::bad_function_call; analyse() checks for that before
  // it starts.
  return mObjective(toParameters(point));
}

float RotationAnalyser::analyse(const View& current, const Parameters& start,
                                Parameters& result) {
  exception::throwUnless(static_cast<bool>(mObjective), "no cost function in analyser");
  // Must be set before minimising, because toParameters() copies it on each cost call.
  mStart = start;
  mCurrent = current;
  const int n = getParameterCount();
  numerics::Minimiser minimiser(
      n, toPoint(start), getSteps(),
      [this](int size, const std::vector<double>& point) { return cost(size, point); },
      getIterationLimit());
  minimiser.minimise(getTolerance());
  result = toParameters(minimiser.getResult());
  // Evaluates the unpacked record once more, so the returned cost belongs to exactly what result
  // holds.
  return mObjective(result);
}

}  // namespace marquelle::core::analyser
