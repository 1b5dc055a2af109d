// The edits of a camera move's control frames, its length and its frame size, with their undo
// records and change notices.

#include "app/models/clips/camera_move.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/camera_move_node.h"
#include "core/analyser/focal_length_model.h"
#include "core/exception/exception.h"

namespace marquelle::app::models {

using core::exception::throwUnless;

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

// Frames from the edit to the end have moved to other numbers, so their pictures are all released,
// not just those of the added frames. The extent is updated first, so slots see the new length.
void CameraMoveNode::notifyFramesAdded(int first, int count) {
  updateExtent();
  releaseFrameImages(first, getFrameCount() - first);
  emit frameAdded(first, count);
}

void CameraMoveNode::notifyFramesDeleted(int first, int count) {
  updateExtent();
  releaseFrameImages(first, getFrameCount() - first);
  emit frameDeleted(first, count);
}

// For edits that keep the length: later frames keep their numbers, so just the given range is
// released.
void CameraMoveNode::notifyFrameGeometryChanged(int first, int count) {
  releaseFrameImages(first, count);
  emit frameGeometryChanged(first, count);
}

// Splits the span that holds the frame without altering the motion. With spans 1 and 99, frame 40
// gives spanStart 1 and spanEnd 100; the new control frame gets 40 + 1 - 1 = 40 frames and the
// next one keeps 100 - 40 - 1 = 59, so it stays at frame 99. A frame that is already a control
// frame inserts nothing, but the notice is still sent.
void CameraMoveNode::addControlFrame(int frame) {
  throwUnless(getControlFrameCount() >= 2,
              "CameraMoveNode::addControlFrame - There must be at least 2 control frames to start "
              "with when adding a control frame");
  VideoClipModel* clip = getVideoClipModel();
  throwUnless(clip != nullptr, "CameraMoveNode::addControlFrame - no video clip model");
  throwUnless(frame >= 0 && frame < clip->getFrameCount(),
              "CameraMoveNode::addControlFrame, invalid index");
  CameraMove* move = clip->getCameraMove();
  throwUnless(move != nullptr,
              "CameraMoveNode::addControlFrame - video clip model must have a camera move");
  if (!isControlFrame(frame)) {
    // k: the control frame whose span holds the frame, S(k - 1) <= frame < S(k), S(i) = P(i) + 1.
    int spanStart = 0;
    int k = 0;
    while (spanStart + mFrames[at(k)].mFrameCount <= frame)
      spanStart += mFrames[at(k++)].mFrameCount;
    const int spanEnd = spanStart + mFrames[at(k)].mFrameCount;
    // The focal length and the rotation are read while the list is still unchanged, so the new
    // control frame takes the values the move already has there.
    const FrameInfo inserted{move->getFocalLength(frame), getRotation(frame),
                             frame + 1 - spanStart};
    mFrames[at(k)].mFrameCount = spanEnd - frame - 1;
    mFrames.insert(mFrames.begin() + k, inserted);
  }
  emit frameImageContentsChanged(frame, 1);
}

// With spans 1, 40 and 59, removing the middle control frame merges them to 1 and 99 and keeps the
// length, while removing the last cuts 59 frames. Returns null, with nothing changed, if the frame
// is no control frame, if it is the last one left, or if there is no camera move.
std::shared_ptr<ControlFrameRemovalReverser> CameraMoveNode::removeControlFrame(int frame) {
  const int i = findControlFrame(frame);
  if (i < 0 || getControlFrameCount() < 2) return nullptr;
  VideoClipModel* clip = getVideoClipModel();
  if (clip == nullptr || clip->getCameraMove() == nullptr) return nullptr;
  auto record = std::make_shared<ControlFrameRemovalReverser>();
  record->mIndex = i;
  record->mFrameInfo = mFrames[at(i)];
  const int last = getControlFrameCount() - 1;
  if (i == 0) {
    // The second control frame takes the first one's place at frame 0.
    const int secondCount = mFrames[1].mFrameCount;
    // The first span is 1 by rule, so the record carries the second one's count instead;
    // reinsertControlFrame needs it to push that control frame back to its place.
    record->mFrameInfo.mFrameCount = secondCount;
    mFrames[1].mFrameCount = 1;
    mFrames.erase(mFrames.begin());
    notifyFramesDeleted(0, secondCount);
  } else if (i < last) {
    const int merged = mFrames[at(i + 1)].mFrameCount + mFrames[at(i)].mFrameCount;
    mFrames[at(i + 1)].mFrameCount = merged;
    mFrames.erase(mFrames.begin() + i);
    notifyFrameGeometryChanged(getControlFramePosition(i - 1), merged);
  } else {
    const int count = mFrames[at(i)].mFrameCount;
    mFrames.erase(mFrames.begin() + i);
    notifyFramesDeleted(getControlFramePosition(i - 1), count);
  }
  return record;
}

// The exact reverse of a removal, so the list must be as it was right after that removal. A merged
// span of 99 gives back the recorded 40 and keeps 59. Sends no notice, which is left to the
// callers.
void CameraMoveNode::reinsertControlFrame(const ControlFrameRemovalReverser& record) {
  const int i = record.mIndex;
  throwUnless(i >= 0 && i <= getControlFrameCount(),
              "CameraMoveNode::restoreControlFrame, invalid index");
  const FrameInfo& info = record.mFrameInfo;
  if (i == getControlFrameCount()) {
    mFrames.push_back(info);
  } else if (i == 0) {
    mFrames.insert(mFrames.begin(), info);
    mFrames[1].mFrameCount = info.mFrameCount;
    mFrames[0].mFrameCount = 1;
  } else {
    mFrames[at(i)].mFrameCount -= info.mFrameCount;
    mFrames.insert(mFrames.begin() + i, info);
  }
  updateExtent();
}

void CameraMoveNode::restoreControlFrame(const ControlFrameRemovalReverser& record, bool notify) {
  const int i = record.mIndex;
  // Both values describe the list before the insertion and must be read first: afterwards the
  // index is below the count, and the merged span has been split.
  const bool appended = i == getControlFrameCount();
  const int oldCount = i > 0 && i < getControlFrameCount() ? mFrames[at(i)].mFrameCount : 0;
  reinsertControlFrame(record);
  if (!notify) return;
  if (appended) {
    notifyFramesAdded(getControlFramePosition(i - 1), record.mFrameInfo.mFrameCount);
  } else if (i == 0) {
    notifyFramesAdded(0, record.mFrameInfo.mFrameCount);
  } else {
    notifyFrameGeometryChanged(getControlFramePosition(i - 1), oldCount);
  }
}

// Goes backwards from the second to last control frame in steps of two, so the indexes still to
// come stay valid and the first and the last survive. Of seven control frames it removes 5, 3 and
// 1.
std::shared_ptr<ControlFramesRemovalReverser> CameraMoveNode::removeAlternateControlFrames() {
  auto records = std::make_shared<ControlFramesRemovalReverser>();
  for (int i = getControlFrameCount() - 2; i > 0; i -= 2) {
    // Put at the front, so the list ends up in the reverse order of removal (1, 3, 5) and
    // restoreControlFrames can simply run through it forwards.
    records->mRemovals.insert(records->mRemovals.begin(),
                              ControlFrameRemovalReverser{i, mFrames[at(i)]});
    mFrames[at(i + 1)].mFrameCount += mFrames[at(i)].mFrameCount;
    mFrames.erase(mFrames.begin() + i);
  }
  notifyFrameGeometryChanged(0, getFrameCount());
  return records;
}

void CameraMoveNode::restoreControlFrames(const ControlFramesRemovalReverser& records) {
  // Uses the silent reinsertion, so that one notice for the whole move follows and not one for
  // each control frame.
  for (const ControlFrameRemovalReverser& record : records.mRemovals) reinsertControlFrame(record);
  notifyFrameGeometryChanged(0, getFrameCount());
}

// A copy of the first control frame takes frame 0 and the old one moves to frame count, so the
// camera stands still in between. Spans 1 and 99 extended by 5 become 1, 5 and 99.
void CameraMoveNode::extendAtStart(int count) {
  if (count < 1 || mFrames.empty()) return;
  FrameInfo first = mFrames.front();
  first.mFrameCount = 1;
  mFrames.insert(mFrames.begin(), first);
  mFrames[1].mFrameCount = count;
  notifyFramesAdded(0, count);
}

void CameraMoveNode::insertFrames(int index, int count) {
  // Index 0 is refused because the first span must stay 1.
  if (count < 1 || index < 1 || index >= getControlFrameCount()) return;
  mFrames[at(index)].mFrameCount += count;
  notifyFramesAdded(getControlFramePosition(index - 1), count);
}

void CameraMoveNode::extendAtEnd(int count) {
  if (count < 1 || mFrames.empty()) return;
  // Read before the new control frame is added: the notice starts at the old last frame, as the
  // other notices start at the control frame before the change.
  const int lastPosition = getFrameCount() - 1;
  FrameInfo last = mFrames.back();
  last.mFrameCount = count;
  mFrames.push_back(last);
  notifyFramesAdded(lastPosition, count);
}

void CameraMoveNode::removeFrames(int index, int count) {
  if (count < 1 || index < 1 || index >= getControlFrameCount()) return;
  // At least one frame must remain, or two control frames would fall on the same frame. A span of
  // 40 can lose up to 39.
  if (mFrames[at(index)].mFrameCount - count <= 0) return;
  mFrames[at(index)].mFrameCount -= count;
  notifyFramesDeleted(getControlFramePosition(index - 1), count);
}

// A rotation affects the frames between its neighbours, both included. With spans 1, 40 and 59,
// changing index 1 covers 40 + 1 + 59 = 100 frames from frame 0, and changing index 2 covers 60
// from frame 40. The first control frame also sends originChanged, even when it stands alone.
void CameraMoveNode::setRotation(int index, const core::geometry::Quaternion& rotation) {
  checkControlFrameIndex(index, "setRotation");
  mFrames[at(index)].mRotation = rotation;
  const int last = getControlFrameCount() - 1;
  if (index == 0) {
    releaseFrameImages(0, 1);
    emit originChanged();
    if (last >= 1) {
      const int count = getControlFramePosition(1) + 1;
      releaseFrameImages(0, count);
      emit transformChanged(0, count);
    }
    return;
  }
  // From the previous control frame through the next one (the frame itself for the last).
  const int first = getControlFramePosition(index - 1);
  int count = mFrames[at(index)].mFrameCount + 1;
  if (index < last) count += mFrames[at(index + 1)].mFrameCount;
  releaseFrameImages(first, count);
  emit transformChanged(first, count);
}

void CameraMoveNode::setControlFrameFocalLength(int index, double focalLength) {
  checkControlFrameIndex(index, "setControlFrameFocalLength");
  // Checked before the write, so an invalid value leaves the move as it was.
  throwUnless(core::analyser::isValidFocalLength(focalLength),
              "CameraMoveNode::setControlFrameFocalLength, invalid focal length");
  mFrames[at(index)].mFocalLength = focalLength;
  const int last = getControlFrameCount() - 1;
  // From the previous control frame up to the next one, to the end for the last.
  int first = 0;
  int count = 0;
  if (index == 0) {
    count = last >= 1 ? mFrames[1].mFrameCount : 1;
  } else {
    first = getControlFramePosition(index - 1);
    // Unlike for a rotation, the next control frame is left out because its own focal length holds
    // there: with spans 1, 40 and 59, index 1 covers 99 frames, 0 to 98. The last has no next one
    // and adds 1 to include itself.
    count =
        mFrames[at(index)].mFrameCount + (index < last ? mFrames[at(index + 1)].mFrameCount : 1);
  }
  releaseFrameImages(first, count);
  emit focalLengthChanged(first, count);
}

// Every picture was rendered at the old size, so all are released, over the clip's length if there
// is a clip and the node's own otherwise.
void CameraMoveNode::setFrameSize(int width, int height) {
  mFrameWidth = width;
  mFrameHeight = height;
  VideoClipModel* clip = getVideoClipModel();
  const int count = clip != nullptr ? clip->getFrameCount() : getFrameCount();
  releaseFrameImages(0, count);
  emit frameGeometryChanged(0, count);
}

}  // namespace marquelle::app::models
