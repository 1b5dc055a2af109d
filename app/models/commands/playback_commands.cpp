/*
 * Turns four commands into calls on the player of the node's clip. The player is looked up again
 * at each use, not stored, so a command follows its node to a new clip. The doExecute methods use
 * the player without a null check, so canExecute must have answered true first.
 */
#include "app/models/commands/playback_commands.h"

#include "app/models/commands/current_frames.h"

namespace marquelle::app::models::commands {

framework::BaseSubject* PlaybackCommand::subject() const { return mNode; }

Playable* PlaybackCommand::player() const {
  VideoClipModel* clip = nodeClip(*mNode);
  return clip != nullptr ? clip->getPlayable() : nullptr;
}

bool PlaybackCommand::canExecute() { return isExecutable() && player() != nullptr; }

framework::CommandPtr PlayCmd::clone() const { return std::make_shared<PlayCmd>(*this); }
QString PlayCmd::name() const { return QObject::tr("Play"); }

int PlayCmd::doExecute() {
  Playable* playable = player();
  if (playable->isPlaying()) {
    playable->stop();
  } else {
    playable->play();
  }
  return Executed;
}

framework::CommandPtr RewindCmd::clone() const { return std::make_shared<RewindCmd>(*this); }
QString RewindCmd::name() const { return QObject::tr("Rewind"); }

int RewindCmd::doExecute() {
  player()->seek(0, true, false);
  return Executed;
}

framework::CommandPtr FastFwdCmd::clone() const { return std::make_shared<FastFwdCmd>(*this); }
QString FastFwdCmd::name() const { return QObject::tr("Fast Forward"); }

int FastFwdCmd::doExecute() {
  player()->stepForward();
  return Executed;
}

framework::CommandPtr GoLastFrameCmd::clone() const {
  return std::make_shared<GoLastFrameCmd>(*this);
}
QString GoLastFrameCmd::name() const { return QObject::tr("Go to Last Frame"); }

bool GoLastFrameCmd::canExecute() {
  // The base check comes first: it shows that the clip is not null before its frame count is read.
  return PlaybackCommand::canExecute() && nodeClip(node())->getFrameCount() > 0;
}

int GoLastFrameCmd::doExecute() {
  // Frames count from 0, so a clip of 10 frames ends at 9.
  player()->seek(node().getVideoClipModel()->getFrameCount() - 1, true, false);
  return Executed;
}

}  // namespace marquelle::app::models::commands
