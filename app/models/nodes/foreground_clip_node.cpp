/*
 * Renders the source clip's action over the finished images of the background clip above the node.
 * completeBackground decides whether there is anything to work on; the render check, the generator
 * and the preview each ask it anew, so none relies on an earlier answer. Generator and preview
 * take the same two inputs, the background's images and the background node's source clip, and
 * differ in the camera and in that only the generator writes to the properties.
 */
#include "app/models/nodes/foreground_clip_node.h"

#include <QObject>

#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/output_clip_commands.h"
#include "app/models/nodes/background_clip_node.h"
#include "core/exception/exception.h"

namespace marquelle::app::models {

ForegroundClipNode::ForegroundClipNode()
    : RenderableNode(QObject::tr("Foreground Clip"), QObject::tr("Foreground Clip")) {
  addCommand(commands::SetOutputClipPropertiesCmd<ForegroundClipNode>(*this));
}

BackgroundClipNode* ForegroundClipNode::completeBackground() {
  auto* background = findAncestor<BackgroundClipNode>();
  // An incomplete background found by the search counts as none; no other ancestor is tried in its
  // place.
  return background != nullptr && background->isComplete() ? background : nullptr;
}

bool ForegroundClipNode::canRender(const OptionalFrames& frames) {
  if (!RenderableNode::canRender(frames)) return false;
  BackgroundClipNode* background = completeBackground();
  if (background == nullptr) return false;
  // Without given frames the whole background clip is checked. With frames 3 to 5, a missing file
  // for frame 9 does not matter.
  const core::sequence::Sequence positions =
      frames ? *frames : background->getVideoClipModel()->getFrameSequence();
  // The background's files may have gone since it was rendered.
  for (int i = 0; i < positions.size(); ++i) {
    if (!background->isFrameRendered(positions.valueAt(i))) return false;
  }
  return true;
}

std::shared_ptr<core::render::InputClip> ForegroundClipNode::makeBackgroundInput(
    BackgroundClipNode& background) {
  VideoClipModel* clip = background.getVideoClipModel();
  core::exception::throwUnless(clip != nullptr && clip->getMovie() != nullptr,
                               "foreground clip: background clip has no images");
  return std::make_shared<core::render::InputClip>(*clip->getMovie(), background.makeInputCameraMove(),
                                                   clip->getFrameSequence());
}

std::unique_ptr<OutputClipGenerator> ForegroundClipNode::createGenerator(
    const OptionalFrames& frames) {
  BackgroundClipNode* background = completeBackground();
  core::exception::throwUnless(background != nullptr, "");
  // Both inputs are shared pointers moved into the result at the end, so the camera, which needs
  // the source input, has to be made before that.
  std::shared_ptr<core::render::InputClip> backgroundInput = makeBackgroundInput(*background);
  std::shared_ptr<core::render::InputClip> sourceInput = background->makeInputClip();
  const core::movie::OutputMovie::Configuration configuration = makeOutputMovieConfiguration();
  const core::clip::ForegroundRenderer::Parameters parameters(
      makeForegroundRenderCamera(sourceInput, configuration.mFileSpec, frames, Preview::Off),
      configuration, mProperties.mToolset);
  // Recorded only after the inputs and parameters are built, so an exception from those steps
  // leaves the previous value in place.
  mProperties.mImageFileSpec = configuration.mFileSpec;
  return std::make_unique<ForegroundClipRender>(mProperties.mFilename.string(),
                                                std::move(backgroundInput), std::move(sourceInput),
                                                parameters);
}

void ForegroundClipNode::setProperties(const Properties& properties) {
  // Stored first, so that prepareClip runs with the new properties in place.
  mProperties = properties;
  prepareClip();
}

std::unique_ptr<ForegroundPreview> ForegroundClipNode::makeBackground() {
  BackgroundClipNode* background = completeBackground();
  if (background == nullptr) return nullptr;
  std::shared_ptr<core::render::InputClip> backgroundInput = makeBackgroundInput(*background);
  std::shared_ptr<core::render::InputClip> sourceInput = background->makeInputClip();
  // The preview writes no files, hence the empty file spec, and is not limited to given frames.
  const core::render::ForegroundRenderCamera camera =
      makeForegroundRenderCamera(sourceInput, std::string(), std::nullopt, Preview::On);
  return std::make_unique<ForegroundPreview>(std::move(backgroundInput), std::move(sourceInput),
                                             camera);
}

}  // namespace marquelle::app::models
