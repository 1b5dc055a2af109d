#pragma once

// Nodal clips with known truth, for testing the camera analysis.
//
// A deterministic synthetic panorama (an equirectangular picture of colour blobs, lines, sharp
// shapes and fine texture) is filmed by a pinhole camera that only turns and zooms about its
// centre. The projection here is written on its own, from the program's image conventions, and
// shares no code with the engine, so a convention error in the engine cannot hide behind it:
//
//  - Camera space: the camera looks along +z, y is up and x points to the left of the picture
//    (a right-handed frame); the image plane lies at z = focal length.
//  - Frame coordinates of pixel (x, y) of a W×H frame with pixel aspect A:
//      X = -2 (x - (W-1)/2) / W,   Y = -2 (y - (H-1)/2) / (W A),
//    so half the frame width is one unit and focal lengths are in half frame widths.
//  - A frame's pose turns camera space into world orientation: R = Ry(yaw) · Rx(pitch) · Rz(roll),
//    each a right-handed rotation about the world axis named.
//  - The panorama maps world direction d to longitude atan2(d.x, d.z) across its width and
//    latitude atan2(d.y, |d.xz|) down its height (north at the top).
//
// Frames are numbered from 0 here; written files are numbered from 1 (frame0001.png is frame 0).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace marquelle::testing {

struct NodalPose {
  double yaw = 0.0;    // radians, about world y
  double pitch = 0.0;  // radians, about world x
  double roll = 0.0;   // radians, about world z
  double focalLength = 2.0;  // half frame widths
};

struct NodalClipSpec {
  int width = 320;
  int height = 240;
  double pixelAspect = 1.0;
  std::vector<NodalPose> poses;  // one per frame
  int supersampling = 3;         // samples per pixel along each axis
  double noiseSigma = 0.0;       // Gaussian noise per channel (0…1 units) before quantising
  std::uint32_t noiseSeed = 1;
  // 0: the panorama alone. Else the finest wavelength (radians) of the detail laid over it, as
  // makeDetailedClip sets it.
  double detailWavelength = 0.0;
};

using Direction = std::array<double, 3>;
using Matrix3 = std::array<std::array<double, 3>, 3>;

// A clip of `count` frames that turns by constant steps per frame (radians) and multiplies the
// focal length by `zoomPerFrame` each frame, starting from `start`.
NodalClipSpec makeSteadyClip(int width, int height, int count, const NodalPose& start,
                             double yawStep, double pitchStep, double rollStep,
                             double zoomPerFrame = 1.0);

// The same clip filming the detailed scene: the panorama with fine texture laid over it that has
// the statistics of photographs of real scenes at every scale, down to two and a half pixels of
// the clip's first frame (see DetailTexture). The panorama alone holds nothing finer than its own
// pixel, about three pixels of a 1920 × 1080 frame of a 53° field, so that at 1280 × 720 and above
// its frames are smoother than footage and the analysis meets none of footage's fine texture.
NodalClipSpec makeDetailedClip(NodalClipSpec spec);

// The focal length (half frame widths) that gives a horizontal field of view, in degrees.
double focalLengthForFieldOfView(double horizontalDegrees);

// Camera-to-world rotation of a pose.
Matrix3 cameraToWorld(const NodalPose& pose);

// World direction (unit) seen at pixel (px, py) of frame `frame`.
Direction pixelToWorld(const NodalClipSpec& spec, int frame, double px, double py);

// Pixel position at which frame `frame` sees world direction d; false when d lies behind the
// camera (the outputs are then left alone). The position may lie outside the frame.
bool worldToPixel(const NodalClipSpec& spec, int frame, const Direction& d, double& px,
                  double& py);

// Maps pixel (px, py) of frame `from` to where frame `to` sees the same direction.
bool mapPixel(const NodalClipSpec& spec, int from, int to, double px, double py, double& qx,
              double& qy);

// The synthetic panorama, made once per process (4096×2048, 8-bit RGB).
class SyntheticPanorama {
 public:
  static const SyntheticPanorama& instance();

  int width() const { return mWidth; }
  int height() const { return mHeight; }
  // Bilinear colour (0…1) of a world direction.
  std::array<float, 3> colour(const Direction& d) const;
  const std::vector<std::uint8_t>& pixels() const { return mPixels; }

 private:
  SyntheticPanorama();
  int mWidth;
  int mHeight;
  std::vector<std::uint8_t> mPixels;  // interleaved RGB, rows top to bottom
};

// Gradient noise in octaves, each an octave coarser than the one before and of the same
// amplitude: an amplitude spectrum falling as 1/f, the same contrast at every scale, as natural
// scenes have. The lattice of each octave wraps around the longitudes, so the seam at ±180° stays
// continuous. Each octave adds its noise in a colour of its own near grey (the texture of scenes
// is mostly one of brightness).
class DetailTexture {
 public:
  static constexpr int kOctaves = 8;

  explicit DetailTexture(double finestWavelength);
  // The detail (about zero on average, 0…1 units) added to the colour of a world direction.
  std::array<float, 3> at(const Direction& d) const;

 private:
  struct Octave {
    int mCells;                 // lattice cells around the longitudes
    double mScale;              // lattice cells per radian
    std::array<float, 3> mColour;
    std::uint32_t mSeed;
  };
  std::array<Octave, kOctaves> mOctaves;
};

// The colour (0…1) the clip's scene shows in a world direction: the panorama's, with the detail
// texture laid over it when the clip asks for one (`NodalClipSpec::detailWavelength` above 0;
// detail null: none).
std::array<float, 3> sceneColour(const DetailTexture* detail, const Direction& d);

// Renders frame `frame` as interleaved 8-bit RGB, rows top to bottom.
std::vector<std::uint8_t> renderFrame(const NodalClipSpec& spec, int frame);

// Renders every frame and writes it as <directory>/<prefix>NNNN.png, numbered from 1.
// Returns the paths in frame order.
std::vector<std::string> writeClip(const NodalClipSpec& spec, const std::string& directory,
                                   const std::string& prefix = "frame");

// 8-bit RGB PNG files.
void writePng(const std::string& path, int width, int height,
              const std::vector<std::uint8_t>& rgb);
bool readPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb);

}  // namespace marquelle::testing
