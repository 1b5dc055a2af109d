#pragma once

// VirtualClip: a camera move presented as a clip, one row per frame of the move, whose pictures
// are the images the camera-move node renders for the virtual camera; and at the same time the
// CameraMove of those frames. The node makes it and owns it; the views show it as any other clip
// and play it with its VirtualPlayable. The clip relays the node's change signals as its own.
//
// The image key ("Virtual Clip <n> created at hh:mm:ss.zzz", n counting the clips made in the
// run from 0) is shared by the clip and its copies, so that they share the rendered pictures in
// the image registry.
//
// When the node is destroyed first, the clip keeps answering as a clip without a node: no frames,
// size 0, focal length 0, identity transforms, null pictures, an empty name.
//
// Threads: the GUI thread, except getFrameImage and the frames, which frame loaders use on their
// threads (isVirtual: they read this clip, not a clone); the picture look-up and the loss of the
// node are serialised by the image lock.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/models/clips/camera_move.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/clips/virtual_frame.h"

namespace marquelle::app::models {

class VirtualClipSource;
class VirtualPlayable;

class VirtualClip : public VideoClipModel, public CameraMove {
  Q_OBJECT

 public:
  // Connects to the node's signals; throws core::exception::Exception when one of them cannot
  // be connected.
  explicit VirtualClip(VirtualClipSource& node);
  VirtualClip& operator=(const VirtualClip&) = delete;
  // Disconnects from the node, then lets the player and the cursor go.
  ~VirtualClip() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  int getFrameCount() override;
  // The cursor, moved to the row: one frame object for every row.
  Frame* getFrame(int row) override;
  int getSourceFrameIndex(int row) override { return row; }
  CameraMove* getCameraMove() override { return this; }
  // A clip on the same node sharing the image key, with its own cursor, player and connections.
  std::unique_ptr<VideoClipModel> clone() override;
  Playable* getPlayable() override;
  // 0 … frame count - 1, made anew on each request; empty for a clip without frames.
  const core::sequence::Sequence& getFrameSequence() override;
  // Ignored: the rows are the move's frames.
  void setFrameSequence(const core::sequence::Sequence& sequence) override;
  int getFrameWidth() override;
  int getFrameHeight() override;
  float getPixelAspectRatio() override { return 1.0f; }
  core::movie::Movie* getMovie() override { return nullptr; }
  const core::movie::Movie* getMovie() const override { return nullptr; }
  QString getName() override;
  // Ignored: the name is the node's.
  void setName(const QString& name) override;
  std::string getImageKey() override { return *mImageKey; }
  bool isVirtual() override { return true; }

  // The node's rotation between the two frames as a rotation matrix; a matrix holding a NaN
  // throws core::exception::Exception (empty message).
  osg::Matrixd getRelativeTransform(int from, int to) override;
  // The rotation of control frame 0.
  osg::Matrixd getOriginTransform() override;
  double getFocalLength(int frame) override;

  // The node's rendered picture of the row, or null: not rendered yet (the node has been asked
  // for it), or no node. Any thread.
  osg::ref_ptr<osg::Image> getFrameImage(int index);
  // Before each step of the player: false when one of the next frames (up to the node's
  // look-ahead) is not rendered yet while the node's image generator is on; its render has then
  // been asked for.
  bool prepareUpcomingFrames();

  VirtualPlayable& getVirtualPlayable() { return *mPlayer; }
  // The node's frame rate; 0 without node.
  double getFps();
  // Whether the row is a control frame of the move; false without node.
  bool isControlFrame(int index);

 private slots:
  void handleFrameGeometryChanged(int startframe, int count);
  void handleFrameImageContentsChanged(int startframe, int count);
  void handleFrameImageContentsChanged(int frame);
  void handleTransformChanged(int fromframe, int count);
  void handleFocalLengthChanged(int startframe, int count);
  void handleFrameAdded(int pos, int count);
  void handleFrameDeleted(int pos, int count);
  void handleOriginChanged();
  // The stream and its alignment are not needed: every picture changes.
  void handleActionAlignmentChanged();
  void handleDestroyed(QObject* object);

 private:
  VirtualClip(const VirtualClip& other);
  void connectToNode();
  // The node, or null once it has gone.
  VirtualClipSource* node() const { return mNode; }

  // Atomic: frame loaders read it on their threads while the GUI thread may forget it.
  std::atomic<VirtualClipSource*> mNode;
  QObject* mNodeObject;
  std::vector<QMetaObject::Connection> mConnections;
  std::unique_ptr<VirtualFrame> mCursor;
  std::unique_ptr<VirtualPlayable> mPlayer;
  // Around the node's picture look-ups and the loss of the node.
  std::mutex mImageMutex;
  core::sequence::Sequence mFrameSequence;
  std::shared_ptr<const std::string> mImageKey;
};

}  // namespace marquelle::app::models
