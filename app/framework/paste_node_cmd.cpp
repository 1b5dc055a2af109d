#include "app/framework/paste_node_cmd.h"

namespace marquelle::app::framework {

PasteNodeCmd::PasteNodeCmd(BaseNode& target) : CreateChildNodeCmd(target) {}

PasteNodeCmd::PasteNodeCmd(const PasteNodeCmd& other)
    : EditNodeCommand(other), CreateChildNodeCmd(other) {}

CommandPtr PasteNodeCmd::clone() const { return std::make_shared<PasteNodeCmd>(*this); }

QString PasteNodeCmd::name() const { return QObject::tr("Paste"); }

BaseNodePtr PasteNodeCmd::makeChild() { return BaseNodePtr(); }

}  // namespace marquelle::app::framework
