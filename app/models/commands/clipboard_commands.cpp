/*
 * Turns camera values of a node into clipboard text and puts such text back into a node. The
 * checks in canExecute are largely repeated in doExecute, because the clipboard can change between
 * the two. Paste Frame Geometry and Copy Input Clip gather their data on the first run only; from
 * then on undo and redo are the same swap of a kept value with the present one, so the two have to
 * alternate. Paste Geometry instead keeps the analysis's rotations from before each run and writes
 * them back on undo.
 */
#include "app/models/commands/clipboard_commands.h"

#include <string>

#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/current_frames.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/base_stream_frame.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/stream_node.h"
#include "core/clip/render_inputs.h"
#include "core/exception/exception.h"
#include "core/geometry/region/boolean_operations.h"
#include "core/render/input_clip.h"
#include "core/sequence/sequence.h"

namespace marquelle::app::models::commands {

namespace {

// The first pair of the list the results have no step for, as "a-b"; empty when they have all.
std::string missingPair(const core::clip::AnalysisResults& results, const RotationList& list) {
  for (const core::analyser::InterFrameRotation& rotation : list) {
    // Asks for one pair at a time, because the answer for the whole list would not tell which pair
    // is missing. A missing step from frame 4 to frame 5 gives "4-5".
    if (!results.hasStepRotations(RotationList{rotation})) {
      return std::to_string(rotation.mFrameNumber1) + "-" + std::to_string(rotation.mFrameNumber2);
    }
  }
  return std::string();
}

// For each movie frame of the list, the union of the action streams' shapes on its row of the
// clip; an empty region where no stream has a shape there.
std::vector<core::geometry::region::Region> actionRegions(
    AnalysisNodeImpl& node, VideoClipModel& clip, const core::sequence::Sequence& movieFrames) {
  std::vector<StreamNode*> streams;
  node.getStreamNodes(streams);
  std::vector<core::geometry::region::Region> regions;
  regions.reserve(movieFrames.size());
  for (const int movieFrame : movieFrames.values()) {
    core::geometry::region::Region region;
    // The streams are indexed by row, the list by movie frame number: in a clip of the frames 10,
    // 13 and 14, frame 13 is row 1.
    if (const std::optional<int> row = clip.getFrameSequence().findIndex(movieFrame)) {
      for (StreamNode* stream : streams) {
        if (BaseStreamFrame* frame = stream->getStreamFrame(*row)) {
          region = core::geometry::region::unionOf(region, frame->getRegion());
        }
      }
    }
    // Stands outside the row check so that a frame the clip does not contain still gets an entry;
    // the regions match the frames by position alone.
    regions.push_back(std::move(region));
  }
  return regions;
}

}  // namespace

framework::CommandPtr CopyFrameGeometryCmd::clone() const {
  return std::make_shared<CopyFrameGeometryCmd>(*this);
}

QString CopyFrameGeometryCmd::name() const { return QObject::tr("Copy Frame Geometry"); }

bool CopyFrameGeometryCmd::canExecute() {
  const int frame = ownClipCurrentFrame(getCameraMove());
  // The move's frames run from 0 to its count less one, so with 5 frames a current frame of 5 is
  // refused.
  return isExecutable() && hasClipboard() && frame >= 0 && frame < getCameraMove().getFrameCount();
}

int CopyFrameGeometryCmd::doExecute() {
  CameraMoveNode& move = getCameraMove();
  const int frame = ownClipCurrentFrame(move);
  FrameGeometry geometry;
  // Reads by frame, so any frame of the move will do; the paste below reads and writes by
  // control-frame index instead.
  geometry.mFocalLength = move.getFocalLength(frame);
  geometry.mRotation = move.getRotation(frame);
  setClipboardText(writeFrameGeometry(geometry));
  return Executed;
}

// Leaves the values out, which makes the clone's next run a first run: it looks up the control
// frame and reads the clipboard itself, replacing the copied index.
PasteFrameGeometryCmd::PasteFrameGeometryCmd(const PasteFrameGeometryCmd& other)
    : CameraMoveCommand(other), mControlFrameIndex(other.mControlFrameIndex) {}

framework::CommandPtr PasteFrameGeometryCmd::clone() const {
  return std::make_shared<PasteFrameGeometryCmd>(*this);
}

QString PasteFrameGeometryCmd::name() const { return QObject::tr("Paste Frame Geometry"); }

bool PasteFrameGeometryCmd::canExecute() {
  if (!isExecutable()) return false;
  CameraMoveNode& move = getCameraMove();
  // Kept values mean that the first run is over. A redo needs neither the clipboard nor the
  // current frame, only an index still in range: index 2 needs 3 control frames or more.
  if (mFrameGeometry) return mControlFrameIndex < move.getControlFrameCount();
  return move.findControlFrame(frameSelectionCurrentFrame()) >= 0 &&
         clipboardFrameGeometry().has_value();
}

bool PasteFrameGeometryCmd::canUndo() { return isExecuted() && mFrameGeometry.has_value(); }

int PasteFrameGeometryCmd::doExecute() {
  if (!mFrameGeometry) {
    const int index = getCameraMove().findControlFrame(frameSelectionCurrentFrame());
    core::exception::throwUnless(index >= 0,
                                 "Paste Frame Geometry: the current frame is no control frame");
    const std::optional<FrameGeometry> geometry = clipboardFrameGeometry();
    core::exception::throwUnless(geometry.has_value(),
                                 "Paste Frame Geometry: the clipboard holds no frame geometry");
    // Set only after both checks have passed, so a run that throws leaves the command as it was
    // and the next one starts afresh.
    mControlFrameIndex = index;
    mFrameGeometry = geometry;
  }
  exchange();
  return Executed;
}

int PasteFrameGeometryCmd::doUndo() {
  exchange();
  return Undone;
}

// Swaps the kept values with those of the control frame. With 50 kept and a focal length of 35 on
// the control frame, the first call leaves 50 there and 35 kept, and the next call reverses it.
// Both present values are read before either is written, so what is kept is the state from before
// the swap.
void PasteFrameGeometryCmd::exchange() {
  CameraMoveNode& move = getCameraMove();
  FrameGeometry present;
  present.mFocalLength = move.getControlFrameFocalLength(mControlFrameIndex);
  present.mRotation = move.getControlFrameRotation(mControlFrameIndex);
  move.setControlFrameFocalLength(mControlFrameIndex, mFrameGeometry->mFocalLength);
  move.setRotation(mControlFrameIndex, mFrameGeometry->mRotation);
  mFrameGeometry = present;
}

CopyGeometryCmd::CopyGeometryCmd(AnalysisNodeImpl& node) : mNode(&node) {}

// Builds a fresh base instead of copying it, so the clone of an executed command does not count as
// executed.
CopyGeometryCmd::CopyGeometryCmd(const CopyGeometryCmd& other) : Command(), mNode(other.mNode) {}

framework::CommandPtr CopyGeometryCmd::clone() const {
  return std::shared_ptr<CopyGeometryCmd>(new CopyGeometryCmd(*this));
}

QString CopyGeometryCmd::name() const {
  // Looked up at each call, so the text follows the selection; a clip without selected frames
  // gives the plain name.
  VideoClipModel* clip = mNode->getVideoClipModel();
  core::sequence::Sequence selected;
  if (clip != nullptr && clip->getSelectedFrames(selected) && selected.size() > 0) {
    return QObject::tr("Copy Selected Geometry");
  }
  return QObject::tr("Copy Geometry");
}

framework::BaseSubject* CopyGeometryCmd::subject() const { return mNode; }

bool CopyGeometryCmd::isUndoable() const { return false; }

bool CopyGeometryCmd::canExecute() {
  return mNode->hasAnalysisResults() && mNode->getVideoClipModel() != nullptr;
}

bool CopyGeometryCmd::canUndo() { return isExecuted() && hasClipboard(); }

int CopyGeometryCmd::doExecute() {
  VideoClipModel* clip = mNode->getVideoClipModel();
  core::exception::throwUnless(clip != nullptr, "Copy Geometry: the analysis has no clip");
  core::sequence::Sequence frames;
  // Without a selection the whole clip is copied.
  if (!clip->getSelectedFrames(frames) || frames.size() == 0) frames = clip->getFrameSequence();
  // A single frame has no step from a frame before it, so the clipboard stays untouched and the
  // command still ends Executed.
  if (frames.size() > 1) {
    // Each rotation leads into its frame, and the one into the first frame would start outside the
    // chosen frames. Frames 3, 4 and 5 give the rotations into 4 and 5.
    frames.remove(frames.valueAt(0));
    RotationList rotations;
    // Collecting stops at the first frame without a rotation and keeps what it has.
    mNode->getAnalysisResults().collectStepRotations(frames, rotations);
    // Has to be read before the next line replaces it.
    mClipboardText = clipboardText();
    setClipboardText(writeGeometryCopy(rotations));
  }
  return Executed;
}

int CopyGeometryCmd::doUndo() {
  const QString present = clipboardText();
  setClipboardText(mClipboardText);
  mClipboardText = present;
  return Undone;
}

PasteGeometryCmd::PasteGeometryCmd(AnalysisNodeImpl& node) : mNode(&node) {}

PasteGeometryCmd::PasteGeometryCmd(const PasteGeometryCmd& other) : Command(), mNode(other.mNode) {}

framework::CommandPtr PasteGeometryCmd::clone() const {
  return std::shared_ptr<PasteGeometryCmd>(new PasteGeometryCmd(*this));
}

QString PasteGeometryCmd::name() const { return QObject::tr("Paste Geometry"); }

framework::BaseSubject* PasteGeometryCmd::subject() const { return mNode; }

bool PasteGeometryCmd::canExecute() {
  if (mNode->isBusy()) return false;
  // A null list means that the clipboard has no geometry record, so it is tested before it is
  // dereferenced. One pair unknown to the analysis refuses the whole list.
  const std::shared_ptr<const RotationList> list = clipboardGeometry();
  return list != nullptr && mNode->getAnalysisResults().hasStepRotations(*list);
}

bool PasteGeometryCmd::canUndo() {
  return isExecuted() && mOldRotations != nullptr && !mNode->isBusy();
}

int PasteGeometryCmd::doExecute() {
  const std::shared_ptr<const RotationList> list = clipboardGeometry();
  core::exception::throwUnless(list != nullptr, "Paste Geometry: the clipboard holds no geometry");
  const std::string missing = missingPair(mNode->getAnalysisResults(), *list);
  core::exception::throwUnless(
      missing.empty(), "Paste Geometry: the analysis has no rotation between frames " + missing);
  // Copies the full list before the adjustment changes it. It becomes the undo record only once
  // the node has accepted the rotations, so a refused paste leaves an earlier record in place.
  auto old = std::make_unique<RotationList>(mNode->getAnalysisResults().getInterFrameRotations());
  core::exception::throwUnless(mNode->adjustRotations(*list),
                               "Paste Geometry: the analysis refused the rotations");
  mOldRotations = std::move(old);
  return Executed;
}

int PasteGeometryCmd::doUndo() {
  core::exception::throwUnless(mOldRotations != nullptr, "Paste Geometry has nothing to undo");
  // Hands back the complete earlier list, not just the pairs that were pasted.
  mNode->setRotationAdjustments(*mOldRotations);
  return Undone;
}

CopyInputClipCmd::CopyInputClipCmd(AnalysisNodeImpl& node) : mNode(&node) {}

CopyInputClipCmd::CopyInputClipCmd(const CopyInputClipCmd& other)
    : EditNodeCommand(other), Command(other), mNode(other.mNode) {}

framework::CommandPtr CopyInputClipCmd::clone() const {
  return std::shared_ptr<CopyInputClipCmd>(new CopyInputClipCmd(*this));
}

QString CopyInputClipCmd::name() const { return QObject::tr("Copy Input Clip"); }

framework::BaseSubject* CopyInputClipCmd::subject() const { return mNode; }

bool CopyInputClipCmd::canExecute() {
  if (!isExecutable() || !hasClipboard()) return false;
  // After the first run the text is already made, so a redo needs no results, clip or movie any
  // more.
  if (mCopied) return true;
  VideoClipModel* clip = nodeClip(*mNode);
  return mNode->hasAnalysisResults() && clip != nullptr && clip->getMovie() != nullptr;
}

bool CopyInputClipCmd::canUndo() { return isExecuted() && hasClipboard(); }

int CopyInputClipCmd::doExecute() {
  if (mCopied) {
    exchange();
    return Executed;
  }
  VideoClipModel* clip = nodeClip(*mNode);
  core::exception::throwUnless(clip != nullptr && clip->getMovie() != nullptr,
                               "Copy Input Clip: the analysis has no clip to copy");
  core::exception::throwUnless(mNode->hasAnalysisResults(),
                               "Copy Input Clip: the clip is not analysed");
  // Over the analysed frames only: the camera move has a frame for those alone.
  const core::clip::AnalysisResults& results = mNode->getAnalysisResults();
  // The regions are built from the same covered frames as the results, one for each and in their
  // order.
  const std::shared_ptr<core::render::InputClip> input = core::clip::makeInputClip(
      *clip->getMovie(), results,
      actionRegions(*mNode, *clip, core::clip::coveredFrameIndices(results)));
  // The text is finished before the clipboard or any member changes, so a failure while building
  // it leaves the command on its first run and the clipboard as it was.
  const QString text = writeInputClip(*input);
  mClipboardText = clipboardText();
  mCopied = true;
  setClipboardText(text);
  return Executed;
}

int CopyInputClipCmd::doUndo() {
  exchange();
  return Undone;
}

// If the clipboard held A before the copy, A is kept while the input clip is on the clipboard.
// Undo swaps the two, and redo swaps them again.
void CopyInputClipCmd::exchange() {
  const QString present = clipboardText();
  setClipboardText(mClipboardText);
  mClipboardText = present;
}

}  // namespace marquelle::app::models::commands
