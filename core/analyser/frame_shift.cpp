#include "core/analyser/frame_shift.h"

#include <algorithm>
#include <cmath>

#include "core/geometry/frame_rotation_coeffs.h"
#include "core/geometry/point3.h"
#include "core/geometry/rotation.h"
#include "core/numerics/fft2d.h"
#include "core/numerics/fft_data.h"

namespace marquelle::core::analyser {
namespace {

constexpr double kPi = 3.141592653589793;
// The reduced frames are at most this many pixels across.
constexpr int kReducedSize = 256;
// Share of each side over which the reduced frame is tapered to zero.
constexpr double kTaperShare = 0.125;
// Below this mean square (of values 0 to 1) a reduced frame holds no picture to correlate.
constexpr double kLeastMeanSquare = 1e-10;
// Spread (standard deviation, reduced pixels) of the correlation peak.
constexpr double kPeakSpread = 2.0;

// A circular index as a displacement in (−n/2, n/2].
int signedIndex(int i, int n) { return i > n / 2 ? i - n : i; }

int nextPowerOfTwo(int length) {
  int size = 2;
  while (size < length) size *= 2;
  return size;
}

// The frame's grey values averaged over blocks of factor × factor pixels, freed of their mean and
// tapered, at the top left of a zeroed nx × ny array; false when nothing is left of the picture.
bool reduce(const image::ImageView<const float, 3>& view, int factor, int width, int height,
            numerics::RVFFTData& out) {
  std::vector<double> grey(static_cast<std::size_t>(width) * height, 0.0);
  for (int p = 0; p < 3; ++p) {
    const float* plane = view.plane(p);
    for (int y = 0; y < height * factor; ++y) {
      const float* row = plane + static_cast<long>(y) * view.stride();
      double* target = grey.data() + static_cast<long>(y / factor) * width;
      for (int x = 0; x < width; ++x) {
        const float* block = row + x * factor;
        double sum = 0.0;
        for (int i = 0; i < factor; ++i) sum += block[i];
        target[x] += sum;
      }
    }
  }
  double mean = 0.0;
  for (const double g : grey) mean += g;
  mean /= static_cast<double>(grey.size());

  const auto taper = [](int i, int length) {
    const double edge = std::max(1.0, kTaperShare * length);
    const double distance = std::min(i + 0.5, length - i - 0.5);
    return distance >= edge ? 1.0 : 0.5 - 0.5 * std::cos(kPi * distance / edge);
  };
  std::vector<double> columnWeights(width);
  for (int x = 0; x < width; ++x) columnWeights[x] = taper(x, width);

  const double scale = 1.0 / (3.0 * factor * factor);
  double squares = 0.0;
  for (int y = 0; y < height; ++y) {
    const double rowWeight = taper(y, height);
    float* target = out.row(y);
    for (int x = 0; x < width; ++x) {
      const double value = (grey[static_cast<long>(y) * width + x] - mean) * scale;
      squares += value * value;
      target[x] = static_cast<float>(value * rowWeight * columnWeights[x]);
    }
  }
  return squares / static_cast<double>(grey.size()) > kLeastMeanSquare;
}

// The offset of a peak's true position from sample 0 given the values at −1, 0 and +1: the
// vertex of the parabola through them.
double refine(double before, double at, double after) {
  if (before > 0.0 && at > 0.0 && after > 0.0) {
    // The vertex of the parabola through the logarithms: exact for a Gaussian peak.
    const double lb = std::log(before), la = std::log(at), lc = std::log(after);
    const double c2 = lb - 2.0 * la + lc;
    if (c2 < 0.0) return std::clamp(0.5 * (lb - lc) / c2, -0.5, 0.5);
  }
  const double curvature = before - 2.0 * at + after;
  if (!(curvature < 0.0)) return 0.0;
  return std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
}


geometry::Point3<double> cross(const geometry::Point3<double>& a,
                               const geometry::Point3<double>& b) {
  return {a.mY * b.mZ - a.mZ * b.mY, a.mZ * b.mX - a.mX * b.mZ, a.mX * b.mY - a.mY * b.mX};
}

double dot(const geometry::Point3<double>& a, const geometry::Point3<double>& b) {
  return a.mX * b.mX + a.mY * b.mY + a.mZ * b.mZ;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const FrameShift& shift) {
  return out << "FrameShift(" << shift.mX << ", " << shift.mY << ")";
}

std::optional<FrameShift> estimateFrameShift(const image::ImageView<const float, 3>& previous,
                                             const image::ImageView<const float, 3>& current) {
  if (previous.width() != current.width() || previous.height() != current.height() ||
      previous.width() < 1 || previous.height() < 1) {
    return std::nullopt;
  }
  const int longest = std::max(previous.width(), previous.height());
  const int factor = std::max(1, (longest + kReducedSize - 1) / kReducedSize);
  const int width = previous.width() / factor;
  const int height = previous.height() / factor;
  if (width < 2 || height < 2) return std::nullopt;
  const int nx = nextPowerOfTwo(width);
  const int ny = nextPowerOfTwo(height);

  numerics::RVFFTData a(nx, ny);
  numerics::RVFFTData b(nx, ny);
  if (!reduce(previous, factor, width, height, a) || !reduce(current, factor, width, height, b)) {
    return std::nullopt;
  }
  numerics::FFTData spectrumA;
  numerics::FFTData spectrumB;
  numerics::fft2d(a, spectrumA);
  numerics::fft2d(b, spectrumB);

  // The cross-power spectrum with its magnitudes set to one: only the phases, which carry the
  // displacement, are left, so the surface has one sharp peak however the picture's energy is
  // spread over the frequencies.
  const long count = static_cast<long>(spectrumB.size()) * spectrumB.nDatasets();
  float* br = spectrumB.re();
  float* bi = spectrumB.im();
  const float* ar = spectrumA.re();
  const float* ai = spectrumA.im();
  float largestSquare = 0.0f;
  for (long i = 0; i < count; ++i) {
    const float re = br[i] * ar[i] + bi[i] * ai[i];
    const float im = ar[i] * bi[i] - ai[i] * br[i];
    br[i] = re;
    bi[i] = im;
    largestSquare = std::max(largestSquare, re * re + im * im);
  }
  if (!(largestSquare > 0.0f)) return std::nullopt;
  // Frequencies with next to no energy in either frame carry only rounding noise.
  const float floorSquare = 1e-12f * largestSquare;
  // A Gaussian taper of the frequencies spreads the peak over a few reduced pixels: a turn that
  // also rolls the picture splits the sharp peak of a pure shift into neighbouring spikes, which
  // the spread merges again into one, above the lone spikes of chance agreement.
  const double spread = 2.0 * kPi * kPi * kPeakSpread * kPeakSpread;
  const auto taper = [spread](int frequency, int size) {
    const double f = static_cast<double>(frequency) / size;
    return static_cast<float>(std::exp(-spread * f * f));
  };
  std::vector<float> rowWeights(ny);
  for (int l = 0; l < ny; ++l) rowWeights[l] = taper(signedIndex(l, ny), ny);
  // Dataset k of the half spectrum holds horizontal frequency k.
  for (int k = 0; k < spectrumB.nDatasets(); ++k) {
    const float columnWeight = taper(k, nx);
    float* re = spectrumB.re(k);
    float* im = spectrumB.im(k);
    for (int l = 0; l < ny; ++l) {
      const float square = re[l] * re[l] + im[l] * im[l];
      const float scale = square > floorSquare ? columnWeight * rowWeights[l] / std::sqrt(square)
                                               : 0.0f;
      re[l] *= scale;
      im[l] *= scale;
    }
  }
  numerics::RVFFTData surface;
  numerics::fft2d(spectrumB, surface);

  int bestX = 0;
  int bestY = 0;
  float best = surface.row(0)[0];
  for (int y = 0; y < ny; ++y) {
    const float* row = surface.row(y);
    for (int x = 0; x < nx; ++x) {
      if (row[x] > best) {
        best = row[x];
        bestX = x;
        bestY = y;
      }
    }
  }
  const auto at = [&surface, nx, ny](int x, int y) {
    return static_cast<double>(surface.row((y + ny) % ny)[(x + nx) % nx]);
  };
  const double dx = signedIndex(bestX, nx) +
                    refine(at(bestX - 1, bestY), best, at(bestX + 1, bestY));
  const double dy = signedIndex(bestY, ny) +
                    refine(at(bestX, bestY - 1), best, at(bestX, bestY + 1));
  // Block k of the reduced frame covers pixels k·factor to (k + 1)·factor − 1, so reduced and
  // full-size displacements differ only by the factor.
  return FrameShift{dx * factor, dy * factor};
}

Parameters makeShiftCandidate(const FrameShift& shift, const SampleFrameTransform& transform,
                              double logLambda, double roll) {
  // The shift in frame units (x grows to the left, y upwards).
  const double width = transform.getWidth();
  const double dx = -2.0 * shift.mX / width;
  const double dy = -2.0 * shift.mY / (width * transform.getPixelAspectRatio());
  const double lambda = std::exp(logLambda);
  // The middle of the shared picture lies half the shift before the centre in the previous
  // frame and half the shift beyond it in the current one. The frame rotation maps a ray of the
  // previous frame into the current one through the transpose of its rotation, so the rotation
  // turns the current frame's ray onto the previous frame's.
  const geometry::Point3<double> inPrevious(-0.5 * dx, -0.5 * dy, lambda);
  const geometry::Point3<double> inCurrent(0.5 * dx, 0.5 * dy, lambda);
  const geometry::Point3<double> normal = cross(inCurrent, inPrevious);
  const double sine = std::sqrt(dot(normal, normal));
  geometry::Rotation turn;
  if (sine > 0.0) {
    turn = geometry::Rotation(normal.mX / sine, normal.mY / sine, normal.mZ / sine,
                              std::atan2(sine, dot(inCurrent, inPrevious)));
  }
  if (roll != 0.0) {
    // Turning the current frame about its ray to the shared middle first keeps that point where
    // it is and spins the picture about it.
    const double length = std::sqrt(dot(inCurrent, inCurrent));
    turn = turn * geometry::Rotation(inCurrent.mX / length, inCurrent.mY / length,
                                     inCurrent.mZ / length, roll);
  }
  return Parameters(geometry::FrameRotationCoeffs(turn, logLambda, 1.0));
}

std::vector<Parameters> makeShiftGridCandidates(const FrameShift& centre,
                                                const SampleFrameTransform& transform,
                                                double logLambda, int steps) {
  std::vector<Parameters> candidates;
  const int half = std::max(1, steps / 2);
  const double stepX = 0.5 * transform.getWidth() / half;
  const double stepY = 0.5 * transform.getHeight() / half;
  for (int j = -half; j <= half; ++j) {
    for (int i = -half; i <= half; ++i) {
      if (i == 0 && j == 0) continue;
      candidates.push_back(makeShiftCandidate(
          FrameShift{centre.mX + i * stepX, centre.mY + j * stepY}, transform, logLambda));
    }
  }
  return candidates;
}

}  // namespace marquelle::core::analyser
