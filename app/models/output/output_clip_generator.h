#pragma once

// OutputClipGenerator: one render of an output clip, as its renderable node sees it. The node asks
// its kind for a generator (createGenerator), takes a movie over the files it will write
// (makeMovie, before or after start), starts it once with a callback, may ask it to stop, and
// after the final report (state 4, 5, 6 or above) or in its own destructor calls stop, then wait,
// then destroys it. A generator made only to answer canRender is destroyed unstarted.
//
// BackgroundClipRenderFromCore and ForegroundClipRender drive the engine's clip renderers
// (core/clip/background_renderer.h, foreground_renderer.h), which render on a worker thread of
// their own and call the callback there; OutputClipRenderFromUi (output_clip_render_from_ui.h)
// writes what the on-screen renderer shows and calls it on the GUI thread. start, stop and wait
// are called on the GUI thread.

#include <memory>
#include <string>

#include "core/clip/background_renderer.h"
#include "core/clip/foreground_renderer.h"
#include "core/clip/renderer.h"
#include "core/movie/movie.h"
#include "core/render/input_clip.h"

namespace marquelle::app::models {

class OutputClipGenerator {
 public:
  using ProgressCallback = core::clip::Renderer::ProgressCallback;

  OutputClipGenerator() = default;
  virtual ~OutputClipGenerator() = default;
  OutputClipGenerator(const OutputClipGenerator&) = delete;
  OutputClipGenerator& operator=(const OutputClipGenerator&) = delete;

  // A new movie over the image sequence the generator writes; the caller owns it.
  virtual std::unique_ptr<core::movie::Movie> makeMovie() = 0;
  virtual void start(const ProgressCallback& callback) = 0;
  // Asks the render to end as soon as it can; returns at once.
  virtual void stop() = 0;
  // Returns once the worker, if any, has ended.
  virtual void wait() = 0;
  // Whether a render can start now.
  virtual bool isReady() { return true; }
};

// A generator that forwards to an engine clip renderer it owns.
template <class Renderer>
class CoreClipRender : public OutputClipGenerator {
 public:
  std::unique_ptr<core::movie::Movie> makeMovie() override { return mRenderer->makeOutputMovie(); }
  void start(const ProgressCallback& callback) override { mRenderer->start(callback); }
  void stop() override { mRenderer->stop(); }
  void wait() override { mRenderer->wait(); }

 protected:
  explicit CoreClipRender(std::unique_ptr<Renderer> renderer) : mRenderer(std::move(renderer)) {}

  std::unique_ptr<Renderer> mRenderer;
};

// Background and output clips: the background renderer over the source clip.
class BackgroundClipRenderFromCore : public CoreClipRender<core::clip::BackgroundRenderer> {
 public:
  BackgroundClipRenderFromCore(const std::string& outputDirectory,
                               std::shared_ptr<core::render::InputClip> sourceClip,
                               core::clip::BackgroundRenderer::Parameters parameters)
      : CoreClipRender(std::make_unique<core::clip::BackgroundRenderer>(
            outputDirectory, std::move(sourceClip), parameters)) {}
  const core::clip::BackgroundRenderer& getRenderer() const { return *mRenderer; }
};

// Foreground clips: the foreground renderer over the background clip's images, the source clip
// feeding the actions.
class ForegroundClipRender : public CoreClipRender<core::clip::ForegroundRenderer> {
 public:
  ForegroundClipRender(const std::string& outputDirectory,
                       std::shared_ptr<core::render::InputClip> backgroundClip,
                       std::shared_ptr<core::render::InputClip> sourceClip,
                       core::clip::ForegroundRenderer::Parameters parameters)
      : CoreClipRender(std::make_unique<core::clip::ForegroundRenderer>(
            outputDirectory, std::move(backgroundClip), std::move(sourceClip), parameters)) {}
};

}  // namespace marquelle::app::models
