/*
 * Joins the output clip's property record to the shared rendering code, which supplies both its
 * generator and its list of methods.
 */
#include "app/models/nodes/output_clip_node.h"

#include <QObject>

#include "app/models/commands/output_clip_commands.h"
#include "app/models/nodes/toolset_clip_render.h"

namespace marquelle::app::models {

OutputClipNode::OutputClipNode()
    : RenderableNode(QObject::tr("Output Clip"), QObject::tr("Output Clip")) {
  addCommand(commands::SetOutputClipPropertiesCmd<OutputClipNode>(*this));
}

std::unique_ptr<OutputClipGenerator> OutputClipNode::createGenerator(const OptionalFrames& frames) {
  // The request can change the record: a clip of ten frames ends up with a two-digit pattern.
  return makeToolsetClipGenerator(*this, mProperties, frames, std::nullopt);
}

void OutputClipNode::setProperties(const Properties& properties) {
  mProperties = properties;
  // prepareClip takes no argument, so the record must be stored before it.
  prepareClip();
}

std::vector<core::utils::ParameterisedMethod> OutputClipNode::getRenderMethods() const {
  return getOutputClipRenderMethods();
}

}  // namespace marquelle::app::models
