#pragma once

// Create Scene and Create Scene (transfer transparency): a new scene of the project from a
// complete analysis with the clip that the getter gives (a conditioned-clip node's), or else the
// analysis's own clip; the second takes the analysis's frame transparencies along. Offered by an
// analysis, and by a conditioned-clip node, below a project. GUI thread only.

#include <functional>

#include "app/framework/create_child_node_cmd.h"

namespace marquelle::app::models {
class AnalysisNode;
class Project;
class VideoClipModel;
}  // namespace marquelle::app::models

namespace marquelle::app::models::commands {

template <bool TransferTransparency>
class CreateSceneCmd : public framework::CreateChildNodeCmd {
 public:
  // The clip the scene is made over when it is asked for; may answer null.
  using ClipGetter = std::function<VideoClipModel*()>;

  CreateSceneCmd(Project& project, AnalysisNode& analysis);
  CreateSceneCmd(Project& project, AnalysisNode& analysis, ClipGetter getClip);
  // The project, the source and the getter; no scene made, no selection.
  CreateSceneCmd(const CreateSceneCmd& other);

  // The source neither busy nor incomplete, a clip with a camera move, and the node-command
  // check on the project.
  bool canExecute() override;
  framework::CommandPtr clone() const override;
  // "Create Scene", "Create Scene (transfer transparency)"
  QString name() const override;
  framework::BaseNodePtr makeChild() override;

  // The getter's clip when there is a getter, else the analysis's clip model.
  VideoClipModel* getClip() const;
  AnalysisNode& getAnalysis() const { return *mAnalysis; }

 private:
  AnalysisNode* mAnalysis;
  ClipGetter mGetClip;
};

extern template class CreateSceneCmd<false>;
extern template class CreateSceneCmd<true>;

}  // namespace marquelle::app::models::commands
