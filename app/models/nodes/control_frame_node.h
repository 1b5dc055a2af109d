#pragma once

// ControlFrameNode: a key frame of a stream, placed by the user at one clip frame: a tree node
// (child of a StreamNode) and a stream frame holding the frame's shapes. Shape i of every control
// frame of a stream is the same shape of the stream at different times (the stream keeps the
// layout alike). The frame shares its shapes with whoever else holds them (undo records), carries
// their edit commands and relays their change notices as its own, so that a change of a shape is
// a change of the node for the tree and the views.
//
// The vertices hold for the clip frame size recorded with them (mWidth × mHeight, 0 × 0 until
// first known); the first read of a shape after the clip's frame size changed scales them to the
// new size, axis by axis, truncating toward zero.
//
// GUI thread only. Archived (class version 2, export key "ControlFrame"; versions 1 and 2 read)
// as its BaseMovieChildNode part under "BaseMovieChildNode", then "shapes" (each shape through a
// polymorphic pointer under its own export key), "mFrame" and, from version 2, "mWidth" and
// "mHeight"; a version 1 frame adopts its clip's size when its links are restored.

#include <vector>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include "app/models/nodes/base_movie_child_node.h"
#include "app/models/nodes/base_stream_frame.h"

namespace marquelle::app::models {

class ControlFrameNode : public BaseMovieChildNode, public BaseStreamFrame {
 public:
  // For reading: frame 0.
  ControlFrameNode();
  explicit ControlFrameNode(int frame);
  ~ControlFrameNode() override;

  // "Control Frame <n>", n the clip's source frame number of the frame (its index + 1). Without a
  // clip, or on a row the clip does not have, the row and what is wrong with it: the tree shows
  // the name, so it never throws.
  QString name() const override;
  // Adopts the clip's frame size while none is recorded.
  void restoreLinks(framework::BaseNode& root) override;
  // Becoming current moves the clip's player to the frame.
  void setSelected(bool selected) override;
  VideoClipModel* getVideoClipModel() override;

  int getShapeCount() const override;
  // Scales the shapes to the clip's frame size first.
  ShapeSubjectPtr getShape(int i) override;
  int getFrameIndex() const override { return mFrame; }
  void setFrameIndex(int frame) { mFrame = frame; }

  // Shape i as it is, without scaling: for its kind and vertex count.
  const ShapeSubject& shapeAt(int i) const;
  int getWidth() const { return mWidth; }
  int getHeight() const { return mHeight; }

  // Appends a clone of the shape, with its edit command, whose changes are this frame's.
  void addShape(const ShapeSubject& shape);
  // Takes shape i out (the others keep their order) and stops relaying its changes.
  void removeShape(int i);
  // Puts the shape itself before position i (0 ≤ i ≤ getShapeCount()) and relays its changes.
  void insertShape(int i, const ShapeSubjectPtr& shape);
  // Removes every shape, then adds a clone of each given one in order.
  void replaceShapes(const std::vector<ShapeSubjectPtr>& shapes);
  // Takes ownership of a shape just read, appending it (reading). Throws
  // core::exception::Exception "ControlFrameNode, invalid shape in archive" for a null shape or
  // one that is owned already (a file that lists one shape twice).
  void adoptReadShape(ShapeSubject* shape);
  // Appends the shapes' plain pointers (writing).
  void getShapePointers(std::vector<ShapeSubject*>& shapes) const;
  // Relays every shape's changes and gives it its edit command (after reading).
  void connectShapes();

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void save(Archive& archive, unsigned int version) const;
  template <class Archive>
  void load(Archive& archive, unsigned int version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  void keepOnlyPlayAndEditCommands();
  void connectShape(const ShapeSubjectPtr& shape);
  void rescaleShapes();

  std::vector<ShapeSubjectPtr> mShapes;  // archived as "shapes"
  int mFrame = 0;
  int mWidth = 0;
  int mHeight = 0;
};

}  // namespace marquelle::app::models

BOOST_CLASS_VERSION(marquelle::app::models::ControlFrameNode, 2)
