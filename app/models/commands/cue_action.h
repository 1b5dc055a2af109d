#pragma once

// Cue Action...: sets the cue cards of a camera move, one per action stream of its scene (the
// stream's timing against the move and whether the action freezes before its first and after its
// last control frame). Execute, undo and redo exchange the command's cards with the move's for
// every stream of the command that is still an action stream of the move's scene; entries whose
// stream has gone or moved elsewhere are passed over and kept, so the command becomes usable
// again when such a stream comes back. Without an applicable stream, on a move whose scene has
// no action streams, and while the move is busy (the Action Timing dialog holds its cards), it
// neither executes nor undoes (the menus ask on every refresh). GUI thread only.

#include <map>
#include <memory>
#include <vector>

#include "app/framework/command.h"
#include "app/models/nodes/camera_move_node.h"

namespace marquelle::app::models::commands {

class CueAction : public framework::Command {
 public:
  using CueCards =
      std::map<std::weak_ptr<framework::BaseNode>, CameraMoveNode::CueCard, std::owner_less<>>;

  explicit CueAction(CameraMoveNode& node) : mNode(&node) {}
  CueAction(const CueAction& other) : Command(other), mNode(other.mNode), mCards(other.mCards) {}

  bool canExecute() override;
  bool canUndo() override;
  framework::CommandPtr clone() const override;
  // "Cue Action..."
  QString name() const override;
  // The camera move.
  framework::BaseSubject* subject() const override;
  int doExecute() override;
  int doUndo() override;

  void setCueCards(const CueCards& cards) { mCards = cards; }
  const CueCards& getCueCards() const { return mCards; }
  CameraMoveNode& getCameraMove() const { return *mNode; }

 private:
  // The action streams of the move that have a card in the map, in the tree's order; throws
  // the move's message when its scene or the scene's action streams are missing.
  std::vector<StreamNode*> applicableStreams() const;
  // Whether there is an applicable stream; false where the move cannot tell.
  bool hasApplicableStreams() const;
  void exchange();

  CameraMoveNode* mNode;
  CueCards mCards;
};

}  // namespace marquelle::app::models::commands
