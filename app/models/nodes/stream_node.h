#pragma once

// StreamNode: a moving area of a clip marked with shapes. Its children are control frames at
// distinct frames of the clip (the clip of the nearest movie node above), in ascending frame
// order; every control frame holds the same layout of shapes, and for the frames between two
// control frames the stream computes the shapes by interpolating their vertices, linearly or
// along cubic splines. The shape and vertex edits act on every control frame at once so that the
// layout stays alike, and return the undo records their commands keep.
//
// The stream hands out one interpolated frame (InterpolatedFrame) at a time: the object stays
// valid while the stream lives, but each request between control frames overwrites it.
//
// Once its links are restored inside a movie node with a player (a project read from its file;
// a stream created or pasted is not), the stream follows the player: stopping on a frame that
// has a control frame makes that control frame current in the tree's selections that lie inside
// the stream. Everything runs in the GUI thread.
//
// Archived (class version 1, export key "Stream") as its BaseMovieChildNode part under
// "BaseMovieChildNode", then "mInterpolationMethod"; the control frames are its children.
// Another class version is refused with "incorrect serialization class version StreamNode".

#include <memory>
#include <vector>

#include <boost/serialization/version.hpp>

#include "app/models/commands/vertex_commands.h"
#include "app/models/nodes/base_movie_child_node.h"
#include "app/models/nodes/shape_subject.h"
#include "app/models/nodes/stream_undo_records.h"

namespace marquelle::app::models {

class BaseStreamFrame;
class ControlFrameNode;
class InterpolatedFrame;

class StreamNode : public BaseMovieChildNode {
  Q_OBJECT

 public:
  enum InterpolationMethod { Linear = 1, CubicSplines = 2 };

  // For reading: Linear.
  StreamNode();
  // Any other value than Linear and CubicSplines computes no interpolated shapes.
  explicit StreamNode(int interpolationMethod);
  ~StreamNode() override;

  int getControlFrameCount() const { return childCount(); }
  // Throws std::bad_cast when child i is not a control frame.
  ControlFrameNode& getControlFrame(int i);
  const ControlFrameNode& getControlFrame(int i) const;
  bool hasControlFrameAt(int frame) const;
  // Both lists as long, and each pair of shapes of one kind with as many vertices: shapes of one
  // layout interpolate, and a view's editors of one serve the other.
  static bool isSameShapeLayout(const std::vector<ShapeSubjectPtr>& a,
                                const std::vector<ShapeSubjectPtr>& b);
  ControlFrameNode* findControlFrameAt(int frame) const;
  // The control frame at the frame; between the first and the last control frame the refreshed
  // interpolated frame; else null. A linear interpolation over control frames of different
  // layouts throws; a cubic one keeps the shapes of its last computation.
  BaseStreamFrame* getStreamFrame(int frame);

  int getInterpolationMethod() const { return mInterpolationMethod; }
  // Recomputes nothing and announces nothing.
  void setInterpolationMethod(int method) { mInterpolationMethod = method; }

  // The first control frame's answers; 0 or false without control frames.
  int getShapeCount() const;
  int getVertexCount(int shape) const;
  bool canEditVertices(int shape) const;
  bool canRemoveVertex(int shape) const;

  // A clone of the shape in every control frame; the new shape's index, -1 (nothing added)
  // without control frames.
  int addShape(const ShapeSubject& shape);
  // Shape `shape` leaves every control frame; the record holds them in control-frame order.
  // Throws core::exception::Exception when a control frame has no such shape.
  std::shared_ptr<ShapeRemovalReverser> removeShape(int shape);
  // Puts the record's shapes (the objects themselves) back at its index and relays their
  // changes again; -1, changing nothing, when the record does not fit the stream as it is (as
  // many shapes as control frames, an index within every shape list).
  int insertShapes(const ShapeRemovalReverser& record);
  // Before vertex `vertex` of every control frame's shape `shape`, fraction of the way along the
  // edge to the vertex before it.
  void insertVertex(int shape, int vertex, double fraction);
  std::shared_ptr<VertexRemovalReverser> removeVertex(int shape, int vertex);
  // Undoes removeVertex: puts the vertex back at the record's index (after the last one for the
  // last index) in every control frame, at the position the record kept for that frame's shape.
  // False, changing nothing, when the record no longer fits: no control frames, a shape whose
  // vertices cannot be edited, an index beyond its vertices, or a shape the record does not know.
  bool splitEdge(const VertexRemovalReverser& record);
  // Gives the stream editor's vertex getter to the first Insert Vertex and Remove Vertex
  // prototypes.
  void setVertexGetter(const commands::VertexGetter& getter);

  // A control frame at a free frame of the clip, while the stream is not busy.
  bool canAttach(const framework::BaseNodePtr& node) override;
  // Then shows the player's frame again, so that the views read the stream anew.
  void removeChild(const framework::BaseNodePtr& child) override;
  // Follows the clip's player (once, however often restored), then the children.
  void restoreLinks(framework::BaseNode& root) override;
  // A control frame pasted goes to the player's current frame.
  bool canPaste(const framework::BaseNodePtr& node) override;
  // Adds the control frame at the player's frame, or replaces the one there; the record is an
  // UndoPasteControlFrame.
  PasteReverserPtr paste(const framework::BaseNodePtr& node,
                         framework::Selection* selection) override;
  // Throws std::bad_cast for a record of another kind.
  void undoPaste(const PasteReverserPtr& reverser, bool undo,
                 framework::Selection* selection) override;
  // In frame order. Throws core::exception::Exception for a node that is not a control frame,
  // before anything is announced.
  int getInsertPosition(const framework::BaseNodePtr& node) override;
  // Gives a new control frame the stream's shapes at its frame, unless its own have the
  // stream's layout.
  void doAttach(const framework::BaseNodePtr& node, int position) override;

 public slots:
  void handleFrameChanged(int frame);

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  void addStreamCommands();
  // The index of the last control frame at or before the frame, with one after it.
  int findBoundingControlFrames(int frame) const;
  void interpolateShapes(int frame, ControlFrameNode& previous, ControlFrameNode& next,
                         std::vector<ShapeSubjectPtr>& shapes);
  void cubicInterpolateShapes(int frame, std::vector<ShapeSubjectPtr>& shapes);
  void updateInterpolatedFrame(int frame);
  // The shapes a control frame arriving at the frame takes when its own do not fit.
  bool findReferenceShapes(int frame, std::vector<ShapeSubjectPtr>& shapes);
  void selectIn(framework::Selection* selection, const framework::BaseNodePtr& node);
  void showPlayerFrame(int frame, bool wait);

  int mInterpolationMethod;
  std::unique_ptr<InterpolatedFrame> mInterpolatedFrame;
};

}  // namespace marquelle::app::models

BOOST_CLASS_VERSION(marquelle::app::models::StreamNode, 1)
