#pragma once

// MarginsSubject: the margins rectangle of a movie node's clip (VideoClipModel::getMargins: the
// whole frame while no margins are set) as a shape the views can edit: moving a vertex writes the
// rectangle back into the clip, which announces the change when the margins differ. Unlike the
// stream shapes it always carries its edit command, clones included.
//
// Made and owned by its movie node (BaseMovieNode::connectSubject), which it points to without
// owning; never archived (the margins live in the clip). GUI thread only.

#include "app/models/nodes/rectangle_subject.h"

namespace marquelle::app::models {

class BaseMovieNode;

class MarginsSubject : public RectangleSubject {
 public:
  explicit MarginsSubject(BaseMovieNode& owner);
  MarginsSubject(const MarginsSubject& other);
  ~MarginsSubject() override;

  ShapeSubjectPtr clone() const override;
  // As for a rectangle, then the rectangle becomes the owner's clip's margins.
  void setVertex(int index, const core::geometry::Point2<int>& point) override;

  // Takes the owner's clip's margins again; keeps the rectangle while the owner has no clip.
  void updateFromClip();

 private:
  BaseMovieNode* mOwner;
};

}  // namespace marquelle::app::models
