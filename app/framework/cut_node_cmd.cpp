#include "app/framework/cut_node_cmd.h"

namespace marquelle::app::framework {

CutNodeCmd::CutNodeCmd(BaseNode& node) : DeleteNodeCmd(node), mCopy(node) {}

CutNodeCmd::CutNodeCmd(const CutNodeCmd& other) : DeleteNodeCmd(other), mCopy(other.mCopy) {}

bool CutNodeCmd::canExecute() { return false; }

bool CutNodeCmd::canUndo() { return false; }

CommandPtr CutNodeCmd::clone() const { return std::make_shared<CutNodeCmd>(*this); }

QString CutNodeCmd::name() const { return QObject::tr("Cut %1").arg(mNode->typeName()); }

}  // namespace marquelle::app::framework
