#pragma once

// StreamsNode: a group of the streams of one kind under a scene, an analysis or a conditioned
// clip: avoidance, inclusion or action streams. The union of its streams' shapes at a frame is
// the group's region there; an inclusion group without a stream at a frame includes the clip's
// whole usable frame (its margins). Its only children are streams; it can be copied, pasted into
// and played from, but not deleted or cut. GUI thread only.
//
// Archived (class version 1, export key "Streams") as its BaseMovieChildNode part under
// "BaseMovieChildNode", then "mStreamType"; another class version is refused with "incorrect
// serialization class version StreamsNode".

#include <vector>

#include <boost/serialization/version.hpp>

#include "app/models/nodes/base_movie_child_node.h"
#include "core/geometry/region/region.h"

namespace marquelle::app::models {

class StreamsNode : public BaseMovieChildNode {
 public:
  enum StreamType { Avoidance = 0, Inclusion = 1, Action = 2 };

  // For reading: an Action group.
  StreamsNode();
  // Named "Avoidance Streams" (0), "Action Streams" (2) or "Inclusion Streams" (any other).
  explicit StreamsNode(int streamType);
  ~StreamsNode() override;

  int getStreamType() const { return mStreamType; }
  // Unites into the region the stream frames of the streams at the frame; see above for an
  // inclusion group without any.
  void getRegion(int frame, core::geometry::region::Region& region);
  // A stream, while the group is not busy; one with control frames only when its last one lies
  // inside the group's clip.
  bool canAttach(const framework::BaseNodePtr& child) override;

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  int mStreamType;
};

class StreamNode;
class VideoClipModel;

// The region measured in the clip's row (an analysis's frame specs, a conditioned clip's sample
// areas): the union of the inclusion streams' frames there, or the clip's margins without
// inclusion streams, less the avoidance streams' frames.
core::geometry::region::Region measuredRegion(VideoClipModel& clip,
                                              const std::vector<StreamNode*>& inclusion,
                                              const std::vector<StreamNode*>& avoidance, int row);

}  // namespace marquelle::app::models

BOOST_CLASS_VERSION(marquelle::app::models::StreamsNode, 1)
