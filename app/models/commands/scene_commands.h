#pragma once

// The commands of a scene: a new camera move (its parameters from the scene's clip), the
// "Original Camera Move" again from the scene's analysed clip, the avoidance and inclusion stream
// groups (undoable creations); ordering the background frames by focal length is in
// focal_sort_commands.h. GUI thread only.

#include <optional>

#include <QObject>
#include <QString>

#include "app/framework/command.h"
#include "app/framework/create_child_node_cmd.h"
#include "app/models/commands/prototype_only.h"
#include "app/models/nodes/streams_node.h"

namespace marquelle::app::models {
class SceneNode;
class VideoClipModel;
}  // namespace marquelle::app::models

namespace marquelle::app::models::commands {

// Runs the group's own Create Stream prototype once, directly (a clone, not through the
// controller, its state not set), and returns its state.
int addFirstStream(StreamsNode& streams);

// A new child of the scene (the parent).
class SceneChildCommand : public framework::CreateChildNodeCmd {
 public:
  explicit SceneChildCommand(SceneNode& scene);
  SceneChildCommand(const SceneChildCommand& other);

 protected:
  // The nearest scene at or above the parent, or null.
  SceneNode* findScene() const;
};

// Create Camera Move: a new move over the scene's clip (the truncated width the pixel aspect
// ratio gives, the clip's height and frame count, its focal length at frame 0 and the movie's
// frame rate), each of its control frames looking along the scene's mean frame rotation.
class CreateCameraMove : public SceneChildCommand {
 public:
  struct Parameters {
    int mFrameWidth = 0;
    int mFrameHeight = 0;
    int mFrameCount = 0;
    double mFocalLength = 0.0;
    double mFps = 0.0;
  };

  using SceneChildCommand::SceneChildCommand;
  CreateCameraMove(const CreateCameraMove&) = default;
  // The parameters can be derived, all above 0, and the node-command check.
  bool canExecute() override;
  framework::CommandPtr clone() const override;
  // "Create Camera Move"
  QString name() const override;
  framework::BaseNodePtr makeChild() override;

  // Derived anew from the scene's clip: none without a scene, a clip model with frames, its
  // camera move and an open movie.
  std::optional<Parameters> getDefaultParameters() const;
};

// Create Camera Move from Original: the "Original Camera Move" the analysis found, from the
// scene's clip; refused for a clip without camera move.
class CreateCameraMoveFromSource : public SceneChildCommand {
 public:
  using SceneChildCommand::SceneChildCommand;
  CreateCameraMoveFromSource(const CreateCameraMoveFromSource&) = default;
  bool canExecute() override;
  framework::CommandPtr clone() const override;
  // "Create Camera Move from Original"
  QString name() const override;
  framework::BaseNodePtr makeChild() override;

 private:
  // The scene's clip when it has a camera move, else null.
  VideoClipModel* sourceClip() const;
};

// "Create <kind> Stream": a new stream group of the kind in the scene, which the scene takes only
// of a kind it has not got; the first execution gives the group one stream through its own Create
// Stream prototype, which comes and goes with the group.
template <int StreamType>
class CreateStreamsCmd : public SceneChildCommand {
 public:
  using SceneChildCommand::SceneChildCommand;
  CreateStreamsCmd(const CreateStreamsCmd&) = default;
  framework::CommandPtr clone() const override { return std::make_shared<CreateStreamsCmd>(*this); }
  QString name() const override {
    switch (StreamType) {
      case StreamsNode::Avoidance:
        return QObject::tr("Create %1").arg("Avoidance Stream");
      case StreamsNode::Inclusion:
        return QObject::tr("Create %1").arg("Background Inclusion Stream");
      default:
        return QObject::tr("Create %1").arg("Action Stream");
    }
  }
  int doExecute() override {
    const bool first = !mChild;
    const int state = SceneChildCommand::doExecute();
    if (!first || state != Executed) return state;
    return addFirstStream(static_cast<StreamsNode&>(*mChild));
  }
  framework::BaseNodePtr makeChild() override { return std::make_shared<StreamsNode>(StreamType); }
};

}  // namespace marquelle::app::models::commands
