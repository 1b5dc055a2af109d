#pragma once

// The worker both clip renderers share: it runs the panorama renderer on its own thread, writes
// every completed frame through the output movie, turns the panorama renderer's reports into the
// owner's Progress records and reports failures.
//
// Threads: start, stop and wait run on the owner's thread; run, handleRenderProgress and the
// owner's callback on the worker thread. The stop flag, under the mutex, is the only state both
// use while the worker runs; the failed flag, the count, the error text, the output movie and
// the panorama renderer belong to the worker until it ends. Destroying the worker stops and
// joins the thread, so a renderer dropped mid-render does not leave it running.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/clip/renderer.h"
#include "core/movie/output_movie.h"
#include "core/render/renderer.h"

namespace marquelle::core::clip {

class RenderWorker {
 public:
  // Makes the panorama renderer given the progress function it must report through.
  using PanoramaFactory = std::function<std::unique_ptr<render::Renderer>(
      const render::Renderer::ProgressCallback& progress)>;

  // Creates the output movie (the configuration's frame size replaced by width × height), then
  // the panorama renderer; throws what either throws.
  RenderWorker(const std::string& outputFileName, movie::OutputMovie::Configuration configuration,
               int width, int height, int outputFrameCount, const PanoramaFactory& factory);
  ~RenderWorker();
  RenderWorker(const RenderWorker&) = delete;
  RenderWorker& operator=(const RenderWorker&) = delete;

  std::unique_ptr<movie::Movie> makeOutputMovie() const;
  void start(const Renderer::ProgressCallback& callback);
  void stop();
  void wait();

 private:
  void run();
  bool handleRenderProgress(const render::Renderer::ProgressReport& report);
  void reportProgress(const Renderer::Progress& progress) const;
  bool isStopRequested() const;

  std::unique_ptr<render::Renderer> mPanorama;
  Renderer::ProgressCallback mCallback;
  mutable std::mutex mMutex;
  std::thread mThread;
  std::shared_ptr<movie::OutputMovie> mOutputMovie;
  std::string mOutputFileName;
  std::string mOutputFileSpec;
  int mOutputFrameCount;
  bool mStopRequested = false;  // guarded by mMutex
  bool mFailed = false;
  int mCompletedFrames = 0;
  std::string mErrorText;
};

}  // namespace marquelle::core::clip
