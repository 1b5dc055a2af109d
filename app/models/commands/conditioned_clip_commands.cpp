/*
 * Swaps a property record with a clip node, and builds a new analysable node from a clip that a
 * source node has written. The first command keeps one record, which holds the new values before
 * execution and the replaced ones after it, so execute and undo share one step. The second asks
 * its source for the clip both when it is checked and when the child is made.
 */
#include "app/models/commands/conditioned_clip_commands.h"

#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/conditioned_clip_node.h"
#include "app/models/nodes/project.h"

namespace marquelle::app::models::commands {

// The held record is what gets checked, so setProperties has to come before this question for the
// answer to concern the new values.
bool SetConditionedClipPropertiesCmd::canExecute() {
  return isExecutable() && !mNode->isBusy() &&
         isRenderableImageFileSpec(mProperties.mImageFileSpec);
}

bool SetConditionedClipPropertiesCmd::canUndo() { return isExecuted() && !mNode->isBusy(); }

framework::CommandPtr SetConditionedClipPropertiesCmd::clone() const {
  return std::make_shared<SetConditionedClipPropertiesCmd>(*this);
}

QString SetConditionedClipPropertiesCmd::name() const {
  return QObject::tr("%1 Properties...").arg(mNode->name());
}

framework::BaseSubject* SetConditionedClipPropertiesCmd::subject() const { return mNode; }

OutputClipProperties SetConditionedClipPropertiesCmd::getProperties() const {
  return mNode->getProperties();
}

// The exchange is its own inverse: with A in the node and B held, one call leaves B in the node
// and A held, and the next call restores both. The node's record is copied first because
// setProperties replaces it.
void SetConditionedClipPropertiesCmd::exchange() {
  const OutputClipProperties previous = mNode->getProperties();
  mNode->setProperties(mProperties);
  mProperties = previous;
}

int SetConditionedClipPropertiesCmd::doExecute() {
  exchange();
  return Executed;
}

int SetConditionedClipPropertiesCmd::doUndo() {
  exchange();
  return Undone;
}

CreateAnalysableCmd::CreateAnalysableCmd(Project& project, BaseMovieNode& source)
    : CreateChildNodeCmd(project), mSource(&source) {}

CreateAnalysableCmd::CreateAnalysableCmd(const CreateAnalysableCmd& other)
    : CreateChildNodeCmd(other), mSource(other.mSource) {}

bool CreateAnalysableCmd::canExecute() {
  return mSource->getVideoClip() != nullptr && CreateChildNodeCmd::canExecute();
}

framework::CommandPtr CreateAnalysableCmd::clone() const {
  return std::make_shared<CreateAnalysableCmd>(*this);
}

QString CreateAnalysableCmd::name() const { return QObject::tr("Open for Analysis"); }

framework::BaseNodePtr CreateAnalysableCmd::makeChild() {
  // The written clip: for a conditioned clip node, the conditioned clip once made.
  VideoClipModel* written = mSource->getVideoClip();
  // The clip is fetched anew here, so a source that has none gives no child instead of a null
  // dereference.
  if (written == nullptr) return nullptr;
  return std::make_shared<AnalysableNode>(*written);
}

}  // namespace marquelle::app::models::commands
