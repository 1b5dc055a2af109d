/*
 * Exercises the convolver in both modes, with results worked out by hand for simple inputs and
 * with a slow reference filter for random ones. The small helpers build kernels and constant
 * images so that each test states just what it varies. The remaining tests cover refused views and
 * windows, ownership of the output and a missing response function. Most outputs stay owned by the
 * test, which declares them before the convolver that holds a pointer to them.
 */
#include "core/image/convolver.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/exception_expectations.h"
#include "testing/random.h"

namespace marquelle::core::image {
namespace {

float identity(float v) { return v; }
float square(float v) { return v * v; }
float add(float a, float b) { return a + b; }

// The extent stays at its default, the full 3 × 3 window. With the default functions the filter
// returns the plain total of the kernels' weighted sums.
ConvolutionKernel kernel(const std::array<float, 9>& coefficients,
                         std::function<float(float)> response = identity,
                         std::function<float(float, float)> combine = add) {
  ConvolutionKernel k;
  k.mResponse = std::move(response);
  k.mCombine = std::move(combine);
  k.mCoefficients = coefficients;
  return k;
}

const std::array<float, 9> kBox = {1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f,
                                   1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f};
// The sum is positive where values grow to the right; kPrewittY does the same for values growing
// downwards.
const std::array<float, 9> kPrewittX = {-1, 0, 1, -1, 0, 1, -1, 0, 1};
const std::array<float, 9> kPrewittY = {-1, -1, -1, 0, 0, 0, 1, 1, 1};

template <int N>
void fill(Image<float, N>& image, float value) {
  for (auto it = image.view().begin(); it != image.view().end(); ++it) {
    for (int p = 0; p < N; ++p) it[p] = value;
  }
}

// Cells beyond the view add nothing and the weights are not rescaled, so a constant image darkens
// towards its borders.
TEST(Convolver, BoxOnAConstantCountsTheCellsInsideTheView) {
  Image<float, 3> input(5, 4);
  fill(input, 0.9f);
  Image<float, 3> output(5, 4);
  Convolver<3> convolver(&output, false, {kernel(kBox)}, {});
  convolver.convolve(input.view());
  for (int p = 0; p < 3; ++p) {
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 5; ++x) {
        const bool edgeX = x == 0 || x == 4, edgeY = y == 0 || y == 3;
        const float cells = edgeX && edgeY ? 4 : (edgeX || edgeY ? 6 : 9);
        // The expected values are 0.4 at a corner with 4 cells, 0.6 along an edge with 6 and 0.9
        // inside with all 9.
        EXPECT_NEAR(0.9f * cells / 9, output.view().at(x, y)[p], 1e-6) << x << ", " << y;
      }
    }
  }
}

TEST(Convolver, PrewittPairFindsAVerticalStepInTheTwoColumnsBesideIt) {
  Image<float, 1> input(8, 6);
  for (auto it = input.view().begin(); it != input.view().end(); ++it)
    it[0] = it.x() >= 4 ? 1.f : 0.f;
  Image<float, 1> output(8, 6);
  // The second kernel's add joins the two squared sums, giving the squared gradient magnitude
  // without a root.
  Convolver<1> convolver(&output, false,
                         {kernel(kPrewittX, square), kernel(kPrewittY, square, add)}, {});
  convolver.convolve(input.view());
  // Inside the borders (where clipping leaves a kernel unbalanced) only columns 3 and 4 respond.
  for (int y = 1; y < 5; ++y) {
    for (int x = 1; x < 7; ++x) {
      // At column 3 the window columns hold 0, 0, 1, and at column 4 they hold 0, 1, 1. Either way
      // the horizontal sum is 3 and its square 9, while the vertical kernel's rows cancel to 0.
      // These small whole numbers are exact in float, so equality can be tested.
      const float expected = x == 3 || x == 4 ? 9.0f : 0.0f;
      EXPECT_EQ(expected, output.view().at(x, y)[0]) << x << ", " << y;
    }
  }
}

TEST(Convolver, RefusesViewsOfAnotherSizeAndSubViewsBeforeWriting) {
  Image<float, 1> output(4, 3);
  fill(output, 5.0f);
  Convolver<1> convolver(&output, false, {kernel(kBox)}, {});
  Image<float, 1> wrong(3, 3);
  Image<float, 1> wide(6, 3);
  struct Case {
    ImageView<const float, 1> view;
    const char* message;
  };
  // The sub-view has the output's size of 4 × 3, so it passes the size check and must be caught by
  // the check on its stride.
  const std::vector<Case> cases = {
      {wrong.view(), "image dimensions incompatible with Convolver"},
      {ImageView<const float, 1>(wide.view()).subView(1, 0, 4, 3),
       "image view given to convolver must not be a sub-view"},
  };
  for (const auto& c : cases) {
    testing::expectThrowsMessage([&] { convolver.convolve(c.view); }, c.message);
    // The 5 from the fill survives only if both checks come before the output is cleared.
    EXPECT_EQ(5.0f, output.view().at(0, 0)[0]);
  }
}

// The kernel list is empty here, since a window function alone selects window mode and kernels are
// then not used.
TEST(Convolver, WindowModePutsTheOutsideValueInTheCellsBeyondTheView) {
  Image<float, 1> input(2, 2);
  // The input becomes 1, 2 in the top row and 3, 4 in the bottom row.
  for (auto it = input.view().begin(); it != input.view().end(); ++it) it[0] = 1.0f + it.index();
  Image<float, 1> output(2, 2);
  std::vector<float> seen;
  Convolver<1> convolver(
      &output, false, {}, {},
      [&](int x, int y, const float* window) {
        // The buffer is reused for later pixels, so its nine cells are copied while the call
        // lasts.
        if (x == 0 && y == 0) seen.assign(window, window + 9);
        return window[4];
      },
      -7.0f);
  convolver.convolve(input.view());
  // The origin (1, 1) puts pixel (0, 0) in cell 4. The window's top row and left column then lie
  // outside the view and hold -7.
  const std::vector<float> expected = {-7, -7, -7, -7, 1, 2, -7, 3, 4};
  EXPECT_EQ(expected, seen);
  for (auto it = output.view().cbegin(); it != output.view().cend(); ++it) {
    // The function returns the centre cell, so the output must repeat the input.
    EXPECT_EQ(1.0f + it.index(), it[0]);
  }
}

// Every cell of every kernel's extent that lies in the view, the plain way.
template <int N>
Image<float, N> referenceFilter(const Image<float, N>& input,
                                const std::vector<ConvolutionKernel>& kernels, int ox, int oy) {
  // There is no split into inside and clipped ranges here: each cell is tested against the view on
  // its own, which keeps this independent of the range arithmetic under test.
  const auto view = input.view();
  Image<float, N> out(view.width(), view.height());
  for (int p = 0; p < N; ++p) {
    for (int y = 0; y < view.height(); ++y) {
      for (int x = 0; x < view.width(); ++x) {
        float value = 0;
        for (std::size_t k = 0; k < kernels.size(); ++k) {
          const auto& kn = kernels[k];
          float sum = 0;
          for (int j = kn.mRowBegin; j < kn.mRowEnd; ++j) {
            for (int i = kn.mColumnBegin; i < kn.mColumnEnd; ++i) {
              // Cell (ox, oy) falls on the output pixel itself, so cell (i, j) reads the sample
              // displaced from it by (i - ox, j - oy).
              const int u = x - ox + i, v = y - oy + j;
              if (u >= 0 && u < view.width() && v >= 0 && v < view.height()) {
                sum += kn.mCoefficients[j * 3 + i] * view.at(u, v)[p];
              }
            }
          }
          value = k == 0 ? kn.mResponse(sum) : kn.mCombine(value, kn.mResponse(sum));
        }
        out.view().at(x, y)[p] = value;
      }
    }
  }
  return out;
}

// Views can be smaller than the window, so one pixel may be clipped on opposite sides at once, and
// origins away from the centre make the clipping uneven.
TEST(Convolver, MatchesAPlainReferenceOnSmallAndNarrowViewsWithAnyOrigin) {
  for (int trial = 0; trial < 40; ++trial) {
    const int width = testing::uniformInt(1, 6), height = testing::uniformInt(1, 6);
    Image<float, 3> input(width, height);
    for (auto it = input.view().begin(); it != input.view().end(); ++it) {
      for (int p = 0; p < 3; ++p) it[p] = static_cast<float>(testing::uniform(-1, 1));
    }
    std::vector<ConvolutionKernel> kernels;
    for (int k = 0; k < 2; ++k) {
      std::array<float, 9> c;
      for (auto& v : c) v = static_cast<float>(testing::uniform(-1, 1));
      // Squaring shows whether the response is applied after summing, and a - 0.5b depends on the
      // order of its arguments, so swapped kernels would change the result.
      auto kn = kernel(c, square, [](float a, float b) { return a - 0.5f * b; });
      // The begins are at most 1 and the ends at least 2, so an extent always covers the window's
      // centre cell.
      kn.mColumnBegin = testing::uniformInt(0, 1);
      kn.mColumnEnd = testing::uniformInt(2, 3);
      kn.mRowBegin = testing::uniformInt(0, 1);
      kn.mRowEnd = testing::uniformInt(2, 3);
      kernels.push_back(kn);
    }
    const int ox = testing::uniformInt(0, 2), oy = testing::uniformInt(0, 2);
    Image<float, 3> output(width, height);
    Convolver<3> convolver(&output, false, kernels, {ox, oy, 3, 3});
    convolver.convolve(input.view());
    const auto expected = referenceFilter(input, kernels, ox, oy);
    for (int p = 0; p < 3; ++p) {
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          EXPECT_NEAR(expected.view().at(x, y)[p], output.view().at(x, y)[p], 1e-5)
              << width << "x" << height << " origin " << ox << "," << oy << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(Convolver, OwnedOutputIsDeletedAndBadWindowsAreRefused) {
  {
    Convolver<1> owning(new Image<float, 1>(3, 3), true, {kernel(kBox)}, {});
    Image<float, 1> input(3, 3);
    owning.convolve(input.view());
    // The input is never filled, so the expected 0 counts on a new image starting out as zeros.
    EXPECT_EQ(0.0f, owning.output()->view().at(1, 1)[0]);
  }  // the sanitizer build reports a leak if the output survives
  Image<float, 1> output(3, 3);
  // Origin 3 lies just past the last column of a window 3 wide, whose columns are 0 to 2.
  EXPECT_THROW(Convolver<1>(&output, false, {kernel(kBox)}, {3, 1, 3, 3}), exception::Exception);
  // A width of 4 is refused because kernel mode has coefficients for three columns only.
  EXPECT_THROW(Convolver<1>(&output, false, {kernel(kBox)}, {1, 1, 4, 3}), exception::Exception);
  EXPECT_THROW(Convolver<1>(nullptr, false, {kernel(kBox)}, {}), exception::Exception);
  auto narrow = kernel(kBox);
  // The window itself is valid here; the kernel's extent ends one column beyond it.
  narrow.mColumnEnd = 4;
  testing::expectThrowsMessage([&] { Convolver<1>(&output, false, {narrow}, {}); },
                               "invalid convolver window");
}

TEST(Convolver, EmptyResponseThrowsBadFunctionCall) {
  Image<float, 1> output(2, 2);
  auto k = kernel(kBox);
  // The constructor does not check the functions, so the failure appears in convolve, when the
  // first pixel calls the empty response.
  k.mResponse = nullptr;
  Convolver<1> convolver(&output, false, {k}, {});
  Image<float, 1> input(2, 2);
  EXPECT_THROW(convolver.convolve(input.view()), std::bad_function_call);
}

}  // namespace
}  // namespace marquelle::core::image
