// The node editing commands run through the controller over a tree with a selection: delete,
// cut, copy and paste, undone and redone.

#include <memory>
#include <type_traits>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "app/framework/controller.h"
#include "app/framework/copy_node_cmd.h"
#include "app/framework/cut_node_cmd.h"
#include "app/framework/delete_node_cmd.h"
#include "app/framework/node_clipboard.h"
#include "app/framework/paste_node_cmd.h"
#include "app/framework/root_node.h"
#include "app/framework/selection.h"
#include "app/framework/tree.h"
#include "testing/test_node_kinds.h"

namespace marquelle::app::framework {
namespace {

using marquelle::testing::CountingNode;

// Runs the delete, cut, copy and paste commands on a root with the children a, b and c, and checks
// the tree, the current node and the clipboard after execution, undo and redo. A command is looked
// up by type among those its node offers and cloned; the fixture then hands it the selection where
// it takes one and executes it through the controller. Tests that expect a refusal or a failure
// use the bare clone instead, because the fixture's helper expects success. The clipboard and the
// static members of CountingNode outlive a single test, so setup resets the text and the save
// count each time.
template <class T>
std::shared_ptr<T> prototypeClone(BaseNode& node) {
  const Command* prototype =
      node.findCommand([](const Command& c) { return dynamic_cast<const T*>(&c) != nullptr; });
  if (!prototype) return nullptr;
  return std::dynamic_pointer_cast<T>(prototype->clone());
}

class NodeEditingTest : public ::testing::Test {
protected:
  void SetUp() override {
    registerNodeClipboard();
    mRoot = std::make_shared<RootNode>(&mTree);
    mRoot->setObjectName("Root");
    for (const char* name : {"a", "b", "c"}) {
      auto node = std::make_shared<CountingNode>(name);
      mRoot->addChild(node);
      // The fixture shares ownership of each node, so a node that a command removes stays alive
      // and can still be compared and asked for its parent.
      mNodes.push_back(node);
    }
    mTree.setRoot(mRoot);
    mSelection = std::make_unique<Selection>(&mTree);
    CountingNode::saves = 0;
    // A known text lets a test tell a clipboard that was left alone or restored from one that a
    // command wrote.
    clipboard().setText("former");
  }
  void TearDown() override { mSelection.reset(); }

  static QClipboard& clipboard() { return *QGuiApplication::clipboard(); }

  // A clone of the node's prototype of that kind, with the selection set, run by the controller.
  template <class T>
  std::shared_ptr<T> run(BaseNode& node) {
    auto command = prototypeClone<T>(node);
    EXPECT_TRUE(command);
    // EXPECT_TRUE records the failure but does not stop the function, so this return keeps a
    // missing command from being dereferenced.
    if (!command) return nullptr;
    // For a T not derived from NodeCommand the call is discarded at compile time, so such a
    // command needs no setSelection.
    if constexpr (std::is_base_of_v<NodeCommand, T>) command->setSelection(mSelection.get());
    mController.execute(command);
    EXPECT_EQ(command->getState(), Command::Executed) << mError.toStdString();
    return command;
  }

  // Lists the names in child order, so comparing the lists checks positions as well as membership.
  QStringList childNames(const BaseNode& node) const {
    QStringList names;
    for (int i = 0; i < node.childCount(); ++i) names << node.child(i)->objectName();
    return names;
  }

  // Members are built in declaration order and destroyed in reverse: the controller has to stay
  // ahead of the tree, which receives its address.
  Controller mController{10};
  Tree mTree{&mController, true};
  std::shared_ptr<RootNode> mRoot;
  std::vector<std::shared_ptr<CountingNode>> mNodes;
  std::unique_ptr<Selection> mSelection;
  QString mError;
  // Keeps the latest error message only; a run without errors leaves mError empty.
  QMetaObject::Connection mErrors = QObject::connect(
      &mController, &Controller::errorOccured,
      [this](const CommandPtr&, const QString& message) { mError = message; });
};

TEST_F(NodeEditingTest, DeleteAndUndoPutTheNodeBackFirstAndCurrent) {
  auto prototypeHolder = prototypeClone<DeleteNodeCmd>(*mNodes[0]);
  prototypeHolder->setSelection(mSelection.get());
  // A clone does not take over the selection, which is why run sets it on each clone it makes.
  EXPECT_EQ(std::static_pointer_cast<DeleteNodeCmd>(prototypeHolder->clone())->getSelection(),
            nullptr);

  // With b current, deleting a still has to move the selection to the parent, and undo has to
  // select a rather than go back to b.
  mSelection->select(mNodes[1].get());
  auto command = run<DeleteNodeCmd>(*mNodes[0]);
  EXPECT_EQ(command->subject(), mRoot.get());
  EXPECT_EQ(command->name(), "Delete Counting");
  EXPECT_EQ(childNames(*mRoot), (QStringList{"b", "c"}));
  EXPECT_EQ(mSelection->currentNode(), mRoot.get());
  EXPECT_EQ(mNodes[0]->parent(), nullptr);

  mController.undo();
  // The node returns to index 0; appending it would give b, c, a.
  EXPECT_EQ(childNames(*mRoot), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(mSelection->currentNode(), mNodes[0].get());
  mController.redo();
  EXPECT_EQ(childNames(*mRoot), (QStringList{"b", "c"}));
}

TEST_F(NodeEditingTest, DeleteIsRefusedOutsideATreeOrWhileBusy) {
  auto detached = std::make_shared<CountingNode>("loose");
  EXPECT_FALSE(prototypeClone<DeleteNodeCmd>(*detached)->canExecute());

  struct Case {
    const char* what;
    std::shared_ptr<CountingNode> busy;
  };
  auto child = std::make_shared<CountingNode>("inner");
  mNodes[1]->addChild(child);
  // Either busy node must block the delete of b: b itself, or inner below it. Clearing the flag
  // makes the command executable again, which ties the refusal to that flag.
  for (const Case& c : {Case{"the node", mNodes[1]}, Case{"a node below", child}}) {
    c.busy->setBusy(true);
    EXPECT_FALSE(prototypeClone<DeleteNodeCmd>(*mNodes[1])->canExecute()) << c.what;
    c.busy->setBusy(false);
    EXPECT_TRUE(prototypeClone<DeleteNodeCmd>(*mNodes[1])->canExecute()) << c.what;
  }
}

// The parent a delete asks is the one it removes from: a node moved since the command was made is
// refused, and the tree stays.
TEST_F(NodeEditingTest, DeleteAsksTheParentItRemovesFrom) {
  auto command = prototypeClone<DeleteNodeCmd>(*mNodes[1]);
  ASSERT_TRUE(command->canExecute());
  mRoot->removeChild(mNodes[1]);
  mNodes[0]->addChild(mNodes[1]);
  EXPECT_FALSE(command->canExecute());
  // Executing a command that cannot run ends in the ExecuteFailed state; the controller lets no
  // exception out to the caller.
  mController.execute(command);
  EXPECT_EQ(command->getState(), Command::ExecuteFailed);
  EXPECT_EQ(childNames(*mRoot), (QStringList{"a", "c"}));
  EXPECT_EQ(childNames(*mNodes[0]), QStringList{"b"});
}

// A cut whose removal fails leaves the clipboard as it was.
TEST_F(NodeEditingTest, ACutThatRemovesNothingLeavesTheClipboard) {
  auto cut = prototypeClone<CutNodeCmd>(*mNodes[1]);
  mRoot->removeChild(mNodes[1]);
  // Called directly rather than through the controller, so that the exception itself reaches the
  // test.
  EXPECT_ANY_THROW(cut->doExecute());
  EXPECT_EQ(clipboard().text(), "former");
  EXPECT_EQ(childNames(*mRoot), (QStringList{"a", "c"}));
}

TEST_F(NodeEditingTest, CutUndoRedoKeepsPositionSelectionAndClipboard) {
  auto cut = run<CutNodeCmd>(*mNodes[1]);
  EXPECT_EQ(cut->name(), "Cut Counting");
  EXPECT_EQ(childNames(*mRoot), (QStringList{"a", "c"}));
  EXPECT_EQ(mSelection->currentNode(), mRoot.get());
  const QString copyText = clipboard().text();
  EXPECT_TRUE(copyText.startsWith("<?xml")) << copyText.toStdString();
  EXPECT_EQ(CountingNode::saves, 1);

  mController.undo();
  EXPECT_EQ(childNames(*mRoot), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(mSelection->currentNode(), mNodes[1].get());
  // Undoing the cut restores the earlier clipboard text as well as the node.
  EXPECT_EQ(clipboard().text(), "former");

  mController.redo();
  EXPECT_EQ(childNames(*mRoot), (QStringList{"a", "c"}));
  // Redo puts back the text made by the first execution. Serializing the node again would raise
  // the save count to 2.
  EXPECT_EQ(clipboard().text(), copyText);
  EXPECT_EQ(CountingNode::saves, 1);  // not written again
  EXPECT_EQ(mError, "");
}

TEST_F(NodeEditingTest, CopyIsNotUndoableAndLeavesTheTree) {
  auto copy = run<CopyNodeCmd>(*mNodes[0]);
  EXPECT_EQ(copy->name(), "Copy Counting");
  EXPECT_FALSE(copy->isUndoable());
  EXPECT_FALSE(mController.canUndo());
  EXPECT_FALSE(copy->canExecute());  // a copy runs once; every copy action runs a fresh clone
  EXPECT_EQ(childNames(*mRoot), (QStringList{"a", "b", "c"}));
  EXPECT_NE(clipboard().text(), "former");
  EXPECT_FALSE(mNodes[0]->isTreatedAsRoot());
}

TEST_F(NodeEditingTest, PasteUndoRedoAddsTheSameNodeObject) {
  auto inner = std::make_shared<CountingNode>("inner");
  mNodes[0]->addChild(inner);
  run<CopyNodeCmd>(*mNodes[0]);

  auto paste = run<PasteNodeCmd>(*mNodes[2]);
  EXPECT_EQ(paste->name(), "Paste");
  EXPECT_EQ(paste->subject(), mNodes[2].get());
  ASSERT_EQ(mNodes[2]->childCount(), 1);
  // Holding the pasted node keeps it alive through undo, so the later pointer comparisons cannot
  // match a new node at a reused address.
  const BaseNodePtr pasted = mNodes[2]->child(0);
  EXPECT_NE(pasted.get(), mNodes[0].get());
  EXPECT_EQ(pasted->name(), "a");
  ASSERT_EQ(pasted->childCount(), 1);
  EXPECT_EQ(pasted->child(0)->name(), "inner");
  EXPECT_EQ(pasted->child(0)->parent(), pasted.get());
  EXPECT_EQ(pasted->parent(), mNodes[2].get());
  EXPECT_EQ(mSelection->currentNode(), pasted.get());

  mController.undo();
  EXPECT_EQ(mNodes[2]->childCount(), 0);
  EXPECT_EQ(mSelection->currentNode(), mNodes[2].get());
  mController.redo();
  ASSERT_EQ(mNodes[2]->childCount(), 1);
  EXPECT_EQ(mNodes[2]->child(0), pasted);
  EXPECT_EQ(mSelection->currentNode(), pasted.get());
  // A second round shows that redo keeps adding the same object, not just the first time.
  mController.undo();
  mController.redo();
  EXPECT_EQ(mNodes[2]->child(0), pasted);
  EXPECT_EQ(mError, "");
}

TEST_F(NodeEditingTest, PastedNodesKeepTheirOwnTreatAsRootFlag) {
  struct Case {
    bool treatedAsRoot;
    const char* outerFlag;
  };
  for (const Case c : {Case{true, "<mTreatAsRoot>1</mTreatAsRoot>"},
                       Case{false, "<mTreatAsRoot>0</mTreatAsRoot>"}}) {
    SCOPED_TRACE(c.treatedAsRoot);
    mNodes[0]->setTreatAsRoot(c.treatedAsRoot);
    run<CopyNodeCmd>(*mNodes[0]);
    EXPECT_EQ(mNodes[0]->isTreatedAsRoot(), c.treatedAsRoot);
    const QString text = clipboard().text();
    const int outer = text.indexOf("<mTreatAsRoot>");
    const int node = text.indexOf("<mNode");
    // The search starts at the node's element, so it finds the flag inside the node and not the
    // outer one, which comes first.
    const int inner = text.indexOf("<mTreatAsRoot>", node);
    ASSERT_GE(outer, 0);
    ASSERT_GT(node, outer);
    // The whole element is 30 characters long: 14 for the opening tag, 1 for the digit and 15 for
    // the closing tag.
    EXPECT_EQ(text.mid(outer, 30), c.outerFlag);
    // The node itself was written as a root of its own.
    EXPECT_EQ(text.mid(inner, 30), "<mTreatAsRoot>1</mTreatAsRoot>");

    run<PasteNodeCmd>(*mNodes[1]);
    // Both passes paste into the same parent, so the newest node is the last child: index 0 in the
    // first pass, index 1 in the second.
    const BaseNodePtr pasted = mNodes[1]->child(mNodes[1]->childCount() - 1);
    EXPECT_EQ(pasted->isTreatedAsRoot(), c.treatedAsRoot);
  }
}

TEST_F(NodeEditingTest, ClipboardParsedOverAndOverNeverEndsTheProgram) {
  run<CopyNodeCmd>(*mNodes[0]);
  auto paste = prototypeClone<PasteNodeCmd>(*mNodes[1]);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(paste->canExecute()) << i;
  // Every question builds a throwaway node; the one added is made at execution.
  const BaseNodePtr first = paste->makeChild();
  EXPECT_NE(first, paste->makeChild());
}

TEST_F(NodeEditingTest, CreatingAChildSelectsItAndUndoSelectsTheParent) {
  run<CopyNodeCmd>(*mNodes[2]);
  auto paste = run<PasteNodeCmd>(*mNodes[0]);
  EXPECT_EQ(mSelection->currentNode(), paste->getChild().get());
  mController.undo();
  EXPECT_EQ(mSelection->currentNode(), mNodes[0].get());
}

TEST_F(NodeEditingTest, AFailedCopyKeepsClipboardAndFlag) {
  // The switch is static and has to be turned off right after the execution, before any check, or
  // later copies would fail too.
  CountingNode::failWrites = true;
  auto copy = prototypeClone<CopyNodeCmd>(*mNodes[0]);
  mController.execute(copy);
  CountingNode::failWrites = false;
  EXPECT_EQ(copy->getState(), Command::ExecuteFailed);
  EXPECT_EQ(mError, "CountingNode, write refused");
  EXPECT_EQ(clipboard().text(), "former");
  // The node is written as a root, so a failed write must also leave its own flag as it was.
  EXPECT_FALSE(mNodes[0]->isTreatedAsRoot());
}

}  // namespace
}  // namespace marquelle::app::framework
