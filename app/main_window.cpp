/*
 * Builds the main window, routes tree selections through it and takes it down again. The
 * constructor makes the form, then the command handler, then the two tree bindings, since the
 * bindings need both the form's views and the handler; only then does it connect signals and
 * restore settings. A selection in either tree arrives in handleSelectionChanged, which empties
 * the other tree and passes the news on to the views and the handler. Closing saves the settings
 * before asking whether to quit. The destructor deletes the widgets ahead of the controller, the
 * handler and the trees they use.
 */
#include "app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QWhatsThis>

#include <iostream>
#include <vector>

#include "app/framework/controller.h"
#include "app/framework/meta_types.h"
#include "app/framework/selection.h"
#include "app/framework/tree.h"
#include "app/about_dialog.h"
#include "app/help/help_window.h"
#include "app/welcome_dialog.h"
#include "app/main_command_handler.h"
#include "app/models/nodes/base_movie_node.h"
#include "app/models/nodes/import_export_node.h"
#include "app/models/nodes/meta_types.h"
#include "app/models/nodes/projects.h"
#include "app/models/persistence/archived_forms.h"
#include "app/ui/progress_delegate.h"
#include "app/views/view_resources.h"
#include "core/exception/exception.h"
#include "ui_main_window.h"

// Q_INIT_RESOURCE names a function of the global namespace; the icons are in a static library.
static void registerMainWindowResources() { Q_INIT_RESOURCE(main_window); }

namespace marquelle::app {

namespace {

// One flag for the program: clearing the other tree's selection must not come back into the slot.
bool sSelectionReentry = false;

const QString kWindowState = "WindowState";
const QString kWindowGeometry = "WindowGeom";
// Built from kWindowGeometry, which must stay defined above it: constants of one file are
// initialised from top to bottom.
const QString kProjectColumnWidth = kWindowGeometry + "/ProjectTreeCol1Width";
const QString kImportColumnWidth = kWindowGeometry + "/ImportAreaCol1Width";
const QString kCommandStackLimit = "CommandStackLimit";
// Written with the saved dock layout and compared on restore. After a change of this number
// restoreState refuses older layouts, and the docks are sized as on a first run.
constexpr int kStateVersion = 2;
constexpr int kDefaultUndoLimit = 50;
// More undo steps than anyone takes back; a larger number is a damaged setting.
constexpr int kLargestUndoLimit = 10000;

}  // namespace

// An absent key gives an invalid QVariant, whose toInt reports failure just as text like "abc"
// does, so both end in the default. 10000 is still accepted, 10001 gives 50. The default QSettings
// finds its store by the organization and application names, so those must be set before the call.
int readUndoLimit() {
  bool isNumber = false;
  const int limit = QSettings().value(kCommandStackLimit).toInt(&isNumber);
  if (!isNumber || limit < 1 || limit > kLargestUndoLimit) return kDefaultUndoLimit;
  return limit;
}

TreeViewBinding::TreeViewBinding(framework::Controller& controller, const RootFactory& makeRoot,
                                 ui::TreeView& view, MainWindow& window,
                                 const std::shared_ptr<ui::CommandHandler>& handler,
                                 bool progress)
    : mTree(std::make_unique<framework::Tree>(&controller, progress)) {
  // The factory receives the tree, so the tree has to exist before its root; the root is handed
  // back to the tree two lines on.
  mRoot = makeRoot(mTree.get());
  mSelection = std::make_unique<framework::Selection>(mTree.get());
  mTree->setRoot(mRoot);
  view.setModel(mTree.get());
  // Must follow setModel: a Qt view accepts only a selection model that works on its current
  // model, and setModel installs a fresh selection model of its own.
  view.setSelectionModel(mSelection.get());
  if (progress) {
    const int column = mTree->progressColumn();
    // The view does not take ownership of a delegate; being its parent is what gets the delegate
    // deleted.
    view.setItemDelegateForColumn(column, new ui::ProgressDelegate(column, &view));
  }
  view.addCommandHandler(handler);
  // Both bindings connect to the same slot, which tells them apart by the signal's sender.
  QObject::connect(mSelection.get(), &framework::Selection::selectionChanged, &window,
                   &MainWindow::handleSelectionChanged);
}

// Resets only this binding's reference to the root; a node that something else still holds lives
// on.
TreeViewBinding::~TreeViewBinding() {
  mRoot.reset();
  mSelection.reset();
  mTree.reset();
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      mUi(new Ui_MainWindow),
      mController(std::make_unique<framework::Controller>(10)) {
  registerMainWindowResources();
  views::initViewResources();
  // The types are registered ahead of the connections, because a queued connection can carry only
  // argument types that Qt's meta-type system knows.
  framework::registerMetaTypes();
  models::registerMetaTypes();
  // The name is spelled as in the declaration of selectionModelChanged, without the outer
  // namespaces, so that a lookup by that spelling finds the type.
  qRegisterMetaType<framework::Selection*>("framework::Selection*");
  models::persistence::registerArchivedForms();
  // The 3-D panel of the form connects to the controller in its constructor.
  framework::Controller::setInstance(mController.get());
  // These names decide where a default-constructed QSettings reads and writes, so they come before
  // restoreSettings; changing one leaves the stored settings behind.
  QCoreApplication::setOrganizationName(tr("Brenwick Labs"));
  QCoreApplication::setOrganizationDomain(tr("brenwicklabs.com"));
  QCoreApplication::setApplicationName(tr("Marquelle 1"));

  mUi->setupUi(this);
  // The shortcuts are set after setupUi, which creates the actions and gives them the form's own
  // shortcuts.
  mUi->actionEditRedo->setShortcut(QKeySequence(tr("Ctrl+Y")));
  mUi->actionRemove->setShortcut(QKeySequence(Qt::Key_Delete));
  mUi->actionHelp->setShortcut(QKeySequence(Qt::Key_F1));
  mUi->menuHelp->addAction(QWhatsThis::createAction(this));
  // A refused entry tells why in its tooltip (and in the status bar, as every entry does).
  for (QMenu* menu : {mUi->menuFile, mUi->menuEdit, mUi->menuCreate, mUi->menuClip})
    menu->setToolTipsVisible(true);

  // Neither binding exists yet, so the handler's constructor must not call getImportBinding or
  // getProjectBinding, which dereference them.
  mCommandHandler = std::make_shared<MainCommandHandler>(*this);
  mImportBinding = std::make_unique<TreeViewBinding>(
      *mController,
      [](framework::Tree* tree) { return std::make_shared<models::ImportExportNode>(tree); },
      *mUi->moviesTreeView, *this, mCommandHandler, true);
  framework::Selection* importSelection = &mImportBinding->getSelection();
  mProjectBinding = std::make_unique<TreeViewBinding>(
      *mController,
      [importSelection](framework::Tree* tree) {
        // The project root is given the import tree's selection, so the import binding is made
        // first and, in the destructor, reset last.
        return std::make_shared<models::Projects>(tree, importSelection);
      },
      *mUi->projectTreeView, *this, mCommandHandler, true);

  MainCommandHandler* handler = mCommandHandler.get();
  framework::Controller* controller = mController.get();
  // The chain stops at the first connection that fails. Qt calls the slots of one signal in the
  // order they were connected, so a new selection reaches the frame and scene views before the
  // handler, and the clip view last. Errors are queued: the handler reports them from the event
  // loop, not from within the controller's own call.
  const bool connected =
      connect(this, &MainWindow::selectionChanged, mUi->frame,
              &views::MovieSelectionHandler::newSelection) &&
      connect(this, &MainWindow::selectionChanged, mUi->scene,
              &views::MovieSelectionHandler::newSelection) &&
      connect(this, &MainWindow::selectionChanged, handler,
              &ui::CommandHandler::selectionChanged) &&
      connect(this, &MainWindow::selectionChanged, mUi->videoClipPosition,
              &views::MovieSelectionHandler::newSelection) &&
      connect(this, &MainWindow::selectionChanged, mUi->clip,
              &views::MovieSelectionHandler::newSelection) &&
      connect(mUi->actionEditUndo, &QAction::triggered, controller,
              &framework::Controller::undo) &&
      connect(mUi->actionEditRedo, &QAction::triggered, controller,
              &framework::Controller::redo) &&
      connect(controller, qOverload<bool>(&framework::Controller::canUndo), mUi->actionEditUndo,
              &QAction::setEnabled) &&
      connect(controller, qOverload<bool>(&framework::Controller::canRedo), mUi->actionEditRedo,
              &QAction::setEnabled) &&
      connect(controller, &framework::Controller::undoName, this, &MainWindow::setUndoText) &&
      connect(controller, &framework::Controller::redoName, this, &MainWindow::setRedoText) &&
      connect(controller, &framework::Controller::errorOccured, handler,
              &MainCommandHandler::handleErrorOccured, Qt::QueuedConnection) &&
      connect(mUi->clip, &views::FrameSelectorManager::selectionChanged, this,
              &MainWindow::checkEnablement) &&
      // What the selected frames allow (Drop Frames, Create Subclip, the selected-frame
      // analysis and render) changes with them, whether or not the current frame moves.
      connect(mUi->clip, &views::FrameSelectorManager::selectionChanged, handler,
              &MainCommandHandler::handleFrameSelectionChange) &&
      connect(mUi->actionViewReset, &QAction::triggered, mUi->frame,
              &views::MovieViewer::reset) &&
      connect(mUi->actionViewZoomIn, &QAction::triggered, mUi->frame,
              &views::MovieViewer::toggleZoomIn) &&
      connect(mUi->actionViewZoomOut, &QAction::triggered, mUi->frame,
              &views::MovieViewer::toggleZoomOut) &&
      connect(mUi->actionViewReset, &QAction::triggered, mUi->scene,
              &views::GeometryManager::reset) &&
      connect(mUi->actionViewZoomIn, &QAction::triggered, mUi->scene,
              &views::GeometryManager::toggleZoomIn) &&
      connect(mUi->actionViewZoomOut, &QAction::triggered, mUi->scene,
              &views::GeometryManager::toggleZoomOut) &&
      connect(mUi->actionAboutMarquelle, &QAction::triggered, this,
              &MainWindow::showAboutDialog) &&
      connect(mUi->actionWelcome, &QAction::triggered, this, &MainWindow::showWelcome);
  core::exception::throwUnless(connected, "failed to connect main window signals");

  // Holds the handler by plain pointer. That is valid because the destructor deletes the views
  // before it resets mCommandHandler.
  const views::ActionLookup lookup = [handler](const framework::Command& command) {
    return handler->findActionOfCommand(command);
  };
  mUi->clip->setActionLookup(lookup);
  mUi->scene->setActionLookup(lookup);
  mUi->frame->setActionLookup(lookup);

  // The state of an empty history; from here on the controller's canUndo and canRedo signals
  // switch both actions.
  mUi->actionEditRedo->setEnabled(false);
  mUi->actionEditUndo->setEnabled(false);
  mUi->actionViewStatusBar->setChecked(true);
  mUi->actionViewProject->setChecked(true);
  mUi->actionViewClips->setChecked(true);
  mUi->actionViewFrame_Selector->setChecked(true);

  views::FrameSelectorManager* selector = mUi->clip;
  // Set for the class, not for one node, and it captures a widget, so it must be cleared before
  // that widget is deleted.
  models::BaseMovieNode::setFrameSelectionGetter(
      [selector] { return selector->getSelectionModel(); });

  setupHelpMenu();
  restoreSettings();
  // A restored layout may have had these docks hidden; each start shows them again.
  mUi->frameSelectorDockWidget->setVisible(true);
  mUi->importExportDockWidget->setVisible(true);
  mUi->projectDockWidget->setVisible(true);
  checkEnablement();
  mCommandHandler->checkActionEnablement();
}

MainWindow::~MainWindow() {
  // The views, the tree views and the frame selection getter let go of the nodes while the nodes
  // are still there.
  models::BaseMovieNode::setFrameSelectionGetter({});
  // One child may take another with it.
  std::vector<QPointer<QWidget>> children;
  // A QPointer turns null when its widget is destroyed, and deleting null does nothing, so a child
  // that went with another is not deleted twice.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    children.emplace_back(child);
  // Left to the QWidget destructor, the children would go only after the members, when the models
  // they show were gone.
  for (const QPointer<QWidget>& child : children) delete child.data();
  delete mUi;
  // Unpublished before the controller is destroyed, so that the global instance does not point to
  // a dead object.
  framework::Controller::setInstance(nullptr);
  mHelpWindow.reset();
  // Commands in the undo history can be the last holders of nodes. With the controller gone first,
  // those nodes are released while their trees still exist.
  mController.reset();
  mCommandHandler.reset();
  mProjectBinding.reset();
  mImportBinding.reset();
}

bool MainWindow::openProject(const QString& path) {
  return mCommandHandler && mCommandHandler->loadProject(path);
}

void MainWindow::showOnStartup() {
  show();
  // Going through the action runs showWelcome, whose dialog is modal: the call returns only when
  // the user has closed it.
  if (WelcomeDialog::isShownOnStartup()) mUi->actionWelcome->trigger();
}

void MainWindow::showAboutDialog() {
  AboutDialog dialog(this);
  dialog.exec();
}

void MainWindow::showWelcome() {
  WelcomeDialog dialog(this);
  dialog.exec();
}

void MainWindow::handleHelp() {
  if (!mHelpWindow) return;
  mHelpWindow->show();
  // Calling show on a minimized window leaves it minimized, hence the extra step.
  if (mHelpWindow->isMinimized()) mHelpWindow->showNormal();
  mHelpWindow->activateWindow();
}

void MainWindow::setupHelpMenu() {
  // Takes the folder beside the one holding the executable: for a program in /opt/demo/bin, dir()
  // gives /opt/demo and the result is /opt/demo/Resources.
  const QDir resources(QFileInfo(QCoreApplication::applicationDirPath()).dir().filePath(
      "Resources"));
  const QString collection = resources.filePath("marquelle.qhc");
  const QString helpFile = resources.filePath("marquelle.qch");
  const bool found = QFileInfo::exists(collection) && QFileInfo::exists(helpFile);
  if (found) {
    try {
      mHelpWindow = std::make_unique<help::HelpWindow>(collection, tr("Marquelle Help"));
      mHelpWindow->hide();
      // Inside the try block, so a failed connection ends like a damaged collection: no help
      // window and a disabled entry.
      core::exception::throwUnless(
          static_cast<bool>(connect(mUi->actionHelp, &QAction::triggered, this,
                                    &MainWindow::handleHelp)),
          "failed to connect help window signals");
      return;
    } catch (const core::exception::Exception& error) {
      // A damaged collection leaves the program without help, not without its window.
      mHelpWindow.reset();
      std::cout << error.what() << std::endl;
    }
  }
  mUi->actionHelp->setText(tr("Help (unavailable)"));
  mUi->actionHelp->setEnabled(false);
  // A damaged collection has said why already: its files were found.
  if (found) return;
  std::cout << "failed to find help resources in \"" << collection.toStdString() << "\" and \""
            << helpFile.toStdString() << "\"" << std::endl;
}

void MainWindow::restoreSettings() {
  QSettings settings;
  // On a first run the stored value is an empty byte array, which restoreState refuses; the result
  // decides below whether the docks need a width.
  const bool stateRestored =
      restoreState(settings.value(kWindowState).toByteArray(), kStateVersion);
  if (!restoreGeometry(settings.value(kWindowGeometry).toByteArray())) {
    // The first run: a good part of the screen, whatever its size, rather than the form's.
    const QRect available = screen()->availableGeometry();
    // Multiplies before dividing, as 4 / 5 alone is 0 in integers: 1920 by 1080 gives 1536 by 864.
    resize(available.width() * 4 / 5, available.height() * 4 / 5);
  }
  const int projectColumn = settings.value(kProjectColumnWidth, 200).toInt();
  mUi->projectTreeView->setColumnWidth(0, projectColumn);
  mUi->moviesTreeView->setColumnWidth(0, settings.value(kImportColumnWidth, 160).toInt());
  if (!stateRestored) {
    // The trees' docks share one column; the progress column beside the names needs the room
    // to show a running command's text and its percentage.
    const int treeWidth = projectColumn + ui::ProgressDelegate::kReadableWidth +
                          mUi->projectTreeView->verticalScrollBar()->sizeHint().width() +
                          2 * mUi->projectTreeView->frameWidth();
    // Only without a restored layout, which brings its own dock widths. The scroll bar counts even
    // while hidden, so its appearance does not cut the progress column: a 200 pixel name column, a
    // 14 pixel bar and a 1 pixel frame make 216 plus kReadableWidth.
    resizeDocks({mUi->projectDockWidget}, {treeWidth}, Qt::Horizontal);
  }
  mController->setUndoLimit(readUndoLimit());
}

void MainWindow::saveSettings() {
  QSettings settings;
  settings.setValue(kWindowState, saveState(kStateVersion));
  settings.setValue(kWindowGeometry, saveGeometry());
  settings.setValue(kProjectColumnWidth, mUi->projectTreeView->columnWidth(0));
  settings.setValue(kImportColumnWidth, mUi->moviesTreeView->columnWidth(0));
}

void MainWindow::handleSelectionChanged(framework::BaseNode* current,
                                        framework::BaseNode* previous) {
  // Clearing the other tree below emits its selectionChanged at once, which lands here again.
  // Without this return the emptied tree would become the current one and clear the new selection.
  if (sSelectionReentry) return;
  // Null when the slot is called directly rather than by a signal; the last branch then forwards
  // the nodes and leaves docks and current selection alone.
  auto* selection = qobject_cast<framework::Selection*>(sender());
  if (selection == &mProjectBinding->getSelection()) {
    mUi->projectDockWidget->setVisible(true);
    mUi->projectDockWidget->raise();
  } else if (selection == &mImportBinding->getSelection()) {
    mUi->importExportDockWidget->setVisible(true);
    mUi->importExportDockWidget->raise();
  } else {
    emit selectionChanged(current, previous);
    return;
  }
  // Runs only when the user changes trees. Picking a movie after a project makes the import
  // selection current, announces the change while the project tree still has its selection, then
  // clears that tree. On the first selection there is no old one to clear.
  if (selection != mCurrentSelection) {
    framework::Selection* old = mCurrentSelection;
    mCurrentSelection = selection;
    emit selectionModelChanged(selection, old);
    sSelectionReentry = true;
    if (old) old->clear();
    sSelectionReentry = false;
  }
  // Emitted last, so receivers find the other tree already empty, and they hear of a change of
  // trees once, not twice.
  emit selectionChanged(current, previous);
}

void MainWindow::checkEnablement() {
  // Each zoom action drives both the frame and the scene view, so one of them being able to zoom
  // is enough.
  const bool zoom = mUi->frame->hasImage() || mUi->scene->canZoom();
  mUi->actionViewReset->setEnabled(zoom);
  mUi->actionViewZoomIn->setEnabled(zoom);
  mUi->actionViewZoomOut->setEnabled(zoom);
}

void MainWindow::setUndoText(const QString& name) {
  // Works on a copy, since remove changes the string in place. A command named "Make Movie
  // File..." reads "Undo Make Movie File", without the dots that announce a dialog.
  mUi->actionEditUndo->setText(tr("&Undo %1").arg(QString(name).remove("...")));
}

void MainWindow::setRedoText(const QString& name) {
  mUi->actionEditRedo->setText(tr("&Redo %1").arg(QString(name).remove("...")));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The help window closes with the main window but goes only once the close is accepted: after
  // a refused close the Help action still opens it.
  if (mHelpWindow) mHelpWindow->close();
  // Saved before the question, so even a close that is then refused stores the current layout and
  // column widths.
  saveSettings();
  if (mCommandHandler && !mCommandHandler->confirmQuit()) {
    // Qt takes a close event as accepted unless told otherwise; ignoring it keeps the window open.
    event->ignore();
    return;
  }
  mHelpWindow.reset();
  QMainWindow::closeEvent(event);
}

}  // namespace marquelle::app
