/*
 * Chooses and sets up the generator that renders a toolset's output clip, and reads the viewer's
 * background colour from the settings. Direct properties lead to a render through the camera move
 * above the node; otherwise the engine renders from the node's input clip.
 */
#include "app/models/nodes/toolset_clip_render.h"

#include <QSettings>
#include <QVariant>

#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/output_clip_render_from_ui.h"
#include "core/exception/exception.h"

namespace marquelle::app::models {

std::unique_ptr<OutputClipGenerator> makeToolsetClipGenerator(
    RenderableNode& node, BackgroundToolsetProperties& properties, const OptionalFrames& frames,
    const std::optional<core::geometry::Point4<float>>& renderColour) {
  core::movie::OutputMovie::Configuration configuration = node.makeOutputMovieConfiguration();
  std::shared_ptr<core::render::InputClip> source = node.makeInputClip();
  core::clip::BackgroundRenderer::Parameters parameters(
      node.makeRenderCamera(configuration.mFileSpec, frames), configuration, properties.mToolset);
  // Only the engine path uses this colour; the direct path is not passed the parameters.
  if (renderColour) parameters.mToolset.mBackground = *renderColour;
  properties.mImageFileSpec = configuration.mFileSpec;
  const std::string directory = properties.mFilename.string();

  if (properties.isDirect()) {
    CameraMoveNode* move = findCameraMoveAncestor(node);
    // Callers must expect null here; the image file spec in the properties has already been
    // updated by then.
    if (move == nullptr) return nullptr;
    core::sequence::Sequence positions;
    // Requested frames win over the clip's full sequence; with neither, the positions stay as
    // default-constructed.
    if (frames) {
      positions = *frames;
    } else if (VideoClipModel* clip = move->getVideoClipModel()) {
      positions = clip->getFrameSequence();
    }
    return std::make_unique<OutputClipRenderFromUi>(*move, directory, configuration, positions,
                                                    frames.has_value());
  }
  // The engine renderer would read through the missing source.
  core::exception::throwUnless(source != nullptr, "output clip has no source clip to render");
  return std::make_unique<BackgroundClipRenderFromCore>(directory, std::move(source), parameters);
}

core::geometry::Point4<float> viewerBackgroundColour() {
  QSettings settings;
  settings.beginGroup("3DViewer");
  bool isNumber = false;
  const qlonglong value = settings.value("BackgroundColour").toLongLong(&isNumber);
  // A missing or non-numeric setting gives opaque black.
  if (!isNumber) return {0.0f, 0.0f, 0.0f, 1.0f};
  // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0x336699 gives 51, 102 and 153, so
  // 0.2, 0.4 and 0.6. Higher bits are ignored.
  auto channel = [value](int shift) { return static_cast<float>((value >> shift) & 255) / 255.0f; };
  return {channel(16), channel(8), channel(0), 1.0f};
}

}  // namespace marquelle::app::models
