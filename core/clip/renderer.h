#pragma once

// The clip renderers turn a prepared render setup into a written clip: BackgroundRenderer writes
// the background plates of a virtual camera move, ForegroundRenderer lays the source clip's
// actions over an already rendered background clip. This is their common interface (the
// panorama renderers they drive are core::render::Renderer), with the progress record passed to
// the owner and the text of the render states (render_state.h).
//
// Each renderer owns one worker thread that drives its panorama renderer over every output frame
// and writes each completed frame. The owner's callback runs on that worker thread; stop may be
// called from the owner's thread at any time.

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "core/clip/render_state.h"
#include "core/movie/movie.h"
#include "core/render/renderer.h"

namespace marquelle::core::clip {

class Renderer {
 public:
  struct Progress {
    // State 0 ("unknown"), empty error text. The report refers to the panorama renderer's image,
    // valid during the callback.
    explicit Progress(const render::Renderer::ProgressReport& report) : mReport(report) {}
    Progress(const Progress& other) = default;
    Progress& operator=(const Progress& other) = default;

    // The report's own text, then " state 5 error \"…\"".
    std::string toString() const;

    render::Renderer::ProgressReport mReport;
    int mState = render_state::kUnknown;
    std::string mErrorText;
  };
  using ProgressCallback = std::function<void(const Progress&)>;

  Renderer() = default;
  virtual ~Renderer() = default;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // A new image-sequence movie over the output; the caller owns it.
  virtual std::unique_ptr<movie::Movie> makeOutputMovie() = 0;
  // Starts the worker thread with the callback; once per renderer.
  virtual void start(const ProgressCallback& callback) = 0;
  // Asks the render to end at the panorama renderer's next report; returns at once.
  virtual void stop() = 0;
  // Blocks until the worker has ended.
  virtual void wait() = 0;
};

std::ostream& operator<<(std::ostream& out, const Renderer::Progress& progress);

}  // namespace marquelle::core::clip
