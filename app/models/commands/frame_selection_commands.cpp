#include "app/models/commands/frame_selection_commands.h"

#include "app/models/base_movie_node.h"

namespace marquelle::app::models::commands {

framework::BaseSubject* SelectCmd::subject() const { return mNode; }

framework::CommandPtr SelectAllCmd::clone() const { return std::make_shared<SelectAllCmd>(*this); }
QString SelectAllCmd::name() const { return QObject::tr("Select All"); }

framework::CommandPtr ClearSelectionCmd::clone() const {
  return std::make_shared<ClearSelectionCmd>(*this);
}
QString ClearSelectionCmd::name() const { return QObject::tr("Clear Selection"); }

framework::CommandPtr SelectSubsetCmd::clone() const {
  return std::make_shared<SelectSubsetCmd>(*this);
}
QString SelectSubsetCmd::name() const { return QObject::tr("Select Frames..."); }

framework::CommandPtr InvertSelectionCmd::clone() const {
  return std::make_shared<InvertSelectionCmd>(*this);
}
QString InvertSelectionCmd::name() const { return QObject::tr("Invert Selection"); }

}  // namespace marquelle::app::models::commands
