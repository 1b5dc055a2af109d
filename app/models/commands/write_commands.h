#pragma once

// The export commands of a clip node: Make Images... (the clip as numbered image files) and Make
// Movie File... (the clip, made of numbered images, as a movie file). Long commands, not
// undoable; prototypes so far (prototype_only.h). The dialog fills the parameters of a clone,
// the main command handler gives it the import tree's root, whose import command brings the
// written files in when the parameters ask for it. GUI thread only.

#include <memory>

#include "app/framework/command.h"
#include "app/models/commands/prototype_only.h"
#include "app/models/writer_parameters.h"

namespace marquelle::app::models {
class BaseMovieNode;
}

namespace marquelle::app::models::commands {

template <class Parameters>
class WriteCommand : public PrototypeOnly<framework::Command> {
 public:
  explicit WriteCommand(BaseMovieNode& node) : mNode(&node) {}
  bool isUndoable() const override { return false; }
  // The node.
  framework::BaseSubject* subject() const override;

  Parameters& getParameters() { return mParameters; }
  void setImportNode(const std::shared_ptr<framework::BaseSubject>& node) { mImportNode = node; }

 protected:
  WriteCommand(const WriteCommand&) = default;

 private:
  BaseMovieNode* mNode;
  Parameters mParameters;
  std::shared_ptr<framework::BaseSubject> mImportNode;
};

extern template class WriteCommand<ImageWriterParameters>;
extern template class WriteCommand<MovieWriterParameters>;

class WriteImagesCommand : public WriteCommand<ImageWriterParameters> {
 public:
  using WriteCommand::WriteCommand;
  WriteImagesCommand(const WriteImagesCommand&) = default;
  framework::CommandPtr clone() const override;
  // "Make Images..."
  QString name() const override;
};

class WriteMovieCommand : public WriteCommand<MovieWriterParameters> {
 public:
  using WriteCommand::WriteCommand;
  WriteMovieCommand(const WriteMovieCommand&) = default;
  framework::CommandPtr clone() const override;
  // "Make Movie File..."
  QString name() const override;
};

}  // namespace marquelle::app::models::commands
