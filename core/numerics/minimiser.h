#pragma once

// Local minimum of a real cost over n real parameters without derivatives, by the downhill
// simplex method of Nelder and Mead. The camera analysis fits each rotation hypothesis with it.
//
// A minimiser belongs to the thread that runs it; each analysis thread builds its own.

#include <functional>
#include <string>
#include <vector>

namespace marquelle::core::numerics {

class Minimiser {
 public:
  // The cost of a point of n parameters.
  using Objective = std::function<double(int, const std::vector<double>&)>;

  enum Status { kUnknown = 0, kConverged = 1, kNoMovement = 2, kNoConvergence = 3 };

  // Copies its arguments and evaluates nothing. start and steps hold one value per parameter.
  Minimiser(int n, const std::vector<double>& start, const std::vector<double>& steps,
            Objective objective, int evaluationLimit);

  // Runs until the highest and lowest costs of the simplex agree within the relative tolerance
  // (kConverged) or the evaluation limit is reached (kNoConvergence); returns the status.
  // Exceptions of the objective pass through, leaving the simplex as it was at that moment.
  int minimise(double tolerance);

  // The best vertex and its cost once minimise has run.
  std::vector<double> getResult() const { return mSimplex[0]; }
  double getMinimum() const { return mValues[0]; }

  int getStatus() const { return mStatus; }
  std::string getStatusString() const;
  // Evaluations after the initial simplex.
  int getEvaluationCount() const { return mEvaluations; }
  int getDimension() const { return mDimension; }

 private:
  // Moves vertex h through the centroid of the others by factor, keeping the trial point when
  // it is better; one evaluation. Returns the trial cost.
  double trial(int h, double factor);
  double evaluate(const std::vector<double>& point);
  void computeSums();

  double mReflection = 1.0;
  double mContraction = 0.5;
  double mExpansion = 2.0;
  int mDimension;
  std::vector<double> mStart;
  std::vector<double> mSteps;
  Objective mObjective;
  std::vector<std::vector<double>> mSimplex;
  std::vector<double> mValues;
  std::vector<double> mSums;
  int mEvaluationLimit;
  int mEvaluations = 0;
  int mStatus = kUnknown;
};

}  // namespace marquelle::core::numerics
