#include "core/clip/shared_frames.h"

#include <utility>

#include "core/exception/exception.h"
#include "core/image/image_view.h"
#include "core/movie/video_track.h"

namespace marquelle::core::clip {

// ---------------------------------------------------------------------------------------------
// SharedFrames::PicturePool: the pixels of pictures let go, for the next frames. Shared by the
// pictures' deleters, so that it lives as long as any picture of the run.

class SharedFrames::PicturePool {
 public:
  explicit PicturePool(std::size_t kept) : mKept(kept) { mPictures.reserve(kept); }

  image::Image<float, 3> take() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mPictures.empty()) return image::Image<float, 3>();
    image::Image<float, 3> picture = std::move(mPictures.back());
    mPictures.pop_back();
    return picture;
  }

  // Called by deleters: allocates nothing (the list's room is reserved) and throws nothing.
  void give(image::Image<float, 3>&& picture) noexcept {
    if (picture.width() == 0 || picture.height() == 0) return;
    try {
      std::lock_guard<std::mutex> lock(mMutex);
      if (mPictures.size() < mKept) mPictures.push_back(std::move(picture));
    } catch (...) {
      // Not kept: the pixels are freed.
    }
  }

 private:
  const std::size_t mKept;
  std::mutex mMutex;
  std::vector<image::Image<float, 3>> mPictures;
};

// ---------------------------------------------------------------------------------------------
// SharedFrames

std::shared_ptr<const SharedFrames::Frame> SharedFrames::hold(Frame&& frame) const {
  const std::shared_ptr<PicturePool> pool = mPool;
  return std::shared_ptr<const Frame>(new Frame(std::move(frame)), [pool](const Frame* held) {
    std::unique_ptr<Frame> owned(const_cast<Frame*>(held));
    pool->give(std::move(owned->mPicture));
  });
}

std::shared_ptr<const image::Image<float, 3>> SharedFrames::hold(
    image::Image<float, 3>&& picture) const {
  using Picture = image::Image<float, 3>;
  const std::shared_ptr<PicturePool> pool = mPool;
  return std::shared_ptr<const Picture>(
      new Picture(std::move(picture)), [pool](const Picture* held) {
        std::unique_ptr<Picture> owned(const_cast<Picture*>(held));
        pool->give(std::move(*owned));
      });
}

SharedFrames::SharedFrames(const std::map<int, int>& uses, std::size_t keptPictures)
    : mPool(std::make_shared<PicturePool>(keptPictures)) {
  for (const auto& [frame, count] : uses) {
    if (count > 0) mEntries[frame].mUses = count;
  }
}

template <typename Value>
std::shared_ptr<const Value> SharedFrames::makeOnce(
    int frame, std::shared_ptr<const Value> Entry::*value, bool Entry::*making,
    const std::function<bool(const Entry&)>& kept,
    const std::function<std::shared_ptr<const Value>()>& make) {
  std::unique_lock<std::mutex> lock(mMutex);
  for (;;) {
    const auto found = mEntries.find(frame);
    if (found == mEntries.end() || !kept(found->second)) {
      // No pair is left to use it: nothing to share.
      lock.unlock();
      return make();
    }
    Entry& entry = found->second;
    if (entry.*value) return entry.*value;
    if (!(entry.*making)) break;
    mRead.wait(lock);
  }
  mEntries[frame].*making = true;
  lock.unlock();

  std::shared_ptr<const Value> made;
  try {
    made = make();
  } catch (...) {
    lock.lock();
    const auto found = mEntries.find(frame);
    if (found != mEntries.end()) found->second.*making = false;
    mRead.notify_all();
    throw;
  }
  lock.lock();
  const auto found = mEntries.find(frame);
  if (found != mEntries.end()) {
    Entry& entry = found->second;
    entry.*making = false;
    if (kept(entry)) entry.*value = made;
    // Every pair that reads it may have let it go meanwhile (pairs that failed before reading).
    if (entry.mUses <= 0 && !entry.mReading && !entry.mPreparing) mEntries.erase(found);
  }
  mRead.notify_all();
  return made;
}

std::shared_ptr<const SharedFrames::Frame> SharedFrames::get(int frame, const Reader& read) {
  return makeOnce<Frame>(
      frame, &Entry::mFrame, &Entry::mReading, [](const Entry&) { return true; },
      [&] { return hold(read()); });
}

void SharedFrames::release(int frame) {
  std::lock_guard<std::mutex> lock(mMutex);
  const auto found = mEntries.find(frame);
  if (found == mEntries.end()) return;
  // A frame under way is kept for the thread reading or preparing it and the ones waiting for it.
  Entry& entry = found->second;
  if (--entry.mUses <= 0 && !entry.mReading && !entry.mPreparing) mEntries.erase(found);
}

std::shared_ptr<const image::Image<float, 3>> SharedFrames::makePrepared(const Frame& raw,
                                                                         const Prepare& prepare) {
  image::Image<float, 3> picture = takePicture();
  prepare(raw.mPicture.view(), picture);
  return hold(std::move(picture));
}

std::shared_ptr<const image::Image<float, 3>> SharedFrames::prepared(
    int frame, const std::shared_ptr<const Frame>& raw, const Prepare& prepare) {
  // Only the picture of the frame kept for the run's pairs is shared.
  return makeOnce<image::Image<float, 3>>(
      frame, &Entry::mPrepared, &Entry::mPreparing,
      [&raw](const Entry& entry) { return entry.mFrame == raw; },
      [&] { return makePrepared(*raw, prepare); });
}

image::Image<float, 3> SharedFrames::takePicture() { return mPool->take(); }

std::vector<int> SharedFrames::heldFrames() const {
  std::lock_guard<std::mutex> lock(mMutex);
  std::vector<int> held;
  for (const auto& [frame, entry] : mEntries) {
    if (entry.mFrame) held.push_back(frame);
  }
  return held;
}

namespace {

// The frame that `move` positions the movie on, as its track then shows it.
SharedFrames::Frame readFrame(movie::Movie& movie, const std::function<bool(movie::Movie&)>& move,
                              image::Image<float, 3> picture) {
  SharedFrames::Frame read;
  read.mPositioned = move(movie);
  movie::VideoTrack& track = movie.getVideoTrack();
  read.mFrameNumber = track.getFrameNumber();
  track.copyFramePlanesTo(picture);
  read.mPicture = std::move(picture);
  return read;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ReadingMovies

ReadingMovies::ReadingMovies(std::vector<std::unique_ptr<movie::Movie>> movies) {
  for (auto& movie : movies) {
    if (movie) mClones.push_back(Clone{std::move(movie), 0, false});
  }
  exception::throwUnless(!mClones.empty(), "no movie to read shared frames with");
}

ReadingMovies::ReadingMovies(std::function<std::unique_ptr<movie::Movie>()> makeClone,
                             std::size_t count)
    : mMakeClone(std::move(makeClone)), mClones(count) {
  exception::throwUnless(count > 0 && mMakeClone != nullptr, "no movie to read shared frames with");
}

std::size_t ReadingMovies::chooseFor(int frame) const {
  std::size_t before = kNone;
  std::size_t idle = kNone;
  for (std::size_t i = 0; i < mClones.size(); ++i) {
    const Clone& clone = mClones[i];
    // With none before the frame, an idle clone whose place is not known seeks, so that those
    // standing somewhere keep their places for the frames after them.
    if (!clone.mReading && (idle == kNone || (mClones[idle].mFrame > 0 && clone.mFrame <= 0)))
      idle = i;
    if (clone.mFrame <= 0 || clone.mFrame > frame) continue;
    // Nearer before, or as near and idle.
    if (before == kNone || clone.mFrame > mClones[before].mFrame ||
        (clone.mFrame == mClones[before].mFrame && mClones[before].mReading && !clone.mReading)) {
      before = i;
    }
  }
  return before != kNone ? before : idle;
}

bool ReadingMovies::wantedEarlier(std::size_t clone, int frame) const {
  for (auto asked = mAskedFor.begin(); asked != mAskedFor.end() && *asked < frame; ++asked) {
    if (chooseFor(*asked) == clone) return true;
  }
  return false;
}

SharedFrames::Frame ReadingMovies::read(int frame, const std::function<bool(movie::Movie&)>& move,
                                        image::Image<float, 3> picture) {
  std::size_t chosen = kNone;
  {
    std::unique_lock<std::mutex> lock(mMutex);
    const auto asked = mAskedFor.insert(frame);
    // The earliest frame asked for always finds its clone idle or reading, and a reading clone
    // comes back, so every call goes on in the end.
    for (;;) {
      chosen = chooseFor(frame);
      if (chosen != kNone && !mClones[chosen].mReading && !wantedEarlier(chosen, frame)) break;
      mReturned.wait(lock);
    }
    mAskedFor.erase(asked);
    mClones[chosen].mReading = true;
    mClones[chosen].mFrame = frame;
  }
  SharedFrames::Frame read;
  movie::VideoTrack::HeldPlanes planes;
  {
    // The clone goes back however the read ends; after a failed read its position is not known.
    int reached = 0;
    struct GiveBack {
      ReadingMovies& mMovies;
      Clone& mClone;
      const int& mReached;
      ~GiveBack() {
        std::lock_guard<std::mutex> lock(mMovies.mMutex);
        mClone.mReading = false;
        mClone.mFrame = mReached;
        mMovies.mReturned.notify_all();
      }
    } giveBack{*this, mClones[chosen], reached};
    // The lent clone is this thread's alone until it goes back, made or not.
    std::unique_ptr<movie::Movie>& lent = mClones[chosen].mMovie;
    if (!lent) {
      std::lock_guard<std::mutex> making(mMakeMutex);
      lent = mMakeClone();
      exception::throwUnless(lent != nullptr, "no movie to read shared frames with");
    }
    movie::Movie& movie = *lent;
    read.mPositioned = move(movie);
    movie::VideoTrack& track = movie.getVideoTrack();
    read.mFrameNumber = track.getFrameNumber();
    planes = track.holdFramePlanes();
    reached = read.mFrameNumber;
  }
  // The picture is converted once the clone is back, so that the conversions of the frames asked
  // for at once run on their threads side by side while the clone decodes on.
  planes(picture);
  read.mPicture = std::move(picture);
  return read;
}

// ---------------------------------------------------------------------------------------------
// SharedFrameMovie::Track: the clone's track, with the shared frame's number and picture while
// the movie stands on one.

class SharedFrameMovie::Track : public movie::VideoTrack {
 public:
  explicit Track(SharedFrameMovie& movie) : mMovie(movie) {}

  double getDuration() const override { return own().getDuration(); }
  double getStartTime() const override { return own().getStartTime(); }
  movie::Movie& getMovie() override { return mMovie; }
  const movie::Movie& getMovie() const override { return mMovie; }
  int getTrackIndex() const override { return own().getTrackIndex(); }

  void resetDecoder() override {
    mMovie.forgetShared();
    own().resetDecoder();
  }
  int getFrameCount() override { return own().getFrameCount(); }
  int getNextFrame() override {
    mMovie.alignOwn();
    mMovie.forgetShared();
    return own().getNextFrame();
  }
  void interrupt() override { own().interrupt(); }
  int getFrameNumber() override {
    return mMovie.mShared ? mMovie.mShared->mFrameNumber : own().getFrameNumber();
  }
  double getFrameTime() override {
    mMovie.alignOwn();
    return own().getFrameTime();
  }
  double getTimeOfFrame(int frame) override { return own().getTimeOfFrame(frame); }
  double getSeekTimeOfFrame(int frame) override { return own().getSeekTimeOfFrame(frame); }
  int getFrameAtTime(double seconds) override { return own().getFrameAtTime(seconds); }
  int getWidth() const override { return own().getWidth(); }
  int getHeight() const override { return own().getHeight(); }
  double getPixelAspectRatio() const override { return own().getPixelAspectRatio(); }
  double getFrameRate() const override { return own().getFrameRate(); }
  int getBitRate() const override { return own().getBitRate(); }
  int getPixelFormat() const override { return own().getPixelFormat(); }
  double getQuality() const override { return own().getQuality(); }
  movie::FrameInfo getFrameInfo() override {
    mMovie.alignOwn();
    return own().getFrameInfo();
  }
  bool seekToFrame(int frame, bool flushTracks) override {
    mMovie.forgetShared();
    return own().seekToFrame(frame, flushTracks);
  }
  bool seekToTime(double seconds, bool flushTracks) override {
    mMovie.forgetShared();
    return own().seekToTime(seconds, flushTracks);
  }
  const unsigned char* getRgbData() override {
    mMovie.alignOwn();
    return own().getRgbData();
  }
  float* getRedPlane() override { return getFrameView().getPlane(0); }
  float* getGreenPlane() override { return getFrameView().getPlane(1); }
  float* getBluePlane() override { return getFrameView().getPlane(2); }
  FrameView getFrameView() override {
    return mMovie.mShared ? mMovie.sharedPicture() : own().getFrameView();
  }
  FrameView getSquarePixelFrameView() override {
    mMovie.alignOwn();
    return own().getSquarePixelFrameView();
  }
  std::string describe() override { return own().describe(); }
  int getDecodeDelay() override { return own().getDecodeDelay(); }
  bool isQueueEmpty() override { return own().isQueueEmpty(); }

 private:
  movie::VideoTrack& own() { return mMovie.mOwn->getVideoTrack(); }
  const movie::VideoTrack& own() const { return mMovie.mOwn->getVideoTrack(); }

  SharedFrameMovie& mMovie;
};

// ---------------------------------------------------------------------------------------------
// SharedFrameMovie

SharedFrameMovie::SharedFrameMovie(std::unique_ptr<movie::Movie> own,
                                   std::shared_ptr<SharedFrames> frames,
                                   std::shared_ptr<ReadingMovies> readers)
    : mOwn(std::move(own)),
      mFrames(std::move(frames)),
      mReaders(std::move(readers)),
      mTrack(std::make_unique<Track>(*this)) {}

SharedFrameMovie::~SharedFrameMovie() = default;

movie::VideoTrack& SharedFrameMovie::getVideoTrack() { return *mTrack; }
const movie::VideoTrack& SharedFrameMovie::getVideoTrack() const { return *mTrack; }

void SharedFrameMovie::refresh() {
  forgetShared();
  mOwn->refresh();
}

bool SharedFrameMovie::seekToTime(double seconds, bool flushTracks) {
  forgetShared();
  return mOwn->seekToTime(seconds, flushTracks);
}

bool SharedFrameMovie::seekToFrame(int frame, bool exact) {
  return position(frame,
                  [frame, exact](movie::Movie& movie) { return movie.seekToFrame(frame, exact); });
}

bool SharedFrameMovie::advanceToFrame(int frame) {
  return position(frame, [frame](movie::Movie& movie) { return movie.advanceToFrame(frame); });
}

bool SharedFrameMovie::gotoFrame(int frame) {
  return position(frame, [frame](movie::Movie& movie) { return movie.gotoFrame(frame); });
}

bool SharedFrameMovie::decodeNextFrame() {
  alignOwn();
  forgetShared();
  return mOwn->decodeNextFrame();
}

void SharedFrameMovie::startReading() {
  alignOwn();
  forgetShared();
  mOwn->startReading();
}

void SharedFrameMovie::flush() {
  forgetShared();
  mOwn->flush();
}

bool SharedFrameMovie::position(int frame, const std::function<bool(movie::Movie&)>& move) {
  // Should the read throw, the clone stands wherever the read left it.
  forgetShared();
  bool moved = false;
  std::shared_ptr<const SharedFrames::Frame> shared = mFrames->get(frame, [&] {
    if (mReaders) return mReaders->read(frame, move, mFrames->takePicture());
    moved = true;
    return readFrame(*mOwn, move, mFrames->takePicture());
  });
  // The pair analysis reads the prepared picture only: the copy waits for a view to ask.
  mPictureCopied = false;
  mShared = std::move(shared);
  mSharedRequest = frame;
  // When this thread read the frame, the clone stands on it already.
  mOwnAligned = moved;
  return mShared->mPositioned;
}

image::ImageView<float, 3> SharedFrameMovie::sharedPicture() {
  if (!mPictureCopied) {
    mPicture.assign(mShared->mPicture.view());
    mPictureCopied = true;
  }
  return mPicture.view();
}

analyser::PairFrames::Frame SharedFrameMovie::seekToPreparedFrame(int frame,
                                                                  const Prepare& prepare) {
  analyser::PairFrames::Frame found;
  found.mPositioned = seekToFrame(frame, true);
  found.mFrameNumber = mShared->mFrameNumber;
  if (found.mPositioned) found.mPicture = mFrames->prepared(frame, mShared, prepare);
  return found;
}

void SharedFrameMovie::alignOwn() {
  if (!mShared || mOwnAligned) return;
  mOwnAligned = true;
  mOwn->seekToFrame(mSharedRequest, true);
}

}  // namespace marquelle::core::clip
