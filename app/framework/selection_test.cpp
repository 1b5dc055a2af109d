/*
 * Nodes that log their setSelected calls are put in a small tree, and the signal of its Selection
 * goes into the same log, so one text shows both and their order. Under the root are a and b,
 * below a is a1 and below that a2. The current position is moved by index, by node or by removing
 * rows.
 */
#include "app/framework/selection.h"

#include <memory>

#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/framework/node.h"
#include "app/framework/root_node.h"
#include "app/framework/tree.h"
#include "testing/signal_log.h"

namespace marquelle::app::framework {
namespace {

using marquelle::testing::SignalLog;

// Logs what the selection tells it, as "name.selected(true)".
template <class Base>
class Watching : public Base {
public:
  template <class... Args>
  Watching(SignalLog& log, Args&&... args) : Base(std::forward<Args>(args)...), mLog(log) {}
  // Replaces the base's handling instead of adding to it. The name logged is the object name,
  // which whoever creates the node has to set.
  void setSelected(bool selected) override {
    mLog.note(this->objectName() + ".selected(" + (selected ? "true" : "false") + ")");
  }

private:
  SignalLog& mLog;
};

class SelectionTest : public ::testing::Test {
protected:
  void SetUp() override {
    mRoot = std::make_shared<Watching<RootNode>>(mLog, &mTree);
    mRoot->setObjectName("Root");
    mA = node("a");
    mB = node("b");
    mA1 = node("a1");
    mA2 = node("a2");
    mRoot->addChild(mA);
    mRoot->addChild(mB);
    mA->addChild(mA1);
    mA1->addChild(mA2);
    mTree.setRoot(mRoot);
    mSelection = std::make_unique<Selection>(&mTree);
    mLog.watch(mSelection.get(), &Selection::selectionChanged, "changed");
  }
  // The Selection unregisters from mTree in its destructor and is also its QObject child, so it
  // has to go before the tree, which would otherwise delete it first.
  void TearDown() override { mSelection.reset(); }

  std::shared_ptr<Node> node(const QString& name) {
    auto n = std::make_shared<Watching<Node>>(mLog, "Test", name);
    n->setObjectName(name);
    return n;
  }

  Controller mController{10};
  Tree mTree{&mController, true};
  SignalLog mLog;
  std::shared_ptr<Node> mRoot, mA, mB, mA1, mA2;
  std::unique_ptr<Selection> mSelection;
};

TEST_F(SelectionTest, CurrentIndexChangesAreToldInNodeTerms) {
  EXPECT_EQ(mSelection->currentNode(), mRoot.get());

  // With no row current the previous index is invalid and stands for the root, so the root is told
  // it loses the position.
  mSelection->setCurrentIndex(mTree.index(0, 0), QItemSelectionModel::ClearAndSelect);
  EXPECT_EQ(mLog.text(), "Root.selected(false) a.selected(true) changed(a,Root)");
  EXPECT_EQ(mSelection->currentNode(), mA.get());

  // The row that is current already, chosen again, and another cell of the same node.
  mLog.clear();
  mSelection->setCurrentIndex(mTree.index(0, 0), QItemSelectionModel::ClearAndSelect);
  // Column 1 and column 0 of one row are different indexes but the same node, so nothing is
  // announced.
  mSelection->handleChangedSelection(mTree.index(0, 1), mTree.index(0, 0));
  EXPECT_EQ(mLog.text(), "");

  mSelection->setCurrentIndex(mTree.index(1, 0), QItemSelectionModel::ClearAndSelect);
  EXPECT_EQ(mLog.text(), "a.selected(false) b.selected(true) changed(b,a)");

  mLog.clear();
  mSelection->clear();
  EXPECT_EQ(mLog.text(), "b.selected(false) Root.selected(true) changed(Root,b)");
  EXPECT_EQ(mSelection->currentNode(), mRoot.get());
}

TEST_F(SelectionTest, SelectingADeepNodeSelectsItsWholeRow) {
  mSelection->select(mB.get());
  mLog.clear();
  mSelection->select(mA2.get());
  EXPECT_EQ(mLog.text(), "b.selected(false) a2.selected(true) changed(a2,b)");
  EXPECT_EQ(mSelection->currentIndex(), mTree.indexOf(mA2.get(), 0));
  EXPECT_TRUE(mSelection->isRowSelected(0, mTree.indexOf(mA1.get(), 0)));
  // ClearAndSelect has dropped b's two cells; otherwise there would be four.
  EXPECT_EQ(mSelection->selectedIndexes().size(), 2);  // both columns
  EXPECT_EQ(mSelection->currentNode(), mA2.get());
}

TEST_F(SelectionTest, SelectingTheRootClearsThenAnnouncesTheRootAlone) {
  mSelection->select(mA1.get());
  mLog.clear();
  mSelection->select(mRoot.get());
  // The root has no row: clear() first reports the move from a1 to the root, then select announces
  // the root itself, with no previous node.
  EXPECT_EQ(mLog.text(),
            "a1.selected(false) Root.selected(true) changed(Root,a1) "
            "Root.selected(true) changed(Root,null)");
  EXPECT_FALSE(mSelection->currentIndex().isValid());
  EXPECT_EQ(mSelection->currentNode(), mRoot.get());

  // With no row current only the second announcement happens.
  mLog.clear();
  mSelection->select(mRoot.get());
  EXPECT_EQ(mLog.text(), "Root.selected(true) changed(Root,null)");
}

TEST_F(SelectionTest, SelectingANodeOutsideTheTreeAnnouncesItAlone) {
  auto stranger = node("stranger");
  mSelection->select(mA.get());
  mLog.clear();
  mSelection->select(stranger.get());
  EXPECT_EQ(mLog.text(),
            "a.selected(false) Root.selected(true) changed(Root,a) "
            "stranger.selected(true) changed(stranger,null)");
}

// Removing an ancestor of the current node moves the current position off the removed rows, as
// Qt does for the removed row itself, and says so.
TEST_F(SelectionTest, RemovingAnAncestorOfTheCurrentNodeMovesTheCurrentPosition) {
  struct Case {
    const char* what;
    Node* parent;
    std::shared_ptr<Node> removed;
    const char* log;
    Node* current;
  };
  // The rows still exist when the selection reacts. Removing a, row 0 of 2, finds 0 + 1 < 2 and
  // takes row 1, which is b; removing a1, row 0 of 1, finds no row after it and takes the parent.
  const Case cases[] = {
      {"the first row: to the row below", mRoot.get(), mA,
       "a2.selected(false) b.selected(true) changed(b,a2)", mB.get()},
      {"the only child: to the parent", mA.get(), mA1,
       "a2.selected(false) a.selected(true) changed(a,a2)", mA.get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mSelection->select(mA2.get());
    mLog.clear();
    c.parent->removeChild(c.removed);
    EXPECT_EQ(mLog.text(), c.log);
    EXPECT_EQ(mSelection->currentNode(), c.current);
    EXPECT_EQ(mSelection->currentIndex(), mTree.indexOf(c.current, 0));
    // The node comes back as the last row, so from the first case on the root's rows are b, a;
    // that is why removing c below leads to a.
    c.parent->addChild(c.removed);
  }
  // The last row: to the row above.
  auto c = node("c");
  mRoot->addChild(c);
  auto c1 = node("c1");
  c->addChild(c1);
  mSelection->select(c1.get());
  mLog.clear();
  mRoot->removeChild(c);
  EXPECT_EQ(mLog.text(), "c1.selected(false) a.selected(true) changed(a,c1)");
  // A removal elsewhere leaves it.
  mSelection->select(mA2.get());
  mLog.clear();
  // The walk up from a2 meets a1 and a but not b, so the current position stays although a moves
  // up a row.
  mRoot->removeChild(mB);
  EXPECT_EQ(mLog.text(), "");
  EXPECT_EQ(mSelection->currentNode(), mA2.get());
}

}  // namespace
}  // namespace marquelle::app::framework
