#pragma once

// A source clip prepared for rendering: its own clone of the source movie, the movie frames that
// make up the clip, the camera orientation of each clip frame, optionally one foreground action
// region per clip frame, and the frame cache through which the renderers and actions read the
// frames, by clip frame index (0-based position in the clip), never by movie frame number.
//
// Threads: built on the thread that sets up a render, then primed and read on the render thread.
// getFrame and releaseFrame may be called from any thread (the cache locks itself); loadFrame
// runs with the cache's lock released, so the cache's locks never nest with the clip's. The
// clip's mutex serialises every seek and read of its movie by loadFrame and decodeFrame, held
// until the cache has copied the frame. Loads that find the movie busy read through readers of
// their own instead: clones of the movie, made under the clip's mutex and kept for later loads,
// each used by one load at a time (taken and given back under the readers' mutex, the last lock
// taken: nothing is locked under it), so that frames of image files and movies whose every frame stands
// alone are read by several threads at once. A movie read by one thread at a time only, as a
// loader thread of a render reads it, needs no reader. The movie and its readers pass from
// thread to thread, one at a time, so their own checks for a single thread are off. Whatever lock the movie takes inside (the
// process-wide image-file lock) comes after the clip's.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/geometry/region/region.h"
#include "core/movie/movie.h"
#include "core/render/camera_move.h"
#include "core/render/frame.h"
#include "core/render/frame_cache.h"
#include "core/sequence/sequence.h"

namespace marquelle::core::render {

class Action;

class InputClip {
 public:
  using FrameView = FrameCache::FrameView;
  using FrameImage = FrameCache::FrameImage;

  // An empty clip: no movie; a frame cache over loadFrame with the 200 MiB limit.
  InputClip();
  // A clone of the movie, copies of the camera move and the indices (value k is the 0-based movie
  // frame of clip frame index k), a frame cache over loadFrame with a 200 MiB limit. Throws
  // "input clip camera move and clip sequence sizes differ" unless there is one camera frame per
  // index, and with regions "input clip camera move and action regions sizes differ" unless
  // there is one region per camera frame.
  InputClip(const movie::Movie& movie, const CameraMove<Frame>& cameraMove,
            const sequence::Sequence& inputFrameIndices);
  InputClip(const movie::Movie& movie, const CameraMove<Frame>& cameraMove,
            const sequence::Sequence& inputFrameIndices,
            const std::vector<geometry::region::Region>& actionRegions);
  InputClip(const InputClip&) = delete;
  InputClip& operator=(const InputClip&) = delete;
  virtual ~InputClip();

  // The frame cache's getFrame and releaseFrame (see FrameCache).
  virtual FrameView getFrame(int index, std::shared_ptr<FrameImage>& keepAlive);
  virtual bool releaseFrame(int index);
  // An action over this clip with, for each source frame index, its action region (an empty
  // region when the clip has none) and the index itself. Throws, naming the index, for an index
  // that is no clip frame or has no region.
  virtual std::shared_ptr<Action> createAction(const std::vector<int>& sourceFrames);
  // The cache's loader: seeks movie frame (mapped index + 1) and returns the track's view, valid
  // while the returned hold is kept: the clip's movie under the clip's mutex (the hold keeps the
  // mutex locked), or when another thread holds it, a reader of the clip's (the hold gives it
  // back). The empty view when the seek fails. Throws "input clip has no frame index " and the
  // index for an index outside the clip, before the movie is touched.
  virtual FrameCache::Loaded loadFrame(int index);
  // The same without the mutex, for priming before any worker reads the clip.
  virtual FrameView loadFrameUnlocked(int index);
  // Packed 8-bit RGB of the frame, read under the mutex and not cached; null when the seek fails.
  virtual const unsigned char* decodeFrame(int index);
  // Clones the movie until `count` spare readers wait for loads that find the movie busy, so
  // that loaders starting at once do not each wait for the movie, held by the first load until
  // its frame is copied, to make their own clone. Nothing for an empty clip.
  void addReaders(int count);

  const sequence::Sequence& getInputFrameIndices() const { return mInputFrameIndices; }
  const CameraMove<Frame>& getCameraMove() const { return mCameraMove; }
  const std::vector<geometry::region::Region>& getActionRegions() const { return mActionRegions; }
  // Region i; for a clip without regions the empty region. Throws "input clip has no action
  // region " and the index when the clip has regions but none at i.
  const geometry::region::Region& getActionRegion(int index) const;
  int getFrameWidth() const { return mFrameWidth; }
  int getFrameHeight() const { return mFrameHeight; }
  double getPixelAspectRatio() const;
  // Throws "input clip has no movie" for an empty clip.
  movie::Movie& getMovie();
  const movie::Movie& getMovie() const;

  void setFrameCacheLimit(std::uint64_t limitBytes);
  std::uint64_t getFrameCacheLimit() const;
  FrameCache& getFrameCache() { return mFrameCache; }
  const FrameCache& getFrameCache() const { return mFrameCache; }

  // Fills the cache with frames first to last through loadFrameUnlocked, each kept in use, as
  // far as the cache's limit allows (stopping there is no failure); false when a frame cannot be
  // read. The cache's loader is restored in every case. Nothing is read, and the result is true,
  // when last < first.
  bool primeFrameCache(int first, int last);
  // Drops the cached frames that nobody uses.
  void purgeFrameCache();
  // Replaces the movie by the movie file or image directory of that name (20 MiB packet queue,
  // decoder failures reported, the reader waiting when the queue is full), takes its frame size
  // and normalises every action region.
  void openMovie(const std::string& fileName);

 private:
  // The movie frame number (from 1) of clip frame index.
  int movieFrameOf(int index) const;
  FrameView seekAndView(int index);
  static FrameView seekAndView(movie::Movie& movie, int frameNumber);
  // What writes frameNumber's planes into the cache's picture, valid while the movie stays on
  // that frame; a writer of no pixels when the seek fails.
  static FrameCache::Writer seekAndWriter(movie::Movie& movie, int frameNumber);
  // The load of frameNumber through a reader: a spare one, or a new clone of the movie.
  FrameCache::Loaded loadThroughReader(int frameNumber);
  // A reader of its own for a load: a clone of the movie (null if it gives none), usable on any
  // thread. The caller holds mMutex, and the movie is open.
  std::unique_ptr<movie::Movie> cloneReader();
  void checkSizes(bool withRegions);

  // Readers not in use, all cloned from the current movie; guarded by mReadersMutex.
  struct Readers {
    std::mutex mMutex;
    std::vector<std::unique_ptr<movie::Movie>> mSpare;
    // Counts the movies opened: a reader of an earlier movie is not given back.
    int mGeneration = 0;
  };

  sequence::Sequence mInputFrameIndices;
  std::unique_ptr<movie::Movie> mMovie;
  CameraMove<Frame> mCameraMove;
  std::vector<geometry::region::Region> mActionRegions;
  // Shared with the holds of the loads in flight, which give their readers back to it.
  std::shared_ptr<Readers> mReaders = std::make_shared<Readers>();
  FrameCache mFrameCache;
  std::mutex mMutex;
  int mFrameWidth = 0;
  int mFrameHeight = 0;
};

}  // namespace marquelle::core::render
