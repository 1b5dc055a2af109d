#include "app/models/commands/create_scene_cmd.h"

#include "app/models/analysis_node.h"
#include "app/models/project.h"

namespace marquelle::app::models::commands {

template <bool TransferTransparency>
CreateSceneCmd<TransferTransparency>::CreateSceneCmd(Project& project, AnalysisNode& analysis)
    : PrototypeOnly(project), mAnalysis(&analysis) {}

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
  return nullptr;
}

template class CreateSceneCmd<false>;
template class CreateSceneCmd<true>;

}  // namespace marquelle::app::models::commands
