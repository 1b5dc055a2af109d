#include "app/models/commands/save_all_cmd.h"

#include "app/models/projects.h"

namespace marquelle::app::models::commands {

framework::CommandPtr SaveAllCmd::clone() const { return std::make_shared<SaveAllCmd>(*this); }

QString SaveAllCmd::name() const { return QObject::tr("Save All"); }

framework::BaseSubject* SaveAllCmd::subject() const { return mRoot; }

}  // namespace marquelle::app::models::commands
