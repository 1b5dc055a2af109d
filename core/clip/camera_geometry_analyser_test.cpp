#include "core/clip/camera_geometry_analyser.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/geometry/quaternion.h"
#include "core/image/image_section.h"
#include "core/threads/work_priority.h"
#include "testing/background_thread.h"
#include "testing/exception_expectations.h"
#include "testing/memory_movie.h"
#include "testing/random.h"
#include "testing/wait.h"

namespace marquelle::core::clip {
namespace {

using analyser::InterFrameRotation;
using analyser::RotationProgress;
using geometry::Point3;
using geometry::Quaternion;
using testing::MemoryMovie;
using Analyser = CameraGeometryAnalyser;

constexpr double kWaitLimit = 60.0;

MemoryMovie blankMovie(int width, int height, int frames = 1) {
  std::vector<image::Image<float, 3>> images;
  for (int i = 0; i < frames; ++i) images.emplace_back(width, height);
  return MemoryMovie(std::move(images));
}

std::vector<Analyser::FrameSpec> specsFor(const std::vector<int>& frames) {
  const analyser::SampleArea area(image::normalisedRectangle(0, 0, 64, 48));
  std::vector<Analyser::FrameSpec> specs;
  for (const int frame : frames) specs.push_back(Analyser::FrameSpec{frame, area});
  return specs;
}

std::vector<int> range(int first, int last) {
  std::vector<int> frames;
  for (int f = first; f <= last; ++f) frames.push_back(f);
  return frames;
}

// The clip of frame numbers first … last: clip frame indexes first − 1 … last − 1.
sequence::Sequence clipOf(int first, int last) { return sequence::Sequence(first - 1, last - 1); }

Analyser::ToolSet toolsWith(int threads) {
  Analyser::ToolSet tools;
  tools.mNumberOfThreads = threads;
  tools.mPairPause = 0.0;
  return tools;
}

using threads::workNiceValue;
int niceValueHere() { return threads::currentThreadNiceValue(); }

// The turn a scripted pair reports: a different, known one for each pair.
Quaternion scriptedTurn(int first, int second) {
  return Quaternion(Point3<double>(1.0, 0.5 * first, 0.25 * second), 0.001 * (first + second));
}

// What the fake does for one pair.
enum class Behaviour {
  Measure,           // the records of the frame-pair driver, the last one complete
  ThrowText,         // the driver's records up to the estimate, then throws "boom"
  ThrowInt,          // throws 42
  TrueWithout,       // returns true without any record
  FalseWithout,      // returns false without any record
  SpinUntilStopped,  // sends activity records until the handler throws (bounded)
};

// A scripted pair analysis: every call is logged, and every record sent, with whether the
// handler threw the stop signal at it.
class FakePairs {
 public:
  struct Call {
    int mFirst = 0;
    int mSecond = 0;
    bool mEstimated = false;
    InterFrameRotation mEstimate;
    int mSamplingMargin = 0;
    std::thread::id mThread;
    int mNiceValue = 0;
  };
  struct Sent {
    int mFirst = 0;
    int mSecond = 0;
    bool mComplete = false;
    bool mStoppedBefore = false;  // the test's stop had returned before it was sent
    bool mThrewStop = false;
  };

  std::map<int, Behaviour> mBehaviours;  // by first frame; Measure otherwise
  int mMaxDelayMicroseconds = 0;         // random pause before each record
  // Called after each complete record was handed over (on the analysis thread).
  std::function<void(int first)> mAfterComplete;
  // Set by the test once its stop() has returned.
  std::atomic<bool> mStopReturned{false};

  Analyser::PairAnalysis analysis() {
    Analyser::PairAnalysis pairs;
    pairs.mWithEstimate = [this](movie::Movie&, const analyser::ToolSet& tools,
                                 const Analyser::FrameSpec& first, int second,
                                 const InterFrameRotation& estimate, InterFrameRotation& result,
                                 double, double, const analyser::ProgressCallback& progress) {
      return measure(tools, first.mFrame, second, &estimate, result, progress);
    };
    pairs.mWithoutEstimate = [this](movie::Movie&, const analyser::ToolSet& tools,
                                    const Analyser::FrameSpec& first, int second,
                                    InterFrameRotation& result, double, double,
                                    const analyser::ProgressCallback& progress) {
      return measure(tools, first.mFrame, second, nullptr, result, progress);
    };
    return pairs;
  }

  std::vector<Call> calls() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
  }
  std::vector<Sent> sent() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mSent;
  }
  std::set<std::pair<int, int>> completedPairs() const {
    std::set<std::pair<int, int>> pairs;
    for (const Sent& s : sent())
      if (s.mComplete) pairs.insert({s.mFirst, s.mSecond});
    return pairs;
  }

 private:
  bool measure(const analyser::ToolSet& tools, int first, int second,
               const InterFrameRotation* estimate, InterFrameRotation& result,
               const analyser::ProgressCallback& progress) {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      Call call;
      call.mFirst = first;
      call.mSecond = second;
      call.mEstimated = estimate != nullptr;
      if (estimate) call.mEstimate = *estimate;
      call.mSamplingMargin = tools.mSamplingMargin;
      call.mThread = std::this_thread::get_id();
      call.mNiceValue = niceValueHere();
      mCalls.push_back(call);
    }
    const auto found = mBehaviours.find(first);
    const Behaviour behaviour = found == mBehaviours.end() ? Behaviour::Measure : found->second;
    switch (behaviour) {
      case Behaviour::ThrowInt:
        throw 42;
      case Behaviour::TrueWithout:
        result = InterFrameRotation(first, second, scriptedTurn(first, second), 2.0, 1.0, 0.5);
        return true;
      case Behaviour::FalseWithout:
        return false;
      case Behaviour::SpinUntilStopped:
        for (int i = 0; i < 200000; ++i) {
          send(progress, RotationProgress(1, 2, 0, 0, InterFrameRotation(first, second)), first,
               second);
          std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        ADD_FAILURE() << "pair " << first << " was never stopped";
        return false;
      default:
        break;
    }
    const InterFrameRotation pair(first, second);
    send(progress, RotationProgress(1, 2, 0, 0), first, second);
    send(progress, RotationProgress(1, 2, 0, 0, pair), first, second);
    send(progress, RotationProgress(1, 2, 1, 1, estimate ? *estimate : pair), first, second);
    if (behaviour == Behaviour::ThrowText) throw exception::Exception("boom");
    RotationProgress activity(-1, 2, 0, 0, InterFrameRotation(-1, -1));
    send(progress, activity, first, second);
    const InterFrameRotation measured(first, second, scriptedTurn(first, second), 2.0, 1.0,
                                      0.5 + 0.001 * first);
    send(progress, RotationProgress(1, 2, 1, 2, measured), first, second);
    result = measured;
    return true;
  }

  void send(const analyser::ProgressCallback& progress, const RotationProgress& record,
            int first, int second) {
    if (mMaxDelayMicroseconds > 0) {
      int delay;
      {
        std::lock_guard<std::mutex> lock(mMutex);
        delay = testing::uniformInt(0, mMaxDelayMicroseconds);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
    }
    Sent sent;
    sent.mFirst = first;
    sent.mSecond = second;
    sent.mComplete = record.isComplete() && record.mRotation.mFrameNumber2 == second;
    sent.mStoppedBefore = mStopReturned.load();
    const auto log = [this](const Sent& entry) {
      std::lock_guard<std::mutex> lock(mMutex);
      mSent.push_back(entry);
    };
    try {
      progress(record);
    } catch (const AnalysisStopped&) {
      sent.mThrewStop = true;
      log(sent);
      throw;
    }
    log(sent);
    if (sent.mComplete && mAfterComplete) mAfterComplete(first);
  }

  mutable std::mutex mMutex;
  std::vector<Call> mCalls;
  std::vector<Sent> mSent;
};

// The records the owner receives, and the end of the run.
class Owner {
 public:
  Analyser::ProgressCallback callback() {
    return [this](const RotationProgress& progress) { receive(progress); };
  }

  std::function<void(const RotationProgress&, int index)> mOnRecord;

  bool waitForEnd(double limit = kWaitLimit) {
    return testing::waitUntil([this] { return finals() > 0; }, limit);
  }
  std::vector<RotationProgress> records() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRecords;
  }
  int finals() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFinals;
  }
  int lastState() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRecords.empty() ? 0 : mRecords.back().mState;
  }

 private:
  void receive(const RotationProgress& progress) {
    int index;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mRecords.push_back(progress);
      index = static_cast<int>(mRecords.size());
    }
    if (mOnRecord) mOnRecord(progress, index);
    if (progress.mState >= 4) {
      std::lock_guard<std::mutex> lock(mMutex);
      ++mFinals;
    }
  }

  mutable std::mutex mMutex;
  std::vector<RotationProgress> mRecords;
  int mFinals = 0;
};

std::set<std::pair<int, int>> measuredPairs(const AnalysisResults& results) {
  std::set<std::pair<int, int>> pairs;
  for (const InterFrameRotation& r : results.getInterFrameRotations())
    pairs.insert({r.mFrameNumber1, r.mFrameNumber2});
  return pairs;
}

std::set<std::pair<int, int>> stepsOf(int first, int last, std::pair<int, int> except = {0, 0}) {
  std::set<std::pair<int, int>> pairs;
  for (int f = first; f < last; ++f)
    if (std::make_pair(f, f + 1) != except) pairs.insert({f, f + 1});
  return pairs;
}

// Runs the analyser to its end; false when it did not end within the limit.
bool runToEnd(Analyser& analyser, Owner& owner) {
  analyser.start(owner.callback());
  if (!owner.waitForEnd()) return false;
  analyser.wait();
  return true;
}

// ---------------------------------------------------------------------------------------------

TEST(CameraGeometryAnalyser, SetUpChecksItsSpecsAndAdjustsTheToolSet) {
  MemoryMovie movie = blankMovie(64, 48);
  testing::expectThrowsMessage(
      [&] { Analyser analyser(movie, clipOf(1, 1), specsFor({1}), toolsWith(1)); },
      "no frame specs for camera geometry analyser");
  testing::expectThrowsMessage(
      [&] { Analyser analyser(movie, clipOf(1, 1), specsFor({}), toolsWith(1)); },
      "no frame specs for camera geometry analyser");

  // Two specifications: one pair, counted as the run's whole.
  {
    FakePairs fake;
    Owner owner;
    Analyser analyser(movie, clipOf(1, 2), specsFor({1, 2}), toolsWith(1));
    analyser.setPairAnalysis(fake.analysis());
    ASSERT_TRUE(runToEnd(analyser, owner));
    EXPECT_EQ(5, analyser.getState());
    ASSERT_EQ(1u, fake.calls().size());
    for (const RotationProgress& r : owner.records()) EXPECT_EQ(1, r.mTotalSteps) << r;
    EXPECT_EQ(5, owner.lastState());
  }

  struct ThreadCase {
    int mAsked;
    int mRun;
  };
  for (const ThreadCase& c : {ThreadCase{0, 1}, ThreadCase{-3, 1}, ThreadCase{3, 3},
                              ThreadCase{40, 16}}) {
    SCOPED_TRACE(c.mAsked);
    MemoryMovie counted = blankMovie(64, 48);
    FakePairs fake;
    Owner owner;
    Analyser analyser(counted, clipOf(1, 3), specsFor({1, 2, 3}), toolsWith(c.mAsked));
    analyser.setPairAnalysis(fake.analysis());
    ASSERT_TRUE(runToEnd(analyser, owner));
    // Each analysis thread reads its own clone.
    EXPECT_EQ(c.mRun, counted.cloneCount());
  }

  struct MarginCase {
    int mWidth;
    int mHeight;
    int mMargin;
  };
  for (const MarginCase& c :
       {MarginCase{1920, 1080, 32}, MarginCase{100, 50, 1}, MarginCase{320, 240, 7}}) {
    SCOPED_TRACE(c.mWidth);
    MemoryMovie sized = blankMovie(c.mWidth, c.mHeight);
    FakePairs fake;
    Owner owner;
    Analyser::ToolSet tools = toolsWith(1);
    tools.mSamplingMargin = 99;
    Analyser analyser(sized, clipOf(1, 2), specsFor({1, 2}), tools);
    analyser.setPairAnalysis(fake.analysis());
    ASSERT_TRUE(runToEnd(analyser, owner));
    ASSERT_EQ(1u, fake.calls().size());
    EXPECT_EQ(c.mMargin, fake.calls()[0].mSamplingMargin);
  }

  {
    Analyser analyser(movie, clipOf(1, 2), specsFor({1, 2}), toolsWith(1));
    testing::expectThrowsMessage([&] { analyser.wait(); }, "no analyser thread on wait");
    FakePairs fake;
    Owner owner;
    analyser.setPairAnalysis(fake.analysis());
    ASSERT_TRUE(runToEnd(analyser, owner));
    testing::expectThrowsMessage([&] { analyser.start(owner.callback()); },
                                 "analyser thread already started");
    EXPECT_EQ(1, owner.finals());
  }
}

TEST(CameraGeometryAnalyser, ToolSetDefaultsAndEquality) {
  const Analyser::ToolSet tools;
  EXPECT_GE(tools.mNumberOfThreads, 1);
  EXPECT_EQ(0.2, tools.mPairPause);
  EXPECT_TRUE(static_cast<const analyser::ToolSet&>(tools) == analyser::ToolSet());
  Analyser::ToolSet other = tools;
  EXPECT_TRUE(other == tools);
  other.mPairPause = 0.0;
  EXPECT_TRUE(other == tools);
  other.mNumberOfThreads = tools.mNumberOfThreads + 1;
  EXPECT_FALSE(other == tools);
  other = tools;
  other.mSamplingMargin = tools.mSamplingMargin + 1;
  EXPECT_FALSE(other == tools);
}

// Records from four threads with random delays reach the owner in frame order: second frames
// and pairs done never go back, a frame's complete record is the last of that frame, and the
// one record with state 5 is the last of all.
TEST(CameraGeometryAnalyser, RecordsArriveInFrameOrder) {
  MemoryMovie movie = blankMovie(64, 48);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    FakePairs fake;
    fake.mMaxDelayMicroseconds = 2000;
    Owner owner;
    Analyser analyser(movie, clipOf(1, 20), specsFor(range(1, 20)), toolsWith(4));
    analyser.setPairAnalysis(fake.analysis());
    ASSERT_TRUE(runToEnd(analyser, owner));
    EXPECT_EQ(5, analyser.getState());

    const std::vector<RotationProgress> records = owner.records();
    ASSERT_GE(records.size(), 20u);
    int lastSecond = 0;
    int lastDone = 0;
    std::set<int> completed;
    std::vector<int> completeOrder;
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
      const RotationProgress& r = records[i];
      EXPECT_NE(5, r.mState) << "record " << i;
      EXPECT_GE(r.mRotation.mFrameNumber2, lastSecond) << "record " << i;
      EXPECT_GE(r.mStepsDone, lastDone) << "record " << i;
      EXPECT_EQ(19, r.mTotalSteps);
      EXPECT_EQ(0u, completed.count(r.mRotation.mFrameNumber2))
          << "record " << i << " after the complete record of its frame";
      lastSecond = r.mRotation.mFrameNumber2;
      lastDone = r.mStepsDone;
      if (r.mSubStepsDone == r.mTotalSubSteps) {
        completed.insert(r.mRotation.mFrameNumber2);
        completeOrder.push_back(r.mRotation.mFrameNumber2);
        EXPECT_EQ(static_cast<int>(completeOrder.size()), r.mStepsDone);
      }
    }
    EXPECT_EQ(range(2, 20), completeOrder);
    EXPECT_EQ(5, records.back().mState);
    EXPECT_EQ(stepsOf(1, 20), measuredPairs(analyser.getResults()));
    // Every pair was measured once, on more than one thread.
    const std::vector<FakePairs::Call> calls = fake.calls();
    EXPECT_EQ(19u, calls.size());
    std::set<std::thread::id> threads;
    for (const FakePairs::Call& call : calls) threads.insert(call.mThread);
    EXPECT_LE(threads.size(), 4u);
  }
}

TEST(CameraGeometryAnalyser, PairsStartFromTheGivenEstimates) {
  MemoryMovie movie = blankMovie(64, 48);
  const InterFrameRotation e34(3, 4, scriptedTurn(3, 4), 2.0, 1.0, 0.1);
  const InterFrameRotation e45(4, 5, scriptedTurn(4, 5), 2.0, 1.0, 0.1);
  const InterFrameRotation e56(5, 6, scriptedTurn(5, 6), 2.0, 1.0, 0.1);

  // A pair's own estimate is passed as it is.
  {
    FakePairs fake;
    Owner owner;
    Analyser analyser(movie, clipOf(3, 6), specsFor({3, 4, 5, 6}), toolsWith(2));
    analyser.setPairAnalysis(fake.analysis());
    analyser.setInitialEstimates({e34, e56});
    ASSERT_TRUE(runToEnd(analyser, owner));
    std::map<int, FakePairs::Call> byFirst;
    for (const FakePairs::Call& call : fake.calls()) byFirst[call.mFirst] = call;
    ASSERT_EQ(3u, byFirst.size());
    ASSERT_TRUE(byFirst[3].mEstimated);
    EXPECT_EQ(e34.mRotation.getS(), byFirst[3].mEstimate.mRotation.getS());
    EXPECT_EQ(0.1, byFirst[3].mEstimate.mFit);
    // (4, 5) has none of its own and no chain of steps: the overload without.
    EXPECT_FALSE(byFirst[4].mEstimated);
    ASSERT_TRUE(byFirst[5].mEstimated);
    EXPECT_EQ(6, byFirst[5].mEstimate.mFrameNumber2);
  }

  // Specifications 3 and 6 with the steps between them: the product of the steps, which is the
  // results' relative rotation from frame 3 to frame 6.
  {
    FakePairs fake;
    Owner owner;
    Analyser analyser(movie, clipOf(3, 6), specsFor({3, 6}), toolsWith(1));
    analyser.setPairAnalysis(fake.analysis());
    analyser.setInitialEstimates({e34, e45, e56});
    ASSERT_TRUE(runToEnd(analyser, owner));
    ASSERT_EQ(1u, fake.calls().size());
    const FakePairs::Call call = fake.calls()[0];
    ASSERT_TRUE(call.mEstimated);
    EXPECT_EQ(3, call.mEstimate.mFrameNumber1);
    EXPECT_EQ(6, call.mEstimate.mFrameNumber2);
    EXPECT_EQ(-1.0, call.mEstimate.mFit);

    AnalysisResults results;
    AnalysisResults::InterFrameRotations frames;
    ASSERT_TRUE(results.makeFrameRotations({e34, e45, e56}, frames));
    ASSERT_EQ(4u, frames.size());
    const Quaternion expected = geometry::relativeRotation(frames[0].mRotation,
                                                           frames[3].mRotation);
    const Quaternion got = call.mEstimate.mRotation;
    const double sign = expected.getS() * got.getS() < 0 ? -1.0 : 1.0;
    EXPECT_NEAR(expected.getS(), sign * got.getS(), 1e-12);
    EXPECT_NEAR(expected.getV().mX, sign * got.getV().mX, 1e-12);
    EXPECT_NEAR(expected.getV().mY, sign * got.getV().mY, 1e-12);
    EXPECT_NEAR(expected.getV().mZ, sign * got.getV().mZ, 1e-12);
  }

  // No estimates: every pair without.
  {
    FakePairs fake;
    Owner owner;
    Analyser analyser(movie, clipOf(1, 4), specsFor({1, 2, 3, 4}), toolsWith(2));
    analyser.setPairAnalysis(fake.analysis());
    ASSERT_TRUE(runToEnd(analyser, owner));
    ASSERT_EQ(3u, fake.calls().size());
    for (const FakePairs::Call& call : fake.calls()) EXPECT_FALSE(call.mEstimated);
  }
}

// A stop from the owner's thread or from the callback ends the run stopped: each thread's next
// record throws the stop signal, and every rotation whose complete record came is kept.
TEST(CameraGeometryAnalyser, AStopEndsTheRunKeepingWhatWasMeasured) {
  enum class From { OwnersThread, Callback };
  for (const From from : {From::OwnersThread, From::Callback}) {
    SCOPED_TRACE(from == From::OwnersThread ? "owner's thread" : "callback");
    MemoryMovie movie = blankMovie(64, 48);
    FakePairs fake;
    fake.mMaxDelayMicroseconds = 3000;
    Owner owner;
    Analyser analyser(movie, clipOf(1, 40), specsFor(range(1, 40)), toolsWith(4));
    analyser.setPairAnalysis(fake.analysis());
    std::atomic<int> completes{0};
    owner.mOnRecord = [&](const RotationProgress& r, int) {
      if (r.mState != 0 || r.mSubStepsDone != 2) return;
      if (++completes == 5 && from == From::Callback) {
        analyser.stop();
        fake.mStopReturned = true;
      }
    };
    analyser.start(owner.callback());
    if (from == From::OwnersThread) {
      ASSERT_TRUE(testing::waitUntil([&] { return completes.load() >= 5; }, kWaitLimit));
      analyser.stop();
      fake.mStopReturned = true;
    }
    ASSERT_TRUE(owner.waitForEnd());
    analyser.wait();
    EXPECT_EQ(4, analyser.getState());
    EXPECT_EQ(4, owner.lastState());
    EXPECT_EQ(1, owner.finals());

    int afterStop = 0;
    for (const FakePairs::Sent& s : fake.sent()) {
      if (!s.mStoppedBefore) continue;
      ++afterStop;
      EXPECT_TRUE(s.mThrewStop) << "a record of pair " << s.mFirst << " after the stop";
    }
    // The stop came long before the clip's end; measurements under way ended at their next
    // record, so no thread sent more than one record after it.
    EXPECT_LE(afterStop, 4);
    EXPECT_LT(fake.calls().size(), 39u);
    EXPECT_EQ(fake.completedPairs(), measuredPairs(analyser.getResults()));
    EXPECT_GE(analyser.getResults().getInterFrameRotations().size(), 5u);
    EXPECT_TRUE(analyser.getResults().getFailures().empty());
  }
}

// A failing pair ends the run failed with its reason; the other pairs are still measured and
// kept. A measurement that returns without its complete record still ends its pair.
TEST(CameraGeometryAnalyser, AFailedPairEndsTheRunFailed) {
  struct Case {
    const char* mName;
    Behaviour mBehaviour;
    int mState;
    const char* mReason;  // null: no failure
  };
  const Case cases[] = {
      {"text", Behaviour::ThrowText, 6, "boom"},
      {"int", Behaviour::ThrowInt, 6, "unknown exception"},
      {"false without records", Behaviour::FalseWithout, 6, "no rotation measured for frames 7 to 8"},
      {"true without records", Behaviour::TrueWithout, 5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    MemoryMovie movie = blankMovie(64, 48);
    FakePairs fake;
    fake.mMaxDelayMicroseconds = 500;
    fake.mBehaviours[7] = c.mBehaviour;
    Owner owner;
    Analyser analyser(movie, clipOf(1, 20), specsFor(range(1, 20)), toolsWith(4));
    analyser.setPairAnalysis(fake.analysis());
    ASSERT_TRUE(runToEnd(analyser, owner));
    EXPECT_EQ(c.mState, analyser.getState());
    EXPECT_EQ(c.mState, owner.lastState());
    EXPECT_EQ(1, owner.finals());
    const AnalysisResults& results = analyser.getResults();
    if (c.mReason) {
      ASSERT_EQ(1u, results.getFailures().size());
      EXPECT_EQ(7, results.getFailures()[0].mFrameNumber1);
      EXPECT_EQ(8, results.getFailures()[0].mFrameNumber2);
      EXPECT_EQ(c.mReason, results.getFailures()[0].mReason);
      EXPECT_EQ(stepsOf(1, 20, {7, 8}), measuredPairs(results));
      // The records stop at the failed pair.
      for (const RotationProgress& r : owner.records()) {
        if (r.mState == 0) {
          EXPECT_LE(r.mRotation.mFrameNumber2, 8) << r;
        }
      }
    } else {
      EXPECT_TRUE(results.getFailures().empty());
      EXPECT_EQ(stepsOf(1, 20), measuredPairs(results));
    }
  }
}

// A cancel after a failed pair ends the rest of the clip too: the run ends stopped and keeps its
// failure.
TEST(CameraGeometryAnalyser, AStopAfterAFailureEndsTheRemainingWork) {
  MemoryMovie movie = blankMovie(64, 48);
  FakePairs fake;
  fake.mBehaviours[2] = Behaviour::ThrowText;
  fake.mBehaviours[3] = Behaviour::SpinUntilStopped;
  Owner owner;
  Analyser analyser(movie, clipOf(1, 30), specsFor(range(1, 30)), toolsWith(2));
  analyser.setPairAnalysis(fake.analysis());
  analyser.start(owner.callback());
  ASSERT_TRUE(testing::waitUntil([&] { return analyser.getState() == 6; }, kWaitLimit));
  analyser.stop();
  ASSERT_TRUE(owner.waitForEnd());
  analyser.wait();
  EXPECT_EQ(4, analyser.getState());
  ASSERT_EQ(1u, analyser.getResults().getFailures().size());
  EXPECT_EQ("boom", analyser.getResults().getFailures()[0].mReason);
  EXPECT_LT(fake.calls().size(), 29u);
}

// A failure or a stop that comes while the analyser thread is between its look at the flags and
// its wait for a record must still end the run.
TEST(CameraGeometryAnalyser, NoWakeUpIsLost) {
  MemoryMovie movie = blankMovie(64, 48);
  for (int run = 0; run < 500; ++run) {
    const bool failing = run % 2 == 0;
    SCOPED_TRACE(::testing::Message() << "run " << run << (failing ? " failure" : " stop"));
    FakePairs fake;
    fake.mBehaviours[2] = failing ? Behaviour::ThrowText : Behaviour::SpinUntilStopped;
    const int delay = testing::uniformInt(0, 300);
    std::atomic<bool> firstDone{false};
    fake.mAfterComplete = [&](int) { firstDone = true; };
    if (failing) {
      // The failing pair waits a random time after pair 1's complete record.
      fake.mAfterComplete = [](int) {};
      fake.mMaxDelayMicroseconds = delay;
    }
    Owner owner;
    Analyser analyser(movie, clipOf(1, 3), specsFor({1, 2, 3}), toolsWith(1));
    analyser.setPairAnalysis(fake.analysis());
    analyser.start(owner.callback());
    if (!failing) {
      ASSERT_TRUE(testing::waitUntil([&] { return firstDone.load(); }, kWaitLimit));
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      analyser.stop();
    }
    ASSERT_TRUE(owner.waitForEnd()) << "the run hung";
    analyser.wait();
    EXPECT_EQ(failing ? 6 : 4, analyser.getState());
  }
}

// A later run measures only what is missing: the pairs of neighbouring specifications without a
// step in the earlier results, and its counts start from the steps taken over, out of all the
// pairs.
TEST(CameraGeometryAnalyser, ContinuingMeasuresOnlyTheMissingPairs) {
  struct Case {
    const char* mName;
    std::set<std::pair<int, int>> mMissing;
  };
  const Case cases[] = {
      {"the last two", {{18, 19}, {19, 20}}},
      {"a hole", {{5, 6}}},
      {"two holes", {{2, 3}, {11, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    AnalysisResults previous;
    previous.reassignFrameNumbers(clipOf(1, 20));
    AnalysisResults::InterFrameRotations steps;
    for (int f = 1; f < 20; ++f) {
      if (c.mMissing.count({f, f + 1})) continue;
      steps.push_back(InterFrameRotation(f, f + 1, scriptedTurn(f, f + 1), 2.0, 1.0, 0.5));
    }
    previous.update(steps, true, false);
    const int takenOver = static_cast<int>(steps.size());

    MemoryMovie movie = blankMovie(64, 48);
    FakePairs fake;
    Owner owner;
    Analyser analyser(movie, clipOf(1, 20), specsFor(range(1, 20)), toolsWith(3));
    analyser.setPairAnalysis(fake.analysis());
    analyser.setPreviousResults(previous);
    EXPECT_EQ(static_cast<std::size_t>(takenOver), analyser.getCollectedRotations().size());
    ASSERT_TRUE(runToEnd(analyser, owner));
    EXPECT_EQ(5, analyser.getState());

    std::set<std::pair<int, int>> called;
    for (const FakePairs::Call& call : fake.calls()) called.insert({call.mFirst, call.mSecond});
    EXPECT_EQ(c.mMissing, called);
    EXPECT_EQ(c.mMissing.size(), fake.calls().size());

    const std::vector<RotationProgress> records = owner.records();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(takenOver, records.front().mStepsDone);
    // The kept pairs count in the total as they do among the done ones.
    for (const RotationProgress& record : records) {
      EXPECT_EQ(19, record.mTotalSteps);
      EXPECT_LE(record.getPercentComplete(), 100) << record.toString();
    }
    EXPECT_EQ(100, records.back().getPercentComplete());
    const auto firstComplete =
        std::find_if(records.begin(), records.end(), [](const RotationProgress& r) {
          return r.mState == 0 && r.mSubStepsDone == 2;
        });
    ASSERT_NE(records.end(), firstComplete);
    EXPECT_EQ(takenOver + 1, firstComplete->mStepsDone);
    EXPECT_TRUE(analyser.getResults().isComplete());
    EXPECT_EQ(stepsOf(1, 20), measuredPairs(analyser.getResults()));
  }

  // Nothing missing: no pair to measure.
  AnalysisResults whole;
  whole.reassignFrameNumbers(clipOf(1, 5));
  AnalysisResults::InterFrameRotations steps;
  for (int f = 1; f < 5; ++f) steps.push_back(InterFrameRotation(f, f + 1, 0.5));
  whole.update(steps, true, false);
  MemoryMovie movie = blankMovie(64, 48);
  Analyser analyser(movie, clipOf(1, 5), specsFor(range(1, 5)), toolsWith(1));
  testing::expectThrowsMessage([&] { analyser.setPreviousResults(whole); },
                               "no frame specs for camera geometry analyser");
}

// Destroying a running analyser stops and joins every thread; so does destroying it on another
// thread just after its last record, as the analysis node does.
TEST(CameraGeometryAnalyser, DestructionStopsAndJoins) {
  {
    MemoryMovie movie = blankMovie(64, 48);
    FakePairs fake;
    fake.mMaxDelayMicroseconds = 2000;
    Owner owner;
    Analyser::ToolSet tools = toolsWith(4);
    tools.mPairPause = 0.01;
    auto analyser =
        std::make_unique<Analyser>(movie, clipOf(1, 60), specsFor(range(1, 60)), tools);
    analyser->setPairAnalysis(fake.analysis());
    analyser->start(owner.callback());
    ASSERT_TRUE(testing::waitUntil([&] { return owner.records().size() >= 3; }, kWaitLimit));
    testing::BackgroundThread destroyer([&] { analyser.reset(); });
    ASSERT_TRUE(destroyer.joinWithin(kWaitLimit));
    // Nothing runs on: no record after the analyser is gone.
    const std::size_t count = owner.records().size();
    const std::size_t calls = fake.calls().size();
    testing::pause(0.05);
    EXPECT_EQ(count, owner.records().size());
    EXPECT_EQ(calls, fake.calls().size());
    EXPECT_LE(owner.finals(), 1);
  }
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    MemoryMovie movie = blankMovie(64, 48);
    FakePairs fake;
    std::unique_ptr<Analyser> analyser =
        std::make_unique<Analyser>(movie, clipOf(1, 4), specsFor(range(1, 4)), toolsWith(2));
    analyser->setPairAnalysis(fake.analysis());
    std::atomic<bool> last{false};
    testing::BackgroundThread node([&] {
      if (testing::waitUntil([&] { return last.load(); }, kWaitLimit)) analyser.reset();
    });
    analyser->start([&](const RotationProgress& r) {
      if (r.mState >= 4) last = true;
    });
    ASSERT_TRUE(node.joinWithin(kWaitLimit));
    EXPECT_FALSE(analyser);
  }
}

// An analysis fills the processors: its analyser thread, which reports, and every analysis thread
// run below the thread that started it (the GUI thread in the application), which keeps its own.
TEST(CameraGeometryAnalyser, ItsThreadsRunAtTheWorkPriority) {
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    const int starting = niceValueHere();
    MemoryMovie movie = blankMovie(64, 48);
    FakePairs fake;
    Owner owner;
    std::mutex mutex;
    std::set<int> reporting;
    owner.mOnRecord = [&](const RotationProgress&, int) {
      const int value = niceValueHere();
      const std::lock_guard<std::mutex> lock(mutex);
      reporting.insert(value);
    };
    Analyser analyser(movie, clipOf(1, 7), specsFor(range(1, 7)), toolsWith(threads));
    analyser.setPairAnalysis(fake.analysis());
    ASSERT_TRUE(runToEnd(analyser, owner));
    const std::vector<FakePairs::Call> calls = fake.calls();
    ASSERT_EQ(6u, calls.size());
    for (const FakePairs::Call& call : calls)
      EXPECT_EQ(workNiceValue(), call.mNiceValue) << "pair " << call.mFirst;
    EXPECT_EQ(std::set<int>{workNiceValue()}, reporting);
    if (starting < 19) EXPECT_GT(workNiceValue(), starting);
    EXPECT_EQ(starting, niceValueHere());
  }
}

// The rest after each pair is a setting: with it a run of three pairs on one thread lasts at
// least the three rests.
TEST(CameraGeometryAnalyser, ThePauseAfterAPairIsASetting) {
  MemoryMovie movie = blankMovie(64, 48);
  FakePairs fake;
  Owner owner;
  Analyser::ToolSet tools = toolsWith(1);
  tools.mPairPause = 0.1;
  Analyser analyser(movie, clipOf(1, 4), specsFor(range(1, 4)), tools);
  analyser.setPairAnalysis(fake.analysis());
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(runToEnd(analyser, owner));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // The last rest may overlap the final record; two of them cannot.
  EXPECT_GE(seconds, 0.2);
  EXPECT_EQ(5, analyser.getState());
}

// A callback that throws, at any record or at the last, ends the run failed without leaving the
// analyser thread; the last record is handed over once.
TEST(CameraGeometryAnalyser, AThrowingCallbackFailsTheRunOnce) {
  for (const int throwAt : {1, 4, -1}) {
    SCOPED_TRACE(throwAt);
    MemoryMovie movie = blankMovie(64, 48);
    FakePairs fake;
    Analyser analyser(movie, clipOf(1, 6), specsFor(range(1, 6)), toolsWith(2));
    analyser.setPairAnalysis(fake.analysis());
    std::mutex mutex;
    std::vector<int> states;
    analyser.start([&](const RotationProgress& r) {
      int count;
      {
        std::lock_guard<std::mutex> lock(mutex);
        states.push_back(r.mState);
        count = static_cast<int>(states.size());
      }
      if (count == throwAt || (throwAt == -1 && r.mState >= 4))
        throw exception::Exception("owner failed");
    });
    ASSERT_TRUE(testing::waitUntil(
        [&] {
          std::lock_guard<std::mutex> lock(mutex);
          return !states.empty() && states.back() >= 4;
        },
        kWaitLimit));
    analyser.wait();
    EXPECT_EQ(6, analyser.getState());
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(1, std::count_if(states.begin(), states.end(), [](int s) { return s >= 4; }));
    EXPECT_EQ(throwAt == -1 ? 5 : 6, states.back());
  }
}

}  // namespace
}  // namespace marquelle::core::clip
