#include "core/clip/camera_geometry_analyser.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <tuple>
#include <utility>

#include "core/analyser/sample_point_distributor.h"
#include "core/clip/render_state.h"
#include "core/exception/exception.h"
#include "core/movie/video_track.h"
#include "core/threads/duration.h"
#include "core/threads/work_priority.h"

namespace marquelle::core::clip {
namespace {

using render_state::kComplete;
using render_state::kFailed;
using render_state::kInitialised;
using render_state::kRunning;
using render_state::kStopped;

constexpr int kMaxThreads = 16;

const char* const kNoFrameSpecs = "no frame specs for camera geometry analyser";

int processorCount() { return static_cast<int>(boost::thread::hardware_concurrency()); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// ToolSet

CameraGeometryAnalyser::ToolSet::ToolSet() : mNumberOfThreads(std::max(1, processorCount())) {}

bool CameraGeometryAnalyser::ToolSet::operator==(const ToolSet& other) const {
  return static_cast<const analyser::ToolSet&>(*this) ==
             static_cast<const analyser::ToolSet&>(other) &&
         mNumberOfThreads == other.mNumberOfThreads;
}

CameraGeometryAnalyser::PairAnalysis CameraGeometryAnalyser::framePairAnalysis() {
  PairAnalysis analysis;
  analysis.mWithEstimate = [](movie::Movie& movie, const analyser::ToolSet& tools,
                              const FrameSpec& first, int secondFrame,
                              const InterFrameRotation& estimate, InterFrameRotation& result,
                              double referenceFit, double reserved,
                              const analyser::ProgressCallback& progress) {
    return analyser::analyseFramePair(movie, tools, first, secondFrame, estimate, result,
                                      referenceFit, reserved, progress);
  };
  analysis.mWithoutEstimate = [](movie::Movie& movie, const analyser::ToolSet& tools,
                                 const FrameSpec& first, int secondFrame,
                                 InterFrameRotation& result, double referenceFit,
                                 double reserved, const analyser::ProgressCallback& progress) {
    return analyser::analyseFramePair(movie, tools, first, secondFrame, result, referenceFit,
                                      reserved, progress);
  };
  return analysis;
}

// ---------------------------------------------------------------------------------------------
// AnalysisThread: measures pairs on its own clone of the movie until the work runs out, a stop
// is requested or a pair fails. The clone reads through the run's shared frames, so that a frame
// two pairs use is read once, by whichever thread comes to it first. Runs on its own thread;
// everything it shares goes through the analyser's locked calls.

class CameraGeometryAnalyser::AnalysisThread {
 public:
  AnalysisThread(CameraGeometryAnalyser& analyser, bool yield)
      : mAnalyser(analyser),
        mMovie(std::make_unique<SharedFrameMovie>(analyser.mMovie.clone(),
                                                  analyser.mSharedFrames,
                                                  analyser.mReadingMovies)),
        mYield(yield) {}

  void run() {
    Work work;
    double referenceFit = 0.0;
    while (mAnalyser.getNextWork(work, referenceFit)) {
      mWork = work;
      mCompleteSent = false;
      try {
        measure(referenceFit);
      } catch (const AnalysisStopped&) {
        releaseFrames();
        return;
      } catch (const std::exception& error) {
        releaseFrames();
        fail(error.what());
        return;
      } catch (...) {
        releaseFrames();
        fail("unknown exception");
        return;
      }
      releaseFrames();
      threads::sleep(mAnalyser.mToolSet.mPairPause);
    }
  }

 private:
  // The pair is done with its frames, however it ended.
  void releaseFrames() {
    mAnalyser.mSharedFrames->release(mWork.mFirst.mFrame);
    mAnalyser.mSharedFrames->release(mWork.mSecondFrame);
  }

  void measure(double referenceFit) {
    const analyser::ProgressCallback handler = [this](RotationProgress progress) {
      handleProgress(progress);
    };
    const PairAnalysis& pair = mAnalyser.mPairAnalysis;
    const analyser::ToolSet& tools = mAnalyser.mToolSet;
    InterFrameRotation result;
    InterFrameRotation estimate;
    const bool measured =
        mAnalyser.getEstimate(mWork, estimate)
            ? pair.mWithEstimate(*mMovie, tools, mWork.mFirst, mWork.mSecondFrame, estimate,
                                 result, referenceFit, 0.0, handler)
            : pair.mWithoutEstimate(*mMovie, tools, mWork.mFirst, mWork.mSecondFrame, result,
                                    referenceFit, 0.0, handler);
    if (mCompleteSent) return;
    // A measurement must end with the record that completes its pair, or the analyser thread
    // would wait for that pair for ever: one is sent in its place, or the pair fails.
    exception::throwUnless(measured, "no rotation measured for frames " +
                                         std::to_string(mWork.mFirst.mFrame) + " to " +
                                         std::to_string(mWork.mSecondFrame));
    result.mFrameNumber1 = mWork.mFirst.mFrame;
    result.mFrameNumber2 = mWork.mSecondFrame;
    handleProgress(RotationProgress(1, 2, 1, 2, result));
  }

  void handleProgress(const RotationProgress& progress) {
    const bool completes = !mCompleteSent && progress.isComplete() &&
                           progress.mRotation.mFrameNumber1 == mWork.mFirst.mFrame &&
                           progress.mRotation.mFrameNumber2 == mWork.mSecondFrame;
    if (completes) {
      mAnalyser.addInterFrameRotation(progress.mRotation);
      mCompleteSent = true;
    }
    if (completes || progress.mSubStepsDone > 0 || progress.getSampleDiagnostics()) {
      mAnalyser.pushMessage(progress, completes);
    }
    if (mAnalyser.isStopRequested()) throw AnalysisStopped{};
    if (mYield) boost::this_thread::yield();
  }

  void fail(const std::string& reason) {
    mAnalyser.recordFailure(mWork, reason);
    threads::sleep(mAnalyser.mToolSet.mPairPause);
  }

  CameraGeometryAnalyser& mAnalyser;
  std::unique_ptr<movie::Movie> mMovie;
  bool mYield;
  Work mWork;
  bool mCompleteSent = false;
};

// ---------------------------------------------------------------------------------------------
// Set-up, on the owner's thread

CameraGeometryAnalyser::CameraGeometryAnalyser(movie::Movie& movie,
                                               const sequence::Sequence& clipFrameIndexes,
                                               const std::vector<FrameSpec>& frameSpecs,
                                               const ToolSet& toolSet)
    : mMovie(movie),
      mFrameSpecs(frameSpecs),
      mToolSet(toolSet),
      mPairAnalysis(framePairAnalysis()) {
  for (std::size_t i = 1; i < mFrameSpecs.size(); ++i) {
    mWork.push_back(Work{mFrameSpecs[i - 1], mFrameSpecs[i].mFrame});
  }
  initialiseWork();
  mResults.reassignFrameNumbers(clipFrameIndexes);
}

CameraGeometryAnalyser::~CameraGeometryAnalyser() {
  // Joining is an interruption point; a destructor must let no interruption escape.
  boost::this_thread::disable_interruption noInterruption;
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    requestStopLocked();
  }
  joinAll();
}

void CameraGeometryAnalyser::initialiseWork() {
  exception::throwUnless(!mWork.empty(), kNoFrameSpecs);
  mPendingFrames.clear();
  for (const Work& work : mWork) mPendingFrames.push_back(work.mSecondFrame);
  mTotalCount = static_cast<int>(mWork.size());

  const movie::VideoTrack& track = mMovie.getVideoTrack();
  const int side = std::min(track.getWidth(), track.getHeight());
  mToolSet.mSamplingMargin = static_cast<int>(
      std::floor(analyser::SamplePointDistributor::getDefaultFrameSpecValue() * side));
  mToolSet.mNumberOfThreads = std::clamp(mToolSet.mNumberOfThreads, 1, kMaxThreads);
}

void CameraGeometryAnalyser::setPreviousResults(const AnalysisResults& previous) {
  const sequence::Sequence clipFrameIndexes = mResults.getClipFrameIndexes();
  AnalysisResults results = previous;
  results.reassignFrameNumbers(clipFrameIndexes);

  // Every pair of neighbouring specifications without a step is measured, so that a hole left
  // anywhere by an earlier run is filled with exactly its own pair.
  std::deque<Work> missing;
  for (std::size_t i = 1; i < mFrameSpecs.size(); ++i) {
    InterFrameRotation step(mFrameSpecs[i - 1].mFrame, mFrameSpecs[i].mFrame);
    if (!results.findInterFrameRotation(step)) {
      missing.push_back(Work{mFrameSpecs[i - 1], mFrameSpecs[i].mFrame});
    }
  }
  exception::throwUnless(!missing.empty(), kNoFrameSpecs);

  mResults = std::move(results);
  mWork = std::move(missing);
  {
    std::lock_guard<std::mutex> lock(mResultsMutex);
    mCollectedRotations = mResults.getStepRotations();
    mAnalysedCount = static_cast<int>(mCollectedRotations.size());
  }
  initialiseWork();
  // Done and total count the same pairs, those of neighbouring specifications: the kept ones are
  // done from the start, so the run's share ends at 100 %.
  mTotalCount = static_cast<int>(mFrameSpecs.size()) - 1;
  mReportedCount = mTotalCount - static_cast<int>(mWork.size());
}

void CameraGeometryAnalyser::setInitialEstimates(const std::vector<InterFrameRotation>& estimates) {
  mInitialEstimates = estimates;
}

void CameraGeometryAnalyser::setPairAnalysis(const PairAnalysis& analysis) {
  mPairAnalysis = analysis;
}

// ---------------------------------------------------------------------------------------------
// The owner's controls

void CameraGeometryAnalyser::start(const ProgressCallback& callback) {
  std::lock_guard<std::mutex> lock(mStateMutex);
  exception::throwUnless(
      !(mAnalyserThread && mAnalyserThread->joinable()) && mState == kInitialised,
      "analyser thread already started");
  mProgressCallback = callback;
  mStopRequested = false;
  mState = kRunning;
  try {
    mAnalyserThread = std::make_unique<boost::thread>([this] { run(); });
  } catch (...) {
    mState = kInitialised;
    throw;
  }
}

void CameraGeometryAnalyser::stop() {
  std::lock_guard<std::mutex> lock(mStateMutex);
  // A failed run is still finishing the work it can take: a stop ends that too.
  if (mRunEnded || (mState != kRunning && mState != kFailed)) return;
  requestStopLocked();
}

void CameraGeometryAnalyser::requestStopLocked() {
  mStopRequested = true;
  Message wake;
  wake.mWake = true;
  mMessages.push(wake, threads::PushMode::Force);
}

void CameraGeometryAnalyser::wait() {
  exception::throwUnless(mAnalyserThread != nullptr, "no analyser thread on wait");
  joinAll();
}

void CameraGeometryAnalyser::joinAll() {
  if (mAnalyserThread && mAnalyserThread->joinable()) mAnalyserThread->join();
  // Normally joined by the analyser thread already; this covers a run that never got that far.
  mThreadGroup.join_all();
}

int CameraGeometryAnalyser::getState() const {
  std::lock_guard<std::mutex> lock(mStateMutex);
  return mState;
}

std::vector<analyser::InterFrameRotation> CameraGeometryAnalyser::getCollectedRotations() const {
  std::lock_guard<std::mutex> lock(mResultsMutex);
  return mCollectedRotations;
}

// ---------------------------------------------------------------------------------------------
// The analyser thread

void CameraGeometryAnalyser::run() {
  // The analysis threads it starts run as low.
  threads::runAtWorkPriority();
  bool complete = false;
  bool threw = false;
  try {
    const int count = mToolSet.mNumberOfThreads;
    const bool yield = count >= processorCount();
    std::map<int, int> uses;
    for (const Work& work : mWork) {
      ++uses[work.mFirst.mFrame];
      ++uses[work.mSecondFrame];
    }
    // Each thread lets go of a frame, its picture and its prepared picture, about once a pair,
    // while it reads the next: the pictures of one round of the threads are kept for the next.
    mSharedFrames =
        std::make_shared<SharedFrames>(uses, static_cast<std::size_t>(2 * count + 2));
    // A movie file's frames are read by clones of their own, as many as the threads at most,
    // each made when first needed.
    if (count > 1 && !mMovie.isImageSequence()) {
      movie::Movie& source = mMovie;
      mReadingMovies = std::make_shared<ReadingMovies>([&source] { return source.clone(); },
                                                       static_cast<std::size_t>(count));
    }
    mAnalysisThreads.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      mAnalysisThreads[static_cast<std::size_t>(i)] =
          std::make_shared<AnalysisThread>(*this, yield);
    }
    for (const std::shared_ptr<AnalysisThread>& thread : mAnalysisThreads) {
      mThreadGroup.create_thread([thread] { thread->run(); });
    }
    complete = processMessages();
  } catch (...) {
    threw = true;
  }
  if (threw) {
    // The analysis threads must not outlive the run, whatever ended it.
    try {
      {
        std::lock_guard<std::mutex> lock(mStateMutex);
        requestStopLocked();
      }
      mThreadGroup.join_all();
    } catch (...) {
    }
  }

  int state;
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    if (threw) {
      mState = kFailed;
    } else if (complete) {
      mState = kComplete;
    } else if (mStopRequested) {
      mState = kStopped;
    } else {
      mState = kFailed;
    }
    state = mState;
  }

  if (!threw) {
    try {
      std::vector<InterFrameRotation> rotations;
      {
        std::lock_guard<std::mutex> lock(mResultsMutex);
        std::stable_sort(mCollectedRotations.begin(), mCollectedRotations.end(),
                         [](const InterFrameRotation& a, const InterFrameRotation& b) {
                           return a.mFrameNumber1 < b.mFrameNumber1;
                         });
        rotations = mCollectedRotations;
      }
      mResults.update(rotations, !mToolSet.mRotationAnalyserStrategy.mIncludeFocalLength, true);
    } catch (...) {
      state = kFailed;
    }
  }

  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    mState = state;
    mRunEnded = true;
  }
  mProgress.mState = state;
  mProgress.mTotalSteps = mTotalCount;
  mProgress.mStepsDone = mReportedCount;
  try {
    reportProgress(mProgress);
  } catch (...) {
    // The last record was handed over once; its receiver's fault ends nothing else.
    std::lock_guard<std::mutex> lock(mStateMutex);
    mState = kFailed;
  }
}

bool CameraGeometryAnalyser::processMessages() {
  bool stopped = false;
  for (;;) {
    bool failed;
    {
      std::lock_guard<std::mutex> lock(mStateMutex);
      stopped = mStopRequested;
      failed = mState == kFailed;
    }
    if (mPendingFrames.empty() || stopped || failed) break;
    Message message;
    if (mMessages.pop(message) != threads::QueueResult::Done) {
      stopped = true;
      break;
    }
    // A wake-up only makes the flags be read again.
    if (message.mWake) continue;
    mPendingProgress.push_back(std::move(message));
    while (reportPendingProgress()) {
    }
  }
  finishAnalysisThreads();
  if (stopped) return false;
  std::lock_guard<std::mutex> lock(mStateMutex);
  return mState != kFailed;
}

void CameraGeometryAnalyser::finishAnalysisThreads() {
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    // After a failure the other threads finish the work they can still take.
    if (mState != kFailed) {
      mStopRequested = true;
      Message wake;
      wake.mWake = true;
      mMessages.push(wake, threads::PushMode::Force);
    }
  }
  mThreadGroup.join_all();
}

bool CameraGeometryAnalyser::reportPendingProgress() {
  if (mPendingFrames.empty() || mPendingProgress.empty()) return false;
  // A record whose frame is no longer (or never was) pending would block the head for ever.
  mPendingProgress.erase(
      std::remove_if(mPendingProgress.begin(), mPendingProgress.end(),
                     [this](const Message& message) {
                       return std::find(mPendingFrames.begin(), mPendingFrames.end(),
                                        message.mProgress.mRotation.mFrameNumber2) ==
                              mPendingFrames.end();
                     }),
      mPendingProgress.end());
  // A pair's completing record comes after every other record of the pair.
  std::stable_sort(mPendingProgress.begin(), mPendingProgress.end(),
                   [](const Message& a, const Message& b) {
                     const auto key = [](const Message& m) {
                       return std::make_tuple(m.mProgress.mRotation.mFrameNumber2,
                                              m.mCompletesPair, m.mProgress.mSubStepsDone);
                     };
                     return key(a) < key(b);
                   });
  if (mPendingProgress.empty() ||
      mPendingProgress.front().mProgress.mRotation.mFrameNumber2 != mPendingFrames.front()) {
    return false;
  }
  Message message = std::move(mPendingProgress.front());
  mPendingProgress.pop_front();
  if (message.mCompletesPair) {
    mPendingFrames.pop_front();
    ++mReportedCount;
  }
  message.mProgress.mTotalSteps = mTotalCount;
  message.mProgress.mStepsDone = mReportedCount;
  // The last record carries the pair last handed over, so that it follows the frame order too.
  mProgress = message.mProgress;
  reportProgress(message.mProgress);
  return true;
}

void CameraGeometryAnalyser::reportProgress(const RotationProgress& progress) {
  if (mProgressCallback) mProgressCallback(progress);
}

// ---------------------------------------------------------------------------------------------
// Called by the analysis threads

bool CameraGeometryAnalyser::getNextWork(Work& work, double& referenceFit) {
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    if (mStopRequested || mWork.empty()) return false;
    work = mWork.front();
    mWork.pop_front();
  }
  std::lock_guard<std::mutex> lock(mResultsMutex);
  referenceFit = mReferenceFit;
  return true;
}

bool CameraGeometryAnalyser::getEstimate(const Work& work, InterFrameRotation& estimate) const {
  const int f = work.mFirst.mFrame;
  const int g = work.mSecondFrame;
  const auto find = [this](int a, int b) {
    return std::find_if(mInitialEstimates.begin(), mInitialEstimates.end(),
                        [a, b](const InterFrameRotation& r) {
                          return r.mFrameNumber1 == a && r.mFrameNumber2 == b;
                        });
  };
  const auto own = find(f, g);
  if (own != mInitialEstimates.end()) {
    estimate = *own;
    return true;
  }
  const auto from = find(f, f + 1);
  const auto to = find(g - 1, g);
  if (from == mInitialEstimates.end() || to == mInitialEstimates.end() || to < from) return false;
  // A later step turns on from where the earlier ones left the camera.
  geometry::Quaternion product = from->mRotation;
  for (auto step = from + 1; step <= to; ++step) product = step->mRotation * product;
  estimate = InterFrameRotation(f, g);
  estimate.mRotation = product;
  return true;
}

void CameraGeometryAnalyser::addInterFrameRotation(const InterFrameRotation& rotation) {
  std::lock_guard<std::mutex> lock(mResultsMutex);
  ++mAnalysedCount;
  mCollectedRotations.push_back(rotation);
  if (mReferenceFit == 0.0 ||
      rotation.mFit <= mReferenceFit * (2.0 * mToolSet.mRetryCostFactor - 1.0)) {
    mReferenceFit = rotation.mFit;
  }
}

void CameraGeometryAnalyser::pushMessage(const RotationProgress& progress, bool completesPair) {
  Message message;
  message.mProgress = progress;
  message.mCompletesPair = completesPair;
  mMessages.push(message, threads::PushMode::ThrowIfFull);
}

bool CameraGeometryAnalyser::isStopRequested() const {
  std::lock_guard<std::mutex> lock(mStateMutex);
  return mStopRequested;
}

void CameraGeometryAnalyser::recordFailure(const Work& work, const std::string& reason) {
  std::lock_guard<std::mutex> lock(mStateMutex);
  mResults.addFailure(work.mFirst.mFrame, work.mSecondFrame, reason);
  mState = kFailed;
  Message wake;
  wake.mWake = true;
  mMessages.push(wake, threads::PushMode::Force);
}

}  // namespace marquelle::core::clip
