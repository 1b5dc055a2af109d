/*
 * Paints a repeatable panorama and films it through a pinhole camera that only turns and zooms, so
 * a test knows exactly where each pixel of one frame lands in another. A pose becomes a rotation;
 * pixels become world directions through it, and directions become colours by longitude and
 * latitude. Rendering averages such colours over samples, adds optional noise and quantises, and
 * the PNG functions store or load the result. The panorama is one shared object made on first use,
 * and its painters draw from a single generator, so their order fixes the picture.
 */
#include "testing/nodal_clip.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

namespace marquelle::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;

// x modulo w, in [0, w): the longitudes wrap. Most indices are already in range or one width off,
// which needs no division (the generator spends its time in lookups like these).
inline int wrapped(int x, int w) {
  // Needs w above 0. With w = 4096, -1 gives 4095 and 4096 gives 0 without a division; only
  // indices two or more widths off take the remainder, where the negative branch adds w because
  // C++ remainders keep the sign of x.
  if (x >= 0) return x < w ? x : (x < 2 * w ? x - w : x % w);
  return x >= -w ? x + w : ((x % w) + w) % w;
}

// A small generator of its own, so the panorama is the same on every standard library.
class SplitMix {
 public:
  explicit SplitMix(std::uint64_t seed) : mState(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (mState += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  double uniform(double lo, double hi) {
    // The shift keeps the top 53 bits, as many as a double holds exactly, and the last factor is
    // 2^-53, so the fraction scaled onto the range lies in [0, 1).
    return lo + (hi - lo) * static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
  }

 private:
  std::uint64_t mState;
};

Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
  Matrix3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

inline Direction rotate(const Matrix3& m, const Direction& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
          m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Direction rotateBack(const Matrix3& m, const Direction& v) {
  // Multiplies by the transpose, which for a rotation is its inverse, so it undoes rotate() with
  // the same matrix.
  return {m[0][0] * v[0] + m[1][0] * v[1] + m[2][0] * v[2],
          m[0][1] * v[0] + m[1][1] * v[1] + m[2][1] * v[2],
          m[0][2] * v[0] + m[1][2] * v[1] + m[2][2] * v[2]};
}

// A zero vector would divide by zero and give NaNs. pixelToWorld passes a vector whose z is the
// focal length, so a non-zero focal length rules that out.
Direction normalised(const Direction& v) {
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] / n, v[1] / n, v[2] / n};
}

// The painter of the panorama: float RGB canvas with soft and hard shapes.
class Canvas {
 public:
  Canvas(int w, int h) : mW(w), mH(h), mPixels(static_cast<size_t>(w) * h * 3) {}

  float* at(int x, int y) {
    x = wrapped(x, mW);  // longitude wraps
    // Rows have no neighbour beyond a pole, so a shape that reaches past the top or bottom lands
    // on the edge row instead of outside the buffer.
    y = std::clamp(y, 0, mH - 1);
    return mPixels.data() + (static_cast<size_t>(y) * mW + x) * 3;
  }

  // Mixes towards c in place: a canvas value of 0.2 with colour 0.8 and alpha 0.25 becomes 0.35.
  // Later blends therefore cover earlier ones, and the order of painting matters.
  void blend(int x, int y, const std::array<float, 3>& c, double alpha) {
    if (alpha <= 0.0) return;
    float* p = at(x, y);
    const float a = static_cast<float>(std::min(alpha, 1.0));
    for (int k = 0; k < 3; ++k) p[k] = p[k] * (1.0f - a) + c[k] * a;
  }

  int width() const { return mW; }
  int height() const { return mH; }
  std::vector<float>& pixels() { return mPixels; }

 private:
  int mW, mH;
  std::vector<float> mPixels;
};

std::array<float, 3> randomColour(SplitMix& r) {
  // The elements of a braced list are evaluated left to right, so red, green and blue take their
  // draws in a fixed order. Function arguments would not promise that.
  return {static_cast<float>(r.uniform(0.05, 0.95)), static_cast<float>(r.uniform(0.05, 0.95)),
          static_cast<float>(r.uniform(0.05, 0.95))};
}

// Coverage of a pixel by a shape given by a signed distance (negative inside), antialiased over
// one pixel so edges are sharp but not aliased.
inline double coverage(double signedDistance) {
  // A pixel centre 0.5 inside the edge is fully covered, one on the edge is half covered, and one
  // 0.5 or more outside is not covered at all.
  return std::clamp(0.5 - signedDistance, 0.0, 1.0);
}

// Writes every pixel outright, so it has to run before the painters that blend. Its values stay
// within 0.08 and 0.92: 0.5, give or take 0.18 and 0.12 of waves and 0.12 of noise.
void paintBackground(Canvas& canvas, SplitMix& r) {
  // Low-frequency colour waves and a fine value-noise texture.
  const int w = canvas.width(), h = canvas.height();
  double phase[6];
  for (double& p : phase) p = r.uniform(0, 2 * kPi);
  const int cell = 6;
  // The two extra rows and columns give the last cell a far side. For h = 2048, the last y has iy
  // = 341 and reads row 342 as its bottom, the last of gh = 343.
  const int gw = w / cell + 2, gh = h / cell + 2;
  std::vector<float> grid(static_cast<size_t>(gw) * gh * 3);
  for (float& g : grid) g = static_cast<float>(r.uniform(-0.12, 0.12));
  // The waves are separable in longitude and latitude, so their terms are tabled once.
  std::vector<double> wave3(static_cast<size_t>(w) * 3), sin7(wave3.size()), cos7(wave3.size());
  for (int x = 0; x < w; ++x) {
    const double lon = ((x + 0.5) / w - 0.5) * 2 * kPi;
    for (int k = 0; k < 3; ++k) {
      wave3[x * 3 + k] = std::sin(3 * lon + phase[k]);
      sin7[x * 3 + k] = std::sin(7 * lon + phase[k + 3]);
      cos7[x * 3 + k] = std::cos(7 * lon + phase[k + 3]);
    }
  }
  // So are the noise's columns: the two grid columns of each x, and its smoothed fraction.
  std::vector<int> column0(w), column1(w);
  std::vector<double> smoothX(w);
  for (int x = 0; x < w; ++x) {
    const int ix = x / cell;
    const double fx = static_cast<double>(x) / cell - ix;
    // The cubic has zero slope at 0 and 1, so the noise shows no creases at cell borders. For x =
    // 8 the fraction 1/3 becomes about 0.26.
    smoothX[x] = fx * fx * (3 - 2 * fx);
    column0[x] = ix % (gw - 1);  // wraps so the seam at ±180° stays continuous
    // For w = 4096, gw is 684, and the last cell, 682, takes column 683 % 683 = 0 as its right
    // neighbour.
    column1[x] = (ix + 1) % (gw - 1);
  }
  for (int y = 0; y < h; ++y) {
    const double lat = (0.5 - (y + 0.5) / h) * kPi;
    const double cos2 = std::cos(2 * lat), cos5 = std::cos(5 * lat), sin5 = std::sin(5 * lat);
    const int iy = y / cell;
    const double fy = static_cast<double>(y) / cell - iy;
    const double sy = fy * fy * (3 - 2 * fy);
    const float* top = grid.data() + static_cast<size_t>(iy) * gw * 3;
    const float* bottom = top + static_cast<size_t>(gw) * 3;
    for (int x = 0; x < w; ++x) {
      const double sx = smoothX[x];
      const int g0 = column0[x] * 3, g1 = column1[x] * 3;
      float* p = canvas.at(x, y);
      for (int k = 0; k < 3; ++k) {
        const double noise = (top[g0 + k] * (1 - sx) + top[g1 + k] * sx) * (1 - sy) +
                             (bottom[g0 + k] * (1 - sx) + bottom[g1 + k] * sx) * sy;
        // sin7 * cos5 + cos7 * sin5 is the sine of the sum 7 lon + phase + 5 lat, so this diagonal
        // wave needs no trigonometry per pixel.
        const double wave = 0.5 + 0.18 * wave3[x * 3 + k] * cos2 +
                            0.12 * (sin7[x * 3 + k] * cos5 + cos7[x * 3 + k] * sin5);
        p[k] = static_cast<float>(wave + noise);
      }
    }
  }
}

void paintBlobs(Canvas& canvas, SplitMix& r, int count) {
  for (int i = 0; i < count; ++i) {
    const double cx = r.uniform(0, canvas.width()), cy = r.uniform(0, canvas.height());
    const double sigma = r.uniform(3, 40);
    const auto colour = randomColour(r);
    // At three sigmas the blend weight is down to 0.85 * exp(-4.5), about 0.01, so cutting the
    // blob off at this box leaves hardly any visible edge.
    const int reach = static_cast<int>(3 * sigma) + 1;
    for (int y = static_cast<int>(cy) - reach; y <= static_cast<int>(cy) + reach; ++y)
      for (int x = static_cast<int>(cx) - reach; x <= static_cast<int>(cx) + reach; ++x) {
        const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        canvas.blend(x, y, colour, 0.85 * std::exp(-d2 / (2 * sigma * sigma)));
      }
  }
}

void paintLines(Canvas& canvas, SplitMix& r, int count) {
  for (int i = 0; i < count; ++i) {
    const double x0 = r.uniform(0, canvas.width()), y0 = r.uniform(0, canvas.height());
    // Half a turn of angles covers every direction of an undirected line. The length is at least
    // 20, which keeps len2 well away from zero for the division below.
    const double angle = r.uniform(0, kPi), length = r.uniform(20, 300);
    const double x1 = x0 + length * std::cos(angle), y1 = y0 + length * std::sin(angle);
    const double half = r.uniform(0.6, 2.5);
    const auto colour = randomColour(r);
    // The margin of 2 beyond the half width leaves room for the antialiased fringe and for the
    // cast, which truncates towards zero and so moves negative bounds inwards.
    const int lx = static_cast<int>(std::min(x0, x1) - half - 2);
    const int hx = static_cast<int>(std::max(x0, x1) + half + 2);
    const int ly = static_cast<int>(std::min(y0, y1) - half - 2);
    const int hy = static_cast<int>(std::max(y0, y1) + half + 2);
    const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int y = ly; y <= hy; ++y)
      for (int x = lx; x <= hx; ++x) {
        // Projects the pixel onto the line as a fraction of its length. Clamping to the end points
        // makes the distance one to a segment, which gives the line round caps.
        const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0, 1.0);
        const double ex = x - (x0 + t * dx), ey = y - (y0 + t * dy);
        canvas.blend(x, y, colour, coverage(std::sqrt(ex * ex + ey * ey) - half));
      }
  }
}

void paintShapes(Canvas& canvas, SplitMix& r, int count) {
  for (int i = 0; i < count; ++i) {
    const double cx = r.uniform(0, canvas.width()), cy = r.uniform(0, canvas.height());
    const double size = r.uniform(4, 60);
    const double angle = r.uniform(0, kPi);
    const double ca = std::cos(angle), sa = std::sin(angle);
    const int kind = static_cast<int>(r.next() % 3);
    // Drawn for discs and triangles too, though only the rectangle uses it, so every shape takes
    // the same number of draws and its kind does not shift the shapes after it.
    const double aspect = r.uniform(0.3, 1.0);
    const auto colour = randomColour(r);
    // The farthest point of the three kinds is the corner of a square, at about 1.42 times size,
    // so 1.5 times plus 2 holds each shape and its soft edge at any angle.
    const int reach = static_cast<int>(size * 1.5) + 2;
    for (int y = static_cast<int>(cy) - reach; y <= static_cast<int>(cy) + reach; ++y)
      for (int x = static_cast<int>(cx) - reach; x <= static_cast<int>(cx) + reach; ++x) {
        // Shape-local coordinates.
        const double u = (x - cx) * ca + (y - cy) * sa;
        const double v = -(x - cx) * sa + (y - cy) * ca;
        double sd;
        if (kind == 0) {  // disc
          sd = std::sqrt(u * u + v * v) - size;
        } else if (kind == 1) {  // rectangle
          sd = std::max(std::abs(u) - size, std::abs(v) - size * aspect);
        } else {  // triangle: three half-planes
          // The three edge normals lie 120° apart, and each edge is size / 2 from the centre,
          // which puts the corners at a distance of size. The largest of the three distances is
          // negative only inside all of them.
          const double a = v - size * 0.5;
          const double b = -0.866 * u - 0.5 * v - size * 0.5;
          const double c = 0.866 * u - 0.5 * v - size * 0.5;
          sd = std::max({a, b, c});
        }
        canvas.blend(x, y, colour, coverage(sd));
      }
  }
}

// Stands in for a stored table of gradients: the same lattice point and seed give the same bits.
// It relies on unsigned arithmetic wrapping modulo 2^32.
std::uint32_t latticeHash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

// 64 unit gradients evenly around the circle.
const std::array<std::array<double, 2>, 64>& gradients() {
  // Built on the first call. The language makes other threads wait for a static that is being
  // initialised, which matters because the row threads of renderFrame can arrive here together.
  static const std::array<std::array<double, 2>, 64> made = [] {
    std::array<std::array<double, 2>, 64> g{};
    for (int i = 0; i < 64; ++i) g[i] = {std::cos(i * kPi / 32), std::sin(i * kPi / 32)};
    return g;
  }();
  return made;
}

// Has zero first and second derivatives at 0 and 1, so neighbouring noise cells join smoothly;
// fade(0.5) is 0.5.
double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// Gradient noise of a lattice that repeats every `cells` cells along u.
double gradientNoise(double u, double v, int cells, std::uint32_t seed) {
  const auto& g = gradients();
  const double fu = std::floor(u), fv = std::floor(v);
  const int iu = static_cast<int>(fu), iv = static_cast<int>(fv);
  const double tu = u - fu, tv = v - fv;
  auto corner = [&](int i, int j, double dx, double dy) {
    // Only the column wraps. At u = cells, reached at longitude +180°, it becomes column 0 again.
    // A negative row converts to a large unsigned value, which hashes as well as any other. The
    // mask keeps six bits, one of 64 gradients.
    const auto& gradient = g[latticeHash(static_cast<std::uint32_t>(wrapped(i, cells)),
                                         static_cast<std::uint32_t>(j), seed) &
                             63u];
    return gradient[0] * dx + gradient[1] * dy;
  };
  const double su = fade(tu), sv = fade(tv);
  // Each corner contributes its gradient's dot product with the offset from that corner, so the
  // noise is zero at the lattice points and varies between them.
  const double top = corner(iu, iv, tu, tv) * (1 - su) + corner(iu + 1, iv, tu - 1, tv) * su;
  const double bottom =
      corner(iu, iv + 1, tu, tv - 1) * (1 - su) + corner(iu + 1, iv + 1, tu - 1, tv - 1) * su;
  return top * (1 - sv) + bottom * sv;
}

}  // namespace

DetailTexture::DetailTexture(double finestWavelength) {
  // About 0.06 of RMS contrast per octave, 0.17 over all of them: as much as the panorama's
  // shapes hold between 4 and 32 of its pixels.
  constexpr double kAmplitude = 0.3;
  // The fixed seed matters because renderFrame builds a new texture for each frame: equal
  // wavelengths must give the same texture, or the detail would not move with the scene.
  SplitMix r(0x64657461696cull);
  double wavelength = finestWavelength;
  for (Octave& octave : mOctaves) {
    // A whole number of cells has to fit around the circle for the lattice to close. A wavelength
    // of 0.01 gives 628 cells, and the scale then follows from the rounded count, not from the
    // wavelength. The minimum of 1 covers wavelengths longer than the circle.
    octave.mCells = std::max(1, static_cast<int>(std::lround(2 * kPi / wavelength)));
    octave.mScale = octave.mCells / (2 * kPi);
    for (float& c : octave.mColour)
      c = static_cast<float>(kAmplitude * r.uniform(0.7, 1.3));
    octave.mSeed = static_cast<std::uint32_t>(r.next());
    // Eight octaves from 0.01 thus end at 1.28 radians.
    wavelength *= 2;
  }
}

std::array<float, 3> DetailTexture::at(const Direction& d) const {
  // atan2 depends only on the ratio of its arguments, so d need not have unit length, and
  // renderFrame passes directions it has not normalised.
  const double lon = std::atan2(d[0], d[2]);
  const double lat = std::atan2(d[1], std::sqrt(d[0] * d[0] + d[2] * d[2]));
  std::array<double, 3> sum{0, 0, 0};
  for (const Octave& octave : mOctaves) {
    const double n =
        gradientNoise((lon + kPi) * octave.mScale, lat * octave.mScale, octave.mCells, octave.mSeed);
    for (int k = 0; k < 3; ++k) sum[k] += n * octave.mColour[k];
  }
  return {static_cast<float>(sum[0]), static_cast<float>(sum[1]), static_cast<float>(sum[2])};
}

std::array<float, 3> sceneColour(const DetailTexture* detail, const Direction& d) {
  std::array<float, 3> c = SyntheticPanorama::instance().colour(d);
  if (detail) {
    const std::array<float, 3> fine = detail->at(d);
    // The sum may leave 0…1. It is not clamped here; renderFrame clamps after averaging its
    // samples and adding noise.
    for (int k = 0; k < 3; ++k) c[k] += fine[k];
  }
  return c;
}

NodalClipSpec makeDetailedClip(NodalClipSpec spec) {
  // The angle of a pixel at the centre of the first frame.
  const double pixel = 2.0 / (spec.width * spec.poses.at(0).focalLength);
  spec.detailWavelength = 2.5 * pixel;
  return spec;
}

NodalClipSpec makeSteadyClip(int width, int height, int count, const NodalPose& start,
                             double yawStep, double pitchStep, double rollStep,
                             double zoomPerFrame) {
  NodalClipSpec spec;
  spec.width = width;
  spec.height = height;
  NodalPose pose = start;
  for (int i = 0; i < count; ++i) {
    // Stored before stepping, so frame 0 is exactly the start pose. With a focal length of 2 and a
    // zoom of 1.1 the frames get 2, 2.2 and 2.42. A count of 0 or less gives no poses.
    spec.poses.push_back(pose);
    pose.yaw += yawStep;
    pose.pitch += pitchStep;
    pose.roll += rollStep;
    pose.focalLength *= zoomPerFrame;
  }
  return spec;
}

double focalLengthForFieldOfView(double horizontalDegrees) {
  // The division by 360 halves the angle as it turns degrees into radians. A field of 90° gives 1,
  // and one of about 53.13° gives 2.
  return 1.0 / std::tan(horizontalDegrees * kPi / 360.0);
}

Matrix3 cameraToWorld(const NodalPose& pose) {
  const double cy = std::cos(pose.yaw), sy = std::sin(pose.yaw);
  const double cp = std::cos(pose.pitch), sp = std::sin(pose.pitch);
  const double cr = std::cos(pose.roll), sr = std::sin(pose.roll);
  const Matrix3 ry{{{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}}};
  const Matrix3 rx{{{1, 0, 0}, {0, cp, -sp}, {0, sp, cp}}};
  const Matrix3 rz{{{cr, -sr, 0}, {sr, cr, 0}, {0, 0, 1}}};
  // Applied to a column vector, roll acts first, then pitch, then yaw. A yaw of 90° turns the
  // viewing axis (0, 0, 1) to (1, 0, 0), and a positive pitch tilts it towards -y, that is,
  // downwards.
  return multiply(ry, multiply(rx, rz));
}

namespace {

// The rotations of the poses last asked for on this thread, one slot per place a pose lives in:
// tests map many points of one frame, or from one frame to another, and loop over a clip's poses
// pixel by pixel, and a rotation's trigonometry and products cost more than the mapping itself.
// The poses of a clip lie side by side, so a clip of up to 64 frames keeps every frame's rotation;
// a slot's pose is compared in full, so another pose at the same place is never given a stale one.
const Matrix3& rotationOf(const NodalPose& pose) {
  struct Entry {
    // Without this flag an unfilled slot, whose default pose has zero angles, would match a pose
    // with zero angles and hand out a rotation that was never computed.
    bool made = false;
    NodalPose pose;
    Matrix3 rotation;
  };
  constexpr std::size_t kSlots = 64;
  thread_local Entry entries[kSlots];
  // The address only picks the slot. The returned reference points into it, so a later call on the
  // same thread may overwrite the matrix; callers use it at once and do not keep it.
  Entry& e = entries[(reinterpret_cast<std::uintptr_t>(&pose) / sizeof(NodalPose)) % kSlots];
  // The focal length is left out of the comparison because the rotation does not depend on it.
  if (e.made && pose.yaw == e.pose.yaw && pose.pitch == e.pose.pitch && pose.roll == e.pose.roll)
    return e.rotation;
  e.rotation = cameraToWorld(pose);
  e.pose = pose;
  e.made = true;
  return e.rotation;
}

}  // namespace

Direction pixelToWorld(const NodalClipSpec& spec, int frame, double px, double py) {
  const NodalPose& pose = spec.poses.at(frame);
  const double w = spec.width, h = spec.height;
  // The x sign is reversed because camera x points left: in a frame 320 wide, px = 0 gives x =
  // 0.996875 and px = 159.5 gives 0. This has to agree with worldToPixel and with the sampling in
  // renderFrame, or the known mapping would not match the pictures.
  const Direction inCamera{-2.0 * (px - (w - 1) / 2) / w,
                           -2.0 * (py - (h - 1) / 2) / (w * spec.pixelAspect), pose.focalLength};
  return normalised(rotate(rotationOf(pose), inCamera));
}

bool worldToPixel(const NodalClipSpec& spec, int frame, const Direction& d, double& px,
                  double& py) {
  const NodalPose& pose = spec.poses.at(frame);
  const Direction c = rotateBack(rotationOf(pose), d);
  // Also rejects directions at right angles to the view, which would divide by zero, and returns
  // before px and py are touched.
  if (c[2] <= 0.0) return false;
  const double x = c[0] * pose.focalLength / c[2];
  const double y = c[1] * pose.focalLength / c[2];
  const double w = spec.width, h = spec.height;
  px = (w - 1) / 2 - x * w / 2;
  py = (h - 1) / 2 - y * w * spec.pixelAspect / 2;
  return true;
}

bool mapPixel(const NodalClipSpec& spec, int from, int to, double px, double py, double& qx,
              double& qy) {
  // Each half uses its own frame's focal length, so zoom between the frames is accounted for.
  // False means the target camera faces away; a true result may still lie outside the frame.
  return worldToPixel(spec, to, pixelToWorld(spec, from, px, py), qx, qy);
}

SyntheticPanorama::SyntheticPanorama() : mWidth(4096), mHeight(2048) {
#ifdef MARQUELLE_READS_PAINTED_PANORAMA
  // The tests' build paints the panorama once, into the file their environment names (see
  // testing/CMakeLists.txt): painting it took a couple of processor-seconds of every test program
  // under the sanitizers. Without the file, or with one of another size, the panorama is painted.
  if (const char* painted = std::getenv("MARQUELLE_PAINTED_PANORAMA")) {
    std::ifstream file(painted, std::ios::binary);
    mPixels.resize(static_cast<std::size_t>(mWidth) * mHeight * 3);
    // The file counts only if exactly 4096 * 2048 * 3 = 25165824 bytes can be read and nothing
    // follows. A file that cannot be opened fails the read as well, and all these cases fall
    // through to painting.
    if (file.read(reinterpret_cast<char*>(mPixels.data()),
                  static_cast<std::streamsize>(mPixels.size())) &&
        file.peek() == std::char_traits<char>::eof())
      return;
    mPixels.clear();
  }
#endif
  Canvas canvas(mWidth, mHeight);
  // One generator feeds all four painters, so changing a count, a draw or the order alters
  // everything painted afterwards. Lines come last and lie on top.
  SplitMix r(0x6d61727175656c6cull);
  paintBackground(canvas, r);
  paintBlobs(canvas, r, 900);
  paintShapes(canvas, r, 1400);
  paintLines(canvas, r, 900);
  mPixels.resize(canvas.pixels().size());
  std::transform(canvas.pixels().begin(), canvas.pixels().end(), mPixels.begin(), [](float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  });
}

const SyntheticPanorama& SyntheticPanorama::instance() {
  // The first call pays for loading or painting; concurrent first calls wait for it.
  static const SyntheticPanorama panorama;
  return panorama;
}

std::array<float, 3> SyntheticPanorama::colour(const Direction& d) const {
  const double lon = std::atan2(d[0], d[2]);
  const double lat = std::atan2(d[1], std::sqrt(d[0] * d[0] + d[2] * d[2]));
  // Pixel centres at half-integers of the longitude/latitude grid.
  const double u = (lon / (2 * kPi) + 0.5) * mWidth - 0.5;
  const double v = (0.5 - lat / kPi) * mHeight - 0.5;
  const double fu = std::floor(u), fv = std::floor(v);
  const double tu = u - fu, tv = v - fv;
  const int x0 = static_cast<int>(fu), y0 = static_cast<int>(fv);
  // The four texels: columns wrap around the longitudes, rows stop at the poles.
  const std::size_t left = static_cast<std::size_t>(wrapped(x0, mWidth)) * 3;
  const std::size_t right = static_cast<std::size_t>(wrapped(x0 + 1, mWidth)) * 3;
  const std::uint8_t* upper =
      mPixels.data() + static_cast<std::size_t>(std::clamp(y0, 0, mHeight - 1)) * mWidth * 3;
  const std::uint8_t* lower =
      mPixels.data() + static_cast<std::size_t>(std::clamp(y0 + 1, 0, mHeight - 1)) * mWidth * 3;
  auto value = [](std::uint8_t v) { return v * (1.0f / 255.0f); };
  std::array<float, 3> out;
  for (int k = 0; k < 3; ++k) {
    const double top = value(upper[left + k]) * (1 - tu) + value(upper[right + k]) * tu;
    const double bottom = value(lower[left + k]) * (1 - tu) + value(lower[right + k]) * tu;
    out[k] = static_cast<float>(top * (1 - tv) + bottom * tv);
  }
  return out;
}

std::vector<std::uint8_t> renderFrame(const NodalClipSpec& spec, int frame) {
  // Fetched before the workers start, so they only read a finished panorama.
  const SyntheticPanorama& panorama = SyntheticPanorama::instance();
  const std::optional<DetailTexture> detail =
      spec.detailWavelength > 0 ? std::optional<DetailTexture>(spec.detailWavelength)
                                : std::nullopt;
  const NodalPose& pose = spec.poses.at(frame);
  const Matrix3 m = cameraToWorld(pose);
  const int s = std::max(1, spec.supersampling);
  const double w = spec.width, h = spec.height;
  std::vector<std::uint8_t> out(static_cast<size_t>(spec.width) * spec.height * 3);
  std::vector<double> sums(out.size());

  // Rows are independent: spread them over a few threads.
  auto renderRows = [&](int first, int step) {
    for (int y = first; y < spec.height; y += step)
      for (int x = 0; x < spec.width; ++x) {
        // Each pixel has its own sums and each row belongs to one thread, so the threads share no
        // writes and need no lock.
        double* sum = &sums[(static_cast<size_t>(y) * spec.width + x) * 3];
        for (int j = 0; j < s; ++j)
          for (int i = 0; i < s; ++i) {
            // Spreads the samples evenly about the pixel centre: s = 3 gives offsets of -1/3, 0
            // and 1/3, and s = 1 samples the centre itself.
            const double sx = x + (i + 0.5) / s - 0.5, sy = y + (j + 0.5) / s - 0.5;
            const Direction inCamera{-2.0 * (sx - (w - 1) / 2) / w,
                                     -2.0 * (sy - (h - 1) / 2) / (w * spec.pixelAspect),
                                     pose.focalLength};
            const Direction world = rotate(m, inCamera);
            const auto c = detail ? sceneColour(&*detail, world) : panorama.colour(world);
            for (int k = 0; k < 3; ++k) sum[k] += c[k];
          }
      }
  };
  // hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into 1.
  // With four threads, thread 1 renders rows 1, 5, 9 and so on, while the calling thread takes row
  // 0 and every fourth after it.
  const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  std::vector<std::thread> workers;
  for (int t = 1; t < threads; ++t) workers.emplace_back(renderRows, t, threads);
  renderRows(0, threads);
  // The sums are complete only after the joins, and the workers use this function's locals by
  // reference, so it must not go on without them.
  for (auto& worker : workers) worker.join();

  // Drawn on one thread in buffer order, so the noise does not depend on the number of threads.
  // Adding the frame number gives successive frames different noise: with seed 1, frames 0 and 1
  // start from 7919 and 7920.
  std::mt19937 noise(spec.noiseSeed * 7919u + static_cast<std::uint32_t>(frame));
  // The distribution requires a positive deviation; the 1.0 only satisfies that, as nothing is
  // drawn when noise is off.
  std::normal_distribution<double> gauss(0.0, spec.noiseSigma > 0 ? spec.noiseSigma : 1.0);
  for (size_t i = 0; i < out.size(); ++i) {
    double v = sums[i] / (s * s);
    if (spec.noiseSigma > 0) v += gauss(noise);
    out[i] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
  }
  return out;
}

std::vector<std::string> writeClip(const NodalClipSpec& spec, const std::string& directory,
                                   const std::string& prefix) {
  std::vector<std::string> paths;
  for (size_t i = 0; i < spec.poses.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%04zu.png", i + 1);
    const std::string path = directory + "/" + prefix + name;
    // An exception from writePng ends the loop and leaves the frames already written on disk.
    writePng(path, spec.width, spec.height, renderFrame(spec, static_cast<int>(i)));
    paths.push_back(path);
  }
  return paths;
}

void writePng(const std::string& path, int width, int height,
              const std::vector<std::uint8_t>& rgb) {
  // libpng gets only a pointer and the dimensions, so a shorter buffer would be read past its end.
  // The row stride of 0 passed below means tightly packed rows.
  if (rgb.size() != static_cast<size_t>(width) * height * 3)
    throw std::invalid_argument("writePng: pixel buffer does not match the size");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr))
    throw std::runtime_error("writePng: cannot write " + path + ": " + image.message);
}

bool readPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set after the header is read, because that step fills in the file's own format. Overriding it
  // makes libpng convert to 8-bit RGB and must precede PNG_IMAGE_SIZE, which depends on it.
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  // Assigned only on success. When decoding fails, the caller's width and height are unchanged,
  // but rgb has already been resized.
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return true;
}

}  // namespace marquelle::testing
