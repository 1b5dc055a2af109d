#include "core/render/frame_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "testing/exception_expectations.h"
#include "testing/render_clips.h"
#include "testing/render_recorder.h"
#include "testing/wait.h"

namespace marquelle::core::render {
namespace {

using testing::HoldingClip;
using testing::waitUntil;

// Six frames of 16 × 12 pixels in memory; the movie's seek of movie frame `failing` fails.
std::shared_ptr<HoldingClip> sixFrames(int failing = 0) {
  const testing::NodalClipSpec spec = testing::steadyClip(16, 12, 6, 1.0);
  testing::MemoryMovie movie(testing::renderPlanarFrames(spec));
  if (failing > 0) movie.mFailingSeeks = {failing};
  return std::make_shared<HoldingClip>(movie, testing::trueRenderCameraMove(spec),
                                       sequence::Sequence(0, 5));
}

// Runs the window's loader on a thread of its own for `users` users. At the end of the scope
// (a failed assertion too) the window is closed and the users that have not left leave, so that
// the loader ends and is joined.
class Loader {
 public:
  Loader(FrameWindow& window, int users)
      : mWindow(window), mLeft(static_cast<std::size_t>(users), false),
        mThread([&window] { window.load(); }) {}
  ~Loader() {
    mWindow.close();
    for (std::size_t user = 0; user < mLeft.size(); ++user) leave(static_cast<int>(user));
    mThread.join();
  }
  void leave(int user) {
    if (mLeft[static_cast<std::size_t>(user)]) return;
    mLeft[static_cast<std::size_t>(user)] = true;
    mWindow.leave(user);
  }

 private:
  FrameWindow& mWindow;
  std::vector<bool> mLeft;
  std::thread mThread;
};

TEST(FrameWindow, FetchesAheadUpToItsSizeAndLetsGoWhatEveryUserIsDoneWith) {
  auto clip = sixFrames();
  FrameWindow window(*clip, {0, 1, 2, 4, 5}, 3, 2, 5);
  Loader loader(window, 2);
  // Nobody is done yet: the loader fills the window and waits there.
  ASSERT_TRUE(waitUntil([&] { return window.take(0) == 3; }));
  testing::pause();
  EXPECT_EQ(3u, window.take(0));
  EXPECT_EQ(3, clip->held());
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(window.indexAt(k), window.at(k).mIndex);
    EXPECT_EQ(16, window.at(k).mFrame->view().width());
    EXPECT_EQ(&clip->getCameraMove().mFrames[window.indexAt(k)], window.at(k).mCamera);
  }
  // Frame 0 is let go, and frame 4 fetched, only once both users are done with it.
  window.done(0, 2);
  testing::pause();
  EXPECT_EQ(3u, window.take(0));
  window.done(1, 1);
  ASSERT_TRUE(waitUntil([&] { return window.take(1) == 4; }));
  EXPECT_EQ(4, window.at(3).mIndex);
  EXPECT_EQ(3, clip->held());
  EXPECT_TRUE(window.waitAllDone(1));
  window.done(0, 3);
  window.done(1, 3);
  EXPECT_EQ(5u, window.take(4));
  window.done(0, 5);
  window.done(1, 5);
  loader.leave(0);
  loader.leave(1);
  window.finish();
  EXPECT_EQ(3, clip->mostHeld());
  EXPECT_EQ(0, clip->held());
}

TEST(FrameWindow, HandsOutFramesOnlyUpToItsOpenEnd) {
  auto clip = sixFrames();
  FrameWindow window(*clip, {0, 1, 2, 3, 4, 5}, 6, 1, 2);
  Loader loader(window, 1);
  ASSERT_TRUE(waitUntil([&] { return clip->held() == 6; }));
  EXPECT_EQ(2u, window.take(0));
  window.open(4);
  EXPECT_EQ(4u, window.take(2));
  window.open(3);  // an open end never moves back
  EXPECT_EQ(4u, window.take(3));
  loader.leave(0);
  window.finish();
  EXPECT_EQ(0, clip->held());
}

TEST(FrameWindow, ClosingEndsTheHandingOutAndTheFramesGoOnceEveryUserHasLeft) {
  auto clip = sixFrames();
  FrameWindow window(*clip, {0, 1, 2, 3, 4, 5}, 2, 2, 6);
  Loader loader(window, 2);
  ASSERT_TRUE(waitUntil([&] { return clip->held() == 2; }));
  window.close();
  EXPECT_EQ(0u, window.take(0));
  EXPECT_FALSE(window.waitAllDone(1));
  // A user that has not left may still read what it took.
  loader.leave(0);
  testing::pause();
  EXPECT_EQ(2, clip->held());
  loader.leave(1);
  window.finish();
  EXPECT_EQ(0, clip->held());
}

TEST(FrameWindow, AFrameTheClipCannotReadClosesTheWindowAndIsNamedByFinish) {
  // Movie frame 3 is clip frame index 2, the second frame of the window.
  auto clip = sixFrames(3);
  FrameWindow window(*clip, {1, 2, 3}, 3, 1, 3);
  Loader loader(window, 1);
  // The frame before the failed one may be handed out or not, as the failure comes before or
  // after the ask; nothing from the failed one on.
  const std::size_t in = window.take(0);
  ASSERT_LE(in, 1u);
  if (in == 1) EXPECT_EQ(1, window.at(0).mIndex);
  EXPECT_EQ(in, window.take(in));
  loader.leave(0);
  testing::expectThrowsMessage([&] { window.finish(); }, "renderer: cannot read input frame 2");
  EXPECT_EQ(0, clip->held());
}

}  // namespace
}  // namespace marquelle::core::render
