#include "app/models/commands/cue_action.h"

#include "app/models/nodes/stream_node.h"

namespace marquelle::app::models::commands {

std::vector<StreamNode*> CueAction::applicableStreams() const {
  std::vector<StreamNode*> actionStreams;
  mNode->getActionStreamNodes(actionStreams);
  // In the order of the streams in the tree, not of the map: its keys order by ownership, which
  // follows heap addresses and so differs from one build or run to the next.
  std::vector<StreamNode*> streams;
  for (StreamNode* stream : actionStreams) {
    const std::weak_ptr<framework::BaseNode> key = stream->getSharedPtr();
    if (!key.expired() && mCards.count(key) != 0) streams.push_back(stream);
  }
  return streams;
}

bool CueAction::hasApplicableStreams() const {
  // Asked on every menu refresh, where an exception would end the program: a move outside a
  // scene, or in one without action streams, has nothing to cue.
  try {
    return !applicableStreams().empty();
  } catch (...) {
    return false;
  }
}

bool CueAction::canExecute() {
  return isExecutable() && !mNode->isBusy() && hasApplicableStreams();
}

bool CueAction::canUndo() { return isExecuted() && !mNode->isBusy() && hasApplicableStreams(); }

framework::CommandPtr CueAction::clone() const { return std::make_shared<CueAction>(*this); }

QString CueAction::name() const { return QObject::tr("Cue Action..."); }

framework::BaseSubject* CueAction::subject() const { return mNode; }

void CueAction::exchange() {
  const CueCards given = mCards;
  for (StreamNode* stream : applicableStreams()) {
    const std::weak_ptr<framework::BaseNode> key = stream->getSharedPtr();
    // A stream without a card gets the default one first, which the command then keeps.
    mCards[key] = mNode->getCueCard(*stream);
    mNode->setCueCard(*stream, given.at(key));
  }
}

int CueAction::doExecute() {
  exchange();
  return Executed;
}

int CueAction::doUndo() {
  exchange();
  return Undone;
}

}  // namespace marquelle::app::models::commands
