/*
 * Checks the tree view inside a real main window: how deep inserted rows expand, which handler a
 * node gets, and what a right click shows in the menu and the status bar. The fixture builds a
 * tree with a root, puts the view in the window and keeps a model checker on the tree, whose
 * complaints are read after each of its tests. TestHandler stands in for the application's
 * handlers, with a predicate that decides which nodes it takes. Menus are modal, so rightClick
 * inspects them from a timer that fires while the menu is open.
 */
#include "app/ui/tree_view.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QStringListModel>
#include <QTimer>

#include "app/framework/controller.h"
#include "app/framework/node.h"
#include "app/framework/rename_cmd.h"
#include "app/framework/root_node.h"
#include "app/framework/selection.h"
#include "app/framework/tree.h"
#include "app/ui/command_handler.h"
#include "testing/scripted_command.h"
#include "testing/signal_log.h"
#include "testing/temporary_directory.h"
#include "testing/tree_model_checker.h"

namespace marquelle::app::ui {
namespace {

using framework::BaseSubject;
using framework::Command;
using framework::Node;
using marquelle::testing::ScriptedCommand;

// Handles the subjects its predicate accepts; offers an action for rename commands and one for
// scripted commands, or none at all.
class TestHandler : public CommandHandler {
public:
  TestHandler(framework::Controller* controller, std::function<bool(BaseSubject*)> handles,
              bool offersActions)
      : CommandHandler(controller), mHandles(std::move(handles)), mOffersActions(offersActions) {
    // Only the rename action has a status tip, which lets a test recognise the hover message by
    // its text.
    mRename->setStatusTip("rename tip");
    addAction(mRename);
    addAction(mScripted);
  }

  bool handlesSubject(BaseSubject* subject) override { return mHandles(subject); }
  QAction* findActionOfCommand(const Command& command) override {
    // With no action for any command the menu stays empty, which is the case where a handler is
    // found and still no menu opens.
    if (!mOffersActions) return nullptr;
    if (dynamic_cast<const framework::RenameCmd*>(&command)) return mRename;
    if (dynamic_cast<const ScriptedCommand*>(&command)) return mScripted;
    return nullptr;
  }

  // The handler is the parent of both actions and deletes them. They are public so that tests can
  // read their text and enabled state.
  QAction* mRename = new QAction("rename", this);
  QAction* mScripted = new QAction("scripted", this);

private:
  std::function<bool(BaseSubject*)> mHandles;
  bool mOffersActions;
};

std::shared_ptr<Node> makeNode(const QString& name) {
  auto node = std::make_shared<Node>("Test", name);
  node->setObjectName(name);
  return node;
}

class TreeViewTest : public ::testing::Test {
protected:
  // The organization and application names and the settings path are set before the first
  // QSettings object is made, because a default-constructed QSettings takes its location from
  // them. The clear then makes each test start without a stored depth.
  void SetUp() override {
    QCoreApplication::setOrganizationName("Brenwick Labs");
    QCoreApplication::setApplicationName("tree view test");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(mSettingsDirectory.path().string()));
    QSettings().clear();

    mRoot = std::make_shared<framework::RootNode>(&mTree);
    mTree.setRoot(mRoot);
    mChecker = std::make_unique<marquelle::testing::TreeModelChecker>(&mTree);
    // The window takes ownership of the view through setCentralWidget, so mView is only a borrowed
    // pointer.
    mView = new TreeView;
    mWindow.setCentralWidget(mView);
    mView->setModel(&mTree);
  }

  // Every test's edits, expansions and menus leave the project tree a consistent item model.
  void TearDown() override {
    EXPECT_TRUE(mChecker->complaints().isEmpty()) << mChecker->complaints().join("\n").toStdString();
    QSettings().clear();
  }

  // Right-clicks the viewport at the point and returns the texts of the menu that opened (read
  // from a zero-time timer, which then closes it), or "no menu".
  QStringList rightClick(const QPoint& point) {
    QStringList seen{"no menu"};
    bool fired = false;
    // The timer is queued before the event is sent, because QMenu::exec runs its own event loop
    // and sendEvent returns only after the menu has closed. The timer fires inside that loop,
    // reads the menu and closes it. When no menu opens it fires later, in processEventsUntil,
    // finds no popup and leaves "no menu" in place.
    QTimer::singleShot(0, [&] {
      fired = true;
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        seen.clear();
        for (QAction* action : menu->actions())
          seen << action->text() + (action->isEnabled() ? "" : " (disabled)");
        // As the pointer moving over the first entry does.
        if (!menu->actions().isEmpty()) emit menu->hovered(menu->actions().front());
        mStatusWhileOpen = mWindow.statusBar()->currentMessage();
        menu->close();
      }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, point,
                            mView->viewport()->mapToGlobal(point));
    QApplication::sendEvent(mView->viewport(), &event);
    // The lambda refers to locals of this call, so the function must not return before the timer
    // has fired.
    EXPECT_TRUE(marquelle::testing::processEventsUntil([&] { return fired; }));
    return seen;
  }

  // The point is in viewport coordinates, as rightClick expects, and is meaningful once show has
  // given the window its size.
  QPoint centreOf(const framework::BaseNode* node) const {
    return mView->visualRect(mTree.indexOf(node, 0)).center();
  }

  void show() {
    mWindow.resize(400, 400);
    mWindow.show();
    // The message is a marker: "before" still being there means that the view left the status bar
    // alone, and an empty text means that it cleared it.
    mWindow.statusBar()->showMessage("before");
  }

  // Members are destroyed in reverse order: the window goes first and takes the view with it, then
  // the checker, and only then the tree they refer to. The controller outlives the tree that was
  // given its address.
  marquelle::testing::TemporaryDirectory mSettingsDirectory;
  framework::Controller mController{10};
  framework::Tree mTree{&mController, true};
  std::shared_ptr<framework::RootNode> mRoot;
  std::unique_ptr<marquelle::testing::TreeModelChecker> mChecker;
  QMainWindow mWindow;
  TreeView* mView = nullptr;
  QString mStatusWhileOpen;
};

TEST_F(TreeViewTest, InsertedRowsExpandToTheConfiguredDepth) {
  struct Case {
    int depth;  // 0: the key is not set
    bool node, child, grandchild;
  };
  // At depth 2 the node expands and its child, at depth 2, stops the recursion. Depth 5 reaches
  // past the grandchild, so all three expand. The case with 0 removes the key left by the case
  // before it and must match the explicit 3, the default.
  for (const Case c : {Case{1, false, false, false}, Case{2, true, false, false},
                       Case{3, true, true, false}, Case{0, true, true, false},
                       Case{5, true, true, true}}) {
    SCOPED_TRACE(c.depth);
    if (c.depth > 0)
      QSettings().setValue("ProjectView/ExpandToDepth", c.depth);
    else
      QSettings().remove("ProjectView/ExpandToDepth");
    auto node = makeNode("n");
    auto child = makeNode("c");
    auto grandchild = makeNode("g");
    // The extra level gives the grandchild a child of its own, so that it too has something to
    // expand.
    grandchild->addChild(makeNode("gg"));
    child->addChild(grandchild);
    node->addChild(child);
    // The whole branch is built before it is attached, so the view hears of one inserted row and
    // must find the levels below by recursion.
    mRoot->addChild(node);
    EXPECT_EQ(mView->isExpanded(mTree.indexOf(node.get(), 0)), c.node);
    EXPECT_EQ(mView->isExpanded(mTree.indexOf(child.get(), 0)), c.child);
    EXPECT_EQ(mView->isExpanded(mTree.indexOf(grandchild.get(), 0)), c.grandchild);
    // Each case starts from an empty root. The view is kept, since the setting is read again at
    // each insertion.
    mRoot->removeChild(node);
  }
}

TEST_F(TreeViewTest, ContextMenuOffersTheHandlersActionsForTheNode) {
  auto handled = makeNode("handled");
  auto unhandled = makeNode("unhandled");
  auto silent = makeNode("silent");
  mRoot->addChild(handled);
  mRoot->addChild(unhandled);
  mRoot->addChild(silent);
  mRoot->addCommand(ScriptedCommand("Open", mRoot.get(), ScriptedCommand::Script()));
  const auto named = [](const char* name) {
    return [name](BaseSubject* s) { return s && s->objectName() == name; };
  };
  // This handler also accepts the root, whose name is neither of the two excluded ones. The click
  // below the last row depends on that.
  auto main = std::make_shared<TestHandler>(
      &mController,
      [](BaseSubject* s) { return s && s->objectName() != "unhandled" && s->objectName() != "silent"; },
      true);
  auto quiet = std::make_shared<TestHandler>(&mController, named("silent"), false);
  // The two predicates do not overlap, so the order of registration does not decide any result
  // here.
  mView->addCommandHandler(quiet);
  mView->addCommandHandler(main);
  show();

  EXPECT_EQ(mView->findCommandHandler(mTree.indexOf(handled.get(), 0)), main);
  EXPECT_EQ(mView->findCommandHandler(mTree.indexOf(silent.get(), 0)), quiet);
  EXPECT_EQ(mView->findCommandHandler(mTree.indexOf(unhandled.get(), 0)), nullptr);

  // No handler, or a handler without actions: no menu, the status bar as it was.
  EXPECT_EQ(rightClick(centreOf(unhandled.get())), QStringList{"no menu"});
  EXPECT_EQ(mWindow.statusBar()->currentMessage(), "before");
  EXPECT_EQ(rightClick(centreOf(silent.get())), QStringList{"no menu"});
  EXPECT_EQ(mWindow.statusBar()->currentMessage(), "before");

  // The rename of a node to its own name is refused, and still listed.
  EXPECT_EQ(rightClick(centreOf(handled.get())), QStringList{"Rename Test (disabled)"});
  EXPECT_EQ(main->getSubject(), handled.get());
  EXPECT_EQ(mStatusWhileOpen, "rename tip");
  EXPECT_EQ(mWindow.statusBar()->currentMessage(), "");

  // Below the last row: the root's commands.
  mWindow.statusBar()->showMessage("before");
  const QPoint below(5, mView->viewport()->height() - 5);
  // The three rows must end above this point; otherwise the click would hit a node and the root's
  // menu would not be tested.
  ASSERT_FALSE(mView->indexAt(below).isValid());
  // The root carries the scripted command and no rename prototype, so "Open" is the only entry.
  EXPECT_EQ(rightClick(below), QStringList{"Open"});
  EXPECT_EQ(main->getSubject(), mRoot.get());
  EXPECT_EQ(mWindow.statusBar()->currentMessage(), "");
}

// The handler follows the selection: the current node becomes its subject.
TEST_F(TreeViewTest, HandlersFollowTheSelection) {
  auto node = makeNode("n");
  mRoot->addChild(node);
  framework::Selection selection(&mTree);
  auto handler =
      std::make_shared<TestHandler>(&mController, [](BaseSubject*) { return true; }, true);
  QObject::connect(&selection, &framework::Selection::selectionChanged, handler.get(),
                   &CommandHandler::selectionChanged);
  selection.select(node.get());
  EXPECT_EQ(handler->getSubject(), node.get());
  // The action was created with the text "rename"; the new text shows that it was updated for the
  // selected node.
  EXPECT_EQ(handler->mRename->text(), "Rename Test");
  selection.select(mRoot.get());
  EXPECT_EQ(handler->getSubject(), mRoot.get());
  EXPECT_FALSE(handler->mRename->isEnabled());  // a root has no rename prototype
}

TEST(TreeViewModel, AViewOfAnotherModelHasNoHandlerAndNoMenu) {
  QStringListModel model(QStringList{"a", "b"});
  TreeView view;
  view.setModel(&model);
  framework::Controller controller(10);
  // The handler accepts every subject, so the empty result below can only come from the model not
  // being a framework::Tree.
  view.addCommandHandler(std::make_shared<TestHandler>(
      &controller, [](BaseSubject*) { return true; }, true));
  EXPECT_EQ(view.findCommandHandler(QModelIndex()), nullptr);
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), view.mapToGlobal(QPoint(1, 1)));
  QApplication::sendEvent(view.viewport(), &event);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

}  // namespace
}  // namespace marquelle::app::ui
