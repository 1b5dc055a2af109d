#include "core/clip/shared_frames.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/movie/video_track.h"
#include "testing/memory_movie.h"

namespace marquelle::core::clip {
namespace {

using Frame = SharedFrames::Frame;

// A frame whose one pixel holds its number.
Frame frameNumbered(int number) {
  Frame frame;
  frame.mPositioned = true;
  frame.mFrameNumber = number;
  frame.mPicture = image::Image<float, 3>(1, 1);
  frame.mPicture.view().plane(0)[0] = static_cast<float>(number);
  return frame;
}

TEST(SharedFrames, AFrameIsReadOnceForAllItsUsersAndLetGoAfterTheLast) {
  SharedFrames frames(std::map<int, int>{{5, 2}});
  std::atomic<int> reads{0};
  std::promise<void> started;
  std::promise<void> go;
  std::shared_future<void> goSignal = go.get_future().share();
  // The first reader holds its read open while a second thread asks for the same frame: the
  // second waits for that read or finds it done, and reads nothing itself either way.
  std::shared_ptr<const Frame> first;
  std::thread reader([&] {
    first = frames.get(5, [&] {
      ++reads;
      started.set_value();
      goSignal.wait();
      return frameNumbered(5);
    });
  });
  started.get_future().wait();
  std::shared_ptr<const Frame> second;
  std::thread waiter([&] {
    second = frames.get(5, [&] {
      ++reads;
      return frameNumbered(-1);
    });
  });
  go.set_value();
  reader.join();
  waiter.join();
  EXPECT_EQ(1, reads.load());
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(first, second);
  EXPECT_EQ(5.0f, second->mPicture.view().plane(0)[0]);

  EXPECT_EQ(std::vector<int>{5}, frames.heldFrames());
  frames.release(5);
  EXPECT_EQ(std::vector<int>{5}, frames.heldFrames());
  frames.release(5);
  EXPECT_TRUE(frames.heldFrames().empty());
  // Released more often than planned, or never planned: nothing breaks, nothing is kept.
  frames.release(5);
  frames.release(9);
  EXPECT_TRUE(frames.heldFrames().empty());
}

TEST(SharedFrames, FramesNoPairIsLeftToUseAreReadEachTimeAndNotKept) {
  SharedFrames frames(std::map<int, int>{{1, 1}, {2, 0}});
  int reads = 0;
  const SharedFrames::Reader read = [&] {
    ++reads;
    return frameNumbered(reads);
  };
  for (const int frame : {2, 2, 7}) EXPECT_EQ(frames.get(frame, read)->mFrameNumber, reads);
  EXPECT_EQ(3, reads);
  EXPECT_TRUE(frames.heldFrames().empty());
  frames.get(1, read);
  frames.release(1);
  EXPECT_TRUE(frames.heldFrames().empty());
  frames.get(1, read);
  EXPECT_EQ(5, reads);
}

TEST(SharedFrames, AReadThatThrowsKeepsNothingAndTheNextCallerReadsAgain) {
  SharedFrames frames(std::map<int, int>{{3, 2}});
  EXPECT_THROW(frames.get(3, []() -> Frame { throw std::runtime_error("unreadable"); }),
               std::runtime_error);
  EXPECT_TRUE(frames.heldFrames().empty());
  int reads = 0;
  const auto frame = frames.get(3, [&] {
    ++reads;
    return frameNumbered(3);
  });
  EXPECT_EQ(1, reads);
  EXPECT_EQ(3, frame->mFrameNumber);
  EXPECT_EQ(std::vector<int>{3}, frames.heldFrames());
}

// A preparation that doubles the picture's values, counted.
struct Doubling {
  std::atomic<int> mCalls{0};
  SharedFrames::Prepare prepare() {
    return [this](const image::ImageView<const float, 3>& frame, image::Image<float, 3>& out) {
      ++mCalls;
      if (out.width() != frame.width() || out.height() != frame.height())
        out = image::Image<float, 3>(frame.width(), frame.height());
      for (int p = 0; p < 3; ++p) {
        for (int y = 0; y < frame.height(); ++y) {
          for (int x = 0; x < frame.width(); ++x)
            out.view().plane(p)[y * out.view().stride() + x] =
                2.0f * frame.plane(p)[y * frame.stride() + x];
        }
      }
    };
  }
};

TEST(SharedFrames, AKeptFrameIsPreparedOnceForAllItsUsers) {
  SharedFrames frames(std::map<int, int>{{5, 2}, {6, 1}});
  const std::shared_ptr<const Frame> raw = frames.get(5, [] { return frameNumbered(5); });
  // The first preparer holds its preparation open while a second thread asks for the same
  // frame: the second waits for it or finds it done, and prepares nothing itself.
  std::atomic<int> calls{0};
  std::promise<void> started;
  std::promise<void> go;
  std::shared_future<void> goSignal = go.get_future().share();
  std::shared_ptr<const image::Image<float, 3>> first;
  std::thread preparer([&] {
    first = frames.prepared(5, raw, [&](const image::ImageView<const float, 3>& frame,
                                        image::Image<float, 3>& out) {
      ++calls;
      started.set_value();
      goSignal.wait();
      out = image::Image<float, 3>(frame);
      out.view().plane(0)[0] *= 2.0f;
    });
  });
  started.get_future().wait();
  std::shared_ptr<const image::Image<float, 3>> second;
  Doubling other;
  std::thread waiter([&] { second = frames.prepared(5, raw, other.prepare()); });
  go.set_value();
  preparer.join();
  waiter.join();
  EXPECT_EQ(1, calls.load());
  EXPECT_EQ(0, other.mCalls.load());
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(first, second);
  EXPECT_EQ(10.0f, second->view().plane(0)[0]);

  // A frame that is not kept, or a raw frame other than the kept one, is prepared for each ask.
  Doubling doubling;
  const std::shared_ptr<const Frame> loose = frames.get(9, [] { return frameNumbered(9); });
  EXPECT_EQ(18.0f, frames.prepared(9, loose, doubling.prepare())->view().plane(0)[0]);
  EXPECT_EQ(18.0f, frames.prepared(9, loose, doubling.prepare())->view().plane(0)[0]);
  const auto stray = std::make_shared<const Frame>(frameNumbered(7));
  EXPECT_EQ(14.0f, frames.prepared(5, stray, doubling.prepare())->view().plane(0)[0]);
  EXPECT_EQ(3, doubling.mCalls.load());

  // A preparation that throws keeps nothing: the next asker prepares the frame.
  const std::shared_ptr<const Frame> six = frames.get(6, [] { return frameNumbered(6); });
  EXPECT_THROW(frames.prepared(6, six,
                               [](const image::ImageView<const float, 3>&,
                                  image::Image<float, 3>&) { throw std::runtime_error("no"); }),
               std::runtime_error);
  EXPECT_EQ(12.0f, frames.prepared(6, six, doubling.prepare())->view().plane(0)[0]);
  EXPECT_EQ(4, doubling.mCalls.load());
}

TEST(SharedFrames, PicturesOfFramesLetGoAreRefilled) {
  SharedFrames frames(std::map<int, int>{{1, 1}});
  EXPECT_EQ(0, frames.takePicture().width());
  const float* pixels = nullptr;
  {
    const std::shared_ptr<const Frame> raw = frames.get(1, [] { return frameNumbered(1); });
    pixels = raw->mPicture.view().plane(0);
    frames.release(1);
  }
  // The kept frame went with its last user; its pixels come back for the next picture.
  image::Image<float, 3> next = frames.takePicture();
  EXPECT_EQ(1, next.width());
  EXPECT_EQ(pixels, next.view().plane(0));
  EXPECT_EQ(0, frames.takePicture().width());
}

TEST(SharedFrames, AsManyPicturesAreKeptAsAsked) {
  for (const std::size_t kept : {std::size_t{1}, std::size_t{3}, std::size_t{6}}) {
    SCOPED_TRACE(kept);
    std::map<int, int> uses;
    for (int frame = 1; frame <= 8; ++frame) uses[frame] = 1;
    SharedFrames frames(uses, kept);
    for (int frame = 1; frame <= 8; ++frame) {
      frames.get(frame, [frame] { return frameNumbered(frame); });
      frames.release(frame);
    }
    for (std::size_t i = 0; i < kept; ++i) EXPECT_EQ(1, frames.takePicture().width()) << i;
    EXPECT_EQ(0, frames.takePicture().width());
  }
}

// Two analysis threads' movies over clones of one movie.
struct TwoMovies {
  explicit TwoMovies(const std::map<int, int>& uses)
      : source([] {
          std::vector<image::Image<float, 3>> images;
          for (int k = 1; k <= 5; ++k) {
            image::Image<float, 3> image(2, 1);
            for (int p = 0; p < 3; ++p) image.view().plane(p)[0] = 0.1f * k;
            images.push_back(std::move(image));
          }
          return testing::MemoryMovie(std::move(images));
        }()),
        frames(std::make_shared<SharedFrames>(uses)) {}

  SharedFrameMovie make() { return SharedFrameMovie(source.clone(), frames); }

  testing::MemoryMovie source;
  std::shared_ptr<SharedFrames> frames;
};

float firstPixel(movie::Movie& movie) { return movie.getVideoTrack().getFrameView().plane(0)[0]; }

TEST(SharedFrameMovie, AnswersAsItsOwnCloneWouldWithEachSharedFrameSoughtOnce) {
  TwoMovies movies({{2, 2}, {4, 2}, {5, 2}});
  movies.source.mMisplacedSeeks = {4};
  movies.source.mFailingSeeks = {5};
  SharedFrameMovie one = movies.make();
  SharedFrameMovie two = movies.make();

  struct Case {
    int mFrame;
    bool mPositioned;
    int mReported;  // the frame number the track reports afterwards, when positioned
  };
  for (const Case& c : {Case{2, true, 2}, Case{4, true, 5}, Case{5, false, 0}}) {
    SCOPED_TRACE(c.mFrame);
    EXPECT_EQ(c.mPositioned, one.seekToFrame(c.mFrame, true));
    const int reported = one.getVideoTrack().getFrameNumber();
    const float pixel = firstPixel(one);
    if (c.mPositioned) {
      EXPECT_EQ(c.mReported, reported);
    }
    EXPECT_EQ(c.mPositioned, two.seekToFrame(c.mFrame, true));
    EXPECT_EQ(reported, two.getVideoTrack().getFrameNumber());
    EXPECT_EQ(pixel, firstPixel(two));
    EXPECT_EQ(1, movies.source.cloneSeekCount(c.mFrame));
  }

  // The second movie's picture is the shared one, with its clone never moved there.
  two.gotoFrame(2);
  EXPECT_FLOAT_EQ(0.2f, firstPixel(two));
  EXPECT_EQ(1, movies.source.cloneSeekCount(2));
  // An answer that depends on the clone's own position brings the clone there first, once.
  const unsigned char* rgb = two.getVideoTrack().getRgbData();
  EXPECT_EQ(51, rgb[0]);
  two.getVideoTrack().getRgbData();
  EXPECT_EQ(2, movies.source.cloneSeekCount(2));
  // A move of the clone's own ends the shared frame: the clone's position holds.
  EXPECT_TRUE(two.decodeNextFrame());
  EXPECT_EQ(3, two.getVideoTrack().getFrameNumber());
  EXPECT_FLOAT_EQ(0.3f, firstPixel(two));
}

// The pair analysis's side of the movie: each frame's prepared picture made once for both
// threads' movies from the shared frame, nothing prepared where the positioning fails, the
// views still showing the frame itself, and the working copy's storage kept between pairs.
TEST(SharedFrameMovie, HandsOutEachFramesPreparedPictureOnce) {
  TwoMovies movies({{2, 2}, {3, 2}});
  movies.source.mFailingSeeks = {3};
  SharedFrameMovie one = movies.make();
  SharedFrameMovie two = movies.make();
  Doubling doubling;
  const analyser::PairFrames::Frame a = one.seekToPreparedFrame(2, doubling.prepare());
  const analyser::PairFrames::Frame b = two.seekToPreparedFrame(2, doubling.prepare());
  EXPECT_TRUE(a.mPositioned);
  EXPECT_EQ(2, a.mFrameNumber);
  ASSERT_NE(nullptr, a.mPicture);
  EXPECT_EQ(a.mPicture, b.mPicture);
  EXPECT_EQ(1, doubling.mCalls.load());
  EXPECT_FLOAT_EQ(0.4f, a.mPicture->view().plane(0)[0]);
  EXPECT_FLOAT_EQ(0.2f, firstPixel(one));
  EXPECT_FLOAT_EQ(0.2f, firstPixel(two));
  EXPECT_EQ(1, movies.source.cloneSeekCount(2));

  const analyser::PairFrames::Frame failed = one.seekToPreparedFrame(3, doubling.prepare());
  EXPECT_FALSE(failed.mPositioned);
  EXPECT_EQ(nullptr, failed.mPicture);
  EXPECT_EQ(1, doubling.mCalls.load());

  EXPECT_TRUE(one.takeCopyStorage().empty());
  analyser::InterleavedFrame::Storage storage(12, 1.0f);
  const float* memory = storage.data();
  one.returnCopyStorage(std::move(storage));
  const analyser::InterleavedFrame::Storage again = one.takeCopyStorage();
  EXPECT_EQ(memory, again.data());
  EXPECT_TRUE(two.takeCopyStorage().empty());
}

// Two clones of a source to read shared frames with, each logging the frames it is sought to;
// onFirst is also called at each seek of the first one. Stays where it was made: the logs are
// its own.
struct LoggedClones {
  explicit LoggedClones(testing::MemoryMovie& source, std::function<void(int)> onFirst = {}) {
    for (std::vector<int>* log : {&mFirstSeeks, &mSecondSeeks}) {
      std::unique_ptr<movie::Movie> clone = source.clone();
      auto* memory = dynamic_cast<testing::MemoryMovie*>(clone.get());
      EXPECT_NE(nullptr, memory);
      const std::function<void(int)> also = log == &mFirstSeeks ? onFirst : nullptr;
      if (memory) {
        memory->mCloneSeekHook = [log, also](int frame) {
          log->push_back(frame);
          if (also) also(frame);
        };
      }
      mClones.push_back(std::move(clone));
    }
  }
  std::shared_ptr<ReadingMovies> readers() {
    return std::make_shared<ReadingMovies>(std::move(mClones));
  }

  std::vector<int> mFirstSeeks;
  std::vector<int> mSecondSeeks;
  std::vector<std::unique_ptr<movie::Movie>> mClones;
};

// Reading movies: a frame is read by the idle clone standing nearest before it (else the first
// idle one), the thread's own clone never moves, and threads reading at once through two clones
// each get every frame's own picture.
TEST(SharedFrameMovie, ReadingMoviesReadEachFrameWithTheCloneNearestBeforeIt) {
  TwoMovies movies({{1, 1}, {2, 1}, {3, 1}, {4, 1}});
  LoggedClones clones(movies.source);
  const std::vector<int>& aSeeks = clones.mFirstSeeks;
  const std::vector<int>& bSeeks = clones.mSecondSeeks;
  std::vector<int> ownSeeks;
  const auto readers = clones.readers();
  std::unique_ptr<movie::Movie> ownClone = movies.source.clone();
  auto* own = dynamic_cast<testing::MemoryMovie*>(ownClone.get());
  ASSERT_TRUE(own);
  own->mCloneSeekHook = [&ownSeeks](int frame) { ownSeeks.push_back(frame); };
  SharedFrameMovie movie(std::move(ownClone), movies.frames, readers);
  for (const int frame : {2, 4, 1, 3}) {
    SCOPED_TRACE(frame);
    EXPECT_TRUE(movie.seekToFrame(frame, true));
    EXPECT_EQ(frame, movie.getVideoTrack().getFrameNumber());
    EXPECT_FLOAT_EQ(0.1f * frame, firstPixel(movie));
  }
  EXPECT_EQ((std::vector<int>{2, 4}), aSeeks);
  EXPECT_EQ((std::vector<int>{1, 3}), bSeeks);
  EXPECT_TRUE(ownSeeks.empty());

  TwoMovies shared({{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}});
  std::vector<std::unique_ptr<movie::Movie>> two;
  two.push_back(shared.source.clone());
  two.push_back(shared.source.clone());
  const auto sharedReaders = std::make_shared<ReadingMovies>(std::move(two));
  std::vector<std::unique_ptr<SharedFrameMovie>> mine;
  for (int t = 0; t < 4; ++t) {
    mine.push_back(
        std::make_unique<SharedFrameMovie>(shared.source.clone(), shared.frames, sharedReaders));
  }
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      movie::Movie& own = *mine[static_cast<std::size_t>(t)];
      for (int k = 0; k < 5; ++k) {
        const int frame = 1 + (k + t) % 5;
        if (!own.seekToFrame(frame, true) || own.getVideoTrack().getFrameNumber() != frame ||
            firstPixel(own) != 0.1f * static_cast<float>(frame)) {
          ++wrong;
        }
        shared.frames->release(frame);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, wrong.load());
  for (int frame = 1; frame <= 5; ++frame) EXPECT_EQ(1, shared.source.cloneSeekCount(frame));
}

// Clones made when first lent: frames read in order are all read by the first clone, and only a
// frame before every clone's place makes another; each frame's picture is its own, converted
// after the clone went back.
TEST(SharedFrameMovie, ReadingMoviesMakeAClonePerPlaceNeeded) {
  TwoMovies movies({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}});
  std::atomic<int> made{0};
  const auto readers = std::make_shared<ReadingMovies>(
      [&] {
        ++made;
        return movies.source.clone();
      },
      4);
  EXPECT_EQ(0, made.load());
  SharedFrameMovie movie(movies.source.clone(), movies.frames, readers);
  for (const int frame : {1, 2, 4, 5}) {
    SCOPED_TRACE(frame);
    EXPECT_TRUE(movie.seekToFrame(frame, true));
    EXPECT_FLOAT_EQ(0.1f * frame, firstPixel(movie));
    EXPECT_EQ(1, made.load());
  }
  EXPECT_TRUE(movie.seekToFrame(3, true));
  EXPECT_FLOAT_EQ(0.3f, firstPixel(movie));
  EXPECT_EQ(2, made.load());
  for (int frame = 1; frame <= 5; ++frame) EXPECT_EQ(1, movies.source.cloneSeekCount(frame));
}

// A frame asked for while the clone standing nearest before it reads towards an earlier frame
// waits for that clone and goes on from where it stops, instead of lending an idle clone from
// further back, which would decode again every frame between (a movie of long groups of pictures
// read on eight threads was decoded six times over so).
TEST(SharedFrameMovie, ReadingMoviesWaitForTheCloneReadingTowardsTheFrame) {
  TwoMovies movies({{1, 1}, {2, 1}});
  std::promise<void> reading;
  std::promise<void> finish;
  const std::shared_future<void> finished = finish.get_future().share();
  LoggedClones clones(movies.source, [&](int frame) {
    if (frame == 1) {
      reading.set_value();
      finished.wait();
    }
  });
  const std::vector<int>& aSeeks = clones.mFirstSeeks;
  const std::vector<int>& bSeeks = clones.mSecondSeeks;
  const auto readers = clones.readers();
  SharedFrameMovie first(movies.source.clone(), movies.frames, readers);
  SharedFrameMovie second(movies.source.clone(), movies.frames, readers);

  auto one = std::async(std::launch::async, [&] { return first.seekToFrame(1, true); });
  reading.get_future().wait();
  auto two = std::async(std::launch::async, [&] { return second.seekToFrame(2, true); });
  // Time for the second read to choose its clone while the first still reads: a read that took
  // the idle clone would have sought it by now. A slower machine only lets the second read come
  // after the first, which the same expectations hold for.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  finish.set_value();
  EXPECT_TRUE(one.get());
  EXPECT_TRUE(two.get());
  EXPECT_EQ((std::vector<int>{1, 2}), aSeeks);
  EXPECT_TRUE(bSeeks.empty());
  EXPECT_FLOAT_EQ(0.1f, firstPixel(first));
  EXPECT_FLOAT_EQ(0.2f, firstPixel(second));
}

}  // namespace
}  // namespace marquelle::core::clip
