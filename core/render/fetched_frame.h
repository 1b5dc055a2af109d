#pragma once

// A frame fetched from an input clip for as long as a renderer reads it. A frame that came as a
// view of the clip's frame cache is handed back to the cache at release or destruction; one that
// came through the keep-alive pointer alone is held by that pointer and is not the cache's to
// release. A frame the clip can give neither way is refused with "renderer: cannot read input
// frame " and the index. Used on one thread; the clip's cache locks itself.

#include <memory>
#include <string>

#include "core/exception/exception.h"
#include "core/image/image_view.h"
#include "core/render/input_clip.h"

namespace marquelle::core::render {

class FetchedFrame {
 public:
  FetchedFrame(InputClip& clip, int index) : mClip(clip), mIndex(index) {
    mView = mClip.getFrame(index, mKeepAlive);
    if (mView.isEmpty()) {
      exception::throwUnless(mKeepAlive != nullptr,
                             "renderer: cannot read input frame " + std::to_string(index));
      mView = mKeepAlive->view();
    }
    // A frame the cache did not keep comes through the keep-alive pointer.
    mCached = mKeepAlive == nullptr;
  }
  ~FetchedFrame() { release(); }
  FetchedFrame(const FetchedFrame&) = delete;
  FetchedFrame& operator=(const FetchedFrame&) = delete;

  void release() {
    if (mCached) mClip.releaseFrame(mIndex);
    mCached = false;
    mKeepAlive.reset();
  }
  const image::ImageView<const float, 3>& view() const { return mView; }

 private:
  InputClip& mClip;
  int mIndex;
  std::shared_ptr<InputClip::FrameImage> mKeepAlive;
  image::ImageView<const float, 3> mView;
  bool mCached = false;
};

}  // namespace marquelle::core::render
