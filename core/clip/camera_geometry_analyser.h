#pragma once

// CameraGeometryAnalyser measures the camera rotation of a whole clip: one analyser thread starts
// up to 16 analysis threads, each of which takes the next frame pair, measures it with the
// frame-pair analysis of core/analyser on its own clone of the movie, and sends the progress
// records of that measurement back through a queue. The clones read through frames shared by the
// run (shared_frames.h): neighbouring pairs, measured at once on different threads, read their
// common frame once. The analyser thread hands the records to the
// owner's callback one at a time and in clip-frame order, and when the work is done, stopped or
// failed it turns the rotations found into AnalysisResults and reports a last record whose state
// says how the run ended (4 stopped, 5 complete, 6 failed).
//
// Owner: the analysis node, which makes one analyser per run, starts it with a callback, may stop
// it and reads the results once the last record has arrived. An analyser runs once.
//
// Threads: the owner's thread calls everything public; the callback runs on the analyser thread
// with no lock of the analyser held, so it may call stop (and getState, getCollectedRotations).
// The state mutex guards the state, the stop request, the work not yet handed out and the
// failures of the results; the results mutex guards the collected rotations, their count and the
// reference fit, and is never held together with another lock. The state mutex is taken before
// the queue's own lock. The destructor stops the run and joins every thread it started.
// The analyser thread, and so every analysis thread it starts, runs at the work threads'
// priority (core/threads/work_priority.h), below the owner's thread.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/thread/thread.hpp>

#include "core/analyser/frame_pair_driver.h"
#include "core/analyser/inter_frame_rotation.h"
#include "core/analyser/rotation_progress.h"
#include "core/analyser/tool_set.h"
#include "core/clip/analysis_results.h"
#include "core/clip/render_state.h"
#include "core/clip/shared_frames.h"
#include "core/movie/movie.h"
#include "core/sequence/sequence.h"
#include "core/threads/message_queue.h"

namespace marquelle::core::clip {

// What an analysis thread's progress handler throws at the next record after a stop request, to
// end the measurement under way. It derives from no std::exception, so that nothing on its way
// takes it for a failure; the analysis thread catches it first and ends without one.
struct AnalysisStopped {};

class CameraGeometryAnalyser {
 public:
  using InterFrameRotation = analyser::InterFrameRotation;
  using RotationProgress = analyser::RotationProgress;
  using ProgressCallback = std::function<void(const RotationProgress&)>;
  // A frame number (from 1) and the area of the frame that the analysis samples.
  using FrameSpec = analyser::FrameRegion;

  // The settings of a run: the analysis parameters and the number of analysis threads.
  class ToolSet : public analyser::ToolSet {
   public:
    static constexpr double kDefaultPairPause = 0.2;

    // The analysis defaults and one thread per processor (1 when the machine does not say).
    ToolSet();

    // The bases and the thread counts equal; the pause is not compared.
    bool operator==(const ToolSet& other) const;
    bool operator!=(const ToolSet& other) const { return !(*this == other); }

    int mNumberOfThreads;
    // Seconds an analysis thread rests after each pair, so that a long analysis leaves the
    // machine usable; not archived. Tests and benchmarks set it to 0.
    double mPairPause = kDefaultPairPause;
  };

  // The measurement of one pair as the analysis threads make it: the frame-pair analysis of
  // core/analyser by default. Tests put scripted measurements in its place.
  struct PairAnalysis {
    using WithEstimate = std::function<bool(
        movie::Movie& movie, const analyser::ToolSet& tools, const FrameSpec& first,
        int secondFrame, const InterFrameRotation& estimate, InterFrameRotation& result,
        double referenceFit, double reserved, const analyser::ProgressCallback& progress)>;
    using WithoutEstimate = std::function<bool(
        movie::Movie& movie, const analyser::ToolSet& tools, const FrameSpec& first,
        int secondFrame, InterFrameRotation& result, double referenceFit, double reserved,
        const analyser::ProgressCallback& progress)>;

    WithEstimate mWithEstimate;
    WithoutEstimate mWithoutEstimate;
  };
  static PairAnalysis framePairAnalysis();

  // The movie must outlive the analyser. Throws "no frame specs for camera geometry analyser"
  // for fewer than two frame specifications (given in clip order).
  CameraGeometryAnalyser(movie::Movie& movie, const sequence::Sequence& clipFrameIndexes,
                         const std::vector<FrameSpec>& frameSpecs, const ToolSet& toolSet);
  ~CameraGeometryAnalyser();

  CameraGeometryAnalyser(const CameraGeometryAnalyser&) = delete;
  CameraGeometryAnalyser& operator=(const CameraGeometryAnalyser&) = delete;

  // Before start. Continues an earlier analysis of the clip: its steps are taken over and only the
  // pairs of neighbouring frame specifications without a step are measured. Throws "no frame
  // specs for camera geometry analyser" when no pair is left to measure.
  void setPreviousResults(const AnalysisResults& previous);
  // Before start. Rotations to start the pairs from (the owner passes its results' steps).
  void setInitialEstimates(const std::vector<InterFrameRotation>& estimates);
  // Before start. Replaces the measurement of a pair.
  void setPairAnalysis(const PairAnalysis& analysis);

  // Starts the analyser thread; throws "analyser thread already started" unless the analyser is
  // fresh. The callback (which may be empty) is called on the analyser thread.
  void start(const ProgressCallback& callback);
  // Asks a running (or failed, still finishing) run to end; returns at once. The run ends with
  // the state stopped; failures already recorded stay in the results.
  void stop();
  // Joins the analyser thread and the analysis threads; throws "no analyser thread on wait"
  // before start.
  void wait();

  // 1 initialised, 2 running, 4 stopped, 5 complete, 6 failed.
  int getState() const;
  // Read only after the last record has arrived.
  const AnalysisResults& getResults() const { return mResults; }
  std::vector<InterFrameRotation> getCollectedRotations() const;

 private:
  class AnalysisThread;

  // One pair of neighbouring frame specifications to measure.
  struct Work {
    FrameSpec mFirst;
    int mSecondFrame = 0;
  };

  // A record from an analysis thread, or a wake-up from stop or a failure: a wake-up is a message
  // of its own, so it stays in the queue until the analyser thread takes it and cannot be lost
  // between the analyser thread's look at the flags and its wait.
  struct Message {
    RotationProgress mProgress;
    // The record that completes its pair: its second frame is released after it.
    bool mCompletesPair = false;
    bool mWake = false;
  };
  struct MessageSize {
    static std::uint64_t messageSize(const Message&) { return 200; }
    static constexpr std::uint64_t growthLimit = 0;
  };

  void run();
  bool processMessages();
  void finishAnalysisThreads();
  bool reportPendingProgress();
  void reportProgress(const RotationProgress& progress);
  void joinAll();
  // The number of pairs and the sampling margin and thread count of the tool set, from mWork.
  void initialiseWork();

  // Called by the analysis threads.
  bool getNextWork(Work& work, double& referenceFit);
  bool getEstimate(const Work& work, InterFrameRotation& estimate) const;
  void addInterFrameRotation(const InterFrameRotation& rotation);
  void pushMessage(const RotationProgress& progress, bool completesPair);
  bool isStopRequested() const;
  void recordFailure(const Work& work, const std::string& reason);
  // Under the state mutex: sets the stop request and queues a wake-up.
  void requestStopLocked();

  mutable std::mutex mStateMutex;
  mutable std::mutex mResultsMutex;
  movie::Movie& mMovie;
  std::vector<FrameSpec> mFrameSpecs;
  std::deque<Work> mWork;
  std::deque<int> mPendingFrames;
  // The frames of the run, read once for the pairs that share them; made as the run starts.
  std::shared_ptr<SharedFrames> mSharedFrames;
  // Null for an image sequence and for one thread.
  std::shared_ptr<ReadingMovies> mReadingMovies;
  std::vector<std::shared_ptr<AnalysisThread>> mAnalysisThreads;
  boost::thread_group mThreadGroup;
  ToolSet mToolSet;
  PairAnalysis mPairAnalysis;
  std::vector<InterFrameRotation> mInitialEstimates;
  std::vector<InterFrameRotation> mCollectedRotations;
  AnalysisResults mResults;
  std::unique_ptr<boost::thread> mAnalyserThread;
  ProgressCallback mProgressCallback;
  int mState = render_state::kInitialised;
  bool mStopRequested = false;
  // Set with the run's final state; a stop after that has nothing to end.
  bool mRunEnded = false;
  RotationProgress mProgress;
  threads::MessageQueue<Message, MessageSize> mMessages;
  std::deque<Message> mPendingProgress;
  int mTotalCount = 0;
  int mAnalysedCount = 0;
  // The pairs done as the owner sees them: the steps taken over and the pairs released so far.
  // The analyser thread's own, so the counts it reports follow the frame order.
  int mReportedCount = 0;
  double mReferenceFit = 0.0;
};

}  // namespace marquelle::core::clip
