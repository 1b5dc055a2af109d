// The frame loop shared by the conditioners: progress records and their percentages, the write
// pass with its stop and failure reports, square-pixel resampling and the source handling.

#include "core/clip/frame_conditioner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "core/clip/render_state.h"
#include "testing/conditioned_clips.h"
#include "testing/exception_expectations.h"
#include "testing/memory_movie.h"
#include "testing/temporary_directory.h"
#include "testing/wait.h"

namespace marquelle::core::clip {
namespace {

using testing::MemoryMovie;
using Progress = FrameConditioner::Progress;

// Marks every frame it conditions with its frame number in the red channel of pixel (0, 0)
// (n / 10), and can stop itself or wait for a stop while conditioning a given frame.
class MarkingConditioner : public FrameConditioner {
 public:
  MarkingConditioner(const movie::Movie& movie, const sequence::Sequence& indexes)
      : FrameConditioner("Marking", movie, indexes) {}
  // Passes only the base part on. The atomic member has no copy constructor, so an implicit one
  // would be deleted, and a clone starts with no recorded frames and no stop or wait frame.
  MarkingConditioner(const MarkingConditioner& other) : FrameConditioner(other) {}

  std::unique_ptr<FrameConditioner> clone() const override {
    return std::unique_ptr<FrameConditioner>(new MarkingConditioner(*this));
  }
  void conditionFrame(int frameNumber, const FrameView& frame) override {
    mConditioned.push_back(frameNumber);
    // The first sample of plane 0 is the red of pixel (0, 0). Frame 2 gets 0.2 and frame 3 gets
    // 0.3, so a written file shows which frame it came from.
    frame.plane(0)[0] = frameNumber / 10.0f;
    // The flag is set while the frame is still being conditioned. The frame is written all the
    // same, and its report is the first to say stopped.
    if (frameNumber == mStopAt) stop();
    if (frameNumber == mWaitAt) {
      // Set before the wait begins, so that another thread seeing it knows the write pass has
      // reached this frame.
      mWaiting = true;
      // Bounded: a lost stop fails the test instead of hanging it.
      testing::waitUntil([this] { return isStopped(); }, 60);
    }
  }

  // Frame numbers in the order they were conditioned. It has no lock: a test that runs writeClip
  // on a thread reads it only after the join.
  std::vector<int> mConditioned;
  // Frame numbers start at 1, so -1 matches none and switches the stop off; mWaitAt works the same
  // way.
  int mStopAt = -1;
  int mWaitAt = -1;
  // Atomic because the worker sets it while the test's thread polls it.
  std::atomic<bool> mWaiting{false};
};

// Every pixel starts at 0.5, so the tests can tell a conditioned pixel from an untouched one
// beside it.
std::vector<image::Image<float, 3>> greyFrames(int count, int width, int height) {
  std::vector<image::Image<float, 3>> frames;
  for (int i = 0; i < count; ++i) frames.push_back(testing::greyFrame(width, height, 0.5f));
  return frames;
}

// Keeps a copy of every report in the order received. The callback holds a pointer to the
// recorder, so the recorder must stay in place until writeClip has returned.
struct Recorder {
  std::vector<Progress> mReports;
  FrameConditioner::ProgressCallback callback() {
    return [this](Progress p) {
      mReports.push_back(p);
      return true;
    };
  }
};

// Compares the four numbers but not the failure text, which the failure tests check themselves.
// The expectations are not fatal, so one bad report shows all its differing fields, each with the
// whole record printed.
void expectReport(const Progress& p, int state, int stage, int position, int count) {
  EXPECT_EQ(state, p.mState) << p;
  EXPECT_EQ(stage, p.mStage) << p;
  EXPECT_EQ(position, p.mPosition) << p;
  EXPECT_EQ(count, p.mCount) << p;
}

// Each stage is worth 50 points and the result is truncated after adding 0.5. Position 5 of 10
// while analysing gives 25.5, so 25; position 50 of 100 while writing gives 75.5, so 75.
TEST(FrameConditionerProgress, percentCountsEachStageAsHalf) {
  struct Case {
    int stage, position, count, percent;
  } cases[] = {
      {1, 50, 100, 75},  // the 50th of 100 clip frames
      {0, 0, 10, 0},     // the first report of 10 pairs
      {1, 3, 8, 69},     // 0.5 + 100 × 1.375 / 2 = 69.25: real division, not integer
      {0, 5, 10, 25},
      {1, 10, 10, 100},
      {1, 0, 0, 50},     // nothing to count within the stage
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.stage << " " << c.position << "/" << c.count);
    EXPECT_EQ(c.percent, Progress(render_state::kRunning, c.stage, c.position, c.count).getPercent());
  }
  // A default record has state 0, which is none of the named render states, and count 0, so its
  // percentage must not divide by the count.
  const Progress blank;
  EXPECT_EQ(0, blank.mState);
  EXPECT_EQ(0, blank.mCount);
  EXPECT_TRUE(blank.mMessage.empty());
}

// The cases sit on both sides of the rounding limit. 720 × 1.19 is 856.8, truncated to 856, a
// remainder of 8 over 848, so it goes down. 720 × 1.1903 is 857.016, truncated to 857, a remainder
// of 9, so it goes up to 864.
TEST(FrameConditionerSquarePixels, widthRoundsToTheNearestMultipleOf16) {
  struct Case {
    double aspect;
    int width;
  } cases[] = {{1.0667, 768}, {1.185, 848}, {1.19, 848},  {1.21, 864},
               {1.1903, 864}, {0.9, 640},   {1.0, 720},   {2.0, 1440}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aspect);
    EXPECT_EQ(c.width, FrameConditioner::squarePixelWidth(720, c.aspect));
  }
}

// What outputs are sized by: a 1000- or 1080-wide clip of square pixels is written as read, so
// its output must not take the nearest multiple of 16.
TEST(FrameConditionerSquarePixels, theWrittenWidthKeepsSquarePixelsAsRead) {
  // At 1.02 the width 1000 becomes 1020, a remainder of 12 over 1008, and so 1024. At 1.005 the
  // aspect is within 0.01 of 1, so 1001 stays although it is no multiple of 16.
  struct Case {
    int width;
    double aspect;
    int written;
  } cases[] = {{1440, 0.5, 720}, {720, 16.0 / 15.0, 768}, {1000, 1.02, 1024},
               {1000, 1.0, 1000}, {1080, 1.0, 1080},      {1001, 1.005, 1001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(c.written, FrameConditioner::writtenWidth(c.width, c.aspect));
  }
}

// Aspect 1.009 is within the 0.01 tolerance and keeps 720 columns. The other two scale the edge
// along with the width: 360 × 768 / 720 = 384 and 360 × 640 / 720 = 320.
TEST(FrameConditionerWrite, nonSquarePixelsAreResampledAndNearSquareOnesAreNot) {
  // An edge at x = 360 of a 720-wide frame: black to its left, white from it on.
  image::Image<float, 3> frame(720, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 720; ++x) {
      const float v = x >= 360 ? 1.0f : 0.0f;
      frame.view().at(x, y) = image::Pixel<float, 3>{{v, v, v}};
    }
  }
  struct Case {
    double aspect;
    int width;
    int edge;  // first written column at least half white
  } cases[] = {{1.009, 720, 360}, {1.0667, 768, 384}, {0.9, 640, 320}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aspect);
    // Built anew for each case because the movie takes the vector by move.
    std::vector<image::Image<float, 3>> frames;
    frames.emplace_back(frame.view());
    MemoryMovie movie(std::move(frames), c.aspect);
    MarkingConditioner conditioner(movie, sequence::Sequence(0, 0));
    testing::TemporaryDirectory dir;
    {
      movie::OutputMovie output(dir.file("out"), testing::pngConfiguration(c.width, 4));
      // Without a callback no progress is reported, but the result must still be true for a
      // complete write.
      ASSERT_TRUE(conditioner.writeClip(output, nullptr));
    }
    const testing::WrittenFrame written = testing::readWrittenFrame(dir.file("out"), 1);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(c.width, written.mWidth);
    EXPECT_EQ(4, written.mHeight);
    int edge = -1;
    // Row 2 and channel 1 keep clear of the conditioner's mark, which is in the red of row 0. If
    // no column reaches 128, edge stays -1 and the comparison below fails.
    for (int x = 1; x < written.mWidth && edge < 0; ++x) {
      if (written.at(x, 2, 1) >= 128) edge = x;
    }
    EXPECT_EQ(c.edge, edge);
    // Not resampled: the columns beside the edge keep their exact values.
    if (c.width == 720) {
      EXPECT_EQ(0, written.at(359, 2, 1));
      EXPECT_EQ(255, written.at(360, 2, 1));
    }
  }
}

TEST(FrameConditionerWrite, reportsEveryFrameThenCompletion) {
  MemoryMovie movie(greyFrames(5, 8, 6));
  sequence::Sequence indexes;
  // Clip indexes count from 0 and frame numbers from 1, so 1, 2 and 4 stand for frames 2, 3 and 5.
  // The gap shows that frames are written under their source numbers and not renumbered.
  indexes.insert(std::vector<int>{1, 2, 4});
  MarkingConditioner conditioner(movie, indexes);
  testing::TemporaryDirectory dir;
  Recorder recorder;
  {
    movie::OutputMovie output(dir.file("out"), testing::pngConfiguration(8, 6));
    EXPECT_TRUE(conditioner.writeClip(output, recorder.callback()));
  }
  EXPECT_EQ((std::vector<int>{2, 3, 5}), conditioner.mConditioned);
  // Three frames and one completion report; the base analysis pass adds none. The position is the
  // frame number and the count is the clip's length, so the last frame of a clip with gaps reads 5
  // of 3. The completion repeats that position.
  ASSERT_EQ(4u, recorder.mReports.size());
  expectReport(recorder.mReports[0], render_state::kRunning, 1, 2, 3);
  expectReport(recorder.mReports[1], render_state::kRunning, 1, 3, 3);
  expectReport(recorder.mReports[2], render_state::kRunning, 1, 5, 3);
  expectReport(recorder.mReports[3], render_state::kComplete, 1, 5, 3);
  // Each frame written under its own number, with its own mark.
  for (const int n : {2, 3, 5}) {
    const testing::WrittenFrame written = testing::readWrittenFrame(dir.file("out"), n);
    ASSERT_FALSE(written.empty()) << n;
    EXPECT_EQ(movie::toByte(n / 10.0f), written.at(0, 0, 0)) << n;
    // The neighbouring pixel keeps the grey of the source, so conditioning changed only the marked
    // one.
    EXPECT_EQ(movie::toByte(0.5f), written.at(1, 0, 0)) << n;
  }
  // Frames 1 and 4 exist in the source but not in the clip, so nothing may be written for them.
  EXPECT_TRUE(testing::readWrittenFrame(dir.file("out"), 1).empty());
  EXPECT_TRUE(testing::readWrittenFrame(dir.file("out"), 4).empty());
}

TEST(FrameConditionerWrite, aStopWritesTheFrameAtHandAndReportsStopped) {
  MemoryMovie movie(greyFrames(4, 8, 6));
  MarkingConditioner conditioner(movie, sequence::Sequence(0, 3));
  conditioner.mStopAt = 2;
  testing::TemporaryDirectory dir;
  Recorder recorder;
  {
    movie::OutputMovie output(dir.file("out"), testing::pngConfiguration(8, 6));
    EXPECT_FALSE(conditioner.writeClip(output, recorder.callback()));
  }
  // Frame 1 reports running. Frame 2 sets the flag during conditioning, so its own report is
  // turned into stopped, and the end of the pass reports stopped once more at the same position.
  ASSERT_EQ(3u, recorder.mReports.size());
  expectReport(recorder.mReports[0], render_state::kRunning, 1, 1, 4);
  expectReport(recorder.mReports[1], render_state::kStopped, 1, 2, 4);
  expectReport(recorder.mReports[2], render_state::kStopped, 1, 2, 4);
  EXPECT_FALSE(testing::readWrittenFrame(dir.file("out"), 2).empty());
  EXPECT_TRUE(testing::readWrittenFrame(dir.file("out"), 3).empty());

  // The next run starts with the flag cleared and writes everything.
  conditioner.mStopAt = -1;
  // The recorder only appends, so the first run's reports must go before the second run is
  // counted.
  recorder.mReports.clear();
  {
    movie::OutputMovie output(dir.file("again"), testing::pngConfiguration(8, 6));
    EXPECT_TRUE(conditioner.writeClip(output, recorder.callback()));
  }
  // Four frames and the completion.
  ASSERT_EQ(5u, recorder.mReports.size());
  expectReport(recorder.mReports[4], render_state::kComplete, 1, 4, 4);
}

TEST(FrameConditionerWrite, aFrameThatCannotBeReadFailsItsReportAndPassesTheErrorOn) {
  struct Case {
    const char* name;
    bool failSeek;  // else the track changes size at frame 2
    const char* message;
  } cases[] = {
      // The previous frame is still current after a failed seek; it must not be written as 2.
      {"failed seek", true, "frame conditioner failed to seek to frame 2"},
      {"size change", false, "unequal image view dimensions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<image::Image<float, 3>> frames = greyFrames(3, 8, 6);
    // Element 1 is frame 2: it is 10 pixels wide where frame 1 was 8, so the frame buffer made for
    // the first no longer fits.
    if (!c.failSeek) frames[1] = testing::greyFrame(10, 6, 0.5f);
    MemoryMovie movie(std::move(frames));
    // Frame numbers are used here, not indexes. The conditioner clones the movie when it is made,
    // so the failure is set up first.
    if (c.failSeek) movie.mFailingSeeks.insert(2);
    MarkingConditioner conditioner(movie, sequence::Sequence(0, 2));
    testing::TemporaryDirectory dir;
    Recorder recorder;
    {
      movie::OutputMovie output(dir.file("out"), testing::pngConfiguration(8, 6));
      testing::expectThrowsMessage([&] { conditioner.writeClip(output, recorder.callback()); },
                                   c.message);
    }
    ASSERT_EQ(2u, recorder.mReports.size());
    expectReport(recorder.mReports[0], render_state::kRunning, 1, 1, 3);
    // A failed report names the clip frame index, a running one the frame number.
    expectReport(recorder.mReports[1], render_state::kFailed, 1, 1, 3);
    EXPECT_EQ(c.message, recorder.mReports[1].mMessage);
    // A failure does not take back what was written before it: frame 1 stays in the output, and
    // frame 2 never reaches it.
    EXPECT_FALSE(testing::readWrittenFrame(dir.file("out"), 1).empty());
    EXPECT_TRUE(testing::readWrittenFrame(dir.file("out"), 2).empty());
  }
}

// The text comes from the output movie, so the test catches the exception and compares its text
// with the report's instead of spelling it out. The first frame already fails, so the only report
// is the failed one, at clip index 0 of 2.
TEST(FrameConditionerWrite, aFailedOutputWriteCarriesItsText) {
  MemoryMovie movie(greyFrames(2, 8, 6));
  MarkingConditioner conditioner(movie, sequence::Sequence(0, 1));
  testing::TemporaryDirectory dir;
  Recorder recorder;
  // The output expects another frame size, so its write refuses the frame.
  movie::OutputMovie output(dir.file("out"), testing::pngConfiguration(16, 6));
  std::string message;
  try {
    conditioner.writeClip(output, recorder.callback());
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& e) {
    message = e.what();
  }
  ASSERT_FALSE(message.empty());
  ASSERT_EQ(1u, recorder.mReports.size());
  expectReport(recorder.mReports[0], render_state::kFailed, 1, 0, 2);
  EXPECT_EQ(message, recorder.mReports[0].mMessage);
}

// The worker parks inside frame 2 until the stop arrives, which makes the result the same on every
// run: frame 1 is reported as running, frame 2 as stopped, and frames 3 to 5 are never
// conditioned.
TEST(FrameConditionerThreads, aStopFromAnotherThreadEndsTheWritePass) {
  MemoryMovie movie(greyFrames(5, 8, 6));
  MarkingConditioner conditioner(movie, sequence::Sequence(0, 4));
  conditioner.mWaitAt = 2;
  testing::TemporaryDirectory dir;
  movie::OutputMovie output(dir.file("out"), testing::pngConfiguration(8, 6));
  std::vector<Progress> reports;
  bool result = true;
  std::thread worker([&] {
    result = conditioner.writeClip(output, [&](Progress p) {
      reports.push_back(p);
      return true;
    });
  });
  // writeClip clears the stop flag when it starts, so a stop sent earlier could be lost. Waiting
  // until frame 2 is at hand rules that out.
  testing::waitUntil([&] { return conditioner.mWaiting.load(); }, 60);
  conditioner.stop();
  // The result, the reports and the list of conditioned frames are plain variables written by the
  // worker; they may be read only after this join.
  worker.join();
  EXPECT_FALSE(result);
  // The flag stays set after the run; the next writeClip clears it.
  EXPECT_TRUE(conditioner.isStopped());
  EXPECT_EQ((std::vector<int>{1, 2}), conditioner.mConditioned);
  ASSERT_EQ(3u, reports.size());
  expectReport(reports[1], render_state::kStopped, 1, 2, 5);
  expectReport(reports[2], render_state::kStopped, 1, 2, 5);
}

TEST(FrameConditionerSource, copiesKeepTheSourceButNotTheResults) {
  MemoryMovie movie(greyFrames(3, 8, 6), 1.25);
  MarkingConditioner conditioner(movie, sequence::Sequence(0, 2));
  conditioner.setAnalysisResults(testing::stillResults(3));
  conditioner.setFrameSpecs(testing::wholeFrameSpecs({1, 3}, 8, 6));
  // Makes sure there are results to lose, so that finding none in the copy below means something.
  ASSERT_EQ(3u, conditioner.getAnalysisResults().getFrameRotations().size());
  EXPECT_EQ(1, movie.cloneCount());

  const std::unique_ptr<FrameConditioner> copy = conditioner.clone();
  // The copy clones the conditioner's own movie, not this one, so the count has to be shared by
  // all clones of a movie.
  EXPECT_EQ(2, movie.cloneCount());
  EXPECT_EQ("Marking", copy->getName());
  EXPECT_EQ(conditioner.getClipFrameIndexes(), copy->getClipFrameIndexes());
  EXPECT_TRUE(copy->getAnalysisResults().getFrameRotations().empty());
  // The result is a position in the list and not a frame number: frame 3 is the second of the
  // specs for frames 1 and 3.
  EXPECT_EQ(1, copy->findFrameSpec(3));
  EXPECT_EQ(-1, copy->findFrameSpec(2));
  EXPECT_DOUBLE_EQ(1.25, copy->getPixelAspectRatio());
  EXPECT_FALSE(copy->usesFrameSpecs());
  EXPECT_FALSE(copy->needsAnalysisResults());
}

TEST(FrameConditionerSource, openMovieGivesTheFactoriesMessages) {
  MemoryMovie movie(greyFrames(1, 8, 6));
  MarkingConditioner conditioner(movie, sequence::Sequence(0, 0));
  testing::TemporaryDirectory dir;
  const std::string missing = dir.file("missing");
  // The pattern is not empty, so the name is taken as the directory of an image sequence and the
  // empty file list plays no part.
  testing::expectThrowsMessage([&] { conditioner.openMovie(missing, "frame-%d.png", {}); },
                               "image sequence movie directory \"missing\" does not exist");
  // The old source stays after a failed open.
  EXPECT_EQ(movie.getFileName(), conditioner.getMovie()->getFileName());
}

// The named states run from 1 to 6. The cases also take the values on either side and a negative
// one, since the state is a plain int and may hold any number, such as the 0 of a default progress
// record.
TEST(RenderStateNames, everyStateHasItsTextAndOthersAreUnknown) {
  const std::pair<int, const char*> cases[] = {
      {0, "unknown"}, {1, "initialised"}, {2, "running"}, {3, "stopping"}, {4, "stopped"},
      {5, "complete"}, {6, "failed"},    {7, "unknown"}, {-1, "unknown"}};
  for (const auto& [state, name] : cases) EXPECT_EQ(name, getRenderStateName(state)) << state;
}

}  // namespace
}  // namespace marquelle::core::clip
