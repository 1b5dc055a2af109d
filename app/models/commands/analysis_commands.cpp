#include "app/models/commands/analysis_commands.h"

#include "app/models/analysable_node.h"
#include "app/models/analysis_node_impl.h"
#include "app/models/rolling_shutter_node_impl.h"

namespace marquelle::app::models::commands {

CreateAnalysisCmd::CreateAnalysisCmd(AnalysableNode& parent) : CreateChildNodeCmd(parent) {}

CreateAnalysisCmd::CreateAnalysisCmd(const CreateAnalysisCmd& other) : CreateChildNodeCmd(other) {}

framework::CommandPtr CreateAnalysisCmd::clone() const {
  return std::make_shared<CreateAnalysisCmd>(*this);
}

QString CreateAnalysisCmd::name() const { return QObject::tr("Create Analysis"); }

framework::BaseNodePtr CreateAnalysisCmd::makeChild() { return AnalysisNodeImpl::create(); }

CreateRollingShutterCmd::CreateRollingShutterCmd(AnalysisNode& parent)
    : CreateChildNodeCmd(parent) {}

CreateRollingShutterCmd::CreateRollingShutterCmd(const CreateRollingShutterCmd& other)
    : CreateChildNodeCmd(other) {}

framework::CommandPtr CreateRollingShutterCmd::clone() const {
  return std::make_shared<CreateRollingShutterCmd>(*this);
}

QString CreateRollingShutterCmd::name() const { return QObject::tr("Create Rolling Shutter"); }

framework::BaseNodePtr CreateRollingShutterCmd::makeChild() {
  return RollingShutterNodeImpl::create();
}

CreateConditionedClipCmd::CreateConditionedClipCmd(
    AnalysableNode& analysable, AnalysisNode& analysis,
    std::shared_ptr<core::clip::FrameConditioner> conditioner)
    : PrototypeOnly(analysis), mAnalysable(&analysable), mConditioner(std::move(conditioner)) {}

CreateConditionedClipCmd::CreateConditionedClipCmd(const CreateConditionedClipCmd& other)
    : PrototypeOnly(other), mAnalysable(other.mAnalysable), mConditioner(other.mConditioner) {}

framework::CommandPtr CreateConditionedClipCmd::clone() const {
  return std::make_shared<CreateConditionedClipCmd>(*this);
}

QString CreateConditionedClipCmd::name() const {
  return QObject::tr("Create Exposure Balanced Clip");
}

framework::BaseNodePtr CreateConditionedClipCmd::makeChild() { return nullptr; }

framework::BaseSubject* AnalysisCommand::subject() const { return mNode; }

#define MARQUELLE_ANALYSIS_COMMAND(Name, text)                                            \
  framework::CommandPtr Name::clone() const { return std::make_shared<Name>(*this); } \
  QString Name::name() const { return text; }

MARQUELLE_ANALYSIS_COMMAND(SetOverallFocalLengthCmd, QObject::tr("Set Overall Focal Length"))
MARQUELLE_ANALYSIS_COMMAND(CopyGeometryCmd, QObject::tr("Copy Geometry"))
MARQUELLE_ANALYSIS_COMMAND(PasteGeometryCmd, QObject::tr("Paste Geometry"))
MARQUELLE_ANALYSIS_COMMAND(FocalSortOnAnalysis, QObject::tr("Order Frames by Focal Length"))
MARQUELLE_ANALYSIS_COMMAND(SetAlphaCmd, QObject::tr("Set Frame Transparency..."))
MARQUELLE_ANALYSIS_COMMAND(CopyInputClipCmd, QObject::tr("Copy Input Clip"))

#undef MARQUELLE_ANALYSIS_COMMAND

}  // namespace marquelle::app::models::commands
