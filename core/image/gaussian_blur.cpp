#include "core/image/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/exception/exception.h"

namespace marquelle::core::image {
namespace {

// The normalised taps of the Gaussian at offsets −radius … radius.
std::vector<float> gaussianTaps(double sigma, int radius) {
  std::vector<double> taps(2 * radius + 1);
  double sum = 0.0;
  for (int i = -radius; i <= radius; ++i) {
    taps[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
    sum += taps[i + radius];
  }
  std::vector<float> normalised(taps.size());
  for (std::size_t i = 0; i < taps.size(); ++i) normalised[i] = static_cast<float>(taps[i] / sum);
  return normalised;
}

// The radii of the deviations the program blurs by (0.7 and 1 pixel: 3), for which the sums
// below are made with the taps known to the compiler, held in registers across a run of pixels.
constexpr int kLargestUnrolledRadius = 4;

// out[x] = 0 + taps[0] * rows[0][x] + taps[1] * rows[1][x] + ... in that order, for x in
// [begin, end): each sum from 0 tap by tap, as a sum kept in memory and added to tap after tap
// gives it, to the last bit.
template <int Radius>
void sumTaps(const float* const* rows, const float* taps, float* __restrict out, int begin,
             int end) {
  constexpr int kTaps = 2 * Radius + 1;
  const float* __restrict row[kTaps];
  float tap[kTaps];
  for (int i = 0; i < kTaps; ++i) {
    row[i] = rows[i];
    tap[i] = taps[i];
  }
  for (int x = begin; x < end; ++x) {
    float sum = 0.0f;
    for (int i = 0; i < kTaps; ++i) sum += tap[i] * row[i][x];
    out[x] = sum;
  }
}

void sumTaps(const float* const* rows, const std::vector<float>& taps, int radius, float* out,
             int begin, int end) {
  switch (radius) {
    case 1: return sumTaps<1>(rows, taps.data(), out, begin, end);
    case 2: return sumTaps<2>(rows, taps.data(), out, begin, end);
    case 3: return sumTaps<3>(rows, taps.data(), out, begin, end);
    case 4: return sumTaps<4>(rows, taps.data(), out, begin, end);
    default: break;
  }
  // A tap at a time, so that the inner loop runs along memory.
  std::fill(out + begin, out + end, 0.0f);
  for (int i = 0; i <= 2 * radius; ++i) {
    const float tap = taps[i];
    const float* in = rows[i];
    for (int x = begin; x < end; ++x) out[x] += tap * in[x];
  }
}

// One row filtered along itself; columns outside the row repeat its end pixels.
void filterRow(const float* in, float* out, int width, const std::vector<float>& taps, int radius) {
  const int interiorBegin = std::min(radius, width);
  const int interiorEnd = std::max(interiorBegin, width - radius);
  const auto clamped = [&](int x) {
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i)
      sum += taps[i + radius] * in[std::clamp(x + i, 0, width - 1)];
    out[x] = sum;
  };
  for (int x = 0; x < interiorBegin; ++x) clamped(x);
  if (radius <= kLargestUnrolledRadius) {
    // The row shifted by each tap's offset.
    const float* shifted[2 * kLargestUnrolledRadius + 1];
    for (int i = -radius; i <= radius; ++i) shifted[i + radius] = in + i;
    sumTaps(shifted, taps, radius, out, interiorBegin, interiorEnd);
  } else {
    std::vector<const float*> shifted(2 * static_cast<std::size_t>(radius) + 1);
    for (int i = -radius; i <= radius; ++i) shifted[i + radius] = in + i;
    sumTaps(shifted.data(), taps, radius, out, interiorBegin, interiorEnd);
  }
  for (int x = interiorEnd; x < width; ++x) clamped(x);
}

// The rows y - radius ... y + radius of a plane summed down the columns into out, rows beyond
// the plane's ends repeating its end rows; row(y) gives a row of the plane.
template <typename Row>
void filterColumns(const Row& row, int y, int height, int width, const std::vector<float>& taps,
                   int radius, float* out) {
  const auto sum = [&](const float** rows) {
    for (int i = -radius; i <= radius; ++i)
      rows[i + radius] = row(std::clamp(y + i, 0, height - 1));
    sumTaps(rows, taps, radius, out, 0, width);
  };
  if (radius <= kLargestUnrolledRadius) {
    const float* rows[2 * kLargestUnrolledRadius + 1];
    sum(rows);
  } else {
    std::vector<const float*> rows(2 * static_cast<std::size_t>(radius) + 1);
    sum(rows.data());
  }
}

// Two differences hold the colour: green's is a fixed mix of red's and blue's, as the
// brightness weighs the three, and the blur being linear, blurring those two blurs it too.
constexpr float kRed = 0.299f;
constexpr float kGreen = 0.587f;
constexpr float kBlue = 0.114f;
constexpr float kRedInGreen = kRed / kGreen;
constexpr float kBlueInGreen = kBlue / kGreen;

// A row's colours as the red difference, the brightness and the blue difference (rows of
// different pictures, which never overlap).
void splitRow(const float* __restrict red, const float* __restrict green,
              const float* __restrict blue, int width, float* __restrict redDifference,
              float* __restrict brightness, float* __restrict blueDifference) {
  for (int x = 0; x < width; ++x) {
    const float luma = kRed * red[x] + kGreen * green[x] + kBlue * blue[x];
    brightness[x] = luma;
    redDifference[x] = red[x] - luma;
    blueDifference[x] = blue[x] - luma;
  }
}

// The colours put back together from the differences and the brightness.
void joinRow(const float* __restrict redDifference, const float* __restrict brightness,
             const float* __restrict blueDifference, int width, float* __restrict red,
             float* __restrict green, float* __restrict blue) {
  for (int x = 0; x < width; ++x) {
    const float luma = brightness[x];
    green[x] = luma - kRedInGreen * redDifference[x] - kBlueInGreen * blueDifference[x];
    red[x] = redDifference[x] + luma;
    blue[x] = blueDifference[x] + luma;
  }
}

template <int N>
Image<float, N> blur(const ImageView<const float, N>& view, double sigma) {
  exception::throwUnless(std::isfinite(sigma) && sigma > 0.0, "invalid Gaussian blur deviation");
  exception::throwUnless(!view.isEmpty(), "Gaussian blur needs a non-empty image");
  const int width = view.width();
  const int height = view.height();
  const int radius = static_cast<int>(std::ceil(3.0 * sigma));
  const std::vector<float> taps = gaussianTaps(sigma, radius);

  // Each output row: the source rows around it summed down the columns into a buffer, a tap at a
  // time so that the inner loop runs along memory, then the buffer filtered along the row. Only
  // the result is allocated at the frame's size.
  Image<float, N> result(width, height);
  std::vector<float> column(width);
  for (int p = 0; p < N; ++p) {
    const float* source = view.plane(p);
    float* out = result.view().plane(p);
    const auto row = [&](int at) {
      return source + static_cast<std::ptrdiff_t>(at) * view.stride();
    };
    for (int y = 0; y < height; ++y) {
      filterColumns(row, y, height, width, taps, radius, column.data());
      filterRow(column.data(), out + static_cast<std::ptrdiff_t>(y) * width, width, taps, radius);
    }
  }
  return result;
}

}  // namespace

Image<float, 1> gaussianBlur(const ImageView<const float, 1>& view, double sigma) {
  return blur(view, sigma);
}

Image<float, 3> gaussianBlur(const ImageView<const float, 3>& view, double sigma) {
  return blur(view, sigma);
}

void gaussianBlurChroma(const ImageView<const float, 3>& view, double sigma,
                        const ImageView<float, 3>& out, double brightnessSigma) {
  exception::throwUnless(std::isfinite(sigma) && sigma > 0.0 && std::isfinite(brightnessSigma) &&
                             brightnessSigma >= 0.0,
                         "invalid Gaussian blur deviation");
  exception::throwUnless(!view.isEmpty(), "Gaussian blur needs a non-empty image");
  exception::throwUnless(view.width() == out.width() && view.height() == out.height(),
                         "unequal image view dimensions");
  const int width = view.width();
  const int height = view.height();
  const int radius = static_cast<int>(std::ceil(3.0 * sigma));
  const std::vector<float> taps = gaussianTaps(sigma, radius);
  const bool blurBrightness = brightnessSigma > 0.0;
  const int brightnessRadius =
      blurBrightness ? static_cast<int>(std::ceil(3.0 * brightnessSigma)) : 0;
  const std::vector<float> brightnessTaps =
      blurBrightness ? gaussianTaps(brightnessSigma, brightnessRadius) : std::vector<float>();

  // One pass down the frame: the red difference, the brightness and the blue difference of the
  // source rows within reach of the output row are held in a ring, each made when it first comes
  // into reach; each output row is blurred down its columns from the ring and along itself, and
  // its colours put back together, as the three planes blurred one after another in place would
  // give them to the last bit. The source is read once and the output written once, instead of
  // every plane being walked four times over a frame far larger than the caches.
  const int reach = std::max(radius, brightnessRadius);
  const int ringRows = 2 * reach + 1;
  const std::size_t rowLength = static_cast<std::size_t>(width);
  std::vector<float> ring(3 * static_cast<std::size_t>(ringRows) * rowLength);
  const auto ringRow = [&](int plane, int y) {
    return ring.data() + (static_cast<std::size_t>(plane) * ringRows + y % ringRows) * rowLength;
  };
  const auto split = [&](int y) {
    const std::ptrdiff_t in = static_cast<std::ptrdiff_t>(y) * view.stride();
    splitRow(view.plane(0) + in, view.plane(1) + in, view.plane(2) + in, width, ringRow(0, y),
             ringRow(1, y), ringRow(2, y));
  };
  std::vector<float> column(rowLength);
  std::vector<float> blurred(3 * rowLength);
  // Row y of a plane of the ring blurred into target.
  const auto blurRow = [&](int plane, int y, const std::vector<float>& planeTaps, int planeRadius,
                           float* target) {
    filterColumns([&](int at) { return ringRow(plane, at); }, y, height, width, planeTaps,
                  planeRadius, column.data());
    filterRow(column.data(), target, width, planeTaps, planeRadius);
  };
  int splitRows = 0;
  for (int y = 0; y < height; ++y) {
    for (const int last = std::min(height - 1, y + reach); splitRows <= last; ++splitRows)
      split(splitRows);
    float* redDifference = blurred.data();
    float* blueDifference = blurred.data() + rowLength;
    blurRow(0, y, taps, radius, redDifference);
    blurRow(2, y, taps, radius, blueDifference);
    const float* brightness = ringRow(1, y);
    if (blurBrightness) {
      float* smoothed = blurred.data() + 2 * rowLength;
      blurRow(1, y, brightnessTaps, brightnessRadius, smoothed);
      brightness = smoothed;
    }
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * out.stride();
    joinRow(redDifference, brightness, blueDifference, width, out.plane(0) + at,
            out.plane(1) + at, out.plane(2) + at);
  }
}

Image<float, 3> gaussianBlurChroma(const ImageView<const float, 3>& view, double sigma) {
  Image<float, 3> result(view.width(), view.height());
  gaussianBlurChroma(view, sigma, result.view());
  return result;
}

}  // namespace marquelle::core::image
