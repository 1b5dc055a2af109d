/*
 * Ties a background render to a worker that does the running and the writing. Both constructors
 * copy the parameters and build the worker from that copy; they differ only in where the panorama
 * renderer comes from. The other calls go straight to the worker, which a finished constructor has
 * set.
 */
#include "core/clip/background_renderer.h"

#include "core/render/background_render.h"
#include "core/render/ray_group_factory.h"

namespace marquelle::core::clip {

BackgroundRenderer::BackgroundRenderer(const std::string& outputFileName,
                                       std::shared_ptr<render::InputClip> sourceClip,
                                       const Parameters& parameters)
    : mParameters(parameters) {
  // The method is resolved first, so a bad one leaves no output behind.
  const std::shared_ptr<render::RayGroupFactoryInterface> rayGroups =
      render::makeRayGroupFactory(mParameters.mToolset.mStrategy);
  const render::RenderCamera& camera = mParameters.mRenderCamera;
  // The lambda holds the constructor's own arguments and locals by reference, so it may be called
  // only until the constructor returns.
  mWorker = std::make_unique<RenderWorker>(
      outputFileName,
      withEncodingThreads(mParameters.mConfiguration,
                          mParameters.mToolset.mPerformanceConfig.mNumberOfThreads),
      camera.getWidth(), camera.getHeight(), camera.size(),
      [&](const render::Renderer::ProgressCallback& progress) {
        return std::make_unique<render::BackgroundRender>(sourceClip, camera, mParameters.mToolset,
                                                          rayGroups, progress);
      });
}

// No ray group factory is made here, so the tool set's method id goes unchecked.
BackgroundRenderer::BackgroundRenderer(const std::string& outputFileName,
                                       const Parameters& parameters,
                                       const RenderWorker::PanoramaFactory& factory)
    : mParameters(parameters) {
  const render::RenderCamera& camera = mParameters.mRenderCamera;
  mWorker = std::make_unique<RenderWorker>(
      outputFileName,
      withEncodingThreads(mParameters.mConfiguration,
                          mParameters.mToolset.mPerformanceConfig.mNumberOfThreads),
      camera.getWidth(), camera.getHeight(), camera.size(), factory);
}

// Members are destroyed in reverse order of declaration, so the worker goes before the parameters
// it was built from.
BackgroundRenderer::~BackgroundRenderer() = default;

std::unique_ptr<movie::Movie> BackgroundRenderer::makeOutputMovie() {
  return mWorker->makeOutputMovie();
}

void BackgroundRenderer::start(const ProgressCallback& callback) { mWorker->start(callback); }

void BackgroundRenderer::stop() { mWorker->stop(); }

void BackgroundRenderer::wait() { mWorker->wait(); }

}  // namespace marquelle::core::clip
