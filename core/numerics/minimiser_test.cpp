/*
 * Runs the minimiser on costs with known minima and checks its stopping rules, ties, failures and
 * argument checks; a last test covers the numerics logger. Most costs have one parameter, so the
 * simplex is a pair of points whose moves can be followed by hand.
 */
#include "core/numerics/minimiser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include "core/diagnostics/logger.h"
#include "core/exception/exception.h"
#include "core/numerics/numerics_logger.h"

namespace marquelle::core::numerics {
namespace {

// The minimum is 1 at p = 3. A point 3e-5 away costs only about 1e-9 more, so a test can hold the
// position less tightly than the cost.
double parabola(int, const std::vector<double>& p) { return (p[0] - 3) * (p[0] - 3) + 1; }

TEST(Minimiser, ParabolaConvergesNearItsMinimum) {
  Minimiser minimiser(1, {0.0}, {1.0}, parabola, 1000);
  EXPECT_EQ("unknown", minimiser.getStatusString());
  EXPECT_EQ(Minimiser::kConverged, minimiser.minimise(1e-9));
  EXPECT_EQ(Minimiser::kConverged, minimiser.getStatus());
  EXPECT_EQ("converged", minimiser.getStatusString());
  EXPECT_NEAR(3.0, minimiser.getResult()[0], 1e-4);
  EXPECT_NEAR(1.0, minimiser.getMinimum(), 1e-9);
  EXPECT_GT(minimiser.getEvaluationCount(), 0);
  EXPECT_EQ(1, minimiser.getDimension());
}

TEST(Minimiser, UnboundedCostStopsAtTheLimit) {
  int calls = 0;
  Minimiser minimiser(
      1, {0.0}, {1.0},
      [&](int, const std::vector<double>& p) {
        ++calls;
        return -p[0];
      },
      10);
  // Each step reflects and then expands, two evaluations. From 0 and 1 the new vertices are 3, 7,
  // 15, 31 and 63, so five steps use up the limit exactly.
  EXPECT_EQ(Minimiser::kNoConvergence, minimiser.minimise(1e-9));
  EXPECT_EQ("no convergence", minimiser.getStatusString());
  EXPECT_EQ(10, minimiser.getEvaluationCount());
  EXPECT_EQ(12, calls);  // the two vertices of the initial simplex are not counted
  // The best point found is still the result.
  EXPECT_EQ(-minimiser.getResult()[0], minimiser.getMinimum());
  EXPECT_GT(minimiser.getResult()[0], 10.0);
}

TEST(Minimiser, RosenbrockConvergesToItsMinimum) {
  // Both squares vanish only at (1, 1), where the cost is 0. At the start, (−1.2, 1), it is 19.36
  // + 4.84 = 24.2.
  auto rosenbrock = [](int, const std::vector<double>& p) {
    return 100 * std::pow(p[1] - p[0] * p[0], 2) + std::pow(1 - p[0], 2);
  };
  Minimiser minimiser(2, {-1.2, 1.0}, {0.5, 0.5}, rosenbrock, 5000);
  EXPECT_EQ(Minimiser::kConverged, minimiser.minimise(1e-12));
  EXPECT_NEAR(1.0, minimiser.getResult()[0], 1e-3);
  EXPECT_NEAR(1.0, minimiser.getResult()[1], 1e-3);
  EXPECT_LT(minimiser.getMinimum(), 1e-6);
}

TEST(Minimiser, FiveDimensionalQuadraticConvergesToItsMinimum) {
  const std::vector<double> centre = {1.0, -2.0, 0.5, 3.0, -1.5};
  auto quadratic = [&](int n, const std::vector<double>& p) {
    // The offset makes the minimum 2 rather than 0, so near it the tolerance of 1e-14 stops the
    // run at a cost gap of about 2e-14.
    double sum = 2.0;
    for (int i = 0; i < n; ++i) sum += (i + 1) * (p[i] - centre[i]) * (p[i] - centre[i]);
    return sum;
  };
  Minimiser minimiser(5, std::vector<double>(5, 0.0), std::vector<double>(5, 1.0), quadratic,
                      20000);
  EXPECT_EQ(Minimiser::kConverged, minimiser.minimise(1e-14));
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(centre[i], minimiser.getResult()[i], 1e-3) << i;
  EXPECT_NEAR(2.0, minimiser.getMinimum(), 1e-9);
}

// Initial costs of exactly −1 and 1: their sum is 0, yet the simplex is far from the minimum of
// −3 at 3.
TEST(Minimiser, CostsStraddlingZeroAreNotTakenForConvergence) {
  auto cost = [](int, const std::vector<double>& p) { return std::fabs(p[0] - 3) - 3; };
  ASSERT_EQ(-1.0, cost(1, {1.0}));
  ASSERT_EQ(1.0, cost(1, {-1.0}));
  // The step of −2 puts the second vertex at −1. The first reflection takes it through 1 to 3, the
  // minimum itself; the expansion to 5 costs −1 and is dropped. Later steps draw the other vertex
  // in by contraction.
  Minimiser minimiser(1, {1.0}, {-2.0}, cost, 1000);
  EXPECT_EQ(Minimiser::kConverged, minimiser.minimise(1e-9));
  EXPECT_GT(minimiser.getEvaluationCount(), 0);
  EXPECT_NEAR(3.0, minimiser.getResult()[0], 1e-6);
  EXPECT_NEAR(-3.0, minimiser.getMinimum(), 1e-6);
}

TEST(Minimiser, ZeroCostConvergesAtOnce) {
  Minimiser minimiser(3, {1, 2, 3}, {1, 1, 1}, [](int, const std::vector<double>&) { return 0.0; },
                      100);
  EXPECT_EQ(Minimiser::kConverged, minimiser.minimise(1e-9));
  // The first convergence test already holds, before any trial. All four vertices tie, so the
  // start, vertex 0, is the result.
  EXPECT_EQ(0, minimiser.getEvaluationCount());
  EXPECT_EQ((std::vector<double>{1, 2, 3}), minimiser.getResult());
}

TEST(Minimiser, LimitOfZeroKeepsTheBestInitialVertex) {
  Minimiser minimiser(2, {0.0, 0.0}, {1.0, 2.0},
                      [](int, const std::vector<double>& p) {
                        return (p[0] - 3) * (p[0] - 3) + (p[1] - 3) * (p[1] - 3);
                      },
                      0);
  EXPECT_EQ(Minimiser::kNoConvergence, minimiser.minimise(1e-9));
  EXPECT_EQ(0, minimiser.getEvaluationCount());
  // The vertices (0, 0), (1, 0) and (0, 2) cost 18, 13 and 10. The last is moved to the front even
  // though no step was taken.
  EXPECT_EQ((std::vector<double>{0.0, 2.0}), minimiser.getResult());
  EXPECT_EQ(10.0, minimiser.getMinimum());
}

TEST(Minimiser, TiedLowestValuesKeepTheEarlierVertex) {
  Minimiser minimiser(1, {-1.0}, {2.0},
                      [](int, const std::vector<double>& p) { return std::fabs(p[0]); }, 0);
  // Both vertices, −1 and 1, cost 1. Convergence is tested before the limit, so the status is
  // kConverged although the limit is zero.
  EXPECT_EQ(Minimiser::kConverged, minimiser.minimise(1e-9));
  EXPECT_EQ(-1.0, minimiser.getResult()[0]);
}

TEST(Minimiser, ObjectiveFailuresPassThrough) {
  Minimiser empty(1, {0.0}, {1.0}, Minimiser::Objective(), 10);
  EXPECT_THROW(empty.minimise(1e-9), std::bad_function_call);
  int calls = 0;
  Minimiser failing(
      1, {0.0}, {1.0},
      [&](int, const std::vector<double>& p) {
        // Two calls build the simplex and two more make the first step, to 2 and then 3. The fifth
        // call, the reflection of the second step, throws from inside trial.
        if (++calls > 4) throw std::runtime_error("cost failed");
        return parabola(1, p);
      },
      100);
  EXPECT_THROW(failing.minimise(1e-9), std::runtime_error);
}

// The cases are no parameters at all, too few start values and too few steps.
TEST(Minimiser, ArgumentsMustMatchTheDimension) {
  EXPECT_THROW(Minimiser(0, {}, {}, parabola, 10), exception::Exception);
  EXPECT_THROW(Minimiser(2, {0.0}, {1.0, 1.0}, parabola, 10), exception::Exception);
  EXPECT_THROW(Minimiser(1, {0.0}, {}, parabola, 10), exception::Exception);
}

TEST(NumericsLogger, IsTheRegisteredCoreNumericsLogger) {
  diagnostics::Logger* numerics = logger();
  ASSERT_NE(nullptr, numerics);
  EXPECT_EQ("core.numerics", numerics->getName());
  // The same pointer from the registry and from a repeated call shows that one logger is shared.
  EXPECT_EQ(numerics, diagnostics::getLogger("core.numerics"));
  EXPECT_EQ(numerics, logger());
}

}  // namespace
}  // namespace marquelle::core::numerics
