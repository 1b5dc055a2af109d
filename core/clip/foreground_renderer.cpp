/*
 * Sets up a RenderWorker that produces a foreground render from two clips, then passes the
 * renderer's calls on to it. The constructor supplies the output settings and a factory for the
 * render; starting, stopping and waiting are left to the worker.
 */
#include "core/clip/foreground_renderer.h"

#include "core/render/foreground_render.h"

namespace marquelle::core::clip {

ForegroundRenderer::ForegroundRenderer(const std::string& outputFileName,
                                       std::shared_ptr<render::InputClip> backgroundClip,
                                       std::shared_ptr<render::InputClip> sourceClip,
                                       const Parameters& parameters)
    : mParameters(parameters) {
  // Refers to the stored copy, not to the caller's parameters, which may be gone once the
  // constructor returns.
  const render::ForegroundRenderCamera& camera = mParameters.mRenderCamera;
  mWorker = std::make_unique<RenderWorker>(
      outputFileName,
      withEncodingThreads(mParameters.mConfiguration,
                          mParameters.mToolset.mPerformanceConfig.mNumberOfThreads),
      camera.getWidth(), camera.getHeight(), camera.size(),
      [&](const render::Renderer::ProgressCallback& progress) {
        return std::make_unique<render::ForegroundRender>(backgroundClip, sourceClip, camera,
                                                          mParameters.mToolset, progress);
      });
}

// Members are destroyed in reverse order of declaration, so the worker ends before the camera and
// toolset in mParameters go away.
ForegroundRenderer::~ForegroundRenderer() = default;

std::unique_ptr<movie::Movie> ForegroundRenderer::makeOutputMovie() {
  return mWorker->makeOutputMovie();
}

void ForegroundRenderer::start(const ProgressCallback& callback) { mWorker->start(callback); }

void ForegroundRenderer::stop() { mWorker->stop(); }

void ForegroundRenderer::wait() { mWorker->wait(); }

}  // namespace marquelle::core::clip
