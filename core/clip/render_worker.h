#pragma once

// The worker both clip renderers share: it runs the panorama renderer on its own thread, writes
// every completed frame through the output movie, turns the panorama renderer's reports into the
// owner's Progress records and reports failures. Image files are written on writer threads of
// the worker's, one for each thread of the render's (at most 8), while the render goes on with
// the next frames. The frames' reports go out in frame order, each once its file is written (the
// worker waits for it), before anything of the panorama renderer's report at which they go out:
// the oldest at each report while every writer holds a frame, so that one writer tells each
// frame at the report after its own; all of them before the last frame, and before a stop or
// a failure is told, and when the render ends. The last frame, after which the render has
// nothing left to go on with, is written on the worker thread from the render's own image,
// without a writer's copy.
//
// Threads: the worker thread and the writers run at the work threads' priority
// (core/threads/work_priority.h), below the owner's thread. start, stop and wait run on the
// owner's thread; the panorama renderer's reports and
// the owner's callback on the worker thread. What the worker thread uses lives in a state that
// the thread shares with the worker: the stop flag, under the state's mutex, is the only part
// both use while the worker runs; the failed flag, the count, the error text, the output movie
// and the panorama renderer belong to the thread until it ends. Destroying the worker on the
// owner's thread stops and joins the thread, so a renderer dropped mid-render does not leave it
// running. Destroying it from the owner's callback, on the worker thread itself (an owner that
// lets go of its renderer when the last frame is reported), stops the render as well and calls
// the callback no more; the state outlives the worker, and the thread, which cannot join itself,
// is detached and ends once the panorama renderer has returned and is destroyed.

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/clip/renderer.h"
#include "core/movie/output_movie.h"
#include "core/render/renderer.h"

namespace marquelle::core::clip {

// The output's configuration with the render's own thread count for encoding each image file.
movie::OutputMovie::Configuration withEncodingThreads(
    movie::OutputMovie::Configuration configuration, int threads);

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
  struct State;

  std::shared_ptr<State> mState;
  std::thread mThread;
  std::string mOutputFileName;
  std::string mOutputFileSpec;
  bool mStarted = false;
};

}  // namespace marquelle::core::clip
