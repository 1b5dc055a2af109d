#pragma once

// A movie of frames held in memory, numbered from 1, for the tests of code that reads footage
// through core::movie::Movie: seeks can be made to fail or to land on another frame, and every
// seek is recorded. Clones share the frames and a log of their own with the movie they came
// from, so a test can see how often its movie was cloned and what the clones sought. Header-only;
// a test that includes it links core_movie.
//
// Threads: like any movie, one thread at a time per movie or clone; the shared log takes a lock,
// so clones may be used on different threads.

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/image/image.h"
#include "core/movie/movie.h"
#include "core/movie/video_track.h"

namespace marquelle::testing {

class MemoryMovie : public core::movie::Movie, public core::movie::VideoTrack {
 public:
  explicit MemoryMovie(std::vector<core::image::Image<float, 3>> frames, double pixelAspect = 1.0)
      : mFrames(std::make_shared<std::vector<core::image::Image<float, 3>>>(std::move(frames))),
        mLog(std::make_shared<Log>()),
        mPixelAspect(pixelAspect) {}
  MemoryMovie(MemoryMovie&&) = default;

  // Frame numbers whose seek fails, and whose seek lands on the next frame instead; a clone
  // starts with the sets of its source.
  std::set<int> mFailingSeeks;
  std::set<int> mMisplacedSeeks;
  // Called by the clones at every seek, with the frame number, before it is made (a test holds a
  // worker there); clones copy it from their source.
  std::function<void(int)> mCloneSeekHook;
  // The frame numbers this movie (not its clones) was asked to seek, in order.
  std::vector<int> mSeeks;

  // How many clones were made of this movie and of its clones.
  int cloneCount() const {
    std::lock_guard<std::mutex> lock(mLog->mMutex);
    return mLog->mClones;
  }
  // The frame numbers that the clones of this movie were asked to seek, in order.
  std::vector<int> cloneSeeks() const {
    std::lock_guard<std::mutex> lock(mLog->mMutex);
    return mLog->mSeeks;
  }
  // How often the clones sought frame number `frame`.
  int cloneSeekCount(int frame) const {
    const std::vector<int> seeks = cloneSeeks();
    return static_cast<int>(std::count(seeks.begin(), seeks.end(), frame));
  }

  // Movie
  std::unique_ptr<Movie> clone() const override {
    std::unique_ptr<MemoryMovie> copy(new MemoryMovie(*this));
    std::lock_guard<std::mutex> lock(mLog->mMutex);
    ++mLog->mClones;
    return copy;
  }
  void refresh() override {}
  std::string getFileName() const override { return "memory"; }
  std::string getDirectory() const override { return ""; }
  std::string getFileSpec() const override { return ""; }
  std::vector<std::string> getFileNames() const override { return {}; }
  std::string getDisplayName() const override { return "memory"; }
  double getDuration() override { return static_cast<double>(mFrames->size()); }
  VideoTrack& getVideoTrack() override { return *this; }
  const VideoTrack& getVideoTrack() const override { return *this; }
  bool seekToTime(double, bool) override { return false; }
  bool seekToFrame(int frame, bool) override {
    if (mIsClone && mCloneSeekHook) mCloneSeekHook(frame);
    if (mIsClone) {
      std::lock_guard<std::mutex> lock(mLog->mMutex);
      mLog->mSeeks.push_back(frame);
    } else {
      mSeeks.push_back(frame);
    }
    if (mFailingSeeks.count(frame) || frame < 1 || frame > static_cast<int>(mFrames->size())) {
      return false;
    }
    mCurrent = mMisplacedSeeks.count(frame) ? frame + 1 : frame;
    return true;
  }
  bool advanceToFrame(int frame) override { return seekToFrame(frame, true); }
  bool gotoFrame(int frame) override { return seekToFrame(frame, true); }
  int getKeyframeSpacing() override { return 1; }
  bool decodeNextFrame() override { return seekToFrame(mCurrent + 1, true); }
  bool isImageSequence() const override { return true; }
  std::string describe() override { return "memory movie"; }
  core::movie::VideoDescriptor getVideoDescriptor() const override { return {}; }
  bool setVideoDescriptor(const core::movie::VideoDescriptor&) override { return false; }
  double getKeyframeInterval() override { return 0.0; }
  void startReading() override {}
  void stopReading() override {}
  bool isReading() override { return false; }
  void flush() override {}
  void disableThreadCheck() override {}

  // Track
  double getDuration() const override { return static_cast<double>(mFrames->size()); }
  double getStartTime() const override { return 0.0; }
  Movie& getMovie() override { return *this; }
  const Movie& getMovie() const override { return *this; }
  int getTrackIndex() const override { return 0; }

  // VideoTrack
  void resetDecoder() override {}
  int getFrameCount() override { return static_cast<int>(mFrames->size()); }
  int getNextFrame() override { return decodeNextFrame() ? mCurrent : 0; }
  void interrupt() override {}
  int getFrameNumber() override { return mCurrent; }
  double getFrameTime() override { return mCurrent; }
  double getTimeOfFrame(int frame) override { return frame; }
  double getSeekTimeOfFrame(int frame) override { return frame; }
  int getFrameAtTime(double seconds) override { return static_cast<int>(seconds); }
  int getWidth() const override { return mFrames->empty() ? 0 : (*mFrames)[0].width(); }
  int getHeight() const override { return mFrames->empty() ? 0 : (*mFrames)[0].height(); }
  double getPixelAspectRatio() const override { return mPixelAspect; }
  double getFrameRate() const override { return 25.0; }
  int getBitRate() const override { return 0; }
  int getPixelFormat() const override { return 0; }
  double getQuality() const override { return 1.0; }
  core::movie::FrameInfo getFrameInfo() override { return core::movie::FrameInfo(); }
  // Packed 8-bit RGB of the current frame.
  const unsigned char* getRgbData() override {
    const FrameView view = getFrameView();
    mRgb.resize(static_cast<std::size_t>(view.width()) * view.height() * 3);
    for (int i = 0; i < view.width() * view.height(); ++i) {
      for (int p = 0; p < 3; ++p) {
        const float v = std::min(1.0f, std::max(0.0f, view.plane(p)[i]));
        mRgb[3 * i + p] = static_cast<unsigned char>(v * 255.0f + 0.5f);
      }
    }
    return mRgb.data();
  }
  float* getRedPlane() override { return getFrameView().plane(0); }
  float* getGreenPlane() override { return getFrameView().plane(1); }
  float* getBluePlane() override { return getFrameView().plane(2); }
  FrameView getFrameView() override {
    if (mFrames->empty()) return FrameView();
    const int index = std::min(std::max(mCurrent, 1), static_cast<int>(mFrames->size())) - 1;
    return (*mFrames)[index].view();
  }
  FrameView getSquarePixelFrameView() override { return getFrameView(); }
  int getDecodeDelay() override { return 0; }
  bool isQueueEmpty() override { return true; }

 private:
  struct Log {
    std::mutex mMutex;
    int mClones = 0;
    std::vector<int> mSeeks;
  };

  // A clone: the same frames, log and seek sets, positioned before the first frame.
  MemoryMovie(const MemoryMovie& other)
      : core::movie::Track(),
        core::movie::Movie(),
        core::movie::VideoTrack(),
        mFailingSeeks(other.mFailingSeeks),
        mMisplacedSeeks(other.mMisplacedSeeks),
        mCloneSeekHook(other.mCloneSeekHook),
        mFrames(other.mFrames),
        mLog(other.mLog),
        mPixelAspect(other.mPixelAspect),
        mIsClone(true) {}

  std::shared_ptr<std::vector<core::image::Image<float, 3>>> mFrames;
  std::shared_ptr<Log> mLog;
  double mPixelAspect;
  bool mIsClone = false;
  int mCurrent = 0;
  std::vector<unsigned char> mRgb;
};

}  // namespace marquelle::testing
