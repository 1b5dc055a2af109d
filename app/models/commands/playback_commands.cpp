#include "app/models/commands/playback_commands.h"

#include "app/models/base_movie_node.h"

namespace marquelle::app::models::commands {

framework::BaseSubject* PlaybackCommand::subject() const { return mNode; }

framework::CommandPtr PlayCmd::clone() const { return std::make_shared<PlayCmd>(*this); }
QString PlayCmd::name() const { return QObject::tr("Play"); }

framework::CommandPtr RewindCmd::clone() const { return std::make_shared<RewindCmd>(*this); }
QString RewindCmd::name() const { return QObject::tr("Rewind"); }

framework::CommandPtr FastFwdCmd::clone() const { return std::make_shared<FastFwdCmd>(*this); }
QString FastFwdCmd::name() const { return QObject::tr("Fast Forward"); }

framework::CommandPtr GoLastFrameCmd::clone() const {
  return std::make_shared<GoLastFrameCmd>(*this);
}
QString GoLastFrameCmd::name() const { return QObject::tr("Go to Last Frame"); }

}  // namespace marquelle::app::models::commands
