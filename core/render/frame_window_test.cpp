#include "core/render/frame_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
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

// Runs the window's loaders, each on a thread of its own, for `users` users. At the end of the
// scope (a failed assertion too) the window is closed and the users that have not left leave, so
// that the loaders end and are joined.
class Loader {
 public:
  Loader(FrameWindow& window, int users, int loaders = 1)
      : mWindow(window), mLeft(static_cast<std::size_t>(users), false) {
    for (int k = 0; k < loaders; ++k) mThreads.emplace_back([&window] { window.load(); });
  }
  ~Loader() {
    mWindow.close();
    for (std::size_t user = 0; user < mLeft.size(); ++user) leave(static_cast<int>(user));
    for (std::thread& thread : mThreads) thread.join();
  }
  void leave(int user) {
    if (mLeft[static_cast<std::size_t>(user)]) return;
    mLeft[static_cast<std::size_t>(user)] = true;
    mWindow.leave(user);
  }

 private:
  FrameWindow& mWindow;
  std::vector<bool> mLeft;
  std::vector<std::thread> mThreads;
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
  if (in == 1) {
    EXPECT_EQ(1, window.at(0).mIndex);
  }
  EXPECT_EQ(in, window.take(in));
  loader.leave(0);
  testing::expectThrowsMessage([&] { window.finish(); }, "renderer: cannot read input frame 2");
  EXPECT_EQ(0, clip->held());
}

// Several loaders fetch frames at once: the users still get every frame in order, each read
// from the movie once, never more than the window's size held, and a frame the clip cannot read
// still ends the window with its name.
TEST(FrameWindow, SeveralLoadersHandOutEveryFrameInOrderWithinTheSize) {
  struct Case {
    int loaders;
    std::size_t size;
    int users;
    int failing;  // movie frame number whose seek fails, or 0
  };
  const Case cases[] = {{2, 3, 2, 0}, {3, 3, 1, 0}, {4, 2, 3, 0}, {3, 8, 2, 0}, {3, 3, 2, 5}};
  const testing::NodalClipSpec spec = testing::steadyClip(16, 12, 8, 1.0);
  for (const Case& c : cases) {
    SCOPED_TRACE("loaders " + std::to_string(c.loaders) + ", size " + std::to_string(c.size) +
                 ", users " + std::to_string(c.users) + ", failing " + std::to_string(c.failing));
    testing::MemoryMovie movie(testing::renderPlanarFrames(spec));
    if (c.failing > 0) movie.mFailingSeeks = {c.failing};
    HoldingClip clip(movie, testing::trueRenderCameraMove(spec), sequence::Sequence(0, 7));
    const std::vector<int> frames{0, 1, 2, 3, 4, 5, 6, 7};
    FrameWindow window(clip, frames, c.size, c.users, frames.size(), c.loaders);
    std::vector<std::vector<int>> seen(static_cast<std::size_t>(c.users));
    {
      Loader loader(window, c.users, c.loaders);
      std::vector<std::thread> users;
      for (int user = 0; user < c.users; ++user) {
        users.emplace_back([&, user] {
          for (std::size_t at = 0; at < frames.size();) {
            const std::size_t in = window.take(at);
            if (in == at) break;
            for (std::size_t k = at; k < in; ++k) {
              const FrameWindow::Fetched& frame = window.at(k);
              // The camera says which frame the slot holds; the pixels must be that frame's.
              if (frame.mCamera == &clip.getCameraMove().mFrames[frame.mIndex] &&
                  frame.mFrame->view().width() == 16) {
                seen[static_cast<std::size_t>(user)].push_back(frame.mIndex);
              }
            }
            window.done(user, in);
            at = in;
          }
        });
      }
      for (std::thread& user : users) user.join();
      for (int user = 0; user < c.users; ++user) loader.leave(user);
      if (c.failing > 0) {
        testing::expectThrowsMessage([&] { window.finish(); },
                                     "renderer: cannot read input frame " +
                                         std::to_string(c.failing - 1));
      } else {
        window.finish();
      }
    }
    EXPECT_LE(clip.mostHeld(), static_cast<int>(c.size));
    EXPECT_EQ(0, clip.held());
    for (const std::vector<int>& got : seen) {
      if (c.failing > 0) {
        // Only frames before the failed one, in order.
        const std::vector<int> before(frames.begin(), frames.begin() + got.size());
        EXPECT_EQ(before, got);
        EXPECT_LT(static_cast<int>(got.size()), c.failing);
      } else {
        EXPECT_EQ(frames, got);
      }
    }
    if (c.failing == 0) {
      for (int frame = 1; frame <= 8; ++frame) EXPECT_EQ(1, movie.cloneSeekCount(frame)) << frame;
    }
  }
}

}  // namespace
}  // namespace marquelle::core::render
