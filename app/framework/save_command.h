#pragma once

// Save and Save As: write a project to its file (Save) or to a new file, with the choice of
// relative path names (Save As, which gives the project the file first). Not undoable.
// Instanced once each, for the project (SaveCommand<models::Project>,
// SaveAsCommand<models::Project>), which registers both prototypes.
//
// The file is replaced whole or not at all (writeNodeFile): a failed save leaves the old file
// as it was, no temporary behind and the project still modified; a failed Save As also gives the
// project back its file name, name and relative-path choice. canExecute creates no file. GUI
// thread only.

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <QObject>

#include "app/framework/command.h"
#include "app/framework/node_serialization.h"
#include "core/utils/path_grammar.h"

namespace marquelle::app::framework {

// Whether a project file can be written at path: a name longer than 4 characters, in a folder
// that exists and may be written, naming no directory and no file that may not be written.
// Touches nothing.
inline bool canWriteProjectFile(const std::string& path) {
  if (path.size() <= 4) return false;
  const std::string folder = core::utils::parentDirectory(absoluteFilename(path));
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      access(folder.c_str(), W_OK) != 0)
    return false;
  const std::string file = core::utils::genericPath(path);
  if (stat(file.c_str(), &status) != 0) return true;
  return S_ISREG(status.st_mode) && access(file.c_str(), W_OK) == 0;
}

template <class Project>
class SaveCommand : public Command {
 public:
  explicit SaveCommand(Project& project) : mProject(&project) {}

  // The project's file can be written (no state or busy check).
  bool canExecute() override { return canWriteProjectFile(mProject->getFilename()); }
  bool canUndo() override { return false; }
  // A new command in state Ready for the same project.
  CommandPtr clone() const override { return std::make_shared<SaveCommand>(*mProject); }
  bool isUndoable() const override { return false; }
  QString name() const override { return QObject::tr("Save"); }
  QString progressText() const override { return QObject::tr("Saving"); }
  BaseSubject* subject() const override { return mProject; }
  // Writes the project under "Project" and marks it saved once the file is in place.
  int doExecute() override {
    writeNodeFile(*mProject, mProject->getFilename(), "Project");
    mProject->setSaved();
    return Executed;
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
  bool canExecute() override { return canWriteProjectFile(mFilename); }
  // Gives the project the file (made absolute) and the choice, then saves; a failed save gives
  // the project back what it had.
  int doExecute() override {
    Project& project = this->getProject();
    const std::string filename = project.getFilename();
    const QString name = project.getPlainName();
    const bool relative = project.getUseRelativePaths();
    project.setFilename(absoluteFilename(mFilename));
    project.setUseRelativePaths(mUseRelativePaths);
    try {
      return SaveCommand<Project>::doExecute();
    } catch (...) {
      project.setFilename(filename);
      project.setName(name);
      project.setUseRelativePaths(relative);
      throw;
    }
  }

  void setFilename(const std::string& filename) { mFilename = filename; }
  const std::string& getFilename() const { return mFilename; }
  void setUseRelativePaths(bool use) { mUseRelativePaths = use; }
  bool getUseRelativePaths() const { return mUseRelativePaths; }

 private:
  std::string mFilename;
  bool mUseRelativePaths;
};

}  // namespace marquelle::app::framework
