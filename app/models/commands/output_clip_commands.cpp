/*
 * Reopens a node's clip when its output directory or file pattern has changed, provided that the
 * node had a clip before.
 */
#include "app/models/commands/output_clip_commands.h"

#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/renderable_node.h"
#include "core/utils/sequence_pattern.h"

namespace marquelle::app::models::commands {

void followOutputLocation(RenderableNode& node, const OutputClipProperties& previous,
                          bool wasPrepared) {
  const std::shared_ptr<CameraMoveNode>& copy = node.getCameraMoveNodeCopy();
  if (!wasPrepared || !copy) return;
  OutputClipProperties& properties = node.getOutputClipProperties();
  if (properties.mFilename.string() == previous.mFilename.string() &&
      properties.mImageFileSpec == previous.mImageFileSpec) {
    return;
  }
  // The pattern is fitted before the clip is reset, so that initialise already reads the new one.
  properties.mImageFileSpec =
      core::utils::formatSequenceName(properties.mImageFileSpec, copy->getFrameCount());
  node.resetClip();
  node.initialise();
}

}  // namespace marquelle::app::models::commands
