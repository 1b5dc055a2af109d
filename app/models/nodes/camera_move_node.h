#pragma once

// CameraMoveNode: a virtual camera move over the panorama of a scene, a sequence of output frames
// each with an orientation and a focal length of a virtual camera that turns about the source
// clip's optical centre. The move is stored as a short list of control frames; the frames between
// two of them are interpolated (rotation by spherical linear interpolation, focal length
// linearly). It sits under a SceneNode and is the parent of the output clips rendered through it.
//
// Frames of the move count from 0. Control frame i stands at P(i) = the sum of the frame counts
// of control frames 0 … i, minus 1; the first always has count 1 and stands at 0. The frame count
// of the move is P(last) + 1, or 0 without control frames.
//
// The node's clip model is a VirtualClip (made by createVirtualClip, owned here), which presents
// the move as a clip and relays the node's change signals to the views. The node also keeps the
// cue cards that time each action stream of its scene against the move, and the rendered frame
// images of the virtual camera (in the image registry and, for the last few, here).
//
// Files: construction, queries and interpolation in camera_move_node.cpp; the edits of the
// control frames and their undo records in camera_move_edits.cpp; cue cards, action regions and
// the frame images in camera_move_cue_cards.cpp.
//
// Threads: the GUI thread, except getFrameImage, which the virtual clip calls from frame loaders
// under its image lock (see there).

#include <QEvent>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <mutex>
#include <osg/Image>
#include <osg/ref_ptr>
#include <utility>
#include <vector>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include "app/framework/command_ptr.h"
#include "app/models/clips/virtual_clip_source.h"
#include "app/models/nodes/base_movie_node.h"
#include "core/geometry/quaternion.h"
#include "core/geometry/region/region.h"

namespace marquelle::app::models {

class CameraMoveNode;
class SceneNode;
class StreamNode;
class StreamsNode;
class VirtualClip;

// The undo record of removeControlFrame: the index the control frame had and the control frame.
// When the first control frame was removed, mFrameInfo's frame count is the former count of the
// second one (which then took its place at frame 0).
struct ControlFrameRemovalReverser;
// The undo record of removeAlternateControlFrames, its removals in ascending index order.
struct ControlFramesRemovalReverser;

class CameraMoveNode : public BaseMovieNode, public VirtualClipSource {
  Q_OBJECT

 public:
  struct FrameInfo {
    // In the unit of the analysis focal-length model.
    double mFocalLength = 0.0;
    core::geometry::Quaternion mRotation;
    // Frames from the previous control frame (exclusive) to this one (inclusive).
    int mFrameCount = 0;
  };

  // How an action stream is timed against the move: move frame f shows source frame f + mTiming,
  // and the action may stay at the stream's first (last) control frame before (after) it.
  struct CueCard {
    int mTiming = 0;
    bool mFreezeBefore = false;
    bool mFreezeAfter = false;
  };

  // The source frame and the area the actor covers for a move frame and an action stream.
  struct ActionRegion {
    VideoClipModel* mVideoClipModel = nullptr;
    int mFrameIndex = 0;
    core::geometry::region::Region mRegion;
  };

  // Posted to the node when a frame image arrived, so that imageRendered is emitted from the event
  // loop rather than while a view paints.
  class ImageRenderedEvent : public QEvent {
   public:
    explicit ImageRenderedEvent(int frame);
    // Registered on first use.
    static QEvent::Type eventType();
    int getFrame() const { return mFrame; }

   private:
    int mFrame;
  };

  // For reading: no size, no control frames. The reader calls createVirtualClip afterwards.
  CameraMoveNode();
  // A new move of frameCount frames: control frames at 0 and at frameCount - 1 (one at 0 for a
  // single frame), identity rotations and the focal length. The width is rounded to a multiple of
  // 16. Throws "CameraMoveNode has invalid clip length " unless frameCount > 0.
  CameraMoveNode(int width, int height, int frameCount, double focalLength, double fps);
  // The "Original Camera Move" of an analysed clip: one control frame per clip frame, each turned
  // and zoomed as the clip's camera move says, square pixels. Throws "Basis for camera move node
  // must have its own camera model " when the clip has no camera move.
  explicit CameraMoveNode(VideoClipModel& clip);
  ~CameraMoveNode() override;

  // --- Construction and queries (camera_move_node.cpp) ---

  // Replaces the clip model by a new VirtualClip over this node.
  void createVirtualClip();

  int getFrameWidth() override { return mFrameWidth; }
  int getFrameHeight() override { return mFrameHeight; }
  double getFps() override { return mFps; }
  int getControlFrameCount() const { return static_cast<int>(mFrames.size()); }
  int getFrameCount() override;
  // P(i); -1 for i < 0; throws "CameraMoveNode::getControlFramePosition, invalid index" for i
  // not below the control-frame count.
  int getControlFramePosition(int i) const;
  // The index of the control frame at the frame, or -1.
  int findControlFrame(int frame) const;
  bool isControlFrame(int frame) override { return findControlFrame(frame) >= 0; }
  // Throw "CameraMoveNode::<operation>, invalid index" outside 0 … count - 1.
  double getControlFrameFocalLength(int i) const;
  core::geometry::Quaternion getControlFrameRotation(int i) override;
  // The nearest control frame before (after) the frame, never the frame itself: its index, and
  // its position in `position`; -1 and position -1 (the frame count) when there is none. A frame
  // outside the move throws "CameraMoveNode::getPrevious, invalid index" ("…getNext…").
  int getPrevious(int frame, int& position);
  int getNext(int frame, int& position);
  // Interpolated; a frame outside the move throws the getPrevious message.
  core::geometry::Quaternion getRotation(int frame);
  double getFocalLength(int frame) override;
  // The rotation taking the orientation at a to the orientation at b.
  core::geometry::Quaternion getRotationBetween(int a, int b) override;
  // The nearest scene among the node and its ancestors; throws "CameraMoveNode::getScene has no
  // scene".
  SceneNode& getScene();
  // The scene's one action stream group; throws "CameraMoveNode::getActionStreams has no action
  // streams " unless there is exactly one.
  StreamsNode& getActionStreams();
  // The scene's one action stream group; null outside a scene or without exactly one.
  StreamsNode* findActionStreams();
  // Appends the streams of the action stream group; throws as getActionStreams.
  void getActionStreamNodes(std::vector<StreamNode*>& streams);

  VideoClipModel* getVideoClipModel() override;
  // Output and background clips only.
  bool canAttach(const framework::BaseNodePtr& child) override;

  void setImageGeneratorActive(bool active) { mImageGeneratorActive = active; }
  bool isImageGeneratorActive() override { return mImageGeneratorActive; }

  // VirtualClipSource.
  QObject& getSignalSource() override { return *this; }
  QString getNodeName() const override { return name(); }

  // --- Edits (camera_move_edits.cpp) ---

  // Makes the frame a control frame without changing the move. Throws, in this order, with
  // fewer than 2 control frames, without clip model, for a frame outside the clip ("…, invalid
  // index") and for a clip without camera move.
  void addControlFrame(int frame);
  // Null, changing nothing, when the frame is no control frame or it is the only one.
  std::shared_ptr<ControlFrameRemovalReverser> removeControlFrame(int frame);
  // Undoes removeControlFrame on the move that the removal left.
  void restoreControlFrame(const ControlFrameRemovalReverser& record, bool notify);
  // Smoothing: removes every second inner control frame, keeping the first and the last.
  std::shared_ptr<ControlFramesRemovalReverser> removeAlternateControlFrames();
  void restoreControlFrames(const ControlFramesRemovalReverser& records);
  // Lengthen the move; counts below 1 change nothing.
  void extendAtStart(int count);
  void insertFrames(int index, int count);
  void extendAtEnd(int count);
  // Shortens control frame index's span; nothing when that would leave it without frames.
  void removeFrames(int index, int count);
  // Throw "CameraMoveNode::setRotation, invalid index" ("…setControlFrameFocalLength…") outside
  // 0 … count - 1; the focal length also throws "…setControlFrameFocalLength, invalid focal
  // length" unless it is finite and above 0.
  void setRotation(int index, const core::geometry::Quaternion& rotation);
  void setControlFrameFocalLength(int index, double focalLength);
  // Stores both unchanged.
  void setFrameSize(int width, int height);

  // --- Cue cards and frame images (camera_move_cue_cards.cpp) ---

  // The stream's card; a missing one is first inserted as {0, false, false}.
  CueCard getCueCard(const StreamNode& stream);
  void setCueCard(const StreamNode& stream, const CueCard& card);
  // Sets map[stream] = card for every card whose stream still exists.
  void getCueCardMap(std::map<framework::BaseNode*, CueCard>& map);
  // The cards read from a project file, by the stream they were written for; restoreLinks moves
  // them into the live map.
  void setLoadedCueCards(const std::map<framework::BaseNode*, CueCard>& cards);
  void restoreLinks(framework::BaseNode& root) override;
  // Throws "CameraMoveNode::getScene has no scene" outside a scene.
  ActionRegion getActionRegion(int frame, const StreamNode& stream);

  // Any thread (the virtual clip calls it under its image lock): the registry's image, else on
  // the GUI thread the recent one, else null after asking for it (imageRequested). Null without
  // request for a frame outside the move.
  osg::ref_ptr<osg::Image> getFrameImage(int frame) override;
  // Keeps a deep copy; dropped for a frame outside the move.
  void postRenderedImage(const osg::Image& image, int frame);
  // Clears the registry entries of the frames (asking for each again) and empties the recent
  // images whatever the range.
  void releaseFrameImages(int first, int count);
  void releaseAllFrameImages();
  int getLookAheadFrameCount() override;
  // "SingleFrame" in the settings group "FrameSelector".
  static bool isSingleFrameSelection();

  bool event(QEvent* event) override;

 signals:
  void frameGeometryChanged(int theframe, int count);
  void frameImageContentsChanged(int theframe, int count);
  void transformChanged(int fromframe, int count);
  void focalLengthChanged(int fromframe, int count);
  void originChanged();
  void frameAdded(int pos, int count);
  void frameDeleted(int pos, int count);
  void actionAlignmentChanged(const marquelle::app::models::StreamNode& stream, int newstart);
  void imageRendered(int frame);
  void imageRequested(int frame);

 public slots:
  // A finished command on a stream group (or below one) of this node's scene drops every image.
  void handleCommandFinished(const framework::CommandPtr& command);

 private:
  // The archived form (app/models/persistence/archived_forms.cpp).
  friend class boost::serialization::access;
  template <class Archive>
  void save(Archive& archive, unsigned int version) const;
  template <class Archive>
  void load(Archive& archive, unsigned int version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  // Removes DropFramesCmd, adds the camera move prototypes, and follows the controller's
  // finished when there is a controller.
  void createCommands();
  // Throws "CameraMoveNode::<operation>, invalid index" unless 0 <= i < control-frame count.
  void checkControlFrameIndex(int i, const char* operation) const;
  // Throws "CameraMoveNode::<operation>, invalid index" unless 0 <= frame < frame count.
  void checkFrame(int frame, const char* operation);

  void notifyFramesAdded(int first, int count);
  void notifyFramesDeleted(int first, int count);
  void notifyFrameGeometryChanged(int first, int count);
  // Puts the record back; the first frame's count stays 1.
  void reinsertControlFrame(const ControlFrameRemovalReverser& record);
  // Publishes the last position for getFrameImage's threads; after every change of the counts.
  void updateExtent();
  // The image key of the clip model, empty before it is made; any thread.
  std::string imageKey() const;

  int mFrameWidth = 0;
  int mFrameHeight = 0;
  std::vector<FrameInfo> mFrames;
  std::unique_ptr<VirtualClip> mVirtualClip;
  // The clip's image key, published (std::atomic_store) for getFrameImage's threads, which
  // keep the key they load for their call whatever clip replaces this one meanwhile.
  std::shared_ptr<const std::string> mImageKey;
  std::map<std::weak_ptr<framework::BaseNode>, CueCard, std::owner_less<>> mCueCards;
  std::map<framework::BaseNode*, CueCard> mLoadedCueCards;
  double mFps = 0.0;
  // Guarded by mRecentImagesMutex: getFrameImage reads it on frame loaders' threads.
  std::deque<std::pair<int, osg::ref_ptr<osg::Image>>> mRecentImages;
  bool mImageGeneratorActive = true;
  std::mutex mRecentImagesMutex;
  // P(last), or -1: what getFrameImage's threads read of the move.
  std::atomic<int> mLastPosition{-1};
};

struct ControlFrameRemovalReverser {
  int mIndex = 0;
  CameraMoveNode::FrameInfo mFrameInfo;
};

struct ControlFramesRemovalReverser {
  std::vector<ControlFrameRemovalReverser> mRemovals;
};

// The nearest camera move among the node and its ancestors, or null.
CameraMoveNode* findCameraMoveAncestor(framework::BaseNode& node);

// The width rounded to a multiple of 16: down for a remainder up to 8, else up; widths 1 to 8
// become 16, so that no move is 0 pixels wide.
int roundFrameWidth(int width);

}  // namespace marquelle::app::models

// Before version 2 a cue card was its timing alone (version 1) or had no version of its own
// (version 0, the form of version 2).
BOOST_CLASS_VERSION(marquelle::app::models::CameraMoveNode, 2)
BOOST_CLASS_VERSION(marquelle::app::models::CameraMoveNode::FrameInfo, 1)
BOOST_CLASS_VERSION(marquelle::app::models::CameraMoveNode::CueCard, 1)
