#pragma once

// VideoClipNode: a node that owns a clip of its own (a VideoClip over a movie file or an image
// sequence, some of its frames, a name and margins), made from another movie node by Create Clip.
// Unnamed until it first gets a parent, it then takes the clip's name and frame range. The
// analysable node (analysable_node.h) is the clip node of a project. GUI thread only.
//
// Archived (class version 1, export key "SubClip") as its BaseMovieNode part, then "mModel": the
// clip as a scoped pointer ("scoped_ptr", a polymorphic clip-model pointer), owned by the node as
// soon as it is read; a clip the file refers to again or a model that is no video clip is refused
// ("VideoClipNode, invalid clip in archive"). The forms are in app/models/persistence.

#include <memory>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include "app/models/nodes/base_import_node.h"

namespace marquelle::app::models {

class VideoClip;

class VideoClipNode : public BaseImportNode {
  Q_OBJECT

 public:
  // For reading: no clip until the archive gives one.
  VideoClipNode();
  // Takes the clip.
  explicit VideoClipNode(std::unique_ptr<VideoClip> clip);
  // A copy of the model (VideoClipModel::clone), which must give a clip.
  explicit VideoClipNode(VideoClipModel& model);
  // Ends a validation still running before the clip goes.
  ~VideoClipNode() override;

  VideoClipModel* getVideoClipModel() override;
  VideoClipModel* getVideoClip() override;
  // An unnamed node takes the clip's name and frame range as its name.
  void setParent(framework::BaseNode* parent) override;
  // The tool tip is where the clip's movie was read from.
  QVariant data(int role) const override;

 protected:
  std::unique_ptr<VideoClip> mModel;

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void save(Archive& archive, unsigned int version) const;
  template <class Archive>
  void load(Archive& archive, unsigned int version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  void setUpCommands();
};

}  // namespace marquelle::app::models

BOOST_CLASS_VERSION(marquelle::app::models::VideoClipNode, 1)
