// The import flows of the main command handler: the import dialog with its remembered directory,
// filter and size, the import commands and their reports, and the creation of a project followed
// by the validation of its clip.

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "app/file_settings.h"
#include "app/framework/selection.h"
#include "app/main_command_handler.h"
#include "app/main_window.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/close_cmd.h"
#include "app/models/commands/file_import_cmd.h"
#include "app/models/commands/validate_clip_cmd.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/project.h"
#include "app/ui/details_message_box.h"
#include "app/ui/file_filters.h"
#include "app/ui/tree_view.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"
#include "core/movie/movie_factory.h"
#include "ui_main_window.h"

namespace marquelle::app {

using framework::CommandPtr;
namespace commands = models::commands;

namespace {

// The settings that tell one import dialog from another; askImportFiles reads them to set up a
// dialog that the three imports otherwise share.
struct ImportKind {
  const char* caption;
  QFileDialog::FileMode mode;
  int filters;  // ui::FileFilterKind bits; 0 for none
};

// The row number is the kind passed to askImportFiles, and each handler uses the same number as
// the template argument of importFiles, which casts it to commands::ImportType. Reordering rows
// therefore means changing the handlers too. The captions are only marked for translation here;
// tr() looks them up when the dialog is built.
const ImportKind kImportKinds[] = {
    {QT_TRANSLATE_NOOP("MainCommandHandler", "Select a movie file"), QFileDialog::ExistingFile,
     ui::MovieFileFilters},
    {QT_TRANSLATE_NOOP("MainCommandHandler",
                       "Select a directory containing numbered image files"),
     QFileDialog::Directory, 0},
    {QT_TRANSLATE_NOOP("MainCommandHandler", "Select a list of image files "),
     QFileDialog::ExistingFiles, ui::ImageFileFilters},
};

}  // namespace

void MainCommandHandler::handleImportMovie() {
  guarded(mMainWindow.getForm().actionImportMovie->text(), [this] {
    QStringList files;
    if (askImportFiles(0, files)) importFiles<0>(files);
  });
}

void MainCommandHandler::handleImportDirectory() {
  guarded(mMainWindow.getForm().actionImportDirectory->text(), [this] {
    QStringList files;
    if (askImportFiles(1, files)) importFiles<1>(files);
  });
}

void MainCommandHandler::handleImportImages() {
  guarded(mMainWindow.getForm().actionImportImages->text(), [this] {
    QStringList files;
    if (askImportFiles(2, files)) importFiles<2>(files);
  });
}

// Returns true only when files can go straight to importFiles. The kind is used as an index
// without a check, so it must be 0, 1 or 2. A false result can still leave files filled, as with a
// single picked image, so callers must go by the result and not by the list.
bool MainCommandHandler::askImportFiles(int kind, QStringList& files) {
  const ImportKind& import = kImportKinds[kind];
  QFileDialog dialog(&mMainWindow, tr(import.caption), QString(), QString());
  dialog.setFileMode(import.mode);
  dialog.setDirectory(QFileInfo(FileSettings::getImportDirectory()).absoluteFilePath());
  if (import.filters != 0) {
    const QStringList filters = ui::makeFileFilters(import.filters);
    dialog.setNameFilters(filters);
    // All kinds share one remembered filter, so it may come from another kind of import and be
    // absent from this list. The first filter is then selected instead.
    const QString remembered = FileSettings::getImportFilter();
    dialog.selectNameFilter(!remembered.isEmpty() && filters.contains(remembered)
                                ? remembered
                                : filters.first());
    dialog.setOption(QFileDialog::HideNameFilterDetails, false);
  }
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setHistory(FileSettings::getImportHistory());
  dialog.restoreGeometry(FileSettings::getImportDialogGeometry());
  if (dialog.exec() != QDialog::Accepted) return false;
  // These are stored on acceptance, before the selection is checked: a selection refused below
  // still moves the directory the next dialog opens in. Cancelling changes nothing.
  FileSettings::setImportDirectory(dialog.directory().absolutePath());
  FileSettings::setImportFilter(dialog.selectedNameFilter());
  FileSettings::setImportDialogGeometry(dialog.saveGeometry());
  files = dialog.selectedFiles();
  if (files.isEmpty()) return false;
  // The test follows the filter chosen in the dialog, not the kind: under an image filter one file
  // is refused and two are accepted.
  if (ui::isImageFilter(dialog.selectedNameFilter()) && files.size() < 2) {
    QMessageBox::information(&mMainWindow, tr("Multiple images needed"),
                             tr("Please select at least 2 image files"), QMessageBox::Ok);
    return false;
  }
  return true;
}

// Runs the import on a clone of the matching prototype command held by the import root, so the
// files and selection set here belong to this run alone. Without such a prototype it returns
// silently. Menu entries for recent imports also come through here, with a list of one path.
template <int Kind>
void MainCommandHandler::importFiles(const QStringList& files) {
  using Import = commands::FileImportCmd<static_cast<commands::ImportType>(Kind)>;
  if (files.isEmpty()) return;
  framework::BaseNode& root = *mMainWindow.getImportBinding().getRoot();
  std::shared_ptr<Import> command;
  for (int i = 0; i < root.commandCount() && !command; ++i)
    if (auto* prototype = dynamic_cast<Import*>(&root.command(i)))
      command = std::dynamic_pointer_cast<Import>(prototype->clone());
  if (!command) return;
  std::vector<std::string> paths;
  for (const QString& file : files) paths.push_back(toFileSystemPath(file));
  command->setFiles(paths);
  command->setSelection(&mMainWindow.getImportBinding().getSelection());
  if (command->canExecute()) {
    // A history entry holds one path, so a list of several images is not remembered. The entry is
    // added before the command runs and does not depend on its outcome.
    if (files.size() == 1) {
      FileSettings::addToImportHistory(files.first());
      updateRecentFileMenus();
    }
    execute(command);
    return;
  }
  // Reached only when the command refuses the files. A reason from checkMovieFiles takes
  // precedence; if it is empty, the wording depends on whether one file or several were given.
  const QString error = QString::fromStdString(core::movie::checkMovieFiles(paths));
  QString report;
  if (!error.isEmpty())
    report = tr("The file \"") + files.first() + tr("\" can not be opened:") + "\n" + error;
  else if (files.size() == 1)
    report = tr("The file \"") + files.first() +
             tr("\" was not found or was not recognised as a movie file");
  else
    report = tr("The files \"") + files.first() + " ... " +
             tr(" were not found or not recognised as valid image files");
  QMessageBox::information(&mMainWindow, tr("Marquelle"), report, QMessageBox::Ok);
  FileSettings::removeFromImportHistory(files.first());
  updateRecentFileMenus();
}

// The template body is visible only in this source file, while openRecentFile, defined in another,
// calls kinds 0 and 1. These instantiations give the linker something to find; a new kind used
// from elsewhere needs its own line.
template void MainCommandHandler::importFiles<0>(const QStringList& files);
template void MainCommandHandler::importFiles<1>(const QStringList& files);
template void MainCommandHandler::importFiles<2>(const QStringList& files);

void MainCommandHandler::handleCreateProject() {
  auto* action = qobject_cast<QAction*>(sender());
  if (!action) {
    handle();
    return;
  }
  guarded(action->text(), [&] { createProject(action); });
}

// The command does not hand back what it created: the project is read from getSubject() after
// execution, and if that is not a project no validation starts. Only the first child that is an
// AnalysableNode is validated.
void MainCommandHandler::createProject(QAction* action) {
  const CommandPtr command = findCommandOfAction(action);
  auto* create = dynamic_cast<framework::NodeCommand*>(command.get());
  if (!create) {
    handle();
    return;
  }
  create->setSelection(&mMainWindow.getProjectBinding().getSelection());
  execute(command);
  auto* project = dynamic_cast<models::Project*>(getSubject());
  if (!project) return;
  for (int i = 0; i < project->childCount(); ++i) {
    const auto clip = std::dynamic_pointer_cast<models::AnalysableNode>(project->child(i));
    if (!clip) continue;
    auto validate = std::make_shared<commands::ValidateClipCmd>(*clip);
    // Connected before execute, so that a validation finishing during that call is still reported.
    core::exception::throwUnless(
        connect(validate.get(), &framework::Command::finished, this,
                &MainCommandHandler::handleMovieValidationFinished),
        "failed to connect movie validation command signal");
    execute(validate);
    return;
  }
}

// Receives the end of the validation started by createProject. A cancelled or failed validation
// closes the whole project; a completed one reports the dropped frames, or stays silent if there
// were none.
void MainCommandHandler::handleMovieValidationFinished(framework::Command* command) {
  auto* validate = dynamic_cast<commands::ValidateClipCmd*>(command);
  auto* node = validate ? dynamic_cast<models::BaseMovieNode*>(validate->subject()) : nullptr;
  if (!node) return;
  guarded(validate->name(), [&] {
    const int state = validate->getState();
    if (state == framework::Command::Cancelled || state == framework::Command::ExecuteFailed) {
      // The search starts at the node itself and climbs through its parents, closing the nearest
      // project. If there is none, nothing is closed.
      for (framework::BaseNode* at = node; at; at = at->parent())
        if (auto* project = dynamic_cast<models::Project*>(at)) {
          execute(std::make_shared<commands::CloseCmd>(*project));
          return;
        }
      return;
    }
    const core::sequence::Sequence& unreadable = validate->getUnreadableFrames();
    if (unreadable.size() == 0) return;
    const QString frames = QString::fromStdString(unreadable.toString(1));
    // Stays empty when the node has no clip or the clip has no movie; the report is still shown,
    // with nothing between the quotes.
    QString movie;
    if (models::VideoClipModel* clip = node->getVideoClipModel())
      if (const core::movie::Movie* opened = clip->getMovie())
        movie = QString::fromStdString(opened->getDisplayName());
    // Picks singular or plural for both texts: one unreadable frame gives "Frame ... was
    // unreadable", three give "Frames ... were unreadable".
    const bool one = unreadable.size() == 1;
    const QString text =
        one ? tr("A frame from the movie \"") + movie +
                  tr(" is unreadable. It has been dropped from the clip.")
            : tr("Some frames from the movie \"") + movie +
                  tr(" are unreadable. They have been dropped from the clip.");
    const QString informative = one ? tr("Frame ") + frames + tr(" was unreadable")
                                    : tr("Frames ") + frames + tr(" were unreadable");
    ui::showDetailsMessageBox(&mMainWindow, tr("Problems creating a project"), text, informative,
                              QString(), QMessageBox::Ok, QMessageBox::Ok);
    mMainWindow.getForm().projectTreeView->activateWindow();
    mMainWindow.getProjectBinding().getSelection().select(node);
  });
}

}  // namespace marquelle::app
