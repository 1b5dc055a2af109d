#pragma once

// The command handler of the main window: binds the form's actions to the command classes of the
// model (the action table, registered once at construction), decides for the selected node (the
// subject) which prototype each action stands for, whether it is shown and whether it is enabled,
// fills the context menus of the two trees grouped by main menu, keeps the chooser of create
// actions in the edit toolbar, freezes enablement while the selected clip plays, and runs the
// flows around the file, import and error commands: opening, saving, closing and quitting,
// importing and creating a project, the recent-file menus, and the reports of failed commands.
//
// An action that a subject cannot run is hidden (rows registered hidden) or disabled. Slots never
// let an exception out: what a flow throws is reported in the "Oops!" box, what an enablement
// pass throws is logged on "app.shell". The movie node watched for its clip model and the clip
// model watched for its player are held by guarded pointers, so a subject freed while it is
// current (its creation undone from a context menu) is never read again.
//
// One per main window, made by the window after its form and before its trees; GUI thread only.

#include <functional>
#include <string>
#include <typeindex>
#include <vector>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "app/framework/command_ptr.h"
#include "app/ui/command_handler.h"

class QAction;
class QComboBox;
class QMenu;
class QWidget;

namespace marquelle::app::framework {
class BaseNode;
class BaseSubject;
class Command;
}  // namespace marquelle::app::framework

namespace marquelle::app::models {
class BaseMovieNode;
class Project;
class VideoClipModel;
}  // namespace marquelle::app::models

namespace marquelle::app::handlers {
class CueActionDialog;
class RollingShutterPropertiesDialog;
}  // namespace marquelle::app::handlers

namespace marquelle::app {

class MainWindow;

// The extension of the project files this program writes.
extern const char* const kProjectFileExtension;

class MainCommandHandler : public ui::CommandHandler {
  Q_OBJECT

 public:
  // When an action is enabled.
  enum Enablement {
    EnableWhenExecutable = 0,  // a command is bound and can execute
    EnableWhenSubjectIdle = 1,  // a command is bound and its subject is not busy
    EnableUnmanaged = 2,        // always; the handler never changes it
  };

  // Throws core::exception::Exception "failed to connect actionCreate triggered signal" or
  // "failed to connect actionFileExit triggered signal".
  explicit MainCommandHandler(MainWindow& window);
  ~MainCommandHandler() override;

  void setSubject(framework::BaseSubject* subject) override;
  // The base list, then on the import-tree root the recent imports, on the project-tree root the
  // recent projects.
  void createActions(QList<QAction*>& actions, bool includeDisabled) override;
  // Groups the list by the main menus (File, Create, Edit, Clip, View, then the rest); with more
  // than one group, a group of four or more becomes a submenu titled like its menu.
  void addActions(QWidget* widget, bool includeDisabled) override;
  bool handlesSubject(framework::BaseSubject* subject) override;
  // The action of the first row whose command class is exactly the command's dynamic class.
  QAction* findActionOfCommand(const framework::Command& command) override;
  // The subject's prototype bound to the action, or, for rows that search ancestors, the first
  // prototype of the nearest ancestor that the action stands for; a fresh clone either way.
  framework::CommandPtr findCommandOfAction(QAction* action) override;

  // The load flow of File > Open, of the recent-project menu and of the start-up request; true
  // when a load command was started.
  bool loadProject(const QString& path);
  // Whether the program may quit: asks about running commands and about unsaved projects (of
  // the project tree, whatever is selected). Cancel in either question answers false.
  bool confirmQuit();
  // Rebuilds both recent-file menus from the histories.
  void updateRecentFileMenus();

  const QList<QAction*>& getRecentProjectActions() const { return mRecentProjectActions; }
  const QList<QAction*>& getRecentImportActions() const { return mRecentImportActions; }
  // Whether a row of the action table binds the action.
  bool isRegistered(const QAction* action) const;

 public slots:
  void checkActionEnablement() override;
  void failed(const framework::CommandPtr& command, const QString& message) override;

  void handlePlayStateChange(bool playing);
  void handleFrameSelectionChange();
  void handleClipDestroyed();
  void handleClipModelChanged();
  void handleSubjectChanged(const framework::BaseSubject& subject, bool undone);
  void handleCreate();
  void handleCreateDelete();
  void handleCreateDelete(const framework::CommandPtr& command);

  // The project file flows.
  void handleErrorOccured(const framework::CommandPtr& command, const QString& message);
  void handleOpen();
  void handleSaveAs();
  void handleSaveAll();
  void handleClose();
  void handleExit();
  void handleRename();
  void openRecentFile();

  // The import flows and the creation of a project.
  void handleImportMovie();
  void handleImportDirectory();
  void handleImportImages();
  void handleCreateProject();
  void handleMovieValidationFinished(framework::Command* command);

  // The commands that need values from a dialog. Each slot's row of the action table is
  // registered in registerDialogActions (main_command_handler_dialogs.cpp); an action whose row
  // is not registered there stays hidden.
  void handleSelectFrames();
  // Works with nothing selected: the command acts on no node.
  void handleConfigureDiagnostics();
  void handleConfigureAnalysis();
  void handleSetOutputClipProperties();
  void handleSetBackgroundClipProperties();
  void handleSetForegroundClipProperties();
  void handleSetConditionedClipProperties();
  void handleWriteImages();
  void handleWriteMovie();
  void handleCreateConditionedClip();
  // The two that edit their nodes live beside the window (modeless): a new action timing dialog
  // for each request (the previous one closed as a Cancel first); one rolling-shutter dialog,
  // brought forward when asked again.
  void handleCueAction();
  void handleRollingShutter();
  void handleConfigureStream();
  void handleExtendClipLength();
  void handleSetCameraMoveProperties();
  // Save: a rolling-shutter preview is taken back first, so that the file holds the node as it
  // is outside the preview.
  void handleSave();

 private:
  struct ActionRegistration {
    std::type_index commandType;
    QAction* action;
    bool searchAncestors;
    Enablement enablement;
    // The action's text in the form, which it shows while no command is bound to it.
    QString formText;
  };
  using Slot = void (MainCommandHandler::*)();

  template <class CommandClass>
  void registerAction(QAction* action, Slot slot, bool searchAncestors, Enablement enablement,
                      bool hidden) {
    registerAction(std::type_index(typeid(CommandClass)), action, slot, searchAncestors,
                   enablement, hidden);
  }
  void registerAction(std::type_index commandType, QAction* action, Slot slot,
                      bool searchAncestors, Enablement enablement, bool hidden);
  void registerActions();
  // The rows of the dialog-driven commands, and the actions of those not yet registered hidden.
  void registerDialogActions();
  // The modal pattern: the fresh command of the action, of the class; filled by the run function
  // and, when it accepts, handed to the controller. Nothing without such a command.
  template <class CommandClass>
  void runDialog(QAction* action, bool (*run)(CommandClass*), bool importsWritten = false);
  // Rejects (when shown) and deletes the modeless dialogs; called whenever another subject (or
  // none) replaces the current one, not when the same one is set again (a context menu on it).
  void closeModelessDialogs();
  // Takes a rolling-shutter preview back (the dialog closes as a Cancel) before the project is
  // written or the program quits.
  void endLivePreviews();
  const ActionRegistration* findRegistration(const QAction* action) const;

  // Runs the flow; what it throws is reported as the failure of the operation.
  void guarded(const QString& operation, const std::function<void()>& flow);
  void reportError(const QString& operation, const QString& message);
  void checkEnablementPass();
  // The actions that may stand for a command of an ancestor take that command's name, so that
  // they name what they act on (the form's text while they stand for none).
  void nameAncestorActions();
  // Create Subclip and Drop Frames on a project's clip: shown, refused, and saying where
  // subclips are made and frames dropped.
  void tellWhereSubclipsAreMade();
  // Lets go of the movie node and of the clip it showed once the subject is no longer that node
  // (it is going or has gone, or there is none): a child node shows its parent's clip, which
  // outlives it, and that clip's player must not go on steering the actions. True when it did.
  bool letGoOfGoneMovieNode();
  void updateCreateChooser();

  // Project files.
  bool askProjectFilename(QString& path);
  bool askSaveFilename(QString& path);
  // Puts a project file that was written or opened at the top of the recent projects.
  void rememberProject(const QString& path);
  void findModifiedProjects(std::vector<models::Project*>& ready,
                            std::vector<models::Project*>& needName);
  bool askSaveBeforeClose(models::Project& project);
  void rename(QAction* action);
  void saveAs();
  bool saveAll();
  void addRecentFileAction(QMenu& menu, const QString& path, QList<QAction*>& actions);

  // Imports.
  bool askImportFiles(int kind, QStringList& files);
  template <int Kind>
  void importFiles(const QStringList& files);
  void createProject(QAction* action);

  MainWindow& mMainWindow;
  QPointer<models::VideoClipModel> mClipModel;
  QPointer<models::BaseMovieNode> mMovieNode;
  std::vector<std::function<bool(framework::BaseSubject*)>> mSubjectTests;
  std::vector<ActionRegistration> mRegistrations;
  QList<QAction*> mRecentImportActions;
  QList<QAction*> mRecentProjectActions;
  QPointer<QComboBox> mCreateChooser;
  QList<QAction*> mCreateActions;
  bool mCreateChooserFilled = false;
  QList<QAction*> mCreateMenuActions;
  bool mCreateMenuRead = false;
  QList<QAction*> mHiddenActions;
  QList<QAction*> mIdleSubjectActions;
  QPointer<handlers::CueActionDialog> mCueActionDialog;
  QPointer<handlers::RollingShutterPropertiesDialog> mRollingShutterDialog;
};

// A path of the file system as the model's commands take it: the file system's own encoding, so
// that names beyond ASCII survive.
std::string toFileSystemPath(const QString& path);

}  // namespace marquelle::app
