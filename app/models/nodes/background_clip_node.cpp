/*
 * Ties a renderable node to its commands, children and generator: the stored properties go into
 * each generator made, and the complete state decides whether a foreground clip may be attached.
 */
#include "app/models/nodes/background_clip_node.h"

#include <QObject>

#include "app/models/commands/output_clip_commands.h"
#include "app/models/nodes/foreground_clip_node.h"
#include "app/models/nodes/toolset_clip_render.h"

namespace marquelle::app::models {

BackgroundClipNode::BackgroundClipNode()
    : RenderableNode(QObject::tr("Background Clip"), QObject::tr("Background Clip")) {
  addCommand(commands::SetOutputClipPropertiesCmd<BackgroundClipNode>(*this));
  addCommand(commands::CreateOutputClipCmd<ForegroundClipNode>(*this));
}

// Completeness is tested first, so an incomplete node refuses every child; a null child fails the
// cast and is refused too.
bool BackgroundClipNode::canAttach(const framework::BaseNodePtr& child) {
  return isComplete() && dynamic_cast<const ForegroundClipNode*>(child.get()) != nullptr;
}

std::unique_ptr<OutputClipGenerator> BackgroundClipNode::createGenerator(
    const OptionalFrames& frames) {
  return makeToolsetClipGenerator(*this, mProperties, frames, viewerBackgroundColour());
}

void BackgroundClipNode::setProperties(const Properties& properties) {
  mProperties = properties;
  // Follows the assignment, so mProperties already holds the new record when the clip is prepared.
  prepareClip();
}

std::vector<core::utils::ParameterisedMethod> BackgroundClipNode::getRenderMethods() const {
  return getBackgroundClipRenderMethods();
}

}  // namespace marquelle::app::models
