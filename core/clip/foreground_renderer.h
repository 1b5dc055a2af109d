#pragma once

// Renders the foreground clip: the source clip's actions laid over the frames of an already
// rendered background clip, each flagged output frame written as a numbered image. Threads as
// in renderer.h and render_worker.h.

#include <memory>
#include <string>

#include "core/clip/render_worker.h"
#include "core/clip/renderer.h"
#include "core/movie/output_movie.h"
#include "core/render/input_clip.h"
#include "core/render/render_camera.h"
#include "core/render/toolset.h"

namespace marquelle::core::clip {

class ForegroundRenderer : public Renderer {
 public:
  struct Parameters {
    Parameters(const render::ForegroundRenderCamera& renderCamera,
               const movie::OutputMovie::Configuration& configuration,
               const render::ForegroundToolset& toolset)
        : mRenderCamera(renderCamera), mConfiguration(configuration), mToolset(toolset) {}

    render::ForegroundRenderCamera mRenderCamera;
    movie::OutputMovie::Configuration mConfiguration;
    render::ForegroundToolset mToolset;
  };

  // Creates the output movie (the render camera's frame size) and the foreground render over the
  // background clip; the source clip, which the actions read, is kept alive with it.
  ForegroundRenderer(const std::string& outputFileName,
                     std::shared_ptr<render::InputClip> backgroundClip,
                     std::shared_ptr<render::InputClip> sourceClip, const Parameters& parameters);
  // Stops and joins a worker still running.
  ~ForegroundRenderer() override;

  std::unique_ptr<movie::Movie> makeOutputMovie() override;
  void start(const ProgressCallback& callback) override;
  void stop() override;
  void wait() override;

 private:
  Parameters mParameters;
  std::unique_ptr<RenderWorker> mWorker;
};

}  // namespace marquelle::core::clip
