/*
 * Builds a scene node from an analysis, with the clip either supplied by a getter or left to the
 * analysis. The template flag changes only the menu text and the last argument given to the scene.
 * The getter is stored rather than its result, so each check and each creation sees the clip of
 * that moment.
 */
#include "app/models/commands/create_scene_cmd.h"

#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/analysis_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/scene_node.h"

namespace marquelle::app::models::commands {

template <bool TransferTransparency>
CreateSceneCmd<TransferTransparency>::CreateSceneCmd(Project& project, AnalysisNode& analysis)
    : CreateChildNodeCmd(project), mAnalysis(&analysis) {}

template <bool TransferTransparency>
CreateSceneCmd<TransferTransparency>::CreateSceneCmd(Project& project, AnalysisNode& analysis,
                                                     ClipGetter getClip)
    : CreateChildNodeCmd(project), mAnalysis(&analysis), mGetClip(std::move(getClip)) {}

template <bool TransferTransparency>
CreateSceneCmd<TransferTransparency>::CreateSceneCmd(const CreateSceneCmd& other)
    : CreateChildNodeCmd(other), mAnalysis(other.mAnalysis), mGetClip(other.mGetClip) {}

// An empty getter means the analysis's own clip; a getter that answers null does not fall back to
// it, and canExecute then refuses.
template <bool TransferTransparency>
VideoClipModel* CreateSceneCmd<TransferTransparency>::getClip() const {
  return mGetClip ? mGetClip() : mAnalysis->getVideoClipModel();
}

template <bool TransferTransparency>
bool CreateSceneCmd<TransferTransparency>::canExecute() {
  try {
    if (mAnalysis->isBusy() || !mAnalysis->isAnalysisComplete()) return false;
    VideoClipModel* clip = getClip();
    if (clip == nullptr || clip->getCameraMove() == nullptr) return false;
  } catch (...) {
    // A failure while the analysis or clip is queried counts as a refusal, so it does not reach
    // whoever asks if the command is available.
    return false;
  }
  // The qualified call goes straight to NodeCommand's check, past any override in
  // CreateChildNodeCmd.
  return NodeCommand::canExecute();
}

template <bool TransferTransparency>
framework::CommandPtr CreateSceneCmd<TransferTransparency>::clone() const {
  return std::make_shared<CreateSceneCmd>(*this);
}

template <bool TransferTransparency>
QString CreateSceneCmd<TransferTransparency>::name() const {
  return TransferTransparency ? QObject::tr("Create Scene (transfer transparency)")
                              : QObject::tr("Create Scene");
}

template <bool TransferTransparency>
framework::BaseNodePtr CreateSceneCmd<TransferTransparency>::makeChild() {
  // Without a getter the scene takes the analysis's clip itself.
  return std::make_shared<SceneNode>(*mAnalysis, mGetClip ? mGetClip() : nullptr,
                                     TransferTransparency);
}

// The member templates are defined in this source file, and the header declares both
// instantiations extern, so these two lines provide the code other sources link against.
template class CreateSceneCmd<false>;
template class CreateSceneCmd<true>;

}  // namespace marquelle::app::models::commands
