/*
 * Keeps a rectangle and the margins of the owner's clip in step: the constructor and
 * updateFromClip read the clip, setVertex writes to it, and without a clip neither transfer
 * happens.
 */
#include "app/models/nodes/margins_subject.h"

#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/base_movie_node.h"

namespace marquelle::app::models {

MarginsSubject::MarginsSubject(BaseMovieNode& owner) : mOwner(&owner) {
  updateFromClip();
  createCommands();
}

MarginsSubject::MarginsSubject(const MarginsSubject& other)
    : RectangleSubject(other), mOwner(other.mOwner) {
  createCommands();
}

MarginsSubject::~MarginsSubject() = default;

ShapeSubjectPtr MarginsSubject::clone() const { return std::make_shared<MarginsSubject>(*this); }

void MarginsSubject::setVertex(int index, const core::geometry::Point2<int>& point) {
  RectangleSubject::setVertex(index, point);
  // The base call comes first, so that getRect already has the moved vertex.
  if (VideoClipModel* clip = mOwner->getVideoClipModel()) clip->setMargins(getRect());
}

void MarginsSubject::updateFromClip() {
  if (VideoClipModel* clip = mOwner->getVideoClipModel()) setRect(clip->getMargins());
}

}  // namespace marquelle::app::models
