/*
 * Walks a simplex of n + 1 points downhill towards a local minimum. minimise builds the simplex
 * from the stored start and steps, then loops: it ranks the vertices, tests for convergence and
 * for the limit, and moves the worst vertex through trial, shrinking the simplex towards the best
 * one when that fails. trial relies on mSums, the coordinate sums over all vertices, so whatever
 * moves a vertex must bring mSums up to date before the next trial.
 */
#include "core/numerics/minimiser.h"

#include <cmath>
#include <utility>

#include "core/exception/exception.h"

namespace marquelle::core::numerics {

using exception::throwUnless;

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;
// Keeps the relative test finite when the costs approach zero from both sides.
constexpr double kTiny = 1e-10;

}  // namespace

Minimiser::Minimiser(int n, const std::vector<double>& start, const std::vector<double>& steps,
                     Objective objective, int evaluationLimit)
    : mDimension(n), mStart(start), mSteps(steps), mObjective(std::move(objective)),
      mEvaluationLimit(evaluationLimit) {
  throwUnless(n >= 1, "Minimiser needs at least one parameter");
  throwUnless(static_cast<int>(start.size()) == n && static_cast<int>(steps.size()) == n,
              "Minimiser needs a start value and a step for each parameter");
  // The checks come first, so a zero or negative n does not reach these sizes. n >= 1 also
  // guarantees the two vertices that minimise compares before its ranking loop.
  mSimplex.resize(n + 1);
  mValues.assign(n + 1, 0.0);
  mSums.assign(n, 0.0);
}

std::string Minimiser::getStatusString() const {
  switch (mStatus) {
    case kUnknown:
      return "unknown";
    case kConverged:
      return "converged";
    case kNoMovement:
      return "no movement";
    case kNoConvergence:
      return "no convergence";
    default:
      return "";
  }
}

double Minimiser::evaluate(const std::vector<double>& point) {
  return mObjective(mDimension, point);
}

void Minimiser::computeSums() {
  for (int j = 0; j < mDimension; ++j) {
    double sum = 0.0;
    for (const auto& vertex : mSimplex) sum += vertex[j];
    mSums[j] = sum;
  }
}

int Minimiser::minimise(double tolerance) {
  const int n = mDimension;
  for (int i = 0; i <= n; ++i) {
    mSimplex[i] = mStart;
    if (i > 0) mSimplex[i][i - 1] += mSteps[i - 1];
    mValues[i] = evaluate(mSimplex[i]);
  }
  mEvaluations = 0;
  computeSums();

  int ilo = 0;
  for (;;) {
    int ihi, inhi;
    // The two indices must start on different vertices, so that inhi ends as the second highest
    // and not as a copy of ihi.
    if (mValues[0] <= mValues[1]) {
      ihi = 1;
      inhi = 0;
    } else {
      ihi = 0;
      inhi = 1;
    }
    ilo = 0;
    for (int i = 0; i <= n; ++i) {
      if (mValues[i] < mValues[ilo]) ilo = i;
      if (mValues[i] > mValues[ihi]) {
        inhi = ihi;
        ihi = i;
      } else if (mValues[i] > mValues[inhi] && i != ihi) {
        inhi = i;
      }
    }

    // Relative to the size of the costs, not of their sum: costs of −1 and 1 have not converged.
    const double lo = mValues[ilo], hi = mValues[ihi];
    const double size = std::fabs(lo) + std::fabs(hi);
    // Costs of 10 and 10.1 give 0.2 against tolerance × 20.1, so a tolerance of 0.01 accepts them.
    // The first condition accepts costs that are all zero even when the tolerance is zero.
    if (size <= kEpsilon || 2.0 * std::fabs(hi - lo) < tolerance * (size + kTiny)) {
      mStatus = kConverged;
      break;
    }
    // Checked once per step, so a step begun just below the limit may pass it: a step with a
    // shrink takes n + 2 evaluations.
    if (mEvaluations >= mEvaluationLimit) {
      mStatus = kNoConvergence;
      break;
    }

    double ytry = trial(ihi, -mReflection);
    if (ytry <= mValues[ilo]) {
      trial(ihi, mExpansion);
    } else if (ytry >= mValues[inhi]) {
      // The reflection may already have replaced this vertex, so the contraction is measured
      // against the better of the two.
      const double ysave = mValues[ihi];
      ytry = trial(ihi, mContraction);
      if (ytry >= ysave) {
        for (int i = 0; i <= n; ++i) {
          if (i == ilo) continue;
          for (int j = 0; j < n; ++j) {
            // With a factor of 0.5 this is the midpoint to the best vertex: 4 and 2 give 3.
            mSimplex[i][j] = (mSimplex[i][j] + mSimplex[ilo][j]) * mContraction;
          }
          ++mEvaluations;
          mValues[i] = evaluate(mSimplex[i]);
        }
        // The shrink moves vertices without going through trial, so the running sums are stale
        // here.
        computeSums();
      }
    }
  }

  mValues[0] = mValues[ilo];
  if (ilo != 0) mSimplex[0] = mSimplex[ilo];
  return mStatus;
}

double Minimiser::trial(int h, double factor) {
  const int n = mDimension;
  // With c the centroid of the other vertices, the point is c + factor × (vertex − c), written in
  // terms of the full sums. For n = 1, vertex 0, other vertex 1 and factor −1, a is 2 and b is 3,
  // giving 1 × 2 − 0 × 3 = 2.
  const double a = (1.0 - factor) / n;
  const double b = a - factor;
  std::vector<double> point(n);
  for (int j = 0; j < n; ++j) point[j] = mSums[j] * a - mSimplex[h][j] * b;
  ++mEvaluations;
  const double ytry = evaluate(point);
  if (ytry < mValues[h]) {
    mValues[h] = ytry;
    // Must precede the swap, which puts the old coordinates into point.
    for (int j = 0; j < n; ++j) mSums[j] += point[j] - mSimplex[h][j];
    mSimplex[h].swap(point);
  }
  return ytry;
}

}  // namespace marquelle::core::numerics
