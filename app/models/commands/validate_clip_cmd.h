#pragma once

// Validate Clip: a long, cancellable command that has a movie node read every frame of its clip
// once on the node's validator thread, drops the frames that cannot be reached from the clip and
// keeps their list for whoever ran it (getUnreadableFrames). Not undoable; no node keeps a
// prototype of it: the main command handler makes one for the first clip of a new project.
//
// The validator's records reach handleProgressed through a queued connection, so every operation
// runs in the GUI thread. While the command runs (Executing or Cancelling) it ends on the
// record's state: finished ends it Executed, stopped Cancelled, and a run that could not go on
// fails it with the validator's reason after the node has cleaned up as after a stop. An ended
// command ignores the records of later runs on the node.

#include <QObject>

#include "app/framework/command.h"
#include "core/movie/movie_validator.h"
#include "core/sequence/sequence.h"

namespace marquelle::app::models {
class BaseMovieNode;
}

namespace marquelle::app::models::commands {

class ValidateClipCmd : public framework::Command {
  Q_OBJECT

 public:
  // Throws core::exception::Exception when the node's progress signal cannot be connected.
  explicit ValidateClipCmd(BaseMovieNode& node);
  framework::CommandPtr clone() const override;

  // The node's canValidateMovie: it has a clip, and no export and no validation runs.
  bool canExecute() override;
  bool canUndo() override;
  // While the node validates.
  bool isCancellable() override;
  bool isUndoable() const override;
  // "Validate Clip"
  QString name() const override;
  // "Validating Clip"
  QString progressText() const override;
  framework::BaseSubject* subject() const override;
  // Starts the node's validation: Executing.
  int doExecute() override;
  // Asks the validation to stop: Cancelling.
  int doCancel() override;
  // Never called (not undoable): Undone.
  int doUndo() override;

  // The clip frame numbers the finished validation could not reach; empty until then.
  const core::sequence::Sequence& getUnreadableFrames() const { return mUnreadableFrames; }

 public slots:
  void handleProgressed(const marquelle::core::movie::MovieValidator::Progress& progress);

 private:
  // The same node, no unreadable frames, connected anew.
  ValidateClipCmd(const ValidateClipCmd& other);
  void connectNode();

  BaseMovieNode* mNode;
  core::sequence::Sequence mUnreadableFrames;
};

}  // namespace marquelle::app::models::commands
