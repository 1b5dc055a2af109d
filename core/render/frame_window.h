#pragma once

// FrameWindow: the input frames that one pass of a background render samples, fetched from the
// input clip ahead of their sampling by a loading thread of their own, in ascending order, with
// at most `size` of them held at once (the step that the frame-cache limit keeps): the loader
// fetches the frame at position k once the one at k - size has been let go, and lets a frame go
// as soon as every sampling thread is done with it. The sampling threads take the frames in
// ascending order, as many at a time as are in, so that the loads of later frames overlap the
// sampling of the frames already in.
//
// The frames are handed out only up to an open end that the render moves on (open): it stops the
// sampling threads at a frame after which it reports progress, and the report may end the pass
// there. close ends the handing out at once, for a stop or an error; the loader then lets every
// frame go and ends.
//
// Threads: load runs on the loading thread, which alone fetches and lets go of frames, so the
// clip is read by one thread. take, at, done, waitAllDone, open and close are called by the
// sampling threads, finish by the render thread once they are through. Everything is under one
// mutex; a frame taken is only read until its user calls done.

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
  // once (at least one), handed out up to position openEnd.
  FrameWindow(InputClip& clip, std::vector<int> frames, std::size_t size, int users,
              std::size_t openEnd);
  // The loader has ended (finish) before the window is destroyed.
  ~FrameWindow();
  FrameWindow(const FrameWindow&) = delete;
  FrameWindow& operator=(const FrameWindow&) = delete;

  // The loading thread's work: fetches every frame in turn as the window leaves room, lets each
  // go once all users are done with it, and ends when every frame is let go or the window is
  // closed. An error of a fetch closes the window and is kept for finish.
  void load();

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
  // Lets go of the frames before `end`; called by the loader without mMutex.
  void letGo(std::size_t from, std::size_t end);

  InputClip& mClip;
  const std::vector<int> mFrames;
  // One per frame that may be held at once; position k lies in slot k % size.
  std::vector<Fetched> mSlots;
  mutable std::mutex mMutex;
  std::condition_variable mChanged;
  // Guarded by mMutex:
  std::vector<std::size_t> mDone;  // per user, the end of the frames it is done with
  int mLeft = 0;  // the users that have left
  std::size_t mLoadedEnd = 0;
  std::size_t mOpenEnd;
  bool mClosed = false;
  bool mLoaderEnded = false;
  std::exception_ptr mError;
};

}  // namespace marquelle::core::render
