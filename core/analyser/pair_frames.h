#pragma once

// What the frame-pair driver may share with the other pair analyses of a run, and keep from one
// pair to the next, when the movie it is given offers it (the driver asks the movie by
// dynamic_cast). The clip pipeline's analysis threads each analyse one pair per call, and
// neighbouring pairs have a frame in common: offered through the thread's movie, each frame is
// read, and its colour smoothed, once for both pairs, by whichever thread comes to it first; and
// the thread's working copy of a pair's current frame keeps its memory from pair to pair instead
// of taking a frame's worth of fresh pages from the system each time.
//
// Threads: an object offering it belongs to one analysis thread, as its movie does; the
// pictures it hands out may be shared with other threads and are only read.

#include <functional>
#include <memory>
#include <vector>

#include "core/analyser/interleaved_frame.h"
#include "core/image/image.h"

namespace marquelle::core::analyser {

class PairFrames {
 public:
  using Picture = image::Image<float, 3>;
  // Makes out the prepared picture of a frame; out may hold a picture of an earlier frame, whose
  // planes it reuses when the sizes agree.
  using Prepare = std::function<void(const image::ImageView<const float, 3>& frame, Picture& out)>;

  // What a positioning on a frame found: whether it reached the frame, the frame number the
  // track then reported, and the prepared picture of the frame it then showed.
  struct Frame {
    bool mPositioned = false;
    int mFrameNumber = 0;
    std::shared_ptr<const Picture> mPicture;
  };

  virtual ~PairFrames() = default;

  // As seekToFrame(frame, true) on the movie, then prepare on its track's frame view; the picture
  // may be one that another call for the same frame made (every caller of a run prepares alike).
  virtual Frame seekToPreparedFrame(int frame, const Prepare& prepare) = 0;

  // Storage for a working copy of a frame: empty, or what the last pair handed back.
  virtual InterleavedFrame::Storage takeCopyStorage() = 0;
  virtual void returnCopyStorage(InterleavedFrame::Storage storage) = 0;
};

}  // namespace marquelle::core::analyser
