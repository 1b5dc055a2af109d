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
  // The interior a tap at a time, so that the inner loop runs along the row.
  std::fill(out + interiorBegin, out + interiorEnd, 0.0f);
  for (int i = -radius; i <= radius; ++i) {
    const float tap = taps[i + radius];
    const float* shifted = in + i;
    for (int x = interiorBegin; x < interiorEnd; ++x) out[x] += tap * shifted[x];
  }
  for (int x = interiorEnd; x < width; ++x) clamped(x);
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
    for (int y = 0; y < height; ++y) {
      std::fill(column.begin(), column.end(), 0.0f);
      for (int i = -radius; i <= radius; ++i) {
        const float tap = taps[i + radius];
        const float* row =
            source + static_cast<std::ptrdiff_t>(std::clamp(y + i, 0, height - 1)) * view.stride();
        for (int x = 0; x < width; ++x) column[x] += tap * row[x];
      }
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
  // Two differences hold the colour: green's is a fixed mix of red's and blue's, as the
  // brightness weighs the three, and the blur being linear, blurring those two blurs it too.
  constexpr float kRed = 0.299f;
  constexpr float kGreen = 0.587f;
  constexpr float kBlue = 0.114f;
  constexpr float kRedInGreen = kRed / kGreen;
  constexpr float kBlueInGreen = kBlue / kGreen;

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
    const float* red = view.plane(0) + in;
    const float* green = view.plane(1) + in;
    const float* blue = view.plane(2) + in;
    float* redDifference = ringRow(0, y);
    float* brightness = ringRow(1, y);
    float* blueDifference = ringRow(2, y);
    for (int x = 0; x < width; ++x) {
      const float luma = kRed * red[x] + kGreen * green[x] + kBlue * blue[x];
      brightness[x] = luma;
      redDifference[x] = red[x] - luma;
      blueDifference[x] = blue[x] - luma;
    }
  };
  std::vector<float> column(rowLength);
  std::vector<float> blurred(3 * rowLength);
  // Row y of a plane of the ring blurred into target.
  const auto blurRow = [&](int plane, int y, const std::vector<float>& planeTaps, int planeRadius,
                           float* target) {
    std::fill(column.begin(), column.end(), 0.0f);
    for (int i = -planeRadius; i <= planeRadius; ++i) {
      const float tap = planeTaps[i + planeRadius];
      const float* in = ringRow(plane, std::clamp(y + i, 0, height - 1));
      for (int x = 0; x < width; ++x) column[x] += tap * in[x];
    }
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
    float* red = out.plane(0) + at;
    float* green = out.plane(1) + at;
    float* blue = out.plane(2) + at;
    for (int x = 0; x < width; ++x) {
      const float luma = brightness[x];
      green[x] = luma - kRedInGreen * redDifference[x] - kBlueInGreen * blueDifference[x];
      red[x] = redDifference[x] + luma;
      blue[x] = blueDifference[x] + luma;
    }
  }
}

Image<float, 3> gaussianBlurChroma(const ImageView<const float, 3>& view, double sigma) {
  Image<float, 3> result(view.width(), view.height());
  gaussianBlurChroma(view, sigma, result.view());
  return result;
}

}  // namespace marquelle::core::image
