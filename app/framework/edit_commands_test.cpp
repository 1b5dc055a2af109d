/*
 * Runs the node editing commands against small trees of test nodes, where names and a flag decide
 * what is refused. The create-child tests use one command whose makeChild obeys the name it was
 * given: through a controller for execute, undo and redo, and directly where a single answer or
 * failure matters. The last test clones the prototypes a node carries and compares each clone with
 * its prototype and the tree. Each test builds its own nodes, so none depends on another.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "app/framework/controller.h"
#include "app/framework/copy_node_cmd.h"
#include "app/framework/create_child_node_cmd.h"
#include "app/framework/cut_node_cmd.h"
#include "app/framework/delete_node_cmd.h"
#include "app/framework/node.h"
#include "app/framework/paste_node_cmd.h"
#include "core/exception/exception.h"
#include "testing/signal_log.h"

namespace {

using marquelle::app::framework::BaseNode;
using marquelle::app::framework::BaseNodePtr;
using marquelle::app::framework::Command;
using marquelle::app::framework::CommandPtr;
using marquelle::app::framework::Controller;
using marquelle::app::framework::CreateChildNodeCmd;
using marquelle::app::framework::Node;

class Kind : public Node {
 public:
  explicit Kind(const QString& name) : Node("Kind", name) {}
  // Overridden to return a plain flag, so a test can make a parent or a child busy without running
  // anything on it.
  bool isBusy() const override { return busy; }
  bool canAttach(const BaseNodePtr& child) override { return Node::canAttach(child) && child->name() != "refused"; }
  bool busy = false;
};

// Makes children named by the test, counting them; an empty name makes none, "throw" throws.
class MakeKind : public CreateChildNodeCmd {
 public:
  MakeKind(BaseNode& parent, QString childName) : CreateChildNodeCmd(parent), mChildName(std::move(childName)) {}
  MakeKind(const MakeKind& other) = default;
  CommandPtr clone() const override { return std::make_shared<MakeKind>(*this); }
  BaseNodePtr makeChild() override {
    if (mChildName == "throw") throw marquelle::core::exception::Exception("cannot make");
    if (mChildName.isEmpty()) return BaseNodePtr();
    // Counted after both early exits, so the number covers only nodes really built.
    ++made;
    return std::make_shared<Kind>(mChildName);
  }
  int made = 0;

 private:
  QString mChildName;
};

TEST(CreateChildNodeCmd, AddsTheSameChildOnEveryRedo) {
  Kind parent("parent");
  Controller controller(10);
  const auto command = std::make_shared<MakeKind>(parent, "child");
  controller.execute(command);
  ASSERT_EQ(1, parent.childCount());
  // Holding the pointer here keeps the node alive after the undo and gives the redo something to
  // be compared with.
  const BaseNodePtr child = parent.child(0);
  EXPECT_EQ(child, command->getChild());
  EXPECT_EQ(2, command->made) << "one throwaway child for canExecute, one to add";
  controller.undo();
  EXPECT_EQ(0, parent.childCount());
  EXPECT_EQ(nullptr, child->parent());
  controller.redo();
  ASSERT_EQ(1, parent.childCount());
  EXPECT_EQ(child, parent.child(0)) << "the same node object again";
  EXPECT_LT(2, command->made) << "asking whether a redo can run makes throwaway children too";
}

// Each refusing row differs from the accepted one in a single value, so a wrong answer points at
// one condition.
TEST(CreateChildNodeCmd, CanExecuteAsksTheParentAboutAThrowawayChild) {
  struct Case {
    const char* what;
    const char* childName;
    bool parentBusy;
    bool canExecute;
  } cases[] = {
      {"accepted", "child", false, true},
      {"refused by the parent", "refused", false, false},
      {"parent busy", "child", true, false},
      {"no child made", "", false, false},
      {"making throws", "throw", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Kind parent("parent");
    parent.busy = c.parentBusy;
    MakeKind command(parent, c.childName);
    EXPECT_EQ(c.canExecute, command.canExecute());
    // The question must leave the tree alone, even in the row where the child is accepted.
    EXPECT_EQ(0, parent.childCount());
  }
}

TEST(CreateChildNodeCmd, ExecutingWithoutAChildFails) {
  Kind parent("parent");
  MakeKind command(parent, "");
  try {
    // Called directly because canExecute answers false for an empty name, so a checked run would
    // stop before the throw.
    command.doExecute();
    ADD_FAILURE() << "nothing thrown";
  } catch (const marquelle::core::exception::Exception& e) {
    EXPECT_STREQ("CreateChildNodeCmd:: make child failed on doExecute ", e.what());
  }
}

TEST(CreateChildNodeCmd, UndoNeedsTheParentToGiveUpTheChild) {
  Kind parent("parent");
  MakeKind command(parent, "child");
  // doExecute only returns the new state; without setState the command would not count as executed
  // and canUndo would be false.
  command.setState(command.doExecute());
  EXPECT_TRUE(command.canUndo());
  // Only the child turns busy; the parent's own flag stays false, so the refusal comes from asking
  // the parent to give up this child.
  static_cast<Kind&>(*command.getChild()).busy = true;
  EXPECT_FALSE(command.canUndo());
}

TEST(NodeEditingCommands, NamesSubjectsAndClones) {
  Kind top("top");
  const auto node = std::make_shared<Kind>("node");
  const auto inner = std::make_shared<Kind>("inner");
  // The prototypes of `inner` were made before it was in a tree.
  const CommandPtr deletePrototype = inner->command(1).clone();
  top.addChild(node);
  node->addChild(inner);
  struct Case {
    int index;
    const char* name;
    // Delete and cut report the parent, whose children change; copy and paste report the node
    // itself.
    const BaseNode* subject;
    bool undoable;
  } cases[] = {
      {1, "Delete Kind", node.get(), true},
      {2, "Copy Kind", inner.get(), false},
      {3, "Cut Kind", node.get(), true},
      {4, "Paste", inner.get(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Command& prototype = inner->command(c.index);
    const CommandPtr clone = prototype.clone();
    // typeid on the dereferenced objects compares dynamic types, so a cut command that inherited
    // clone from the delete command would be caught here.
    EXPECT_EQ(typeid(prototype), typeid(*clone));
    EXPECT_NE(&prototype, clone.get());
    EXPECT_EQ(QString(c.name), clone->name());
    EXPECT_EQ(c.subject, clone->subject());
    EXPECT_EQ(c.undoable, clone->isUndoable());
    EXPECT_EQ(Command::Ready, clone->getState());
  }
  // A delete clone takes the node and its parent from the tree as it is when cloned.
  const auto deleteClone = std::static_pointer_cast<marquelle::app::framework::DeleteNodeCmd>(
      inner->command(1).clone());
  EXPECT_EQ(inner.get(), deleteClone->getNode());
  // The pointers are taken at construction, so adding the node to a tree later does not fill them
  // in.
  EXPECT_EQ(nullptr, deletePrototype->subject()) << "cloned before the node had a parent";
}

}  // namespace
