#pragma once

// The frames of one camera-geometry analysis, each read once and shared by the analysis threads.
//
// Neighbouring pairs have a frame in common, and the threads take neighbouring pairs at the same
// time. Read on each thread's own movie, every frame would be decoded twice, and for an image
// sequence both reads would wait for the process-wide image file lock, which admits one reader
// at a time. SharedFrames keeps each frame of the run from its first read until the last pair
// that uses it is done, and with it the frame's prepared picture (analyser::PairFrames), made
// once for both pairs; SharedFrameMovie is an analysis thread's movie, positioned through them.
// The pictures of frames let go are kept for the next frames, up to a few, so that reading and
// preparing a frame reuses their memory instead of taking fresh pages from the system.
//
// Threads: SharedFrames is called by every analysis thread; its mutex guards the frames and
// their use counts, and is never held while a frame is read. A SharedFrameMovie belongs to one
// analysis thread, as its movie does.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/analyser/pair_frames.h"
#include "core/image/image.h"
#include "core/movie/movie.h"

namespace marquelle::core::clip {

class SharedFrames {
 public:
  // What a positioning of the movie found: whether it reached the frame, the frame number the
  // track then reported, and the picture it then showed.
  struct Frame {
    bool mPositioned = false;
    int mFrameNumber = 0;
    image::Image<float, 3> mPicture;
  };
  using Reader = std::function<Frame()>;
  using Prepare = analyser::PairFrames::Prepare;

  // Pictures of frames let go that are kept for the next frames unless told otherwise.
  static constexpr std::size_t kKeptPictures = 4;

  // uses: for each frame number, how many pairs of the run read it; keptPictures: how many
  // pictures of frames let go are kept to be refilled (a run on many threads lets go of more at
  // once, and every one not kept costs the next frame a frame's worth of fresh pages).
  explicit SharedFrames(const std::map<int, int>& uses,
                        std::size_t keptPictures = kKeptPictures);

  // The frame: read by `read` on the calling thread when no thread has read it yet, else the
  // result of that read, waited for while it is under way. A frame that no pair is left to use
  // is read and not kept. A read that throws keeps nothing: the exception goes to the caller,
  // and a thread that waited reads the frame itself.
  std::shared_ptr<const Frame> get(int frame, const Reader& read);
  // One pair that reads the frame is done with it; after the last one it is let go.
  void release(int frame);
  // The prepared picture of the frame `get` gave as raw: made by `prepare` from its picture on
  // the calling thread when no thread has made it yet, else that one, waited for while it is
  // being made. For a frame that is not kept it is made and not kept. A preparation that throws
  // keeps nothing; a thread that waited prepares the frame itself.
  std::shared_ptr<const image::Image<float, 3>> prepared(int frame,
                                                         const std::shared_ptr<const Frame>& raw,
                                                         const Prepare& prepare);
  // Pixels of a picture let go, to be refilled (an empty image when none is kept).
  image::Image<float, 3> takePicture();

  // The frames held now (for tests).
  std::vector<int> heldFrames() const;

 private:
  struct Entry {
    int mUses = 0;
    bool mReading = false;
    std::shared_ptr<const Frame> mFrame;
    bool mPreparing = false;
    std::shared_ptr<const image::Image<float, 3>> mPrepared;
  };
  class PicturePool;

  // Held until the last user lets go; the pixels then go to the pool.
  std::shared_ptr<const Frame> hold(Frame&& frame) const;
  std::shared_ptr<const image::Image<float, 3>> hold(image::Image<float, 3>&& picture) const;
  // The entry's value (the member `value`) for the frame: made by `make` on the calling thread
  // when no thread has made it yet (`making` marks it under way), else that one, waited for while
  // it is being made. A frame without an entry, or one whose entry `kept` refuses, shares
  // nothing: the value is made and not kept. A make that throws keeps nothing.
  template <typename Value>
  std::shared_ptr<const Value> makeOnce(int frame, std::shared_ptr<const Value> Entry::*value,
                                        bool Entry::*making,
                                        const std::function<bool(const Entry&)>& kept,
                                        const std::function<std::shared_ptr<const Value>()>& make);
  // A prepared picture made on the calling thread, its pixels going back to the pool at the end.
  std::shared_ptr<const image::Image<float, 3>> makePrepared(const Frame& raw,
                                                             const Prepare& prepare);

  std::shared_ptr<PicturePool> mPool;
  mutable std::mutex mMutex;
  std::condition_variable mRead;
  std::map<int, Entry> mEntries;
};

// Clones of a movie file that read the run's shared frames for all the analysis threads. A movie
// file decodes its frames in order, so a thread's own clone, moved on to the next frame it reads,
// would decode every frame the other threads read since its last one: each clone would decode the
// whole clip. A frame is read instead by the clone standing nearest before it, which decodes only
// the frames between; when that clone is reading for another thread, towards an earlier frame,
// the call waits for it rather than lending a clone further back, which would decode again the
// frames the first one decodes (on eight threads a clip of long groups of pictures was decoded six
// times over so). Frames asked for at once are served from the earliest, so that a clone is not
// carried past a frame another call waits for it to read. With no clone before the frame, an idle
// one seeks to it, one whose place is not known first. An image sequence reads any file at once and needs none.
// A clone is lent for the decoding alone: the caller converts the picture it decoded once the
// clone is back, so that the frames asked for at once are converted side by side. Clones may be
// made when first lent: a run that reads its frames in order decodes them on one or two, and a
// clone of a movie file opens the file and its decoder.
//
// Threads: every analysis thread reads through it; its mutex guards the clones' positions, which
// of them read and the frames asked for, and is never held while a clone reads. A clone reads for
// one thread at a time.
class ReadingMovies {
 public:
  // The clones, made on one thread (cloning a movie is not safe from several at once).
  explicit ReadingMovies(std::vector<std::unique_ptr<movie::Movie>> movies);
  // Up to count clones, each made by makeClone on the thread it is first lent to, one at a time.
  ReadingMovies(std::function<std::unique_ptr<movie::Movie>()> makeClone, std::size_t count);

  // The frame as `move` positions a clone on it and the clone's track then shows it, read by the
  // clone standing nearest before it (as the class comment says), which is lent to the calling
  // thread for the call. The frame's picture is copied into the pixels of picture when their size
  // agrees.
  SharedFrames::Frame read(int frame, const std::function<bool(movie::Movie&)>& move,
                           image::Image<float, 3> picture);

 private:
  struct Clone {
    // Null until first lent, for clones made when needed.
    std::unique_ptr<movie::Movie> mMovie;
    // The frame it stands on, or while it reads the frame it reads towards; 0 when not known.
    int mFrame = 0;
    bool mReading = false;
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Under the mutex: the clone that should read the frame, reading or not (kNone when every clone
  // reads and none stands before the frame).
  std::size_t chooseFor(int frame) const;
  // Under the mutex: whether an earlier frame asked for waits for the same clone.
  bool wantedEarlier(std::size_t clone, int frame) const;

  std::function<std::unique_ptr<movie::Movie>()> mMakeClone;
  // Held while a clone is made: clones are made one at a time.
  std::mutex mMakeMutex;
  std::mutex mMutex;
  std::condition_variable mReturned;
  std::vector<Clone> mClones;
  std::multiset<int> mAskedFor;
};

// A movie of one analysis thread: its own clone of the analysed movie, whose positioning on a
// frame (seekToFrame, gotoFrame, advanceToFrame) goes through the run's shared frames. After
// such a positioning the frame number, the frame view and the planes are those of the shared
// frame; everything else, and every answer after any other call that moves the movie, is the
// clone's own, which is first brought to the shared frame where the answer depends on it.
//
// With reading movies, the frames this thread is the first to need are read by them, and its own
// clone stays where it stood until an answer depends on its position.
//
// As analyser::PairFrames it hands the pair analysis the shared prepared pictures, and keeps the
// storage of the analysis's working copy from one pair to the next.
class SharedFrameMovie : public movie::Movie, public analyser::PairFrames {
 public:
  SharedFrameMovie(std::unique_ptr<movie::Movie> own, std::shared_ptr<SharedFrames> frames,
                   std::shared_ptr<ReadingMovies> readers = nullptr);
  ~SharedFrameMovie() override;
  SharedFrameMovie(const SharedFrameMovie&) = delete;
  SharedFrameMovie& operator=(const SharedFrameMovie&) = delete;

  std::unique_ptr<movie::Movie> clone() const override { return mOwn->clone(); }
  void refresh() override;
  std::string getFileName() const override { return mOwn->getFileName(); }
  std::string getDirectory() const override { return mOwn->getDirectory(); }
  std::string getFileSpec() const override { return mOwn->getFileSpec(); }
  std::vector<std::string> getFileNames() const override { return mOwn->getFileNames(); }
  std::string getDisplayName() const override { return mOwn->getDisplayName(); }
  double getDuration() override { return mOwn->getDuration(); }
  movie::VideoTrack& getVideoTrack() override;
  const movie::VideoTrack& getVideoTrack() const override;
  bool seekToTime(double seconds, bool flushTracks) override;
  bool seekToFrame(int frame, bool exact) override;
  bool advanceToFrame(int frame) override;
  bool gotoFrame(int frame) override;
  int getKeyframeSpacing() override { return mOwn->getKeyframeSpacing(); }
  bool decodeNextFrame() override;
  bool isImageSequence() const override { return mOwn->isImageSequence(); }
  std::string describe() override { return mOwn->describe(); }
  movie::VideoDescriptor getVideoDescriptor() const override { return mOwn->getVideoDescriptor(); }
  bool setVideoDescriptor(const movie::VideoDescriptor& descriptor) override {
    return mOwn->setVideoDescriptor(descriptor);
  }
  double getKeyframeInterval() override { return mOwn->getKeyframeInterval(); }
  void startReading() override;
  void stopReading() override { mOwn->stopReading(); }
  bool isReading() override { return mOwn->isReading(); }
  void flush() override;
  void disableThreadCheck() override { mOwn->disableThreadCheck(); }

  analyser::PairFrames::Frame seekToPreparedFrame(int frame, const Prepare& prepare) override;
  analyser::InterleavedFrame::Storage takeCopyStorage() override { return std::move(mCopyStorage); }
  void returnCopyStorage(analyser::InterleavedFrame::Storage storage) override { mCopyStorage = std::move(storage); }

 private:
  class Track;

  // Positions on the frame through the shared frames; `move` positions the movie that reads
  // the frame (a reading movie, else the clone) when this thread is the one to read it.
  bool position(int frame, const std::function<bool(movie::Movie&)>& move);
  // The clone moved by a call of its own: its position holds from now on.
  void forgetShared() { mShared.reset(); }
  // Brings the clone to the shared frame, once, before an answer that depends on its position.
  void alignOwn();
  // This thread's copy of the shared picture, made at the first ask after a positioning.
  image::ImageView<float, 3> sharedPicture();

  std::unique_ptr<movie::Movie> mOwn;
  std::shared_ptr<SharedFrames> mFrames;
  std::shared_ptr<ReadingMovies> mReaders;
  std::unique_ptr<Track> mTrack;
  // The frame the last positioning reached through the shared frames; null when the clone's own
  // position holds.
  std::shared_ptr<const SharedFrames::Frame> mShared;
  int mSharedRequest = 0;
  bool mOwnAligned = false;
  // This thread's copy of the shared picture, which the views hand out writable; mPictureCopied
  // says whether it holds the shared frame's picture.
  image::Image<float, 3> mPicture;
  bool mPictureCopied = false;
  analyser::InterleavedFrame::Storage mCopyStorage;
};

}  // namespace marquelle::core::clip
