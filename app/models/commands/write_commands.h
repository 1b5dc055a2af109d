#pragma once

// The export commands of a clip node: Make Images... (the clip as numbered image files) and Make
// Movie File... (the clip, made of numbered images, as a movie file); and Write Conditioned Clip
// (the exposure-balanced copy a conditioned clip node describes). Long commands, not undoable,
// ending on their node's records (WorkerCommand), which every command on the node hears queued
// and acts on only while it runs. The dialog fills the parameters of a clone, the main command
// handler gives it the import tree's root, whose import command brings the written files in when
// the parameters ask for it; a clone starts with default parameters and no import node. The
// exports cannot be cancelled (no node declares them so); the conditioned clip's write can.
// GUI thread only.

#include <memory>

#include "app/framework/command.h"
#include "app/models/commands/worker_command.h"
#include "app/models/writers/writer_parameters.h"
#include "app/models/writers/writer_progress.h"
#include "core/clip/frame_conditioner.h"

namespace marquelle::app::models {
class BaseMovieNode;
class ConditionedClipNode;
}  // namespace marquelle::app::models

namespace marquelle::app::models::commands {

template <class Parameters>
class WriteCommand : public WorkerCommand {
 public:
  // The node's isBusy cannot stop an export: never cancellable, and a cancel changes nothing.
  bool isCancellable() override { return false; }
  int doCancel() override { return Cancelling; }
  // The node.
  framework::BaseSubject* subject() const override;

  Parameters& getParameters() { return mParameters; }
  void setImportNode(const std::shared_ptr<framework::BaseSubject>& node) { mImportNode = node; }

 protected:
  explicit WriteCommand(BaseMovieNode& node) : mNode(&node) {}
  // The node only.
  WriteCommand(const WriteCommand& other) : WorkerCommand(other), mNode(other.mNode) {}

  BaseMovieNode& getNode() const { return *mNode; }
  const std::shared_ptr<framework::BaseSubject>& getImportNode() const { return mImportNode; }
  void handleRecord(const WriterProgress& progress);

 private:
  BaseMovieNode* mNode;
  Parameters mParameters;
  std::shared_ptr<framework::BaseSubject> mImportNode;
};

extern template class WriteCommand<ImageWriterParameters>;
extern template class WriteCommand<MovieWriterParameters>;

class WriteImagesCommand : public WriteCommand<ImageWriterParameters> {
 public:
  // Throws "failed to connect write images command signals".
  explicit WriteImagesCommand(BaseMovieNode& node);
  WriteImagesCommand(const WriteImagesCommand& other);
  framework::CommandPtr clone() const override;

  bool canExecute() override;
  // "Make Images..."
  QString name() const override;
  QString progressText() const override;
  int doExecute() override;

  void handleProgressed(const ImageWriterProgress& progress) { handleRecord(progress); }

 private:
  void connectNode();
};

class WriteMovieCommand : public WriteCommand<MovieWriterParameters> {
 public:
  // Throws "failed to connect write move command signals".
  explicit WriteMovieCommand(BaseMovieNode& node);
  // Throws "failed to connect write movie command signals".
  WriteMovieCommand(const WriteMovieCommand& other);
  framework::CommandPtr clone() const override;

  // The node's canWriteMovie; what it throws counts as no.
  bool canExecute() override;
  // "Make Movie File..."
  QString name() const override;
  QString progressText() const override;
  int doExecute() override;

  void handleProgressed(const MovieWriterProgress& progress) { handleRecord(progress); }

 private:
  void connectNode(const char* failure);
};

// "Write Conditioned Clip": cancellable while the node's writing thread exists; the cancel
// returns once that thread has ended, and the command is Cancelled at the stopped record that
// the node delivers after it.
class WriteConditionedClipCmd : public WorkerCommand {
 public:
  // Throws "failed to connect write conditioned clip command signals".
  explicit WriteConditionedClipCmd(ConditionedClipNode& node);
  WriteConditionedClipCmd(const WriteConditionedClipCmd& other);
  framework::CommandPtr clone() const override;

  bool canExecute() override;
  bool isCancellable() override;
  QString name() const override;
  QString progressText() const override;
  framework::BaseSubject* subject() const override;
  int doExecute() override;
  int doCancel() override;

  void handleProgressed(const core::clip::FrameConditioner::Progress& progress);

 private:
  void connectNode();

  ConditionedClipNode* mNode;
};

}  // namespace marquelle::app::models::commands
