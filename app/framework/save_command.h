#pragma once

// Save and Save As: write a project to its file (Save) or to a new file, with the choice of
// relative path names (Save As, which gives the project the file first). Not undoable.
// Instanced once each, for the project (SaveCommand<models::Project>,
// SaveAsCommand<models::Project>), which registers both prototypes.
//
// Only the prototypes stand so far: they have their menu texts and clone, and are never
// executable (writing project files comes with their archived forms). GUI thread only.

#include <memory>
#include <string>

#include <QObject>

#include "app/framework/command.h"
#include "core/exception/exception.h"

namespace marquelle::app::framework {

template <class Project>
class SaveCommand : public Command {
 public:
  explicit SaveCommand(Project& project) : mProject(&project) {}

  bool canExecute() override { return false; }
  bool canUndo() override { return false; }
  // A new command in state Ready for the same project.
  CommandPtr clone() const override { return std::make_shared<SaveCommand>(*mProject); }
  bool isUndoable() const override { return false; }
  QString name() const override { return QObject::tr("Save"); }
  QString progressText() const override { return QObject::tr("Saving"); }
  BaseSubject* subject() const override { return mProject; }
  int doExecute() override {
    throw core::exception::Exception(name().toStdString() + ": not available");
  }
  int doUndo() override { return UndoFailed; }

  Project& getProject() const { return *mProject; }

 private:
  Project* mProject;
};

template <class Project>
class SaveAsCommand : public SaveCommand<Project> {
 public:
  SaveAsCommand(Project& project, const std::string& filename, bool useRelativePaths)
      : SaveCommand<Project>(project), mFilename(filename), mUseRelativePaths(useRelativePaths) {}

  // As the save command's, with the relative-path choice; no file name.
  CommandPtr clone() const override {
    return std::make_shared<SaveAsCommand>(this->getProject(), std::string(), mUseRelativePaths);
  }
  QString name() const override { return QObject::tr("Save As..."); }
  QString progressText() const override { return QObject::tr("Saving As"); }

  void setFilename(const std::string& filename) { mFilename = filename; }
  const std::string& getFilename() const { return mFilename; }
  void setUseRelativePaths(bool use) { mUseRelativePaths = use; }
  bool getUseRelativePaths() const { return mUseRelativePaths; }

 private:
  std::string mFilename;
  bool mUseRelativePaths;
};

}  // namespace marquelle::app::framework
