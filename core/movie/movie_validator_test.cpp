#include "core/movie/movie_validator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/exception/exception.h"
#include "core/movie/image_sequence_movie.h"
#include "core/movie/movie_factory.h"
#include "core/movie/video_track.h"
#include "testing/background_thread.h"
#include "testing/encoded_movies.h"
#include "testing/image_files.h"
#include "testing/indexed_movies.h"
#include "testing/interrupted_thread.h"
#include "testing/temporary_directory.h"
#include "testing/wait.h"

namespace marquelle::core::movie {
namespace {

using Progress = MovieValidator::Progress;
using sequence::Sequence;

// A directory of frames frame-0001.png ... frame-NNNN.png.
class FrameDirectory {
 public:
  explicit FrameDirectory(int count) { testing::writeIndexedFrames(path(), count, 64, 64); }
  std::string path() const { return mDir.path().string(); }

 private:
  testing::TemporaryDirectory mDir;
};

constexpr char kFileSpec[] = "frame-%04d.png";

// An image sequence on which some frame numbers cannot be reached (the seek fails or throws),
// and whose clone can be made to fail.
class FaultyMovie : public ImageSequenceMovie {
 public:
  struct Faults {
    std::set<int> unreachable;
    std::set<int> throwing;
    bool cloneFails = false;
    // While set, every seek waits (up to a generous limit); shared with the clones.
    std::shared_ptr<std::atomic<bool>> held = nullptr;
    // The frames sought and the threads that sought them, shared with the clones; the frame
    // number holdUntilOthers waits (up to a generous limit) until another frame has been sought.
    struct Seeks {
      std::mutex mutex;
      std::set<int> frames;
      std::set<std::thread::id> threads;
    };
    std::shared_ptr<Seeks> seeks = nullptr;
    int holdUntilOthers = 0;
  };
  FaultyMovie(const std::string& directory, Faults faults)
      : ImageSequenceMovie(directory, kFileSpec), mDirectory(directory), mFaults(faults) {}

  std::unique_ptr<Movie> clone() const override {
    if (mFaults.cloneFails) throw exception::Exception("the source has gone");
    return std::make_unique<FaultyMovie>(mDirectory, mFaults);
  }
  bool seekToFrame(int frame, bool exact) override {
    if (mFaults.held) testing::waitUntil([this] { return !mFaults.held->load(); }, 20.0);
    if (Faults::Seeks* seeks = mFaults.seeks.get()) {
      {
        std::lock_guard<std::mutex> lock(seeks->mutex);
        seeks->frames.insert(frame);
        seeks->threads.insert(std::this_thread::get_id());
      }
      if (frame == mFaults.holdUntilOthers) {
        testing::waitUntil(
            [seeks] {
              std::lock_guard<std::mutex> lock(seeks->mutex);
              return seeks->frames.size() > 1;
            },
            20.0);
      }
    }
    if (mFaults.throwing.count(frame)) throw exception::Exception("corrupt packet");
    if (mFaults.unreachable.count(frame)) return false;
    return ImageSequenceMovie::seekToFrame(frame, exact);
  }

 private:
  std::string mDirectory;
  Faults mFaults;
};

class Reports {
 public:
  MovieValidator::ProgressCallback callback() {
    return [this](const Progress& progress) {
      std::lock_guard<std::mutex> lock(mMutex);
      mReports.push_back(progress);
    };
  }
  std::vector<Progress> all() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mReports;
  }

 private:
  mutable std::mutex mMutex;
  std::vector<Progress> mReports;
};

Progress progress(int state, int done, int total, Sequence invalid = Sequence()) {
  Progress p;
  p.mState = state;
  p.mFramesDone = done;
  p.mTotalFrames = total;
  p.mInvalidFrames = invalid;
  return p;
}

Sequence indexes(const std::vector<int>& values) {
  Sequence s;
  s.merge(values);
  return s;
}

TEST(MovieValidatorProgress, DefaultsToNothingAndPrints) {
  const Progress p;
  EXPECT_EQ(0, p.mState);
  EXPECT_EQ(0, p.mFramesDone);
  EXPECT_EQ(0, p.mTotalFrames);
  EXPECT_EQ(0, p.mInvalidFrames.size());
  std::ostringstream text;
  text << progress(3, 61, 61, indexes({1, 3}));
  EXPECT_EQ("state 3, 61 of 61 frames, invalid: 1, 3", text.str());
}

class MovieValidatorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sFrames = new FrameDirectory(121); }
  static void TearDownTestSuite() {
    delete sFrames;
    sFrames = nullptr;
  }

  ImageSequenceMovie& movie() {
    if (!mMovie) mMovie = std::make_unique<ImageSequenceMovie>(sFrames->path(), kFileSpec);
    return *mMovie;
  }

  static FrameDirectory* sFrames;
  std::unique_ptr<ImageSequenceMovie> mMovie;
  Reports mReports;
};

FrameDirectory* MovieValidatorTest::sFrames = nullptr;

TEST_F(MovieValidatorTest, ReportsAtTheFirstFrameAndEverySixtyThenFinishes) {
  struct Case {
    int frames;
    std::vector<Progress> expected;
  };
  const Case cases[] = {
      {1, {progress(3, 1, 1)}},
      {61, {progress(2, 1, 61), progress(3, 61, 61)}},
      {121, {progress(2, 1, 121), progress(2, 61, 121), progress(3, 121, 121)}},
  };
  for (const Case& c : cases) {
    Reports reports;
    MovieValidator validator(&movie(), reports.callback());
    validator.start(Sequence(0, c.frames - 1));
    validator.wait();
    EXPECT_EQ(c.expected, reports.all()) << c.frames << " frames";
    EXPECT_EQ(0, validator.getInvalidFrames().size());
  }
}

TEST_F(MovieValidatorTest, AnEmptySequenceGivesOnlyTheFinalReport) {
  MovieValidator validator(&movie(), mReports.callback());
  validator.start(Sequence());
  validator.wait();
  EXPECT_EQ(std::vector<Progress>{progress(3, 0, 0)}, mReports.all());
}

TEST_F(MovieValidatorTest, StartAllChecksEveryFrameAndLeavesTheOwnersMovieAlone) {
  ASSERT_TRUE(movie().seekToFrame(7, true));
  MovieValidator validator(&movie(), mReports.callback());
  validator.startAll();
  // The owner goes on with its own movie meanwhile.
  for (int frame = 8; frame <= 20; ++frame) EXPECT_TRUE(movie().seekToFrame(frame, true));
  validator.wait();
  ASSERT_FALSE(mReports.all().empty());
  EXPECT_EQ(progress(3, 121, 121), mReports.all().back());
  EXPECT_EQ(20, movie().getVideoTrack().getFrameNumber());
}

TEST_F(MovieValidatorTest, FramesThatCannotBeReachedAreInvalid) {
  FaultyMovie faulty(sFrames->path(), {{2, 9, 10}, {5}, false});
  MovieValidator validator(&faulty, mReports.callback());
  // Indexes 0 to 11 are frames 1 to 12; frames 2, 9 and 10 fail and 5 throws.
  Sequence frames(0, 2);
  frames.insert(4, 4);
  frames.insert(8, 11);
  validator.start(frames);
  validator.wait();
  const Sequence expected = indexes({1, 4, 8, 9});
  EXPECT_EQ(expected, validator.getInvalidFrames());
  EXPECT_EQ(std::vector<Progress>({progress(2, 1, 8), progress(3, 8, 8, expected)}),
            mReports.all());
}

// Image files are validated on several threads: while the run's first frame waits, helpers go
// on with the frames after it; the result and the reports are those of one thread.
TEST_F(MovieValidatorTest, FramesOfImageFilesAreValidatedAheadOnOtherThreads) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor";
  FaultyMovie::Faults faults{{9, 70}, {}, false};
  faults.seeks = std::make_shared<FaultyMovie::Faults::Seeks>();
  faults.holdUntilOthers = 1;
  FaultyMovie faulty(sFrames->path(), faults);
  MovieValidator validator(&faulty, mReports.callback());
  validator.start(Sequence(0, 120));
  validator.wait();
  const Sequence expected = indexes({8, 69});
  EXPECT_EQ(expected, validator.getInvalidFrames());
  EXPECT_EQ(std::vector<Progress>({progress(2, 1, 121), progress(2, 61, 121, indexes({8})),
                                   progress(3, 121, 121, expected)}),
            mReports.all());
  std::lock_guard<std::mutex> lock(faults.seeks->mutex);
  EXPECT_EQ(121u, faults.seeks->frames.size());
  EXPECT_LT(1u, faults.seeks->threads.size());
}

TEST_F(MovieValidatorTest, IndexesPastTheEndOfTheMovieAreInvalid) {
  MovieValidator validator(&movie(), mReports.callback());
  validator.start(Sequence(118, 122));
  validator.wait();
  EXPECT_EQ(indexes({121, 122}), validator.getInvalidFrames());
}

TEST_F(MovieValidatorTest, ACancelledRunReportsTheFramesItReallyDid) {
  FaultyMovie faulty(sFrames->path(), {{1}, {}, false});
  std::unique_ptr<MovieValidator> validator;
  std::vector<Progress> reports;
  std::mutex mutex;
  // Cancelling from the first interim report stops the run after its first frame.
  validator = std::make_unique<MovieValidator>(&faulty, [&](const Progress& p) {
    if (p.mState == Progress::kValidating) validator->cancel();
    std::lock_guard<std::mutex> lock(mutex);
    reports.push_back(p);
  });
  validator->start(Sequence(0, 120));
  validator->wait();
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(std::vector<Progress>({progress(2, 1, 121, indexes({0})),
                                   progress(4, 1, 121, indexes({0}))}),
            reports);
}

TEST_F(MovieValidatorTest, ACancelFromTheOwnerEndsALongRun) {
  auto held = std::make_shared<std::atomic<bool>>(true);
  FaultyMovie faulty(sFrames->path(), {{}, {}, false, held});
  MovieValidator validator(&faulty, mReports.callback());
  validator.start(Sequence(0, 120));
  // The run is held in its first frame until the owner has cancelled.
  validator.cancel();
  *held = false;
  validator.wait();
  const std::vector<Progress> reports = mReports.all();
  ASSERT_FALSE(reports.empty());
  const Progress& last = reports.back();
  EXPECT_EQ(Progress::kCancelled, last.mState);
  EXPECT_EQ(121, last.mTotalFrames);
  // The cancel came while the first frame was validated: the run stops after it.
  EXPECT_EQ(1, last.mFramesDone);
}

TEST_F(MovieValidatorTest, ASecondStartStartsNothing) {
  MovieValidator validator(&movie(), mReports.callback());
  validator.start(Sequence(0, 2));
  validator.start(Sequence(0, 100));
  validator.wait();
  validator.start(Sequence(0, 100));
  validator.wait();
  testing::pause(0.05);
  EXPECT_EQ(std::vector<Progress>({progress(2, 1, 3), progress(3, 3, 3)}), mReports.all());
}

TEST_F(MovieValidatorTest, WaitReturnsWithoutARunAndAfterAFailedOne) {
  {
    MovieValidator idle(&movie(), mReports.callback());
    testing::BackgroundThread waiter([&] { idle.wait(); });
    EXPECT_TRUE(waiter.joinWithin(5.0));
  }
  FaultyMovie faulty(sFrames->path(), {{}, {}, true});
  MovieValidator validator(&faulty, mReports.callback());
  validator.start(Sequence(0, 3));
  testing::BackgroundThread waiter([&] { validator.wait(); });
  EXPECT_TRUE(waiter.joinWithin(5.0));
  // The run that could not start still ends with a report, which says why.
  const std::vector<Progress> reports = mReports.all();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(Progress::kFailed, reports[0].mState);
  EXPECT_EQ("the source has gone", reports[0].mMessage);
  EXPECT_EQ(4, reports[0].mTotalFrames);
  EXPECT_EQ(0, reports[0].mFramesDone);
}

TEST_F(MovieValidatorTest, DestroyingARunningValidatorStopsIt) {
  auto validator = std::make_unique<MovieValidator>(&movie(), mReports.callback());
  validator->start(Sequence(0, 120));
  validator.reset();
  const std::vector<Progress> reports = mReports.all();
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(Progress::kValidating, reports.back().mState);
}

TEST_F(MovieValidatorTest, DestroyingARunningValidatorOnAnInterruptedThreadStopsIt) {
  auto validator = std::make_unique<MovieValidator>(&movie(), mReports.callback());
  validator->start(Sequence(0, 120));
  // The join is an interruption point: the destructor keeps the request for later.
  EXPECT_TRUE(testing::runOnInterruptedThread([&] { validator.reset(); }));
  const std::vector<Progress> reports = mReports.all();
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(Progress::kValidating, reports.back().mState);
}

TEST(MovieValidatorOnAMovieFile, EveryFrameOfAMovieWithBFramesIsReached) {
  testing::TemporaryDirectory dir;
  const std::string path = testing::encodeIndexedMovie(
      dir.path().string(), testing::standardMovieFixture("avi-mpeg4-bframes"), 40, 160, 120);
  ASSERT_FALSE(path.empty());
  std::unique_ptr<Movie> movie = makeMovie(path);
  Reports reports;
  MovieValidator validator(movie.get(), reports.callback());
  validator.startAll();
  validator.wait();
  ASSERT_FALSE(reports.all().empty());
  EXPECT_EQ(progress(3, 40, 40), reports.all().back());
  // The owner's movie was not moved.
  EXPECT_LE(movie->getVideoTrack().getFrameNumber(), 0);
}

// The bytes of a VP9 WebM of the test pattern, 50 frames at 25 fps (2 s), encoded once for the
// program; empty when ffmpeg fails.
const std::string& webmBytes() {
  static const std::string bytes = [] {
    const testing::TemporaryDirectory dir;
    const std::string path = dir.file("clip.webm");
    if (!testing::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v",
                             "50", "-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-deadline",
                             "realtime", "-cpu-used", "8", "-g", "10", path}))
      return std::string();
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

// That WebM written into the directory with its container duration, the Duration element of its
// segment (an 8-byte big-endian float of milliseconds after the id 44 89 and the size 88),
// overwritten to say milliseconds instead; empty when there is none.
std::string webmSaying(const testing::TemporaryDirectory& dir, double milliseconds) {
  std::string bytes = webmBytes();
  const std::size_t at = bytes.find("\x44\x89\x88");
  if (at == std::string::npos || at + 11 > bytes.size()) return std::string();
  std::uint64_t bits = 0;
  std::memcpy(&bits, &milliseconds, sizeof bits);
  for (int k = 0; k < 8; ++k) bytes[at + 3 + k] = static_cast<char>(bits >> (56 - 8 * k));
  return dir.write("clip.webm", bytes);
}

// A container duration that no stream of ten hours or less could have is no measure of the
// stream: the frames are counted from the file.
TEST(MovieValidatorOnAMovieFile, AContainerDurationBeyondTenHoursLeavesTheFramesTheFileHolds) {
  for (const double milliseconds : {2000.0, 1e9, 1e10}) {
    SCOPED_TRACE(milliseconds);
    const testing::TemporaryDirectory dir;
    const std::string path = webmSaying(dir, milliseconds);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(50, makeMovie(path)->getVideoTrack().getFrameCount());
  }
}

// A duration within ten hours but far beyond the file's 50 frames gives a clip of 250,000 frames:
// the validation finds every frame after the 50th unreachable at once instead of seeking each.
TEST(MovieValidatorOnAMovieFile, FramesPastWhatTheFileHoldsAreInvalidInOneGo) {
  const testing::TemporaryDirectory dir;
  const std::string path = webmSaying(dir, 1e7);
  ASSERT_FALSE(path.empty());
  std::unique_ptr<Movie> movie = makeMovie(path);
  ASSERT_EQ(250000, movie->getVideoTrack().getFrameCount());
  Reports reports;
  MovieValidator validator(movie.get(), reports.callback());
  validator.startAll();
  const bool ended = testing::waitUntil(
      [&] {
        const std::vector<Progress> all = reports.all();
        return !all.empty() && all.back().mState != Progress::kValidating;
      },
      120.0);
  const std::vector<Progress> all = reports.all();
  ASSERT_TRUE(ended) << "still validating after 120 s: "
                     << (all.empty() ? Progress() : all.back());
  EXPECT_EQ(progress(3, 250000, 250000, Sequence(50, 249999)), all.back());
}

}  // namespace
}  // namespace marquelle::core::movie
