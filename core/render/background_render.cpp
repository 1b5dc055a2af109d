#include "core/render/background_render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <set>
#include <sstream>
#include <utility>

#include <boost/thread/thread.hpp>

#include "core/exception/exception.h"
#include "core/geometry/rotation.h"
#include "core/render/frame_window.h"
#include "core/render/input_clip.h"

namespace marquelle::core::render {

namespace {

int checkedThreadCount(const BackgroundToolset& toolset) {
  // A barrier of no thread refuses itself, and one of a negative count waits for ever.
  const int count = toolset.mPerformanceConfig.mNumberOfThreads;
  exception::throwUnless(count >= 1, "invalid number of renderer threads in config");
  return count;
}

// Sub-pixel offsets of the samples of one pixel, centred on the pixel's centre.
struct Offset {
  double mX;
  double mY;
};
const std::vector<Offset>& sampleOffsets(int samplesPerPixel) {
  static const std::vector<Offset> kOffsets[4] = {
      {{0.0, 0.0}},
      {{-0.25, -0.25}, {0.25, 0.25}},
      {{-1.0 / 3.0, -1.0 / 6.0}, {0.0, 1.0 / 3.0}, {1.0 / 3.0, -1.0 / 6.0}},
      {{-0.25, -0.25}, {0.25, -0.25}, {-0.25, 0.25}, {0.25, 0.25}},
  };
  return kOffsets[samplesPerPixel - 1];
}

// The rotation's matrix row by row: the elements Quaternion::rotate computes for every ray.
std::array<double, 9> rowByRow(const geometry::Quaternion& rotation) {
  const geometry::Rotation turn = rotation.getRotation();
  std::array<double, 9> elements{};
  for (int e = 0; e < 9; ++e) elements[static_cast<std::size_t>(e)] = turn.at(e / 3, e % 3);
  return elements;
}

// The lines a thread of a source frame's pass takes at a time.
constexpr int kSourceLines = 4;

using Intersection = BackgroundRender::RayIntersectionParams;

// What a frame's picture spans: x within ±1, y within ±mLimitY, the image's pixel centres within
// (0.5, mMaxU) and (0.5, mMaxV).
struct HitLimits {
  double mLimitY;
  double mMaxU;
  double mMaxV;
};

// Whether the ray of `direction` lands in the frame's picture outside its action region, and
// where (normalised frame coordinates): as projectRay turns and projects it, the frame's rotation
// applied as its matrix.
inline bool hitFrame(const geometry::Point3<double>& direction, const Intersection& params,
                     const HitLimits& limits, geometry::Point2<double>& p) {
  const geometry::Point3<double> r = direction * params.mFocalRatio;
  const std::array<double, 9>& m = params.mInverse;
  const geometry::Point3<double> q(m[0] * r.mX + m[1] * r.mY + m[2] * r.mZ,
                                   m[3] * r.mX + m[4] * r.mY + m[5] * r.mZ,
                                   m[6] * r.mX + m[7] * r.mY + m[8] * r.mZ);
  if (!projectTurnedRay(q, params.mFrame, p)) return false;
  if (std::fabs(p.mX) > 1.0 || std::fabs(p.mY) > limits.mLimitY) return false;
  const geometry::Point2<double> at = params.mMapping.map(p);
  if (!(at.mX > 0.5 && at.mX < limits.mMaxU && at.mY > 0.5 && at.mY < limits.mMaxV)) return false;
  // The action regions keep the foreground action out of the background.
  return !(params.mRegion.polygonCount() > 0 &&
           params.mRegion.contains(geometry::Point2<double>(at.mX - 0.5, at.mY - 0.5)));
}

// The squared distance from the frame's centre, as the ray groups take it.
inline double centreDistance(const geometry::Point2<double>& p) { return p.mX * p.mX + p.mY * p.mY; }

// The angle between two unit vectors, accurate near 0 as an arc cosine is not.
double angleBetween(const geometry::Point3<double>& a, const geometry::Point3<double>& b) {
  return 2.0 * std::asin(std::min(1.0, (a - b).length() / 2.0));
}

// The N nearest frames of one ray: ascending by distance, of equal distances the lower index.
struct NearestHits {
  struct Hit {
    double mDistance;
    int mIndex;  // the clip frame index
    std::size_t mFrame;  // in the intersection's frames
    geometry::Point2<double> mPoint;
  };
  explicit NearestHits(std::size_t count) : mCount(count) { mHits.reserve(count + 1); }
  bool full() const { return mHits.size() >= mCount; }
  double worst() const { return mHits.back().mDistance; }
  // True when the hit was kept.
  bool offer(const Hit& hit) {
    auto before = [](const Hit& a, const Hit& b) {
      return a.mDistance < b.mDistance || (a.mDistance == b.mDistance && a.mIndex < b.mIndex);
    };
    if (full() && !before(hit, mHits.back())) return false;
    mHits.insert(std::upper_bound(mHits.begin(), mHits.end(), hit, before), hit);
    if (mHits.size() > mCount) mHits.pop_back();
    return true;
  }
  std::size_t mCount;
  std::vector<Hit> mHits;
};

// One line of a source frame's pass: each step as sampleRay, projectRay, sampleFrame and
// writeColours take it, in the same operations and order (a product of a rotation's row with a
// vector is (r0 x + r1 y) + r2 z), with what a line or the frame shares computed once: the same
// numbers, so the same pixels.
struct SourceLine {
  image::ImageView<const float, 3> mImage;
  image::FrameToImage mMapping;
  const Frame& mCamera;
  image::SamplingConfig mSampling;
  const std::vector<Offset>& mOffsets;
  Colour mBackground;
  std::array<double, 9> mWorld;   // from the output camera
  std::array<double, 9> mSource;  // from the world
  double mFocalRatio;
  double mFocalLength;
  double mXScale;
  double mYScale;
  double mCentreX;
  double mCentreY;
  int mWidth;

  template <typename Sample>
  void render(int y, float* const (&rows)[3], const Sample& sample) const {
    const std::size_t samples = mOffsets.size();
    const float share = static_cast<float>(1.0 / static_cast<double>(samples));
    const std::array<double, 9>& m = mWorld;
    const std::array<double, 9>& n = mSource;
    // Per sample of a pixel, the rotation's y and z terms of the line.
    std::array<std::array<double, 3>, 4> yTerms{};
    std::array<double, 3> zTerms{};
    for (int r = 0; r < 3; ++r) zTerms[r] = m[3 * r + 2] * mFocalLength;
    for (std::size_t s = 0; s < samples; ++s) {
      const double v = mYScale * ((y + mOffsets[s].mY) - mCentreY);
      for (int r = 0; r < 3; ++r) yTerms[s][r] = m[3 * r + 1] * v;
    }
    for (int x = 0; x < mWidth; ++x) {
      Colour colour = mBackground;
      for (std::size_t s = 0; s < samples; ++s) {
        const double u = mXScale * ((x + mOffsets[s].mX) - mCentreX);
        const std::array<double, 3>& yTerm = yTerms[s];
        const double rx = ((m[0] * u + yTerm[0]) + zTerms[0]) * mFocalRatio;
        const double ry = ((m[3] * u + yTerm[1]) + zTerms[1]) * mFocalRatio;
        const double rz = ((m[6] * u + yTerm[2]) + zTerms[2]) * mFocalRatio;
        const geometry::Point3<double> q((n[0] * rx + n[1] * ry) + n[2] * rz,
                                         (n[3] * rx + n[4] * ry) + n[5] * rz,
                                         (n[6] * rx + n[7] * ry) + n[8] * rz);
        // A sample the frame cannot give keeps the colour its group started with.
        Colour sampled = mBackground;
        geometry::Point2<double> p;
        if (projectTurnedRay(q, mCamera, p)) {
          Colour at;
          if (sample(mImage, mMapping.map(p), at)) sampled = at;
        }
        if (s == 0) {
          colour = sampled;
        } else {
          for (int c = 0; c < 3; ++c) colour[c] += sampled[c];
        }
      }
      if (samples > 1) {
        for (int c = 0; c < 3; ++c) colour[c] *= share;
      }
      for (int c = 0; c < 3; ++c) rows[c][x] = colour[c];
    }
  }
};

}  // namespace

// For groups that keep the N frames nearest their centres: the intersection's frames in blocks
// of consecutive ones, each with the cone round its frames' axes, so that a ray leaves out the
// frames it meets farther from their centres than the N it holds already, without projecting
// into them. A frame point lies at f tan(t) from the centre, t the angle between the ray and the
// frame's axis (the rotation is orthonormal), so a frame whose axis lies farther from the ray
// than the reach of the N-th distance held (Reach) is left out, and a whole block where the
// ray's angle to the block's axis exceeds the reach and the block's half angle together. The
// margins lie far above the rounding of these angles, so that the N kept are the very frames
// that offering every frame leaves, whatever the order: the kept order by distance and, of equal
// distances, by index, as the groups order frames offered in ascending index.
// On a 1080p frame of a slow pan over 300 frames a ray projects into about 9 frames, not 300.
struct BackgroundRender::NearestSearch {
  static constexpr std::size_t kBlockFrames = 8;
  // Angles are widened by this much, distances by this fraction, before a block is skipped.
  static constexpr double kAngleMargin = 1e-7;
  static constexpr double kDistanceMargin = 1e-9;
  struct Block {
    geometry::Point3<double> mAxis;  // unit
    double mCos;                     // of the half angle
    double mSin;
    std::size_t mFirst;
    std::size_t mEnd;
  };
  std::vector<Block> mBlocks;
  // Per frame, its axis in the world (unit).
  std::vector<geometry::Point3<double>> mAxes;
  double mFocalMin = 0.0;
  // Of the widest block's half angle.
  double mCosHalfMax = 1.0;
  double mSinHalfMax = 0.0;

  // The angle within which a frame's axis must lie for a ray to land nearer its centre than
  // `held` (squared), widened by the margins: a frame point lies at f tan(t) from the centre, so
  // t = atan(sqrt(held) / f) at the least focal length, its cosine and sine taken without the
  // arc tangent.
  struct Reach {
    double mHeld = -1.0;
    double mCos = 1.0;
    double mSin = 0.0;
    // False past a right angle with the widest block, where the cosines no longer order angles.
    bool mSkips = false;
  };
  Reach reach(double held) const {
    static const double kCosMargin = std::cos(kAngleMargin);
    static const double kSinMargin = std::sin(kAngleMargin);
    const double x = std::sqrt(held * (1.0 + kDistanceMargin)) / mFocalMin;
    const double hypotenuse = std::sqrt(1.0 + x * x);
    Reach result;
    result.mHeld = held;
    result.mCos = (kCosMargin - x * kSinMargin) / hypotenuse;
    result.mSin = (x * kCosMargin + kSinMargin) / hypotenuse;
    result.mSkips = std::isfinite(x) &&
                    result.mCos * mCosHalfMax - result.mSin * mSinHalfMax > 1e-9;
    return result;
  }
  // False where the bound does not hold (a rolling shutter, a rotation not orthonormal, a focal
  // length not positive): every ray then meets every frame.
  bool mValid = false;

  explicit NearestSearch(const std::vector<RayIntersectionParams>& frames) {
    std::vector<geometry::Point3<double>> axes;
    axes.reserve(frames.size());
    mFocalMin = std::numeric_limits<double>::infinity();
    for (const RayIntersectionParams& frame : frames) {
      const double f = frame.mFrame.getFocalLength();
      if (frame.mFrame.getRollingShutter() != nullptr || !(f > 0.0) || !std::isfinite(f) ||
          !(frame.mFocalRatio > 0.0) || !std::isfinite(frame.mFocalRatio))
        return;
      const std::array<double, 9>& m = frame.mInverse;
      for (int a = 0; a < 3; ++a) {
        for (int b = a; b < 3; ++b) {
          const double dot = m[3 * a] * m[3 * b] + m[3 * a + 1] * m[3 * b + 1] +
                             m[3 * a + 2] * m[3 * b + 2];
          if (!(std::fabs(dot - (a == b ? 1.0 : 0.0)) < 1e-9)) return;
        }
      }
      const geometry::Point3<double> axis(m[6], m[7], m[8]);
      axes.push_back(axis * (1.0 / axis.length()));
      mFocalMin = std::min(mFocalMin, f);
    }
    double halfMax = 0.0;
    for (std::size_t first = 0; first < frames.size(); first += kBlockFrames) {
      const std::size_t end = std::min(frames.size(), first + kBlockFrames);
      geometry::Point3<double> sum(0.0, 0.0, 0.0);
      for (std::size_t k = first; k < end; ++k) sum = sum + axes[k];
      const double length = sum.length();
      if (!(length > 0.0) || !std::isfinite(length)) return;
      const geometry::Point3<double> centre = sum * (1.0 / length);
      double half = 0.0;
      for (std::size_t k = first; k < end; ++k) half = std::max(half, angleBetween(centre, axes[k]));
      half += kAngleMargin;
      halfMax = std::max(halfMax, half);
      mBlocks.push_back(Block{centre, std::cos(half), std::sin(half), first, end});
    }
    mCosHalfMax = std::cos(halfMax);
    mSinHalfMax = std::sin(halfMax);
    mAxes = std::move(axes);
    mValid = !mBlocks.empty();
  }
};


BackgroundRender::BackgroundRender(std::shared_ptr<InputClip> inputClip,
                                   const RenderCamera& renderCamera,
                                   const BackgroundToolset& toolset,
                                   std::shared_ptr<RayGroupFactoryInterface> rayGroupFactory,
                                   const ProgressCallback& callback)
    : RendererBase(inputClip, renderCamera.getCamera()),
      Renderer(renderCamera.getCamera(), callback),
      mRayGroupFactory(std::move(rayGroupFactory)),
      mRenderCamera(renderCamera),
      mToolset(toolset),
      mThreadCount(checkedThreadCount(toolset)),
      mBarrier(std::make_unique<boost::barrier>(static_cast<unsigned>(mThreadCount))),
      mSamplesSourceFrame(mRayGroupFactory && mRayGroupFactory->samplesSourceFrameOnly()) {
  const int samples = mToolset.mSamplingConfig.mSamplesPerPixel;
  exception::throwUnless(samples >= 1 && samples <= 4,
                         "invalid number of renderer samples per pixel in config");
  // In 64 bits: 2048 MiB and more overflow an int.
  const std::int64_t megaBytes =
      std::max<std::int64_t>(0, mToolset.mPerformanceConfig.mFrameCacheLimitMegaBytes);
  mInputClip->setFrameCacheLimit(static_cast<std::uint64_t>(megaBytes) << 20);
  if (mThreadCount >= 2) mTaskQueue = std::make_unique<threads::TaskQueue>(mThreadCount - 1);
}

BackgroundRender::~BackgroundRender() {
  if (mTaskQueue) mTaskQueue->finish();
  if (mLoadQueue) mLoadQueue->finish();
  if (mAheadQueue) {
    {
      std::lock_guard<std::mutex> lock(mAheadMutex);
      mAheadFrames.clear();
    }
    mAheadQueue->finish();
  }
}

bool BackgroundRender::reportProgress(int frameNumber, bool complete, bool final) {
  return sendReport(frameNumber, complete, 0, final);
}

void BackgroundRender::render() {
  if (mToolset.mPerformanceConfig.mPrimeFrameCache) primeFrameCache(0);
  const std::vector<OutputFrame>& frames = mRenderCamera.getFrames();
  bool stopped = false;
  for (std::size_t i = 0; i < frames.size() && !stopped; ++i) {
    const OutputFrame& frame = frames[i];
    if (i > 0 && frame.mRender && mCurrentFrame.mRender &&
        mRayGroupFactory->dependsOnGeometryOnly() && frame.isSameCamera(mCurrentFrame)) {
      // The image still holds the current frame's pixels, which this frame would give again.
      stopped = !reportProgress(frame.mFrameNumber, true, false);
      continue;
    }
    mCurrentFrame = frame;
    if (frame.mRender) {
      mFramePosition = i;
      stopped = !renderFrame(frame.mFrameNumber);
      mFramePosition = kNoPosition;
    } else if (i + 1 == frames.size()) {
      reportProgress(frame.mFrameNumber, true, true);
    }
  }
  if (!stopped) releaseRays();
  shutDownWorkers(stopped);
}

void BackgroundRender::releaseRays() {
  // A band's groups are millions, each with a destructor to run: the render threads share them
  // as they shared their making, rather than leave them to one thread at the end.
  if (mRays.empty() || !mRayGroupMemory) return;
  clearErrors();
  runInChunks([](int, RayIterator begin, RayIterator end) {
    for (auto it = begin; it != end; ++it) it->mRayGroup.reset();
  });
  mRays.clear();
  mRayGroupMemory.reset();
}

void BackgroundRender::shutDownWorkers(bool stopped) {
  // No pass runs now, so the loading thread is idle.
  if (mLoadQueue) mLoadQueue->joinAll();
  mLoadQueue.reset();
  stopReadingAhead();
  if (!mTaskQueue) return;
  if (stopped) {
    mTaskQueue->finish();
  } else {
    mTaskQueue->joinAll();
  }
  mTaskQueue.reset();
  // Without workers the calling thread alone passes the barrier.
  mBarrier = std::make_unique<boost::barrier>(1u);
}

void BackgroundRender::fillLines(int firstLine) {
  for (int c = 0; c < 3; ++c) {
    for (int y = firstLine; y < mImageView.height(); ++y) {
      float* row = mImageView.plane(c) + static_cast<std::ptrdiff_t>(y) * mImageView.stride();
      std::fill(row, row + mImageView.width(), kFillColour[c]);
    }
  }
}

bool BackgroundRender::renderFrame(int frameNumber) {
  // Every band writes each of its pixels, even a pass that a stop ends: only the lines of the
  // bands not rendered get the fill colour, so that a frame rendered whole is written once.
  const std::int64_t width = mWidth;
  const std::int64_t height = mHeight;
  const std::int64_t samples = mToolset.mSamplingConfig.mSamplesPerPixel;
  const std::int64_t raysPerPass =
      static_cast<std::int64_t>(mToolset.mPerformanceConfig.mMaxThousandRaysPerPass) * 1024;
  const std::int64_t band =
      std::max<std::int64_t>(1, std::min(height, raysPerPass / (width * samples)));
  for (std::int64_t first = 0; first < height;) {
    const std::int64_t end = std::min(height, first + band);
    bool rendered = false;
    try {
      rendered = renderLines(frameNumber, static_cast<int>(first), static_cast<int>(end));
    } catch (...) {
      fillLines(static_cast<int>(first));
      throw;
    }
    if (!rendered) {
      fillLines(static_cast<int>(end));
      reportProgress(frameNumber, false, false);
      return false;
    }
    first = end;
  }
  if (reportProgress(frameNumber, true, false)) return true;
  reportProgress(frameNumber, false, false);
  return false;
}

bool BackgroundRender::renderLines(int frameNumber, int firstLine, int endLine) {
  if (mSamplesSourceFrame) return renderPass(frameNumber, firstLine, endLine, 0);
  const std::size_t rayCount = static_cast<std::size_t>(mWidth) *
                               static_cast<std::size_t>(mToolset.mSamplingConfig.mSamplesPerPixel) *
                               static_cast<std::size_t>(endLine - firstLine);
  prepareRays(frameNumber, rayCount);
  return renderPass(frameNumber, firstLine, endLine, rayCount);
}

void BackgroundRender::prepareRays(int frameNumber, std::size_t rayCount) {
  // Groups that are kept get their setColour in the pass's first step, on their threads.
  if (mRays.size() == rayCount) return;
  // The old groups go before their memory is reused or freed.
  mRays.clear();
  mRays.resize(rayCount);
  const Colour background = backgroundColour();
  if (!mRayGroupMemory || mRayGroupMemory->capacity() < rayCount) {
    mRayGroupMemory.reset();
    mRayGroupMemory = mRayGroupFactory->allocate(rayCount);
  }
  if (!mRayGroupMemory) {
    // A factory that makes its groups one at a time: in ray order, on this thread.
    const geometry::Point3<double> zero(0.0, 0.0, 0.0);
    for (Ray& ray : mRays) ray.mRayGroup = mRayGroupFactory->create(zero, frameNumber, background);
    return;
  }
  // Made in place by the threads that use them, so that their pages are first touched there.
  clearErrors();
  runInChunks([&](int, RayIterator begin, RayIterator end) {
    for (auto it = begin; it != end; ++it) {
      const std::size_t slot = static_cast<std::size_t>(it - mRays.begin());
      it->mRayGroup = mRayGroupFactory->createIn(*mRayGroupMemory, slot, frameNumber, background);
    }
  });
  try {
    throwErrors();
  } catch (...) {
    // No band runs on rays some of which have no group.
    mRays.clear();
    throw;
  }
}

Colour BackgroundRender::backgroundColour() const {
  return Colour{{mToolset.mBackground.mX, mToolset.mBackground.mY, mToolset.mBackground.mZ}};
}

geometry::Point3<double> BackgroundRender::sampleRay(int firstLine, std::size_t index) const {
  const std::size_t samples = static_cast<std::size_t>(mToolset.mSamplingConfig.mSamplesPerPixel);
  const std::size_t pixel = index / samples;
  const int x = static_cast<int>(pixel % static_cast<std::size_t>(mWidth));
  const int y = firstLine + static_cast<int>(pixel / static_cast<std::size_t>(mWidth));
  if (samples == 1) return pixelRay(mCurrentFrame, x, y);
  const Offset& offset = sampleOffsets(static_cast<int>(samples))[index % samples];
  return pixelRay(mCurrentFrame, x + offset.mX, y + offset.mY);
}

bool BackgroundRender::renderPass(int frameNumber, int firstLine, int endLine,
                                  std::size_t /*rayCount*/) {
  if (mSamplesSourceFrame) {
    // The groups would want this frame alone, whatever their rays meet.
    mIntersectingFrames.assign(1, frameNumber - 1);
    checkFrameIndices(mIntersectingFrames);
    mNextLine.store(0, std::memory_order_relaxed);
    mWorldFromOutput = rowByRow(mCurrentFrame.getRotation());
    mSourceFromWorld = rowByRow(
        mInputClip->getCameraMove().mFrames[static_cast<std::size_t>(frameNumber - 1)]
            .getInverseRotation());
  } else {
    intersectFrames(frameNumber, firstLine);
  }
  clearErrors();
  if (mIntersectingFrames.empty()) {
    writeColours(firstLine, endLine);
    return true;
  }
  // The wanted frames are fetched by the loading thread into a window of a step's frames, and
  // every thread samples its rays in every frame, in ascending order, as many frames at a time
  // as are in. The threads stop after each frame whose index is a multiple of 20 until the
  // render thread has reported progress there, which may end the pass.
  const std::vector<int>& frames = mIntersectingFrames;
  auto gateEnd = [&frames](std::size_t from) {
    for (std::size_t k = from; k < frames.size(); ++k) {
      if (frames[k] % 20 == 0) return k + 1;
    }
    return frames.size();
  };
  const int users = mTaskQueue ? mThreadCount : 1;
  const std::size_t step = framesPerStep();
  const int loaders = loaderCount(step);
  // The first load holds the clip's movie until its frame is copied: the others read through
  // readers of their own, made before they start.
  if (loaders > 1) mInputClip->addReaders(loaders - 1);
  FrameWindow window(*mInputClip, frames, step, users, gateEnd(0), loaders);
  if (!mLoadQueue || mLoadQueue->getThreadCount() != loaders) {
    if (mLoadQueue) mLoadQueue->joinAll();
    mLoadQueue = std::make_unique<threads::TaskQueue>(loaders);
  }
  for (int k = 0; k < loaders; ++k) {
    if (mLoadQueue->push([&window] { window.load(); }) == threads::QueueResult::Done) continue;
    // The users, who never came, leave first: the last loader to end waits for them.
    for (int user = 0; user < users; ++user) window.leave(user);
    for (int j = k; j < loaders; ++j) window.skipLoader();
    window.finish();
    throw exception::Exception("renderer: cannot start loading input frames");
  }
  bool stopped = false;
  std::exception_ptr reportError;
  runOnThreads([&](int thread) {
    // Whatever ends this thread's part, the window hears of it: an error ends everyone's.
    struct Leave {
      FrameWindow& mWindow;
      int mThread;
      bool mDone = false;
      ~Leave() {
        if (!mDone) mWindow.close();
        mWindow.leave(mThread);
      }
    } leave{window, thread};
    for (std::size_t at = 0; at < frames.size();) {
      const std::size_t in = window.take(at);
      if (in == at) break;
      if (mSamplesSourceFrame) {
        sampleSourceLines(window, firstLine, endLine);
      } else {
        // Thread i of n samples the blocks i, i + n, ... of the band's kSampleBlocks n blocks:
        // its rays lie all over the band, so that each thread meets about as many frames as
        // another and none holds the window back, and each block's rays lie together in the
        // frames they meet.
        const std::size_t blocks = kSampleBlocks * static_cast<std::size_t>(users);
        for (std::size_t block = static_cast<std::size_t>(thread); block < blocks;
             block += static_cast<std::size_t>(users)) {
          const std::size_t rays = mRays.size();
          sampleRays(mRays.begin() + static_cast<std::ptrdiff_t>(rays * block / blocks),
                     mRays.begin() + static_cast<std::ptrdiff_t>(rays * (block + 1) / blocks),
                     window, frames[in - 1]);
        }
      }
      window.done(thread, in);
      at = in;
      if (thread != 0 || frames[at - 1] % 20 != 0) continue;
      if (!window.waitAllDone(at)) break;
      bool carryOn = false;
      try {
        carryOn = reportProgress(frameNumber, false, false);
      } catch (...) {
        reportError = std::current_exception();
      }
      if (!carryOn) {
        stopped = !reportError;
        break;
      }
      window.open(gateEnd(at));
    }
    leave.mDone = !stopped && !reportError;
  });
  window.finish();
  throwErrors();
  if (reportError) std::rethrow_exception(reportError);
  // No more than the cache holds beside this pass's frames, which a next band of lines wants.
  if (!stopped && mSamplesSourceFrame && mFramePosition != kNoPosition && step > 1) {
    // The frames of the next passes are read one after another, as a movie decodes them, while
    // this pass's frame is written and the next ones are sampled; the cache keeps them beside
    // this one.
    readAhead(mFramePosition, step - 1);
  } else if (!stopped && frames.size() < step) {
    prefetchAfter(frames.back(), std::min(loaders, static_cast<int>(step - frames.size())));
  }
  if (!mSamplesSourceFrame) writeColours(firstLine, endLine);
  return !stopped;
}

void BackgroundRender::prefetchAfter(int lastFrame, int count) {
  // A clip rendered along its own move wants, in its next pass, the frames just after the ones
  // of this pass: the loaders, idle until that pass, bring them into the cache meanwhile, so
  // that their decoding runs beside this pass's writing and the next pass's intersections.
  const int frameCount = mInputClip->getInputFrameIndices().size();
  InputClip& clip = *mInputClip;
  for (int index = lastFrame + 1; index <= lastFrame + count && index < frameCount; ++index) {
    mLoadQueue->push([&clip, index] {
      try {
        std::shared_ptr<InputClip::FrameImage> keepAlive;
        clip.getFrame(index, keepAlive);
        clip.releaseFrame(index);
      } catch (...) {
        // The pass that wants the frame reads it again and reports what fails.
      }
    });
  }
}

void BackgroundRender::readAhead(std::size_t position, std::size_t count) {
  const std::vector<OutputFrame>& outputs = mRenderCamera.getFrames();
  const int frameCount = static_cast<int>(mInputClip->getInputFrameIndices().size());
  const std::size_t end = std::min(outputs.size(), position + 1 + count);
  {
    std::lock_guard<std::mutex> lock(mAheadMutex);
    for (std::size_t k = std::max(mAheadEnd, position + 1); k < end; ++k) {
      // The frame a pass of that output frame samples (renderPass), where it has one.
      const int index = outputs[k].mFrameNumber - 1;
      if (outputs[k].mRender && index >= 0 && index < frameCount) mAheadFrames.push_back(index);
    }
    mAheadEnd = std::max(mAheadEnd, end);
    if (mReadingAhead || mAheadFrames.empty()) return;
    mReadingAhead = true;
  }
  if (!mAheadQueue) mAheadQueue = std::make_unique<threads::TaskQueue>(1);
  const threads::QueueResult pushed = mAheadQueue->push([this] {
    InputClip& clip = *mInputClip;
    for (;;) {
      int index = 0;
      {
        std::lock_guard<std::mutex> lock(mAheadMutex);
        if (mAheadFrames.empty()) {
          mReadingAhead = false;
          return;
        }
        index = mAheadFrames.front();
        mAheadFrames.pop_front();
      }
      try {
        std::shared_ptr<InputClip::FrameImage> keepAlive;
        if (!clip.getFrame(index, keepAlive).isEmpty() && !keepAlive) clip.releaseFrame(index);
      } catch (...) {
        // The pass that wants the frame reads it again and reports what fails.
      }
    }
  });
  if (pushed != threads::QueueResult::Done) {
    std::lock_guard<std::mutex> lock(mAheadMutex);
    mAheadFrames.clear();
    mReadingAhead = false;
  }
}

void BackgroundRender::stopReadingAhead() {
  if (!mAheadQueue) return;
  {
    std::lock_guard<std::mutex> lock(mAheadMutex);
    mAheadFrames.clear();
  }
  mAheadQueue->joinAll();
  mAheadQueue.reset();
  mAheadEnd = 0;
}

std::size_t BackgroundRender::framesPerStep() const {
  const std::uint64_t frameBytes = 12ull * static_cast<std::uint64_t>(mInputClip->getFrameWidth()) *
                                   static_cast<std::uint64_t>(mInputClip->getFrameHeight());
  if (frameBytes == 0) return kFramesPerStep;
  const std::uint64_t fit = mInputClip->getFrameCacheLimit() / frameBytes;
  return static_cast<std::size_t>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(kFramesPerStep, fit)));
}

int BackgroundRender::loaderCount(std::size_t step) const {
  // A movie whose frames decode from the ones before is read best by one thread, in order.
  const movie::Movie& movie = mInputClip->getMovie();
  if (!movie.isImageSequence()) return 1;
  const std::size_t threads = static_cast<std::size_t>(std::max(1, mThreadCount));
  const std::size_t wanted = movie.getFileNames().empty()
                                 ? std::min(kMaxLoaders, (threads + 3) / 4)
                                 : std::min(kMaxFileLoaders, threads);
  return static_cast<int>(std::max<std::size_t>(1, std::min(wanted, step)));
}

void BackgroundRender::intersectFrames(int frameNumber, int firstLine) {
  mIntersectingFrames.clear();
  clearErrors();
  InputClip& clip = *mInputClip;
  std::vector<RayIntersectionParams> frames;
  const image::FrameToImage mapping(clip.getFrameWidth(), clip.getFrameHeight(),
                                    clip.getPixelAspectRatio());
  if (mRayGroupFactory->needsIntersection()) {
    const std::vector<Frame>& cameras = clip.getCameraMove().mFrames;
    const BandCone band = bandCone(firstLine);
    const double limitY = 1.0 / mapping.getFrameAspectRatio();
    for (int i = 0; i < static_cast<int>(cameras.size()); ++i) {
      const Frame& frame = cameras[i];
      if (band.misses(frame, limitY)) continue;
      frames.push_back(RayIntersectionParams{
          mRays.begin(), mRays.end(), frame.getFocalLength() / mCurrentFrame.getFocalLength(),
          clip.getActionRegion(i), i, frame, mapping, rowByRow(frame.getInverseRotation())});
    }
  }
  // One step: every thread starts its groups for the band (colour, the direction of their pixel
  // sample, reset), offers them every frame in ascending order (groups that keep their N nearest
  // frames alone, those N: see NearestSearch) and collects the frames they want into a set of its
  // own; the sets are merged afterwards.
  const int nearestFrames = mRayGroupFactory->nearestFramesOnly();
  const std::size_t nearestCount = static_cast<std::size_t>(std::max(0, nearestFrames));
  const NearestSearch search(nearestCount > 0 ? frames : std::vector<RayIntersectionParams>{});
  std::vector<std::set<int>> wanted(static_cast<std::size_t>(mThreadCount));
  const Colour background = backgroundColour();
  mNextFrames.resize(mRays.size());
  runInChunks([&](int thread, RayIterator chunk, RayIterator chunkEnd) {
    std::set<int>& indices = wanted[static_cast<std::size_t>(thread)];
    // A chunk of groups at a time meets every frame, so that it stays in the processor's cache;
    // each group still meets the frames in ascending order.
    for (auto it = chunk; it != chunkEnd; ++it) {
      RayGroup& group = *it->mRayGroup;
      group.setColour(frameNumber, background);
      group.mDirection = sampleRay(firstLine, static_cast<std::size_t>(it - mRays.begin()));
      group.reset(frameNumber);
    }
    if (search.mValid) {
      intersectNearest(chunk, chunkEnd, frames, search, nearestCount);
    } else {
      for (const RayIntersectionParams& frame : frames) {
        intersectRays(thread, RayIntersectionParams{chunk, chunkEnd, frame.mFocalRatio,
                                                    frame.mRegion, frame.mFrameIndex, frame.mFrame,
                                                    frame.mMapping, frame.mInverse});
      }
    }
    for (auto it = chunk; it != chunkEnd; ++it) {
      const RayGroup& group = *it->mRayGroup;
      group.collectFrames(indices);
      mNextFrames[static_cast<std::size_t>(it - mRays.begin())] = group.nextFrame(-1);
    }
  });
  throwErrors();
  std::set<int> all;
  for (const auto& indices : wanted) all.insert(indices.begin(), indices.end());
  mIntersectingFrames.assign(all.begin(), all.end());
  checkFrameIndices(mIntersectingFrames);
  mFramePositions.assign(clip.getCameraMove().mFrames.size(), kNoPosition);
  for (std::size_t k = 0; k < mIntersectingFrames.size(); ++k) {
    mFramePositions[static_cast<std::size_t>(mIntersectingFrames[k])] = k;
  }
}

BackgroundRender::BandCone BackgroundRender::bandCone(int firstLine) const {
  BandCone cone;
  const std::size_t perLine = static_cast<std::size_t>(mWidth) *
                              static_cast<std::size_t>(mToolset.mSamplingConfig.mSamplesPerPixel);
  if (perLine == 0 || mRays.empty()) return cone;
  const double lines = static_cast<double>(mRays.size() / perLine);
  // The pixel samples lie within half a pixel of their centres: a pixel more on every side.
  const double left = -1.5;
  const double right = mWidth + 0.5;
  const double top = firstLine - 1.5;
  const double bottom = firstLine + lines + 0.5;
  // The angle from the axis grows with the distance from the point the axis meets, so the
  // farthest corner bounds every ray of the band.
  cone.mAxis = pixelRay(mCurrentFrame, mCentreX, mCentreY);
  const double axisLength = cone.mAxis.length();
  if (!(axisLength > 0.0) || !std::isfinite(axisLength)) return cone;
  double widest = 0.0;
  for (const double x : {left, right}) {
    for (const double y : {top, bottom}) {
      const geometry::Point3<double> corner = pixelRay(mCurrentFrame, x, y);
      const double cosine = geometry::dot(corner, cone.mAxis) / (corner.length() * axisLength);
      widest = std::max(widest, std::acos(std::clamp(cosine, -1.0, 1.0)));
    }
  }
  if (!std::isfinite(widest)) return cone;
  cone.mAxis = cone.mAxis * (1.0 / axisLength);
  cone.mHalfAngle = widest;
  cone.mValid = true;
  return cone;
}

bool BackgroundRender::BandCone::misses(const Frame& frame, double limitY) const {
  // A rolling-shutter model moves the points it projects: such a frame is always tried.
  if (!mValid || frame.getRollingShutter() != nullptr) return false;
  const double f = frame.getFocalLength();
  if (!(f > 0.0) || !std::isfinite(f)) return false;
  // The frame takes what projects within x and y of its limits: the cone through its corners.
  const double reach = std::atan(std::hypot(1.0, limitY) / f);
  const geometry::Point3<double> axis = frame.getRotation().rotate(geometry::Point3<double>(0, 0, 1));
  const double length = axis.length();
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  const double apart = std::acos(std::clamp(geometry::dot(axis, mAxis) / length, -1.0, 1.0));
  // A margin far above the rounding of these angles.
  return apart > mHalfAngle + reach + 1e-6;
}

void BackgroundRender::intersectRays(int /*threadIndex*/, const RayIntersectionParams& params) {
  const InputClip& clip = *mInputClip;
  const HitLimits limits{1.0 / params.mMapping.getFrameAspectRatio(), clip.getFrameWidth() - 0.5,
                         clip.getFrameHeight() - 0.5};
  for (auto it = params.mBegin; it != params.mEnd; ++it) {
    RayGroup& group = *it->mRayGroup;
    geometry::Point2<double> p;
    if (hitFrame(group.mDirection, params, limits, p)) group.addRay(params.mFrameIndex, params.mFrame, p);
  }
}

void BackgroundRender::intersectNearest(RayIterator begin, RayIterator end,
                                        const std::vector<RayIntersectionParams>& frames,
                                        const NearestSearch& search, std::size_t count) const {
  const InputClip& clip = *mInputClip;
  const HitLimits limits{1.0 / frames.front().mMapping.getFrameAspectRatio(),
                         clip.getFrameWidth() - 0.5, clip.getFrameHeight() - 0.5};
  const std::vector<NearestSearch::Block>& blocks = search.mBlocks;
  NearestHits nearest(count);
  // Neighbouring rays find their nearest frames in the same block: the first tried.
  std::size_t hint = 0;
  for (auto it = begin; it != end; ++it) {
    RayGroup& group = *it->mRayGroup;
    const geometry::Point3<double>& direction = group.mDirection;
    nearest.mHits.clear();
    const double length = direction.length();
    const bool bounded = length > 0.0 && std::isfinite(length);
    const geometry::Point3<double> unit = bounded ? direction * (1.0 / length) : direction;
    // Of the reach, the least angle from a frame's axis at which the ray may still land as near
    // its centre as the N-th frame held: the cosine and sine, for the distance held.
    const NearestSearch::Reach* reach = nullptr;
    NearestSearch::Reach current;
    auto update = [&] {
      if (!bounded || !nearest.full()) return;
      if (reach && nearest.worst() == current.mHeld) return;
      current = search.reach(nearest.worst());
      reach = current.mSkips ? &current : nullptr;
    };
    auto meet = [&](const NearestSearch::Block& block) {
      for (std::size_t k = block.mFirst; k < block.mEnd; ++k) {
        if (reach && geometry::dot(unit, search.mAxes[k]) < reach->mCos - 1e-12) continue;
        geometry::Point2<double> p;
        if (!hitFrame(direction, frames[k], limits, p)) continue;
        if (nearest.offer(NearestHits::Hit{centreDistance(p), frames[k].mFrameIndex, k, p}))
          update();
      }
    };
    // Outwards from the hint, the blocks that hold the frames next to the nearest found so far
    // come first, so that the reach is soon the least it becomes.
    meet(blocks[hint]);
    for (std::size_t step = 1; step <= std::max(hint, blocks.size() - 1 - hint); ++step) {
      for (const std::size_t b : {hint - step, hint + step}) {
        // Below 0 the index wraps beyond the last block.
        if (b >= blocks.size()) continue;
        const NearestSearch::Block& block = blocks[b];
        // Skipped where the ray lies farther from the block's axis than the reach and the
        // block's half angle together.
        if (reach && geometry::dot(unit, block.mAxis) <
                         reach->mCos * block.mCos - reach->mSin * block.mSin - 1e-12)
          continue;
        meet(block);
      }
    }
    if (!nearest.mHits.empty()) hint = nearest.mHits.front().mFrame / NearestSearch::kBlockFrames;
    // Offered in ascending index, as the frames come to every other group.
    std::sort(nearest.mHits.begin(), nearest.mHits.end(),
              [](const NearestHits::Hit& a, const NearestHits::Hit& b) { return a.mIndex < b.mIndex; });
    for (const NearestHits::Hit& hit : nearest.mHits)
      group.addRay(hit.mIndex, frames[hit.mFrame].mFrame, hit.mPoint);
  }
}

void BackgroundRender::sampleRays(RayIterator begin, RayIterator end, const FrameWindow& window,
                                  int lastFrame) {
  // Each group meets only the frames it wants, in ascending order, from the first it has not
  // yet met up to the last frame in; the rest of the window it skips with one comparison.
  const double focalLength = mCurrentFrame.getFocalLength();
  const image::SamplingConfig& sampling = mToolset.mSamplingConfig;
  for (auto it = begin; it != end; ++it) {
    int& next = mNextFrames[static_cast<std::size_t>(it - mRays.begin())];
    while (next <= lastFrame) {
      const FrameWindow::Fetched& frame = window.at(positionOf(next));
      sampleFrame(*it, *frame.mRegion, frame.mCamera->getFocalLength() / focalLength,
                  *frame.mCamera, frame.mMapping, frame.mFrame->view(), sampling);
      next = it->mRayGroup->nextFrame(next);
    }
  }
}

void BackgroundRender::sampleSourceLines(const FrameWindow& window, int firstLine, int endLine) {
  const FrameWindow::Fetched& fetched = window.at(0);
  const Frame& camera = *fetched.mCamera;
  const double focalLength = mCurrentFrame.getFocalLength();
  SourceLine line{fetched.mFrame->view(),
                  fetched.mMapping,
                  camera,
                  mToolset.mSamplingConfig,
                  sampleOffsets(mToolset.mSamplingConfig.mSamplesPerPixel),
                  backgroundColour(),
                  mWorldFromOutput,
                  mSourceFromWorld,
                  camera.getFocalLength() / focalLength,
                  focalLength,
                  mXScale,
                  mYScale * mYFactor,
                  mCentreX,
                  mCentreY,
                  mWidth};
  float* const planes[3] = {mImageView.plane(0), mImageView.plane(1), mImageView.plane(2)};
  for (;;) {
    const int first = firstLine + mNextLine.fetch_add(kSourceLines, std::memory_order_relaxed);
    if (first >= endLine) return;
    for (int y = first; y < std::min(endLine, first + kSourceLines); ++y) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * mWidth;
      float* const rows[3] = {planes[0] + at, planes[1] + at, planes[2] + at};
      // The sampler's method chosen once a line, so that its own choice leaves the loop.
      switch (line.mSampling.mMethod) {
        case image::SamplingConfig::kNearest:
          line.render(y, rows, [](const auto& view, const auto& point, Colour& colour) {
            return image::sampleNearest(view, point, colour);
          });
          break;
        case image::SamplingConfig::kBilinear:
          line.render(y, rows, [](const auto& view, const auto& point, Colour& colour) {
            return image::sampleBilinear(view, point, colour);
          });
          break;
        default:
          line.render(y, rows, [&line](const auto& view, const auto& point, Colour& colour) {
            return line.mSampling.sample(view, point, colour);
          });
          break;
      }
    }
  }
}

std::size_t BackgroundRender::positionOf(int frameIndex) const {
  const std::size_t position =
      frameIndex >= 0 && static_cast<std::size_t>(frameIndex) < mFramePositions.size()
          ? mFramePositions[static_cast<std::size_t>(frameIndex)]
          : kNoPosition;
  if (position != kNoPosition) return position;
  // A group whose nextFrame names a frame that its collectFrames did not.
  throw exception::Exception("renderer: invalid intersecting frame index: " +
                             std::to_string(frameIndex));
}

template <typename Work>
void BackgroundRender::runOnThreads(const Work& work) {
  auto runThread = [this, &work](int thread) {
    std::string text;
    try {
      work(thread);
      return;
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
    }
    // An error without a text is an error all the same.
    recordError(thread, text.empty() ? "unknown error" : text);
  };
  if (mTaskQueue) {
    for (int j = 1; j < mThreadCount; ++j) {
      mTaskQueue->push([this, runThread, j] {
        runThread(j);
        mBarrier->wait();
        boost::this_thread::yield();
      });
    }
  }
  runThread(0);
  mBarrier->wait();
  boost::this_thread::yield();
}

template <typename Work>
void BackgroundRender::runInChunks(const Work& work) {
  // No thread of the last call touches the counter once past its barrier.
  mNextChunk.store(0, std::memory_order_relaxed);
  const std::size_t count = chunkCount();
  runOnThreads([&](int thread) {
    for (;;) {
      const std::size_t chunk = mNextChunk.fetch_add(1, std::memory_order_relaxed);
      if (chunk >= count) return;
      const auto [begin, end] = chunkRange(chunk);
      work(thread, begin, end);
    }
  });
}

std::size_t BackgroundRender::chunkRays() const {
  // A band of few rays is still shared by every thread, a few chunks each.
  const std::size_t threads = static_cast<std::size_t>(mThreadCount);
  return std::clamp<std::size_t>(mRays.size() / (4 * threads), 1,
                                 static_cast<std::size_t>(kChunk));
}

std::size_t BackgroundRender::chunkCount() const {
  const std::size_t rays = chunkRays();
  return (mRays.size() + rays - 1) / rays;
}

std::pair<BackgroundRender::RayIterator, BackgroundRender::RayIterator>
BackgroundRender::chunkRange(std::size_t chunk) {
  const std::size_t rays = chunkRays();
  const std::size_t first = chunk * rays;
  const std::size_t end = std::min(mRays.size(), first + rays);
  return {mRays.begin() + static_cast<std::ptrdiff_t>(first),
          mRays.begin() + static_cast<std::ptrdiff_t>(end)};
}

void BackgroundRender::checkFrameIndices(const std::vector<int>& indices) const {
  const int count = static_cast<int>(mInputClip->getCameraMove().mFrames.size());
  for (const int index : indices) {
    exception::throwUnless(index >= 0 && index < count,
                           "renderer: invalid intersecting frame index: " + std::to_string(index));
  }
}

void BackgroundRender::writeColours(int firstLine, int endLine) {
  const std::size_t samples = static_cast<std::size_t>(mToolset.mSamplingConfig.mSamplesPerPixel);
  const float share = static_cast<float>(1.0 / static_cast<double>(samples));
  const std::size_t width = static_cast<std::size_t>(mWidth);
  // Each thread writes the pixels whose first sample lies in its range of rays.
  clearErrors();
  runInChunks([&](int, RayIterator begin, RayIterator end) {
    const std::size_t first = static_cast<std::size_t>(begin - mRays.begin());
    const std::size_t last =
        std::min(static_cast<std::size_t>(end - mRays.begin()),
                 static_cast<std::size_t>(endLine - firstLine) * width * samples);
    for (std::size_t pixel = (first + samples - 1) / samples; pixel * samples < last; ++pixel) {
      Colour colour = mRays[pixel * samples].mRayGroup->getColour();
      if (samples > 1) {
        // The mean of the pixel's samples.
        for (std::size_t s = 1; s < samples; ++s) {
          const Colour more = mRays[pixel * samples + s].mRayGroup->getColour();
          for (int c = 0; c < 3; ++c) colour[c] += more[c];
        }
        for (int c = 0; c < 3; ++c) colour[c] *= share;
      }
      setPixel(static_cast<int>(pixel % width), firstLine + static_cast<int>(pixel / width),
               colour);
    }
  });
  throwErrors();
}

void BackgroundRender::recordError(int threadIndex, const std::string& text) {
  std::lock_guard<std::mutex> lock(mErrorMutex);
  mErrors[threadIndex] = text;
}

void BackgroundRender::clearErrors() {
  std::lock_guard<std::mutex> lock(mErrorMutex);
  mErrors.clear();
}

std::string BackgroundRender::formatErrors() const {
  std::lock_guard<std::mutex> lock(mErrorMutex);
  std::ostringstream out;
  out << "thread ";
  bool first = true;
  for (const auto& [thread, text] : mErrors) {
    if (!first) out << '\n';
    first = false;
    out << thread << ": " << text;
  }
  return out.str();
}

void BackgroundRender::throwErrors() const {
  bool any = false;
  {
    std::lock_guard<std::mutex> lock(mErrorMutex);
    any = !mErrors.empty();
  }
  if (any) throw exception::Exception(formatErrors());
}

}  // namespace marquelle::core::render
