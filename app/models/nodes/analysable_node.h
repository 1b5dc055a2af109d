#pragma once

// AnalysableNode: the clip node of a project whose camera is analysed. It owns the clip that
// every node below it shows and holds the camera analyses as its children: one when made from a
// clip, none when made for reading. It offers Create Analysis last, and neither Create Clip,
// Drop Frames, Cut nor Copy: its frames are chosen on the imported movie it is made from, before
// the project is. GUI thread only.
//
// Archived (class version 1, export key "AnalysableNode") as its whole VideoClipNode part, clip
// included, under "VideoClipNode".

#include <boost/serialization/version.hpp>

#include "app/models/nodes/video_clip_node.h"

namespace marquelle::app::models {

class AnalysableNode : public VideoClipNode {
  Q_OBJECT

 public:
  // For reading: no clip and no analysis.
  AnalysableNode();
  // With one new analysis child.
  explicit AnalysableNode(std::unique_ptr<VideoClip> clip);
  explicit AnalysableNode(VideoClipModel& model);
  ~AnalysableNode() override;

  // Analyses only; a complete one only when its results cover as many frames as the clip has.
  bool canAttach(const framework::BaseNodePtr& child) override;

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  void setUpCommands();
};

}  // namespace marquelle::app::models

BOOST_CLASS_VERSION(marquelle::app::models::AnalysableNode, 1)
