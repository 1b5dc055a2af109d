#pragma once

// VideoClipNode: a node that owns a clip of its own (a VideoClip over a movie file or an image
// sequence, some of its frames, a name and margins), made from another movie node by Create Clip.
// Unnamed until it first gets a parent, it then takes the clip's name and frame range. The
// analysable node (analysable_node.h) is the clip node of a project. GUI thread only.

#include <memory>

#include "app/models/base_import_node.h"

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
  void setUpCommands();
};

}  // namespace marquelle::app::models
