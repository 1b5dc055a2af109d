#pragma once

// VirtualClipSource: what a virtual clip reads of its camera-move node (CameraMoveNode
// implements it; testing/fake_camera_move_node.h serves the tests). Not a Qt object itself: the
// node is one, and hands out that object so that the clip connects, by signature, to these
// signals of it, each (first frame, count) unless shown:
//   frameGeometryChanged, frameImageContentsChanged, transformChanged, focalLengthChanged,
//   frameAdded, frameDeleted, imageRendered(frame), originChanged(), actionAlignmentChanged
//   (stream node, int), and QObject's destroyed.
//
// Positions are frames of the move, from 0. GUI thread, except getFrameImage, which frame
// loaders call on their threads under the virtual clip's image lock.

#include <QObject>
#include <QString>

#include <osg/Image>
#include <osg/ref_ptr>

#include "core/geometry/quaternion.h"

namespace marquelle::app::models {

class VirtualClipSource {
 public:
  virtual ~VirtualClipSource() = default;

  // The node as a Qt object, which emits the signals above.
  virtual QObject& getSignalSource() = 0;
  virtual QString getNodeName() const = 0;
  virtual int getFrameCount() = 0;
  // The output frame size of the move.
  virtual int getFrameWidth() = 0;
  virtual int getFrameHeight() = 0;
  virtual double getFps() = 0;
  // The relative rotation between the interpolated rotations of the two positions.
  virtual core::geometry::Quaternion getRotationBetween(int from, int to) = 0;
  // The rotation of control frame i; the node refuses an index outside its control frames.
  virtual core::geometry::Quaternion getControlFrameRotation(int i) = 0;
  // The control frame's value, else linear between the neighbouring control frames.
  virtual double getFocalLength(int position) = 0;
  virtual bool isControlFrame(int position) = 0;
  // The rendered frame from the image registry; when absent (inside the move) the node asks for
  // it (imageRequested, later answered by imageRendered) and gives null.
  virtual osg::ref_ptr<osg::Image> getFrameImage(int position) = 0;
  // Whether the views' frame-image generator is on.
  virtual bool isImageGeneratorActive() = 0;
  // How many frames ahead the player asks to have rendered.
  virtual int getLookAheadFrameCount() = 0;

 protected:
  VirtualClipSource() = default;
  VirtualClipSource(const VirtualClipSource&) = default;
  VirtualClipSource& operator=(const VirtualClipSource&) = default;
};

}  // namespace marquelle::app::models
