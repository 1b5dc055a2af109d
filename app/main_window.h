#pragma once

// The program's one top-level window. It owns the controller of the whole application (published
// through Controller::setInstance while it lives), the form (main_window.ui), the main command
// handler and the two project trees: the import tree ("Imported movies" dock, an
// ImportExportNode root) and the project tree ("Projects" dock, a Projects root). It hands the
// tree selection to the views of the central area and to the command handler, keeps only one
// tree holding a selection, ties undo and redo to the controller, keeps the zoom actions enabled
// while a view can zoom, and restores and saves its window settings (saved only when the window
// is closed, not on File > Exit; without them the window takes four fifths of the screen and the
// trees' docks room for a readable progress column). GUI thread only; main() makes one on its
// stack.

#include <functional>
#include <memory>

#include <QMainWindow>
#include <QString>

#include "app/framework/base_node.h"

class Ui_MainWindow;
class QCloseEvent;

namespace marquelle::app::framework {
class Controller;
class RootNode;
class Selection;
class Tree;
}  // namespace marquelle::app::framework

namespace marquelle::app::help {
class HelpWindow;
}

namespace marquelle::app::ui {
class CommandHandler;
class TreeView;
}  // namespace marquelle::app::ui

namespace marquelle::app {

class MainCommandHandler;
class MainWindow;

// One tree view bound to its model: the tree, its selection and its root. The root goes first,
// then the selection, then the tree.
class TreeViewBinding {
 public:
  using RootFactory = std::function<framework::BaseNodePtr(framework::Tree*)>;

  // With progress the tree shows its progress column, drawn by a progress delegate.
  TreeViewBinding(framework::Controller& controller, const RootFactory& makeRoot,
                  ui::TreeView& view, MainWindow& window,
                  const std::shared_ptr<ui::CommandHandler>& handler, bool progress);
  ~TreeViewBinding();

  framework::Tree& getTree() const { return *mTree; }
  framework::Selection& getSelection() const { return *mSelection; }
  const framework::BaseNodePtr& getRoot() const { return mRoot; }

 private:
  std::unique_ptr<framework::Tree> mTree;
  std::unique_ptr<framework::Selection> mSelection;
  framework::BaseNodePtr mRoot;
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Throws core::exception::Exception "failed to connect main window signals" when a connection
  // of the views, the controller or the actions fails.
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Opens the project file as File > Open does; false when no load started.
  bool openProject(const QString& path);
  // Shows the window, and the welcome window when the user keeps it at start-up.
  void showOnStartup();

  Ui_MainWindow& getForm() const { return *mUi; }
  framework::Controller& getController() const { return *mController; }
  MainCommandHandler& getCommandHandler() const { return *mCommandHandler; }
  TreeViewBinding& getImportBinding() const { return *mImportBinding; }
  TreeViewBinding& getProjectBinding() const { return *mProjectBinding; }
  // The selection of the tree that last reported a selection; null before either did.
  framework::Selection* getCurrentSelection() const { return mCurrentSelection; }

 signals:
  void selectionModelChanged(framework::Selection* current, framework::Selection* previous);
  void selectionChanged(framework::BaseNode* current, framework::BaseNode* previous);

 public slots:
  void checkEnablement();
  void handleSelectionChanged(framework::BaseNode* current, framework::BaseNode* previous);
  void setUndoText(const QString& name);
  void setRedoText(const QString& name);
  void showAboutDialog();
  void showWelcome();
  void handleHelp();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void restoreSettings();
  void saveSettings();
  void setupHelpMenu();

  Ui_MainWindow* mUi;
  std::unique_ptr<TreeViewBinding> mImportBinding;
  std::unique_ptr<TreeViewBinding> mProjectBinding;
  std::shared_ptr<MainCommandHandler> mCommandHandler;
  framework::Selection* mCurrentSelection = nullptr;
  std::unique_ptr<framework::Controller> mController;
  // Null without a usable help collection, and after an accepted close of the window (a refused
  // close keeps it for the Help action).
  std::unique_ptr<help::HelpWindow> mHelpWindow;
};

// The undo limit the settings ask for ("CommandStackLimit"): 50 when it is absent, no number, or
// outside 1 to 10,000.
int readUndoLimit();

}  // namespace marquelle::app
