#pragma once

// Create Scene and Create Scene (transfer transparency): a new scene of the project from an
// analysis, with the analysis's clip or the one given, the second taking the analysis's frame
// transparencies along. Offered by an analysis below a project. Prototypes so far
// (prototype_only.h). GUI thread only.

#include "app/framework/create_child_node_cmd.h"
#include "app/models/commands/prototype_only.h"

namespace marquelle::app::models {
class AnalysisNode;
class Project;
}  // namespace marquelle::app::models

namespace marquelle::app::models::commands {

template <bool TransferTransparency>
class CreateSceneCmd : public PrototypeOnly<framework::CreateChildNodeCmd> {
 public:
  CreateSceneCmd(Project& project, AnalysisNode& analysis);
  CreateSceneCmd(const CreateSceneCmd& other) = default;
  framework::CommandPtr clone() const override;
  // "Create Scene", "Create Scene (transfer transparency)"
  QString name() const override;
  framework::BaseNodePtr makeChild() override;
  AnalysisNode& getAnalysis() const { return *mAnalysis; }

 private:
  AnalysisNode* mAnalysis;
};

extern template class CreateSceneCmd<false>;
extern template class CreateSceneCmd<true>;

}  // namespace marquelle::app::models::commands
