#pragma once

// FrameWindow: the input frames that one pass of a background render samples, fetched from the
// input clip ahead of their sampling by loading threads of their own, each taking the next frame
// in ascending order, with at most `size` of them held at once (the step that the frame-cache
// limit keeps): the frame at position k is fetched once every sampling thread is done with the
// one at k - size, which its loader lets go first (they share a slot). The sampling threads take
// the frames in ascending order, as many at a time as are in without a gap, so that the loads of
// later frames overlap the sampling of the frames already in. Several loaders fetch several
// frames at once, which pays where a frame's read and copy, not its decoding from the frames
// before it, is the work: frames of image files, or in memory.
//
// The frames are handed out only up to an open end that the render moves on (open): it stops the
// sampling threads at a frame after which it reports progress, and the report may end the pass
// there. close ends the handing out at once, for a stop or an error; the loaders then end, the
// last letting every frame go.
//
// Threads: load runs on each loading thread; a slot is written only by the loader of the
// position it holds, and read by the sampling threads only once that loader has marked it in.
// The clip is read by as many threads as there are loaders (see InputClip on its readers). take,
// at, done, waitAllDone, open and close are called by the sampling threads, finish by the render
// thread once they are through. Everything is under one mutex; a frame taken is only read until
// its user calls done.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "core/geometry/region/region.h"
#include "core/image/frame_to_image.h"
#include "core/render/fetched_frame.h"
#include "core/render/frame.h"
#include "core/render/input_clip.h"

namespace marquelle::core::render {

class FrameWindow {
 public:
  // A frame in the window: its clip index, its pixels, its mapping from frame to image
  // coordinates, its action region and its camera.
  struct Fetched {
    int mIndex = 0;
    std::unique_ptr<FetchedFrame> mFrame;
    image::FrameToImage mMapping{1, 1, 1.0};
    const geometry::region::Region* mRegion = nullptr;
    const Frame* mCamera = nullptr;
  };

  // The clip frames `frames` (ascending) for `users` sampling threads, at most `size` held at
  // once (at least one), handed out up to position openEnd, fetched by `loaders` threads (at
  // least one), each of which runs load.
  FrameWindow(InputClip& clip, std::vector<int> frames, std::size_t size, int users,
              std::size_t openEnd, int loaders = 1);
  // The loaders have ended (finish) before the window is destroyed.
  ~FrameWindow();
  FrameWindow(const FrameWindow&) = delete;
  FrameWindow& operator=(const FrameWindow&) = delete;

  // A loading thread's work: fetches the next frame not taken by another loader as the window
  // leaves room, until every frame is fetched or the window is closed; the last loader to end
  // lets go of every frame once all users have left. An error of a fetch closes the window and
  // is kept for finish.
  void load();
  // A loader that will not run (its thread could not start): counted as ended, and the window
  // closed. The last loader to end waits for every user to leave: when this is the last, they
  // have left first.
  void skipLoader();

  // Waits until the frame at `position` is in and open, or the window is closed; gives the end
  // of the frames from `position` on that are in and open, or `position` once closed.
  std::size_t take(std::size_t position);
  // A frame of a position that take has handed out, until its user's done.
  const Fetched& at(std::size_t position) const { return mSlots[position % mSlots.size()]; }
  // User `user` (0 … users - 1) is done with the frames before `end`.
  void done(int user, std::size_t end);
  // Waits until every user is done with the frames before `end` (true) or the window is closed
  // (false).
  bool waitAllDone(std::size_t end);
  // Hands out the frames up to position `end` too.
  void open(std::size_t end);
  // Hands out nothing more; the loader lets go of its frames and ends once every user has left.
  void close();
  // User `user` takes no more frames and reads none it took (it ends its part of the pass, done
  // or not). Every user leaves, whatever ends its part.
  void leave(int user);
  // Closes the window, waits until the loader has ended and throws the error of a fetch, if
  // one failed.
  void finish();

  std::size_t frameCount() const { return mFrames.size(); }
  int indexAt(std::size_t position) const { return mFrames[position]; }

 private:
  // The position before which every user is done; mMutex held.
  std::size_t doneByAll() const;
  // Lets go of the frame in the slot; called by its loader without mMutex.
  static void letGo(Fetched& slot);
  // One loader fewer; the last lets go of every frame once all users have left. mMutex held by
  // `lock`.
  void endLoader(std::unique_lock<std::mutex>& lock);

  InputClip& mClip;
  const std::vector<int> mFrames;
  // One per frame that may be held at once; position k lies in slot k % size.
  std::vector<Fetched> mSlots;
  mutable std::mutex mMutex;
  std::condition_variable mChanged;
  // Guarded by mMutex:
  std::vector<std::size_t> mDone;  // per user, the end of the frames it is done with
  int mLeft = 0;  // the users that have left
  int mLoaders;  // the loaders that have not ended
  std::size_t mNextLoad = 0;  // the position the next loader fetches
  std::vector<char> mIn;  // per position, whether its frame is in
  std::size_t mLoadedEnd = 0;  // the end of the frames in from position 0 without a gap
  std::size_t mOpenEnd;
  bool mClosed = false;
  bool mLoaderEnded = false;
  std::exception_ptr mError;
};

}  // namespace marquelle::core::render
