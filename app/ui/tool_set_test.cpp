/*
 * Runs a ToolSet against a real tool bar and view that are never shown, and reads the result from
 * the actions, the view's cursor and the tools' own active flags. Most cases start from two tools
 * with different cursors, so the cursor tells which tool was applied last. The tests without the
 * fixture make their own widgets, to leave one out or destroy it early. The last one covers
 * findMainWindow.
 */
#include "app/ui/tool_set.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QToolBar>
#include <QWidget>

#include "app/ui/find_main_window.h"
#include "app/ui/tool.h"

namespace marquelle::app::ui {
namespace {

// A tool whose availability the test decides.
class SwitchableTool : public Tool {
public:
  // Read when updateEnablement runs, so a change of mEnabled reaches the action only with the next
  // such call.
  bool isEnabled() const override { return mEnabled; }
  bool mEnabled = true;
};

class ToolSetTest : public ::testing::Test {
protected:
  void SetUp() override {
    mToolBar = std::make_unique<QToolBar>();
    mView = std::make_unique<QWidget>();
    // The set keeps plain pointers to both widgets, so they have to be made first.
    mSet = std::make_unique<ToolSet>(mToolBar.get(), mView.get());
  }

  void addBoth() {
    mSet->addTool(mFirst, QIcon(), "first", QCursor(Qt::CrossCursor));
    mSet->addTool(mSecond, QIcon(), "second", QCursor(Qt::SizeAllCursor));
  }

  std::vector<ToolPtr> tools() const {
    std::vector<ToolPtr> result;
    mSet->getTools(result);
    return result;
  }

  std::unique_ptr<QToolBar> mToolBar;
  std::unique_ptr<QWidget> mView;
  // Declared after the widgets and so destroyed before them when the fixture goes.
  std::unique_ptr<ToolSet> mSet;
  std::shared_ptr<SwitchableTool> mFirst = std::make_shared<SwitchableTool>();
  std::shared_ptr<SwitchableTool> mSecond = std::make_shared<SwitchableTool>();
};

TEST_F(ToolSetTest, SelectingTheSecondOfTwoMovesCheckAndCursor) {
  addBoth();
  ASSERT_NE(mSet->getAction(mFirst), nullptr);
  EXPECT_TRUE(mSet->getAction(mFirst)->isCheckable());
  mSet->selectTool(mFirst);
  EXPECT_TRUE(mSet->getAction(mFirst)->isChecked());
  EXPECT_EQ(mView->cursor().shape(), Qt::CrossCursor);

  mSet->selectTool(mSecond);
  // Exactly one tool stays active: the first must lose both its flag and its check mark.
  EXPECT_FALSE(mFirst->isActive());
  EXPECT_FALSE(mSet->getAction(mFirst)->isChecked());
  EXPECT_TRUE(mSecond->isActive());
  EXPECT_TRUE(mSet->getAction(mSecond)->isChecked());
  EXPECT_EQ(mView->cursor().shape(), Qt::SizeAllCursor);
  EXPECT_EQ(mSet->getActiveTool(), mSecond);

  // The active tool selected again stays active.
  mSet->selectTool(mSecond);
  EXPECT_TRUE(mSecond->isActive());
  EXPECT_TRUE(mSet->getAction(mSecond)->isChecked());
}

TEST_F(ToolSetTest, TriggeringAnActionSelectsItsTool) {
  addBoth();
  mSet->selectTool(mFirst);
  // trigger() acts like a click: it checks the action and sends triggered, which brings the set to
  // handleSelected.
  mSet->getAction(mSecond)->trigger();
  EXPECT_EQ(mSet->getActiveTool(), mSecond);
  EXPECT_FALSE(mSet->getAction(mFirst)->isChecked());
  EXPECT_TRUE(mSet->getAction(mSecond)->isChecked());
  EXPECT_EQ(mView->cursor().shape(), Qt::SizeAllCursor);
}

TEST_F(ToolSetTest, SelectingAStrangerOnlyDeactivatesTheActiveTool) {
  addBoth();
  mSet->selectTool(mFirst);
  // No tool takes over, so nothing sets a new cursor and the one of the first tool has to remain.
  const Qt::CursorShape before = mView->cursor().shape();
  mSet->selectTool(std::make_shared<SwitchableTool>());
  EXPECT_FALSE(mFirst->isActive());
  EXPECT_FALSE(mSet->getAction(mFirst)->isChecked());
  EXPECT_EQ(mSet->getActiveTool(), nullptr);
  EXPECT_EQ(mView->cursor().shape(), before);
}

TEST_F(ToolSetTest, DisabledToolKeepsItsActionDisabledButStaysSelectable) {
  addBoth();
  mFirst->mEnabled = false;
  mSet->updateEnablement();
  EXPECT_FALSE(mSet->getAction(mFirst)->isEnabled());
  EXPECT_TRUE(mSet->getAction(mSecond)->isEnabled());
  // Enablement concerns only the action; selectTool does not ask isEnabled.
  mSet->selectTool(mFirst);
  EXPECT_EQ(mSet->getActiveTool(), mFirst);
  mFirst->mEnabled = true;
  mSet->updateEnablement();
  EXPECT_TRUE(mSet->getAction(mFirst)->isEnabled());
}

TEST_F(ToolSetTest, VisibilityCoversToolsAndSeparator) {
  addBoth();
  mSet->addSeparator();
  const QList<QAction*> actions = mToolBar->actions();
  // Two tool buttons and the separator, which was added last.
  ASSERT_EQ(actions.size(), 3);
  ASSERT_TRUE(actions.back()->isSeparator());
  mSet->setVisible(false);
  for (QAction* action : mToolBar->actions()) EXPECT_FALSE(action->isVisible());
  mSet->setVisible(true);
  for (QAction* action : mToolBar->actions()) EXPECT_TRUE(action->isVisible());

  // A second separator replaces the first; removing it leaves the tool buttons only.
  mSet->addSeparator();
  EXPECT_EQ(mToolBar->actions().size(), 3);
  mSet->removeSeparator();
  EXPECT_EQ(mToolBar->actions().size(), 2);
}

TEST_F(ToolSetTest, AddingRemovingAndLookingUp) {
  EXPECT_EQ(mSet->getAction(mFirst), nullptr);
  EXPECT_TRUE(tools().empty());

  addBoth();
  EXPECT_EQ(tools().size(), 2u);
  // Kept to show below that the second add makes a new action; the old one is still alive on the
  // tool bar, so the two addresses must differ.
  QAction* firstAction = mSet->getAction(mFirst);

  // A second add for the same tool replaces its entry; the earlier button stays.
  mSet->addTool(mFirst, QIcon(), "again", QCursor(Qt::WaitCursor));
  EXPECT_EQ(tools().size(), 2u);
  EXPECT_NE(mSet->getAction(mFirst), firstAction);
  // The old button of the first tool, the button of the second and the new one.
  EXPECT_EQ(mToolBar->actions().size(), 3);
  mSet->selectTool(mFirst);
  EXPECT_EQ(mView->cursor().shape(), Qt::WaitCursor);

  mSet->removeTool(mSecond);
  EXPECT_EQ(mSet->getAction(mSecond), nullptr);
  EXPECT_EQ(tools(), std::vector<ToolPtr>{mFirst});
  // Only the second tool's button is gone; both buttons made for the first tool remain.
  EXPECT_EQ(mToolBar->actions().size(), 2);
  mSet->removeTool(mSecond);  // no longer there: nothing happens
  EXPECT_EQ(tools().size(), 1u);
}

TEST(ToolSetWidgets, NothingIsAddedWithoutBothWidgets) {
  QToolBar toolBar;
  QWidget view;
  const auto tool = std::make_shared<Tool>();
  struct Case {
    QToolBar* toolBar;
    QWidget* view;
  };
  // Either widget missing is enough to refuse the tool. The second case has a live tool bar, which
  // must still be empty at the end.
  for (const Case& c : {Case{nullptr, &view}, Case{&toolBar, nullptr}, Case{nullptr, nullptr}}) {
    ToolSet set(c.toolBar, c.view);
    set.addTool(tool, QIcon(), "tool", QCursor(Qt::CrossCursor));
    std::vector<ToolPtr> tools;
    set.getTools(tools);
    EXPECT_TRUE(tools.empty());
    EXPECT_EQ(set.getAction(tool), nullptr);
  }
  EXPECT_TRUE(toolBar.actions().isEmpty());
}

// Whichever of the two widgets dies first, the set forgets both and releases its tools.
TEST(ToolSetWidgets, DestroyingEitherWidgetEmptiesTheSet) {
  for (const bool destroyView : {true, false}) {
    auto toolBar = std::make_unique<QToolBar>();
    auto view = std::make_unique<QWidget>();
    // Declared last, so the set goes before whichever widget is left.
    ToolSet set(toolBar.get(), view.get());
    auto tool = std::make_shared<Tool>();
    set.addTool(tool, QIcon(), "tool", QCursor(Qt::CrossCursor));
    set.addSeparator();
    // One reference is held by the test and one by the set; the count of 1 further down shows that
    // the set let go of its own.
    ASSERT_EQ(tool.use_count(), 2);

    if (destroyView)
      view.reset();
    else
      toolBar.reset();

    std::vector<ToolPtr> tools;
    set.getTools(tools);
    EXPECT_TRUE(tools.empty()) << "destroyed the view: " << destroyView;
    EXPECT_EQ(tool.use_count(), 1);
    EXPECT_EQ(set.getToolBar(), nullptr);
    EXPECT_EQ(set.getView(), nullptr);
    // With both pointers null these calls must do nothing: no entry is added, there is no
    // separator to delete, and the tool is not in the set, so it stays inactive.
    set.addTool(tool, QIcon(), "again", QCursor(Qt::CrossCursor));
    set.removeSeparator();
    set.selectTool(tool);
    EXPECT_EQ(set.getAction(tool), nullptr);
    EXPECT_FALSE(tool->isActive());
  }
}

// The first top-level widget that is a main window, whatever other windows exist.
TEST(FindMainWindow, FindsTheTopLevelMainWindowOnly) {
  QWidget plain;
  // The plain widget is top-level but no QMainWindow, so the result is null. This holds only if no
  // other test leaves a main window alive.
  EXPECT_EQ(findMainWindow(), nullptr);
  QMainWindow window;
  // Has a parent and is therefore not among the top-level widgets.
  QWidget child(&window);
  EXPECT_EQ(findMainWindow(), &window);
}

}  // namespace
}  // namespace marquelle::app::ui
