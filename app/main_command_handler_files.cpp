// The project file flows of the main command handler: open, save as, save all, close, quit and
// rename, the recent-file menus, and the report of a failed command.

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

#include <map>
#include <optional>

#include "app/file_settings.h"
#include "app/framework/controller.h"
#include "app/framework/delete_node_cmd.h"
#include "app/framework/load_command.h"
#include "app/framework/rename_cmd.h"
#include "app/framework/save_command.h"
#include "app/framework/selection.h"
#include "app/main_command_handler.h"
#include "app/main_window.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/save_all_cmd.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/projects.h"
#include "app/ui/details_message_box.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"
#include "core/utils/string_utils.h"
#include "ui_main_window.h"

namespace marquelle::app {

using framework::CommandPtr;

namespace {

using LoadProjects = framework::LoadCommand<models::Projects>;

QString openFilter() {
  return QObject::tr("Project file (*") + kProjectFileExtension + " *.mqp)";
}

QString saveFilter() { return QObject::tr("Project file (*") + kProjectFileExtension + ")"; }

// The chosen name with the project extension when it has none.
QString withProjectExtension(const QString& path) {
  return QFile::decodeName(
      core::utils::ensureExtension(toFileSystemPath(path), kProjectFileExtension, false).c_str());
}

models::Projects& projectsOf(MainWindow& window) {
  auto* projects =
      dynamic_cast<models::Projects*>(window.getProjectBinding().getRoot().get());
  core::exception::throwUnless(projects != nullptr, "failed to get load command projects node");
  return *projects;
}

// Where the user says missing footage went: a dialog for a folder or a file, titled with the
// missing path and opening beside the project file; none on Cancel.
std::optional<std::string> askFootagePlace(QWidget* parent,
                                           const models::persistence::MissingFootage& missing) {
  const bool folder = missing.kind == models::persistence::FootageKind::ImageFolder;
  QFileDialog dialog(parent,
                     QObject::tr("Locate the missing movie ") +
                         QFile::decodeName(missing.path.c_str()),
                     QString(), QString());
  dialog.setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
  dialog.setDirectory(QFileInfo(QFile::decodeName(missing.projectFile.c_str())).absolutePath());
  dialog.setViewMode(QFileDialog::Detail);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return toFileSystemPath(dialog.selectedFiles().first());
}

// The Projects root's own Save All: it knows every project, whatever is selected.
std::shared_ptr<models::commands::SaveAllCmd> saveAllOf(models::Projects& projects) {
  for (int i = 0; i < projects.commandCount(); ++i)
    if (auto* prototype = dynamic_cast<models::commands::SaveAllCmd*>(&projects.command(i)))
      return std::dynamic_pointer_cast<models::commands::SaveAllCmd>(prototype->clone());
  return {};
}

}  // namespace

void MainCommandHandler::handleOpen() {
  guarded(tr("Open..."), [this] {
    QString path;
    if (askProjectFilename(path)) loadProject(path);
  });
}

bool MainCommandHandler::askProjectFilename(QString& path) {
  QFileDialog dialog(&mMainWindow, tr("Select a Marquelle Project file"), QString(), QString());
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(openFilter());
  dialog.setDirectory(QFileInfo(FileSettings::getOpenDirectory()).absoluteFilePath());
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setOption(QFileDialog::HideNameFilterDetails, false);
  dialog.setHistory(FileSettings::getProjectHistory());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileSettings::setOpenDirectory(dialog.directory().absolutePath());
  path = dialog.selectedFiles().first();
  return true;
}

bool MainCommandHandler::loadProject(const QString& path) {
  models::Projects& projects = projectsOf(mMainWindow);
  std::shared_ptr<LoadProjects> load;
  for (int i = 0; i < projects.commandCount() && !load; ++i)
    if (auto* prototype = dynamic_cast<LoadProjects*>(&projects.command(i)))
      load = std::dynamic_pointer_cast<LoadProjects>(prototype->clone());
  if (!load) return false;
  const std::string file = toFileSystemPath(path);
  load->setFilename(file);
  load->setSelection(&mMainWindow.getProjectBinding().getSelection());
  core::exception::throwUnless(load->getProjects() == &projects,
                               "failed to get load command projects node");

  const auto startLoad = [&] {
    rememberProject(path);
    execute(load);
    return true;
  };
  const auto open = projects.findProject(framework::absoluteFilename(file));
  // The read asks the user where footage went that is not where the file says (the model shows
  // no dialog of its own); only this flow reads, so the locator lives for its check alone.
  projects.setFootageLocator([this](const models::persistence::MissingFootage& missing) {
    return askFootagePlace(&mMainWindow, missing);
  });
  const bool executable = load->canExecute();
  projects.setFootageLocator({});
  if (executable && !open) return startLoad();
  if (open && !load->hasLoadFailed()) {
    // An open project is read again only when it has changes to give up and the user says so
    // (the load answers executable only then). Whatever happens, its file stays among the recent
    // projects: only a file that is missing or does not read leaves them.
    if (!executable || !open->isModified()) return false;
    QMessageBox question(QMessageBox::Question, tr("Marquelle"),
                         tr("The project: \"") + path +
                             tr(" is already loaded and has been modified.") + "\n",
                         QMessageBox::Yes | QMessageBox::No);
    question.setInformativeText(tr("Do you want to discard your changes and reload the project?"));
    question.setDefaultButton(QMessageBox::No);
    if (question.exec() != QMessageBox::Yes) return false;
    const auto stillOpen = projects.findProject(framework::absoluteFilename(file));
    if (!stillOpen) return false;
    auto close = std::make_shared<framework::DeleteNodeCmd>(*stillOpen);
    if (!close->canExecute()) return false;
    execute(close);
    return startLoad();
  }
  if (const auto& missing = projects.getMissingFootage()) {
    // The project file is good: it stays among the recent projects.
    QMessageBox::information(&mMainWindow, tr("Marquelle"),
                             tr("The movie ") + QFile::decodeName(missing->path.c_str()) +
                                 tr(" used by ") +
                                 QFile::decodeName(missing->projectFile.c_str()) +
                                 tr(" was not found"),
                             QMessageBox::Ok);
    return false;
  }
  ui::showDetailsMessageBox(
      &mMainWindow, tr("Marquelle"),
      tr("The file: ") + path +
          tr(" was not found or is not recognised as a valid Marquelle project file"),
      QString(), QString::fromStdString(projects.getLoadError()), QMessageBox::Ok,
      QMessageBox::Ok);
  // The file is missing or does not read as a project: it leaves the history.
  FileSettings::removeFromProjectHistory(path);
  updateRecentFileMenus();
  return false;
}

void MainCommandHandler::handleSaveAs() {
  endLivePreviews();
  guarded(mMainWindow.getForm().actionFileSaveAs->text(), [this] { saveAs(); });
}

void MainCommandHandler::saveAs() {
  using SaveAs = framework::SaveAsCommand<models::Project>;
  const auto command =
      std::dynamic_pointer_cast<SaveAs>(findCommandOfAction(mMainWindow.getForm().actionFileSaveAs));
  if (!command) return;
  auto* project = dynamic_cast<models::Project*>(command->subject());
  core::exception::throwUnless(project != nullptr,
                               "failed to get project node from saveas command");
  QString directory = FileSettings::getOpenDirectory();
  try {
    if (models::VideoClipModel* clip = project->getVideoClipModel())
      if (const core::movie::Movie* movie = clip->getMovie())
        directory = QFile::decodeName(movie->getDirectory().c_str());
  } catch (...) {
    // A project without a clip whose movie opens proposes the open directory.
  }
  QString path = QFileInfo(QDir(directory), project->getPlainName()).absoluteFilePath();
  if (!path.endsWith(kProjectFileExtension)) path += kProjectFileExtension;
  if (!askSaveFilename(path)) return;
  path = withProjectExtension(path);
  command->setFilename(toFileSystemPath(path));
  if (command->canExecute()) {
    command->setUseRelativePaths(true);
    execute(command);
    if (command->getState() == framework::Command::Executed) rememberProject(path);
    clearActions();
    bindSubjectActions();
    return;
  }
  QMessageBox::information(&mMainWindow, tr("Marquelle"), tr("Invalid file: ") + path,
                           QMessageBox::Ok);
}

bool MainCommandHandler::askSaveFilename(QString& path) {
  path = QFileDialog::getSaveFileName(&mMainWindow, tr("Save Marquelle Project File"), path,
                                      saveFilter());
  if (path.isEmpty()) return false;
  // The file that will be written: a typed name without an extension is saved with the project
  // extension. It enters the history once its save has succeeded (rememberProject).
  path = withProjectExtension(path);
  return true;
}

void MainCommandHandler::rememberProject(const QString& path) {
  FileSettings::addToProjectHistory(path);
  updateRecentFileMenus();
}

void MainCommandHandler::findModifiedProjects(std::vector<models::Project*>& ready,
                                              std::vector<models::Project*>& needName) {
  ready.clear();
  needName.clear();
  if (const auto saveAll = saveAllOf(projectsOf(mMainWindow)))
    saveAll->findModifiedProjects(ready, needName);
}

void MainCommandHandler::handleSaveAll() {
  endLivePreviews();
  guarded(mMainWindow.getForm().actionFileSaveAll->text(), [this] { saveAll(); });
}

bool MainCommandHandler::saveAll() {
  for (;;) {
    std::vector<models::Project*> ready;
    std::vector<models::Project*> needName;
    findModifiedProjects(ready, needName);
    if (ready.empty() && needName.empty()) return true;
    models::commands::SaveAllCmd::ProjectPaths paths;
    for (models::Project* project : needName) {
      QString path;
      if (!askSaveFilename(path)) return false;
      paths[project] = toFileSystemPath(withProjectExtension(path));
    }
    const auto command = saveAllOf(projectsOf(mMainWindow));
    if (!command) return false;
    command->setProjects(paths);
    if (command->canExecute()) {
      execute(command);
      // A save as that succeeded gave its project the file; one that failed gave it back.
      for (const auto& [project, file] : paths)
        if (project->getFilename() == framework::absoluteFilename(file) && !project->isModified())
          rememberProject(QFile::decodeName(file.c_str()));
      findModifiedProjects(ready, needName);
      return ready.empty() && needName.empty();
    }
    if (QMessageBox::question(&mMainWindow, tr("Marquelle"), tr("Unable to save all projects"),
                              QMessageBox::Retry | QMessageBox::Cancel,
                              QMessageBox::NoButton) != QMessageBox::Retry)
      return false;
  }
}

void MainCommandHandler::handleClose() {
  auto* action = qobject_cast<QAction*>(sender());
  const CommandPtr command = action ? findCommandOfAction(action) : CommandPtr();
  auto* close = dynamic_cast<framework::DeleteNodeCmd*>(command.get());
  if (!close) {
    handle();
    return;
  }
  guarded(action->text(), [&] {
    if (auto* project = dynamic_cast<models::Project*>(close->getNode()))
      if (project->isModified() && !askSaveBeforeClose(*project)) return;
    close->setSelection(mMainWindow.getCurrentSelection());
    execute(command);
  });
}

bool MainCommandHandler::askSaveBeforeClose(models::Project& project) {
  QMessageBox question(QMessageBox::Warning, QString(), tr("The project has been modified."),
                       QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
  question.setInformativeText(tr("Do you want to save your changes?"));
  question.setDefaultButton(QMessageBox::Save);
  switch (question.exec()) {
    case QMessageBox::Save: {
      auto save = std::make_shared<framework::SaveCommand<models::Project>>(project);
      if (save->canExecute()) {
        execute(save);
      } else {
        saveAs();
      }
      // A save that was cancelled or failed keeps the project open with its changes.
      return !project.isModified();
    }
    case QMessageBox::Discard:
      return true;
    default:
      return false;
  }
}

bool MainCommandHandler::confirmQuit() {
  endLivePreviews();
  // Both questions come before anything is given up: cancelling the running commands cannot be
  // taken back, so it waits until the quit is certain.
  framework::Controller& controller = mMainWindow.getController();
  const std::vector<CommandPtr> running = controller.getRunningCommands();
  bool quit = true;
  if (!running.empty() &&
      QMessageBox::question(&mMainWindow, tr("Marquelle"),
                            tr("Discard currently executing commands and quit ?"),
                            QMessageBox::Ok | QMessageBox::Cancel,
                            QMessageBox::NoButton) == QMessageBox::Cancel)
    quit = false;
  std::vector<models::Project*> ready;
  std::vector<models::Project*> needName;
  findModifiedProjects(ready, needName);
  if (!ready.empty() || !needName.empty()) {
    switch (QMessageBox::question(&mMainWindow, tr("Marquelle"),
                                  tr("Would you like to save your unsaved projects ?"),
                                  QMessageBox::SaveAll | QMessageBox::Discard | QMessageBox::Cancel,
                                  QMessageBox::NoButton)) {
      case QMessageBox::SaveAll:
        // Unsaved work stays with the window when the save is abandoned or fails.
        quit = saveAll() && quit;
        break;
      case QMessageBox::Cancel:
        quit = false;
        break;
      default:
        break;
    }
  }
  if (quit)
    for (const CommandPtr& command : running) controller.cancel(command);
  return quit;
}

void MainCommandHandler::handleExit() {
  guarded(mMainWindow.getForm().actionFileExit->text(), [this] {
    // The window's close asks (closeEvent); once it is closed, the quit closes whatever else is
    // shown. Asking here and then quitting asked twice: the quit closes the still-shown window,
    // whose close asks again.
    if (mMainWindow.close()) QCoreApplication::quit();
  });
}

void MainCommandHandler::handleRename() {
  guarded(mMainWindow.getForm().actionRename->text(),
          [this] { rename(mMainWindow.getForm().actionRename); });
}

void MainCommandHandler::rename(QAction* action) {
  const auto command = std::dynamic_pointer_cast<framework::RenameCmd>(findCommandOfAction(action));
  if (!command) return;
  const QString current = command->getSubjectName();
  bool accepted = false;
  const QString name = QInputDialog::getText(&mMainWindow, tr("New Name"), tr("name:"),
                                             QLineEdit::Normal, current, &accepted);
  if (!accepted || name.isEmpty() || name == current) return;
  command->setNewName(name);
  execute(command);
}

void MainCommandHandler::updateRecentFileMenus() {
  const QStringList projects = FileSettings::getProjectHistory();
  const QStringList imports = FileSettings::getImportHistory();
  // The entries go with their menus (later: one of them may be the sender being handled).
  for (QAction* action : mRecentImportActions + mRecentProjectActions) action->deleteLater();
  mRecentImportActions.clear();
  mRecentProjectActions.clear();
  Ui_MainWindow& form = mMainWindow.getForm();
  if (!imports.isEmpty()) {
    form.menuRecentImports->clear();
    for (const QString& path : imports)
      addRecentFileAction(*form.menuRecentImports, path, mRecentImportActions);
  }
  if (!projects.isEmpty()) {
    form.menuRecentProjects->clear();
    for (const QString& path : projects)
      addRecentFileAction(*form.menuRecentProjects, path, mRecentProjectActions);
  }
}

void MainCommandHandler::addRecentFileAction(QMenu& menu, const QString& path,
                                             QList<QAction*>& actions) {
  auto* action = new QAction(QFileInfo(path).fileName(), this);
  action->setData(path);
  action->setStatusTip(path);
  connect(action, &QAction::triggered, this, &MainCommandHandler::openRecentFile);
  actions.append(action);
  menu.addAction(action);
}

void MainCommandHandler::openRecentFile() {
  auto* action = qobject_cast<QAction*>(sender());
  if (!action) return;
  const QString path = action->data().toString();
  guarded(action->text(), [&] {
    if (mRecentProjectActions.contains(action)) {
      loadProject(path);
    } else if (mRecentImportActions.contains(action)) {
      if (QFileInfo(path).isDir())
        importFiles<1>({path});
      else
        importFiles<0>({path});
    }
  });
}

}  // namespace marquelle::app
