#pragma once

// The commands of streams and stream groups: Create Stream (a new stream in a group), Create
// Control Frame (a new control frame of a stream at the player's frame) and the stream's
// properties (its interpolation method), all undoable; and the base of the stream commands that
// are prototypes so far (prototype_only.h). GUI thread only.

#include "app/framework/command.h"
#include "app/framework/create_child_node_cmd.h"
#include "app/models/commands/prototype_only.h"

namespace marquelle::app::models {
class StreamNode;
class StreamsNode;
}  // namespace marquelle::app::models

namespace marquelle::app::models::commands {

// A command on one stream, its subject.
class StreamCommand : public PrototypeOnly<framework::Command> {
 public:
  explicit StreamCommand(StreamNode& stream);
  framework::BaseSubject* subject() const override;
  StreamNode& getStream() const { return *mStream; }

 protected:
  StreamCommand(const StreamCommand&) = default;

 private:
  StreamNode* mStream;
};

// Create Stream: a new stream (linear interpolation) in a stream group. The first execution
// also gives the stream a control frame at the clip's first and last frame (one for a clip of a
// single frame) and one rectangle centred in them, half the frame wide and high; these belong to
// the stream and come and go with it, and a redo adds nothing more. Without a clip of known size
// the stream starts empty.
class CreateStreamCmd : public framework::CreateChildNodeCmd {
 public:
  explicit CreateStreamCmd(StreamsNode& group);
  CreateStreamCmd(const CreateStreamCmd& other);
  framework::CommandPtr clone() const override;
  // "Create Stream"
  QString name() const override;
  int doExecute() override;
  framework::BaseNodePtr makeChild() override;

 private:
  StreamsNode* mStreams;
};

// Create Control Frame: a new control frame of a stream at the frame the clip's player stands
// on, which the stream puts in frame order with its shapes at that frame. Refused without a
// player and where the stream has a control frame already.
class CreateControlFrameCmd : public framework::CreateChildNodeCmd {
 public:
  explicit CreateControlFrameCmd(StreamNode& stream);
  CreateControlFrameCmd(const CreateControlFrameCmd& other);
  bool canExecute() override;
  framework::CommandPtr clone() const override;
  // "Create Control Frame"
  QString name() const override;
  framework::BaseNodePtr makeChild() override;

 private:
  // The player's current frame, or -1 without clip model or player.
  int currentFrame() const;

  StreamNode* mStream;
};

// "<the stream's name> Properties...": the stream's interpolation method (1 linear, 2 cubic
// splines; any value is stored as given). Execute, undo and redo exchange the held method with
// the stream's; the stream recomputes nothing, the views learn of it through the subject.
class ConfigureStreamCmd : public framework::Command {
 public:
  explicit ConfigureStreamCmd(StreamNode& stream) : mStream(&stream) {}
  ConfigureStreamCmd(const ConfigureStreamCmd& other)
      : Command(other), mStream(other.mStream), mMethod(other.mMethod) {}

  bool canExecute() override { return isExecutable(); }
  bool canUndo() override { return isExecuted(); }
  framework::CommandPtr clone() const override;
  QString name() const override;
  // The stream.
  framework::BaseSubject* subject() const override;
  int doExecute() override;
  int doUndo() override;

  StreamNode& getStream() const { return *mStream; }
  void setInterpolationMethod(int method) { mMethod = method; }
  int getInterpolationMethod() const { return mMethod; }

 private:
  void exchange();

  StreamNode* mStream;
  int mMethod = 0;
};

}  // namespace marquelle::app::models::commands
