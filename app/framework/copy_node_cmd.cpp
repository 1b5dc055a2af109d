#include "app/framework/copy_node_cmd.h"

#include "app/framework/base_node.h"

namespace marquelle::app::framework {

CopyNodeCmd::CopyNodeCmd(BaseNode& node) : mNode(&node) {}

CopyNodeCmd::CopyNodeCmd(const CopyNodeCmd& other)
    : EditNodeCommand(other), UiCommand(other), mNode(other.mNode) {}

bool CopyNodeCmd::canExecute() { return false; }

CommandPtr CopyNodeCmd::clone() const { return std::make_shared<CopyNodeCmd>(*this); }

QString CopyNodeCmd::name() const { return QObject::tr("Copy %1").arg(mNode->typeName()); }

BaseSubject* CopyNodeCmd::subject() const { return mNode; }

int CopyNodeCmd::doExecute() { return ExecuteFailed; }

}  // namespace marquelle::app::framework
