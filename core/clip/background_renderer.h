#pragma once

// Renders the background clip of a virtual camera move: every flagged output frame is a panorama
// plate blended from the source clip's frames by the tool set's background method, written as a
// numbered image in the output directory. Threads as in renderer.h and render_worker.h.

#include <memory>
#include <string>

#include "core/clip/render_worker.h"
#include "core/clip/renderer.h"
#include "core/movie/output_movie.h"
#include "core/render/input_clip.h"
#include "core/render/render_camera.h"
#include "core/render/toolset.h"

namespace marquelle::core::clip {

class BackgroundRenderer : public Renderer {
 public:
  struct Parameters {
    Parameters(const render::RenderCamera& renderCamera,
               const movie::OutputMovie::Configuration& configuration,
               const render::BackgroundToolset& toolset)
        : mRenderCamera(renderCamera), mConfiguration(configuration), mToolset(toolset) {}

    render::RenderCamera mRenderCamera;
    movie::OutputMovie::Configuration mConfiguration;
    render::BackgroundToolset mToolset;
  };

  // Creates the output movie (the render camera's frame size) and the background render over
  // the source clip with the tool set's method; throws "unknown renderer background blend
  // method" for a method id outside 1 … 6 and the parameter lookup's error for a parameter of
  // the wrong kind, before anything is written.
  BackgroundRenderer(const std::string& outputFileName, std::shared_ptr<render::InputClip> sourceClip,
                     const Parameters& parameters);
  // For tests: the panorama renderer comes from the factory instead.
  BackgroundRenderer(const std::string& outputFileName, const Parameters& parameters,
                     const RenderWorker::PanoramaFactory& factory);
  // Stops and joins a worker still running.
  ~BackgroundRenderer() override;

  std::unique_ptr<movie::Movie> makeOutputMovie() override;
  void start(const ProgressCallback& callback) override;
  void stop() override;
  void wait() override;

  const Parameters& getParameters() const { return mParameters; }

 private:
  Parameters mParameters;
  std::unique_ptr<RenderWorker> mWorker;
};

}  // namespace marquelle::core::clip
