/*
 * Keeps a stream's control frames sorted, at distinct frames and alike in their shapes, and ties
 * them to the clip's player. Attaching runs through three steps: canAttach decides whether the
 * frame is free, getInsertPosition finds the sorted place, and doAttach fits the shapes before the
 * node becomes a child. Pasting builds on the same steps, with a record from which undoPaste can
 * go both ways. The player is looked up again through the clip at each use, and the code copes
 * with there being none. The sorted order matters beyond this code, since interpolation takes the
 * first and last child as the stream's limits.
 */
#include "app/models/nodes/stream_node.h"

#include <typeinfo>

#include "app/framework/selection.h"
#include "app/framework/tree.h"
#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/shape_commands.h"
#include "app/models/commands/stream_commands.h"
#include "app/models/commands/sub_clip_commands.h"
#include "app/models/nodes/command_filters.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/interpolated_frame.h"
#include "core/exception/exception.h"

namespace marquelle::app::models {
namespace {

// Null for a null pointer as well as for a node of another kind, so callers need one check only.
ControlFrameNode* asControlFrame(const framework::BaseNodePtr& node) {
  return dynamic_cast<ControlFrameNode*>(node.get());
}

}  // namespace

// The sizes are compared first because the loop indexes both lists by i.
bool StreamNode::isSameShapeLayout(const std::vector<ShapeSubjectPtr>& a,
                                   const std::vector<ShapeSubjectPtr>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a[i]->isSameShape(*b[i])) return false;
  }
  return true;
}

StreamNode::StreamNode() : StreamNode(Linear) {}

StreamNode::StreamNode(int interpolationMethod)
    : BaseMovieChildNode(tr("Stream "), tr("Stream")), mInterpolationMethod(interpolationMethod) {
  addStreamCommands();
}

StreamNode::~StreamNode() = default;

// Takes away two commands that the base class brings along, then adds the stream's own. Each is
// built with a reference to this stream, which it works on.
void StreamNode::addStreamCommands() {
  removeCommands(isOneOf<commands::CreateSubClipCmd, commands::DropFramesCmd>);
  addCommand(commands::CreateControlFrameCmd(*this));
  addCommand(commands::CreateRectangleCmd(*this));
  addCommand(commands::CreatePolygonCmd(*this));
  addCommand(commands::DeleteShapeCmd(*this));
  addCommand(commands::ConfigureStreamCmd(*this));
  addCommand(commands::ConvertRectangleToQuad(*this));
  addCommand(commands::AddVertexCmd(*this));
  addCommand(commands::RemoveVertexCmd(*this));
}

ControlFrameNode& StreamNode::getControlFrame(int i) {
  return dynamic_cast<ControlFrameNode&>(*child(i));
}

const ControlFrameNode& StreamNode::getControlFrame(int i) const {
  return dynamic_cast<const ControlFrameNode&>(*child(i));
}

// Compares every child rather than searching by order, and passes over children of another kind
// instead of throwing as getControlFrame does.
ControlFrameNode* StreamNode::findControlFrameAt(int frame) const {
  const int count = getControlFrameCount();
  for (int i = 0; i < count; ++i) {
    auto* controlFrame = asControlFrame(child(i));
    if (controlFrame != nullptr && controlFrame->getFrameIndex() == frame) return controlFrame;
  }
  return nullptr;
}

bool StreamNode::hasControlFrameAt(int frame) const { return findControlFrameAt(frame) != nullptr; }

// Each lookup may come back null, in which case that command is simply left without the getter.
void StreamNode::setVertexGetter(const commands::VertexGetter& getter) {
  if (auto* add =
          dynamic_cast<commands::AddVertexCmd*>(findCommand(isOneOf<commands::AddVertexCmd>)))
    add->setVertexGetter(getter);
  if (auto* remove =
          dynamic_cast<commands::RemoveVertexCmd*>(findCommand(isOneOf<commands::RemoveVertexCmd>)))
    remove->setVertexGetter(getter);
}

bool StreamNode::canAttach(const framework::BaseNodePtr& node) {
  if (!BaseMovieChildNode::canAttach(node)) return false;
  const ControlFrameNode* controlFrame = asControlFrame(node);
  VideoClipModel* clip = getVideoClipModel();
  // Without a clip there is no frame range to check against, so a stream outside a movie node
  // takes no control frames.
  if (controlFrame == nullptr || clip == nullptr) return false;
  const int frame = controlFrame->getFrameIndex();
  // Frames count from zero: a clip of 50 frames takes 0 to 49. The last condition keeps frames
  // distinct, on which the interpolation's division relies.
  return frame >= 0 && frame < clip->getFrameCount() && !hasControlFrameAt(frame);
}

int StreamNode::getInsertPosition(const framework::BaseNodePtr& node) {
  const ControlFrameNode* controlFrame = asControlFrame(node);
  core::exception::throwUnless(
      controlFrame != nullptr,
      "StreamNode::doAttach conflicts with canAttach: trying to attach non control frame child");
  const int count = getControlFrameCount();
  // The first control frame with a greater index marks the place. Among 10 and 20, a new 15 goes
  // to position 1, and a new 30 goes to the end.
  for (int i = 0; i < count; ++i) {
    if (getControlFrame(i).getFrameIndex() > controlFrame->getFrameIndex()) return i;
  }
  return count;
}

bool StreamNode::findReferenceShapes(int frame, std::vector<ShapeSubjectPtr>& shapes) {
  if (BaseStreamFrame* streamFrame = getStreamFrame(frame)) {
    streamFrame->getShapes(shapes);
    return true;
  }
  // Reached only when the frame lies outside the control frames, so the nearer end supplies the
  // shapes.
  const int count = getControlFrameCount();
  if (count == 0) return false;
  ControlFrameNode& nearest =
      frame < getControlFrame(0).getFrameIndex() ? getControlFrame(0) : getControlFrame(count - 1);
  nearest.getShapes(shapes);
  return true;
}

void StreamNode::doAttach(const framework::BaseNodePtr& node, int position) {
  ControlFrameNode* controlFrame = asControlFrame(node);
  core::exception::throwUnless(
      controlFrame != nullptr,
      "StreamNode::doAttach conflicts with canAttach: trying to attach non control frame child");
  // The tree model has heard of the new row already: whatever the interpolation makes of the
  // stream's layouts (a file may hold control frames that differ), the attach must complete, and
  // the new frame then keeps its own shapes.
  try {
    std::vector<ShapeSubjectPtr> reference;
    std::vector<ShapeSubjectPtr> own;
    // The reference must be read before the base class attaches the node. Afterwards
    // getStreamFrame would find the new control frame itself at this frame and compare it with its
    // own shapes.
    if (findReferenceShapes(controlFrame->getFrameIndex(), reference)) {
      controlFrame->getShapes(own);
      if (!isSameShapeLayout(own, reference)) controlFrame->replaceShapes(reference);
    }
  } catch (const core::exception::Exception&) {
  }
  // Outside the try block, so a failure of the attach itself still reaches the caller.
  BaseMovieChildNode::doAttach(node, position);
}

void StreamNode::showPlayerFrame(int frame, bool wait) {
  if (Playable* player = findPlayable(getVideoClipModel())) player->seek(frame, true, wait);
}

void StreamNode::removeChild(const framework::BaseNodePtr& child) {
  Playable* player = findPlayable(getVideoClipModel());
  // Read before the child goes, so the seek returns to the frame that was current when the removal
  // began.
  const int frame = player == nullptr ? 0 : player->getCurrentIndex();
  BaseMovieChildNode::removeChild(child);
  if (player != nullptr) player->seek(frame, true, false);
}

void StreamNode::restoreLinks(framework::BaseNode& root) {
  if (Playable* player = findPlayable(getVideoClipModel())) {
    // Qt can recognise a repeated connection only because the slot is a member function; a lambda
    // here would defeat Qt::UniqueConnection.
    connect(player, &Playable::frameChanged, this, &StreamNode::handleFrameChanged,
            Qt::UniqueConnection);
  }
  BaseMovieChildNode::restoreLinks(root);
}

bool StreamNode::canPaste(const framework::BaseNodePtr& node) {
  ControlFrameNode* controlFrame = asControlFrame(node);
  Playable* player = findPlayable(getVideoClipModel());
  // Asking already moves the control frame: its index becomes the player's frame whatever the
  // answer is, so that canAttach judges the frame where it would land.
  if (controlFrame != nullptr && player != nullptr)
    controlFrame->setFrameIndex(player->getCurrentIndex());
  return canAttach(node);
}

void StreamNode::selectIn(framework::Selection* selection, const framework::BaseNodePtr& node) {
  if (selection != nullptr) selection->select(node.get());
}

// Moves the control frame to the player's frame, then either adds it there or swaps it with the
// one in place. Without a player the node's own frame counts.
framework::BaseNode::PasteReverserPtr StreamNode::paste(const framework::BaseNodePtr& node,
                                                        framework::Selection* selection) {
  ControlFrameNode* controlFrame = asControlFrame(node);
  Playable* player = findPlayable(getVideoClipModel());
  int frame = controlFrame == nullptr ? 0 : controlFrame->getFrameIndex();
  if (controlFrame != nullptr && player != nullptr) {
    frame = player->getCurrentIndex();
    controlFrame->setFrameIndex(frame);
  }
  if (canAttach(node)) {
    addChild(node);
    selectIn(selection, node);
    return std::make_shared<UndoPasteControlFrame>(node, nullptr, frame);
  }
  // Only a control frame replaces the one at its frame: anything else would leave the stream a
  // control frame short.
  ControlFrameNode* replaced = findControlFrameAt(frame);
  // A refusal by canAttach can have several causes; only an occupied frame leads on to the
  // replacement. A node of another kind, or a busy stream, throws before anything is removed.
  core::exception::throwUnless(controlFrame != nullptr && replaced != nullptr && !isBusy(),
                               "StreamNode::paste preconditions not met");
  core::exception::throwUnless(getStreamFrame(frame) == replaced,
                               "StreamNode::stream frame index not a control frame node");
  // This shared pointer keeps the replaced node alive after its removal, and the record then holds
  // it for undoPaste.
  const framework::BaseNodePtr replacedNode = replaced->getSharedPtr();
  // Removal comes first, since two control frames may not share a frame.
  removeChild(replacedNode);
  addChild(node);
  selectIn(selection, node);
  return std::make_shared<UndoPasteControlFrame>(node, replacedNode, frame);
}

// In both directions the node that leaves goes before the other arrives, because they share a
// frame. The player is sent to the recorded frame in between, as it may have moved since the
// paste.
void StreamNode::undoPaste(const PasteReverserPtr& reverser, bool undo,
                           framework::Selection* selection) {
  auto* record = dynamic_cast<UndoPasteControlFrame*>(reverser.get());
  if (record == nullptr) throw std::bad_cast();
  if (undo) {
    removeChild(record->mPasted);
    showPlayerFrame(record->mFrame, true);
    if (record->mReplaced) {
      addChild(record->mReplaced);
      selectIn(selection, record->mReplaced);
    }
  } else {
    if (record->mReplaced) removeChild(record->mReplaced);
    showPlayerFrame(record->mFrame, true);
    addChild(record->mPasted);
    selectIn(selection, record->mPasted);
  }
}

// Selects only while the player stands still, so playback does not drag the selection along.
void StreamNode::handleFrameChanged(int frame) {
  Playable* player = findPlayable(getVideoClipModel());
  ControlFrameNode* controlFrame = findControlFrameAt(frame);
  framework::Tree* tree = getTree();
  if (player != nullptr && !player->isPlaying() && controlFrame != nullptr && tree != nullptr) {
    for (framework::Selection* selection : tree->getSelections()) {
      framework::BaseNode* current = selection->currentNode();
      // The stream itself counts as well as the nodes below it; selections elsewhere in the tree
      // are left alone.
      auto* stream = current == nullptr ? nullptr : current->findAncestor<StreamNode>();
      if (stream == this) selection->select(controlFrame);
    }
  }
  // Emitted on every frame change, even when nothing was selected or the clip is playing.
  emit checkEnablement();
}

}  // namespace marquelle::app::models
