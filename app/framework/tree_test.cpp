/*
 * Checks the item model against real nodes, a real controller and scripted commands. The fixture
 * hangs a and b under a root and a1 under a, then hands the root to the tree; watchModel() turns
 * the model's signals into text, so that one string comparison covers which announcements came,
 * for which cells and in what order. Tests act on the nodes, the controller or the model and read
 * the result back through indexes. Further down, random edits run under Qt's model checker, and
 * broken parent links and a throwing node show what the model answers and logs when it has no
 * proper answer.
 */
#include "app/framework/tree.h"

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QStringListModel>

#include "app/framework/controller.h"
#include "app/framework/node.h"
#include "app/framework/rename_cmd.h"
#include "app/framework/root_node.h"
#include "app/framework/selection.h"
#include "core/diagnostics/level.h"
#include "core/exception/exception.h"
#include "testing/captured_log.h"
#include "testing/random.h"
#include "testing/scripted_command.h"
#include "testing/signal_log.h"

namespace marquelle::app::framework {
namespace {

using marquelle::testing::ScriptedCommand;
using marquelle::testing::SignalLog;

// The object name is set once and does not follow a rename. Logs use it, so a node renamed from
// "a" to "renamed" still appears there as a.
std::shared_ptr<Node> makeNode(const QString& name) {
  auto node = std::make_shared<Node>("Test", name);
  node->setObjectName(name);
  return node;
}

// A node kind without the rename prototype, as a project is.
class UnnamableNode : public Node {
public:
  UnnamableNode() : Node("Fixed", "fixed") {
    // Node brings the rename prototype with it, so it is taken out again by type.
    removeCommands(
        [](const Command& c) { return dynamic_cast<const RenameCmd*>(&c) != nullptr; });
    setObjectName("fixed");
  }
};

// How an index appears in a log: "root" for the invalid one, else node name and column.
QString describe(const Tree& tree, const QModelIndex& index) {
  // Has to come first, because nodeFromIndex() answers the root for an invalid index and the
  // column would be -1.
  if (!index.isValid()) return "root";
  return tree.nodeFromIndex(index)->objectName() + ":" + QString::number(index.column());
}

class TreeTest : public ::testing::Test {
protected:
  explicit TreeTest(bool showProgress = true) : mTree(&mController, showProgress) {}

  void SetUp() override {
    mRoot = std::make_shared<RootNode>(&mTree);
    mRoot->setObjectName("Root");
    mA = makeNode("a");
    mB = makeNode("b");
    mA1 = makeNode("a1");
    mRoot->addChild(mA);
    mRoot->addChild(mB);
    mA->addChild(mA1);
    // Comes after the nodes are joined, so setRoot() itself has to find and connect all three of
    // them, including a1 one level down.
    mTree.setRoot(mRoot);
  }

  // Called once a test's starting nodes are in place, so that the log begins empty and holds only
  // what the test itself causes.
  void watchModel() {
    mLog.watch(&mTree, &QAbstractItemModel::dataChanged, "dataChanged",
               [this](const QModelIndex& from, const QModelIndex& to, const QList<int>&) {
                 // A single cell is written once, as "a:1"; a wider range would read "a:0..b:0".
                 return describe(mTree, from) + (from == to ? "" : ".." + describe(mTree, to));
               });
    mLog.watch(&mTree, &Tree::treeChanged, "treeChanged",
               [](const BaseNode* top, bool undone) {
                 return (top ? top->objectName() : QString("null")) + "," +
                        (undone ? "true" : "false");
               });
    // The trailing pack swallows the private extra argument that Qt's row signals carry, so one
    // formatter serves all four.
    const auto rows = [this](const QModelIndex& parent, int first, int last, auto&&...) {
      return describe(mTree, parent) + "," + QString::number(first) + "," +
             QString::number(last);
    };
    mLog.watch(&mTree, &QAbstractItemModel::rowsAboutToBeInserted, "aboutToInsert", rows);
    mLog.watch(&mTree, &QAbstractItemModel::rowsInserted, "inserted", rows);
    mLog.watch(&mTree, &QAbstractItemModel::rowsAboutToBeRemoved, "aboutToRemove", rows);
    mLog.watch(&mTree, &QAbstractItemModel::rowsRemoved, "removed", rows);
  }

  // Its execution ends in the state Executing, so the command stays running until the test sets
  // Executed by hand. That leaves time to look at the progress cell and report percentages in
  // between.
  std::shared_ptr<ScriptedCommand> longCommand(BaseSubject* subject) {
    ScriptedCommand::Script script;
    script.executeResult = Command::Executing;
    script.undoable = false;
    return std::make_shared<ScriptedCommand>("Analysing", subject, script);
  }

  // Renames through the controller, as the rename action does.
  void rename(Node& node, const QString& name) {
    auto command = std::make_shared<RenameCmd>(node);
    command->setNewName(name);
    mController.execute(command);
    // An assertion needs a function returning void, and when it fails it leaves only this helper,
    // not the calling test.
    ASSERT_EQ(node.name(), name);
  }

  // Declared before the tree, which is given its address on construction; the tree is therefore
  // also destroyed first.
  Controller mController{10};
  Tree mTree;
  std::shared_ptr<RootNode> mRoot;
  std::shared_ptr<Node> mA, mB, mA1;
  // Declared last, so the log is gone before the tree it watches.
  SignalLog mLog;
};

class TreeWithoutProgressTest : public TreeTest {
protected:
  TreeWithoutProgressTest() : TreeTest(false) {}
};

TEST_F(TreeTest, ShapeFollowsTheNodes) {
  EXPECT_EQ(mTree.rowCount(), 2);
  EXPECT_EQ(mTree.columnCount(), 2);
  EXPECT_EQ(mTree.progressColumn(), 1);
  const QModelIndex a = mTree.index(0, 0);
  const QModelIndex b = mTree.index(1, 0);
  ASSERT_TRUE(a.isValid());
  EXPECT_EQ(mTree.nodeFromIndex(a), mA.get());
  EXPECT_EQ(mTree.nodeFromIndex(b), mB.get());
  EXPECT_EQ(mTree.nodeFromIndex(QModelIndex()), mRoot.get());
  // The row a hangs directly under the root, and the root is represented by the invalid index.
  EXPECT_FALSE(mTree.parent(a).isValid());
  EXPECT_FALSE(mTree.index(2, 0).isValid());
  EXPECT_FALSE(mTree.index(-1, 0).isValid());

  const QModelIndex a1 = mTree.index(0, 0, a);
  ASSERT_TRUE(a1.isValid());
  EXPECT_EQ(mTree.nodeFromIndex(a1), mA1.get());
  EXPECT_EQ(mTree.parent(a1), a);
  EXPECT_EQ(mTree.rowCount(a), 1);
  EXPECT_EQ(mTree.rowCount(b), 0);

  // Children hang under column 0 only.
  const QModelIndex aProgress = mTree.index(0, 1);
  ASSERT_TRUE(aProgress.isValid());
  EXPECT_FALSE(mTree.index(0, 0, aProgress).isValid());
  // The progress cell of a1 has the name cell of a as its parent, just as its own name cell does.
  EXPECT_EQ(mTree.parent(mTree.index(0, 1, a)), a);

  EXPECT_EQ(mTree.indexOf(mA1.get(), 0), a1);
  EXPECT_EQ(mTree.indexOf(mB.get(), 1), mTree.index(1, 1));
  EXPECT_FALSE(mTree.indexOf(mRoot.get(), 0).isValid());
  EXPECT_EQ(childNumber(*mB), 1);
  // The root has no parent and so counts as 0, the same as a first child; callers must tell the
  // two apart themselves.
  EXPECT_EQ(childNumber(*mRoot), 0);
}

TEST_F(TreeTest, DataAnswersNameRolesOnly) {
  const QModelIndex a = mTree.index(0, 0);
  EXPECT_EQ(mTree.data(a, Qt::DisplayRole).toString(), "a");
  EXPECT_EQ(mTree.data(a, Qt::EditRole).toString(), "a");
  // This role does reach the node, which has nothing to say; the two roles below are turned down
  // by the model before the node is asked.
  EXPECT_FALSE(mTree.data(a, Qt::ToolTipRole).isValid());
  for (const int column : {0, 1}) {
    EXPECT_FALSE(mTree.data(mTree.index(0, column), Qt::DecorationRole).isValid()) << column;
    EXPECT_FALSE(mTree.data(mTree.index(0, column), Qt::UserRole).isValid()) << column;
  }
  EXPECT_FALSE(mTree.headerData(0, Qt::Horizontal, Qt::DisplayRole).isValid());
  // The qualified call skips the override, so the expected value is Qt's own answer for a vertical
  // header.
  EXPECT_EQ(mTree.headerData(0, Qt::Vertical, Qt::DisplayRole),
            static_cast<QAbstractItemModel&>(mTree).QAbstractItemModel::headerData(
                0, Qt::Vertical, Qt::DisplayRole));
}

TEST_F(TreeTest, FlagsMarkRenamableRowsEditable) {
  const Qt::ItemFlags plain = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  EXPECT_EQ(mTree.flags(QModelIndex()), Qt::NoItemFlags);
  EXPECT_EQ(mTree.flags(mTree.index(0, 0)), plain | Qt::ItemIsEditable);
  EXPECT_EQ(mTree.flags(mTree.index(0, 1)), plain | Qt::ItemIsEditable);
  // Lands in row 2, behind a and b, and brings no rename prototype, so only the editable flag
  // should be missing there.
  mRoot->addChild(std::make_shared<UnnamableNode>());
  EXPECT_EQ(mTree.flags(mTree.index(2, 0)), plain);
}

TEST_F(TreeTest, ProgressColumnFollowsTheRunningCommand) {
  watchModel();
  const QModelIndex cell = mTree.index(0, 1);
  EXPECT_FALSE(mTree.data(cell, Qt::DisplayRole).isValid());

  // Weak, so that it does not itself keep the command alive and can show at the end whether
  // anything else does.
  std::weak_ptr<Command> watched;
  {
    auto command = longCommand(mA.get());
    watched = command;
    mController.execute(command);
    EXPECT_EQ(mTree.data(cell, Qt::DisplayRole), QVariant(QVariantList{"Analysing", 0}));
    // The command runs on a, so the progress cell of b stays empty.
    EXPECT_FALSE(mTree.data(mTree.index(1, 1), Qt::DisplayRole).isValid());
    EXPECT_FALSE(mTree.data(mTree.index(0, 0), Qt::DisplayRole).toList().size() == 2);
    // Starting a command only enters 0 percent; a cell is first announced when progress is
    // reported.
    EXPECT_EQ(mLog.text(), "");

    command->reportProgress(40);
    EXPECT_EQ(mLog.text(), "dataChanged(a:1)");
    EXPECT_EQ(mTree.data(cell, Qt::DisplayRole), QVariant(QVariantList{"Analysing", 40}));
    EXPECT_EQ(mTree.data(cell, Qt::EditRole), QVariant(QVariantList{"Analysing", 40}));

    mLog.clear();
    command->setStateAndNotify(Command::Executed, false);
    // Finishing refreshes the name cell as well as the progress cell, in this order, and the
    // latter is empty again because nothing runs on a any more.
    EXPECT_EQ(mLog.text(), "dataChanged(a:0) dataChanged(a:1)");
    EXPECT_FALSE(mTree.data(cell, Qt::DisplayRole).isValid());
  }
  // The controller keeps the last finished command until the next one ends; then only a
  // forgotten progress entry could keep it alive.
  mController.execute(longCommand(mB.get()));
  mController.getRunningCommands().front()->setState(Command::Executed);
  EXPECT_TRUE(watched.expired());
}

TEST_F(TreeTest, CommandsWithoutNodeSubjectLeaveNoProgressEntry) {
  watchModel();
  std::weak_ptr<Command> watched;
  {
    // Not a node, so the command has no cell. It is still entered in the progress map when it
    // starts, and has to be taken out on the early way through handleFinished().
    marquelle::testing::BusySubject subject;
    auto command = longCommand(&subject);
    watched = command;
    mController.execute(command);
    command->reportProgress(40);
    // Must happen inside the block, while the subject the command points to still exists.
    command->setState(Command::Executed);
  }
  mController.execute(longCommand(mB.get()));
  mController.getRunningCommands().front()->setState(Command::Executed);
  EXPECT_TRUE(watched.expired());
  // Both entries come from finishing the command on b; neither the 40 percent nor the end of the
  // other command announced a cell.
  EXPECT_EQ(mLog.text(), "dataChanged(b:0) dataChanged(b:1)");
}

TEST_F(TreeWithoutProgressTest, OneColumnAndOnlyTheNameRefreshes) {
  EXPECT_EQ(mTree.columnCount(), 1);
  EXPECT_EQ(mTree.progressColumn(), -1);
  watchModel();
  auto command = longCommand(mA.get());
  mController.execute(command);
  command->reportProgress(40);
  // The model makes this index although it shows one column; the answer must then be empty rather
  // than a percentage.
  EXPECT_FALSE(mTree.data(mTree.index(0, 1), Qt::DisplayRole).isValid());
  command->setState(Command::Executed);
  // The report of 40 percent leaves no trace, since without the progress column handleProgressed()
  // returns before it stores or announces anything.
  EXPECT_EQ(mLog.text(), "dataChanged(a:0)");
}

TEST_F(TreeWithoutProgressTest, SetDataRefreshesNodeTopAndIndexInOrder) {
  watchModel();
  EXPECT_TRUE(mTree.setData(mTree.index(1, 0), "c", Qt::EditRole));
  EXPECT_EQ(mB->name(), "c");
  // The first entry comes from handleFinished(), the second from changed(), whose top is the root
  // and has no row, and the last from setData() itself. The cell still reads b because the object
  // name keeps the old name.
  EXPECT_EQ(mLog.text(), "dataChanged(b:0) treeChanged(Root,false) dataChanged(b:0)");
}

TEST_F(TreeTest, ChangesDeepBelowATreatedRootReachItsRow) {
  auto project = makeNode("project");
  // Makes the project the top for everything below it, so that changes there are reported against
  // it and not against the root.
  project->setTreatAsRoot(true);
  auto level1 = makeNode("l1");
  auto level2 = makeNode("l2");
  auto level3 = makeNode("l3");
  level2->addChild(level3);
  level1->addChild(level2);
  project->addChild(level1);
  // The chain was joined beforehand and enters with this single attach, so level3 is heard only if
  // the connecting goes all the way down.
  mRoot->addChild(project);

  watchModel();
  // The controller's finished refreshes the node's own cells first; then the change notice.
  rename(*level3, "renamed");
  EXPECT_EQ(mLog.text(),
            "dataChanged(l3:0) dataChanged(l3:1) treeChanged(project,false) "
            "dataChanged(project:0)");
  mLog.clear();
  mController.undo();
  EXPECT_EQ(mLog.text(),
            "dataChanged(l3:0) dataChanged(l3:1) treeChanged(project,true) "
            "dataChanged(project:0)");

  // Below a plain node the top is the root, which has no row to refresh.
  mLog.clear();
  mA1->notifyChanged();
  EXPECT_EQ(mLog.text(), "treeChanged(Root,false)");
  mLog.clear();
  // A change of the project itself has the project as its top too, so its own row is refreshed,
  // this time with the undone flag.
  project->notifyUndone();
  EXPECT_EQ(mLog.text(), "treeChanged(project,true) dataChanged(project:0)");
}

TEST_F(TreeTest, InsertionIsOneRowUnderTheParentAndItsSubtreeIsFollowed) {
  watchModel();
  auto added = makeNode("added");
  auto inner = makeNode("inner");
  added->addChild(inner);
  // The new row is 1 because a1 already holds row 0. One row is announced although the node brings
  // a child with it, since rows are counted under a only.
  mA->addChild(added);
  EXPECT_EQ(mLog.text(), "aboutToInsert(a:0,1,1) inserted(a:0,1,1)");
  EXPECT_EQ(mTree.rowCount(mTree.index(0, 0)), 2);

  mLog.clear();
  // inner never had an attach signal of its own in this tree, so hearing it proves that the
  // subtree was connected with its parent.
  inner->notifyChanged();
  EXPECT_EQ(mLog.text(), "treeChanged(Root,false)");

  // Inserting in front shifts the rows after it.
  mLog.clear();
  mRoot->insertChild(makeNode("first"), 0);
  EXPECT_EQ(mLog.text(), "aboutToInsert(root,0,0) inserted(root,0,0)");
  EXPECT_EQ(mTree.nodeFromIndex(mTree.index(1, 0)), mA.get());

  mLog.clear();
  mA->removeChild(added);
  EXPECT_EQ(mLog.text(), "aboutToRemove(a:0,1,1) removed(a:0,1,1)");
  mLog.clear();
  inner->notifyChanged();
  added->notifyChanged();
  // Adding to the removed subtree must stay silent too: a leftover connection would announce an
  // insertion under a node that has no index here.
  added->addChild(makeNode("later"));
  EXPECT_EQ(mLog.text(), "");

  // Attached again, it is followed again, once.
  mB->addChild(added);
  mLog.clear();
  // Exactly one entry shows that the removal cut the old connections; if they had survived, this
  // change would be announced twice.
  inner->notifyChanged();
  EXPECT_EQ(mLog.text(), "treeChanged(Root,false)");
}

TEST_F(TreeTest, SetDataRenamesThroughTheController) {
  watchModel();
  const QModelIndex a = mTree.index(0, 0);
  EXPECT_TRUE(mTree.setData(a, "renamed", Qt::EditRole));
  EXPECT_EQ(mA->name(), "renamed");
  // With the progress column shown, handleFinished() refreshes two cells before the change notice;
  // the last entry is from setData().
  EXPECT_EQ(mLog.text(),
            "dataChanged(a:0) dataChanged(a:1) treeChanged(Root,false) dataChanged(a:0)");
  mController.undo();
  EXPECT_EQ(mA->name(), "a");

  // A project below the root: its own row refreshes as the top.
  auto project = makeNode("project");
  project->setTreatAsRoot(true);
  mRoot->addChild(project);
  mLog.clear();
  EXPECT_TRUE(mTree.setData(mTree.index(2, 0), "p2", Qt::EditRole));
  // The name cell of the project comes three times: from handleFinished(), from changed(), as the
  // project is its own top and has a row, and from setData().
  EXPECT_EQ(mLog.text(),
            "dataChanged(project:0) dataChanged(project:1) treeChanged(project,false) "
            "dataChanged(project:0) dataChanged(project:0)");
}

TEST_F(TreeTest, SetDataRefusesWithoutEmitting) {
  // Added before the log starts, so its insertion does not show in a log that must stay empty.
  mRoot->addChild(std::make_shared<UnnamableNode>());
  watchModel();
  // Watches the controller as well, so that a refusal that still led to an error message would be
  // noticed.
  SignalLog errors;
  errors.watch(&mController, &Controller::errorOccured, "errorOccured",
               [](const CommandPtr&, const QString& m) { return m; });
  // Each row is stopped by a different check in setData(). The root needs the validity test in
  // particular, because nodeFromIndex() would turn the invalid index into the root node.
  struct Case {
    const char* what;
    QModelIndex index;
    QVariant value;
    int role;
  };
  const Case cases[] = {
      {"empty text", mTree.index(0, 0), QString(), Qt::EditRole},
      {"display role", mTree.index(0, 0), QString("x"), Qt::DisplayRole},
      {"the root", QModelIndex(), QString("x"), Qt::EditRole},
      {"the current name", mTree.index(0, 0), QString("a"), Qt::EditRole},
      {"no rename prototype", mTree.index(2, 0), QString("x"), Qt::EditRole},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(mTree.setData(c.index, c.value, c.role)) << c.what;
  }
  EXPECT_EQ(mLog.text(), "");
  EXPECT_EQ(errors.text(), "");
  EXPECT_EQ(mA->name(), "a");
  // No refused edit may leave anything to undo.
  EXPECT_FALSE(mController.canUndo());
}

TEST_F(TreeTest, SelectionsRegisterAndUnknownOnesAreRefused) {
  {
    // Registers itself with the tree on construction and takes itself out at the end of the block.
    Selection selection(&mTree);
    ASSERT_EQ(mTree.getSelections().size(), 1u);
    EXPECT_EQ(mTree.getSelections().front(), &selection);
  }
  EXPECT_TRUE(mTree.getSelections().empty());
  Tree other(&mController, false);
  // Known to the other tree only, so this one must refuse to remove it. It is destroyed before
  // that tree, being declared after it.
  Selection stranger(&other);
  try {
    mTree.removeSelection(&stranger);
    FAIL() << "nothing thrown";
  } catch (const core::exception::Exception& e) {
    EXPECT_STREQ(e.what(), "unknown selection given to tree:removeSelection");
  }
}

// Qt's model checker and a check of every announced index follow random edits of the tree and
// commands on the nodes of another tree (every tree hears every command of the controller).
TEST_F(TreeTest, StaysAConsistentModelOfItsOwnNodes) {
  // Static because a Qt message handler is a plain function pointer, so the lambda may not
  // capture; cleared because it would otherwise keep the messages of an earlier run.
  static QStringList complaints;
  complaints.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        complaints << message;
      });
  // In this mode the checker reports a broken model rule as a Qt warning, which the handler above
  // collects instead of ending the test.
  QAbstractItemModelTester tester(&mTree, QAbstractItemModelTester::FailureReportingMode::Warning);

  // Shares the controller, so commands on its nodes are signalled to the tree under test as well.
  Tree otherTree(&mController, true);
  auto otherRoot = std::make_shared<RootNode>(&otherTree);
  otherTree.setRoot(otherRoot);
  auto stranger = makeNode("stranger");
  otherRoot->addChild(stranger);
  stranger->addChild(makeNode("inner stranger"));

  QStringList wrongIndexes;
  QObject::connect(&mTree, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex& to) {
                     for (const QModelIndex& index : {from, to})
                       if (!index.isValid() || index.model() != &mTree ||
                           !mTree.contains(mTree.nodeFromIndex(index)))
                         wrongIndexes << QString::number(index.row()) + "," +
                                             QString::number(index.column());
                   });

  // The root is in the list too and can be picked, which is why removal and renaming below exclude
  // it.
  const auto nodesOf = [](const BaseNodePtr& root) {
    std::vector<BaseNode*> all{root.get()};
    root->findDescendants([](const BaseNode&) { return true; }, all);
    return all;
  };
  const auto pick = [](const std::vector<BaseNode*>& nodes) {
    return nodes[static_cast<std::size_t>(
        marquelle::testing::uniformInt(0, static_cast<int>(nodes.size()) - 1))];
  };
  int made = 0;
  // Removed nodes stay alive, as the commands that remove them keep them.
  std::vector<BaseNodePtr> removed;
  for (int edit = 0; edit < 400; ++edit) {
    // Collected anew in each round, because the edit before may have removed nodes or added some.
    const std::vector<BaseNode*> nodes = nodesOf(mRoot);
    BaseNode* node = pick(nodes);
    switch (marquelle::testing::uniformInt(0, 5)) {
      case 0:
        node->addChild(makeNode("n" + QString::number(++made)));
        break;
      case 1:
        if (node->parent() != nullptr) {
          // Taken before the removal, so that the node does not die with its parent's hold on it.
          // Renames still in the undo list refer to such nodes.
          removed.push_back(node->getSharedPtr());
          node->parent()->removeChild(removed.back());
        }
        break;
      case 2:
        // The cast holds because the nodes below this root all come from makeNode(); only the root
        // is of another kind.
        if (node != mRoot.get()) rename(static_cast<Node&>(*node), "r" + QString::number(++made));
        break;
      case 3:
        node->notifyChanged();
        break;
      // Runs a command through start, progress and end on the other tree. Any cell this tree
      // announced for it would land among the wrong indexes.
      case 4: {
        auto command = longCommand(pick(nodesOf(otherRoot)));
        mController.execute(command);
        command->reportProgress(50);
        command->setState(Command::Executed);
        break;
      }
      default:
        // Takes back a rename, possibly of a node that has been removed since; with no row left,
        // it must announce none.
        if (mController.canUndo()) mController.undo();
        break;
    }
    // Children hang under column 0 only.
    for (BaseNode* shown : nodesOf(mRoot)) {
      const QModelIndex cell = mTree.indexOf(shown, 1);
      // The root has no index and is passed over.
      if (cell.isValid()) {
        ASSERT_EQ(mTree.rowCount(cell), 0) << shown->name().toStdString();
      }
    }
  }
  qInstallMessageHandler(previous);
  EXPECT_TRUE(complaints.isEmpty()) << complaints.join("\n").toStdString();
  EXPECT_TRUE(wrongIndexes.isEmpty()) << wrongIndexes.join(" ").toStdString();
  EXPECT_FALSE(mTree.indexOf(stranger.get(), 0).isValid()) << "a node of another tree";
}

TEST_F(TreeTest, BrokenTreesAreReported) {
  auto stray = makeNode("stray");
  stray->setParent(mA.get());  // a parent link the parent does not list
  try {
    childNumber(*stray);
    FAIL() << "nothing thrown";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "child has parent but parent does not have child");
  }
  stray->setParent(nullptr);

}

// A node whose name cannot be given, as one whose frame has left its clip.
class UnanswerableNode : public Node {
public:
  UnanswerableNode() : Node("Broken", "broken") {}
  // Throws whatever the role, so each of the roles tried below has to be caught by the model.
  QVariant data(int) const override { throw std::logic_error("frame outside its clip"); }
};

// Qt calls data() and must see no exception: what cannot be answered is no data, logged.
TEST_F(TreeTest, DataThatCannotBeAnsweredIsNoneAndLogged) {
  const marquelle::testing::CapturedLog logged("app.framework.tree",
                                               marquelle::core::diagnostics::level::Error);
  // Never given a root, so even the invalid index has no node behind it and the request ends in
  // the log.
  Tree empty(&mController, true);
  EXPECT_EQ(empty.rowCount(), 0);
  // Starts out valid, so an invalid result can only have come from the call.
  QVariant answer = QString("unset");
  EXPECT_NO_THROW(answer = empty.data(QModelIndex(), Qt::DisplayRole));
  EXPECT_FALSE(answer.isValid());
  EXPECT_NE(std::string::npos, logged.text().find("Index does not have a node")) << logged.text();

  mB->addChild(std::make_shared<UnanswerableNode>());
  // The broken node is the first child of b, which is row 1 under the root.
  const QModelIndex broken = mTree.index(0, 0, mTree.index(1, 0));
  ASSERT_TRUE(broken.isValid());
  for (const int role : {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole}) {
    answer = QString("unset");
    EXPECT_NO_THROW(answer = mTree.data(broken, role)) << role;
    EXPECT_FALSE(answer.isValid()) << role;
  }
  EXPECT_NE(std::string::npos, logged.text().find("frame outside its clip")) << logged.text();
  // The rows around it still answer.
  EXPECT_EQ("b", mTree.data(mTree.index(1, 0), Qt::DisplayRole).toString());
}

// Qt calls parent() and must see no exception: an index the model cannot place (one left over
// from a broken tree, or one of another model) has no parent, logged.
TEST_F(TreeTest, IndexesItCannotPlaceHaveNoParentAndAreLogged) {
  const marquelle::testing::CapturedLog logged("app.framework.tree",
                                               marquelle::core::diagnostics::level::Error);
  mA1->addChild(makeNode("a11"));
  // The index of a11, reached through a and a1. Asking for its parent makes the model work out the
  // row of a1.
  const QModelIndex stale = mTree.index(0, 0, mTree.index(0, 0, mTree.index(0, 0)));
  ASSERT_TRUE(stale.isValid());
  // From here a1 names b as its parent while b does not list it, so childNumber() throws inside
  // parent().
  mA1->setParent(mB.get());  // a parent link the parent does not list
  QModelIndex answer = mTree.index(0, 0);
  EXPECT_NO_THROW(answer = mTree.parent(stale));
  EXPECT_FALSE(answer.isValid());
  EXPECT_NE(std::string::npos,
            logged.text().find("child has parent but parent does not have child"))
      << logged.text();
  // Restoring the link is enough, because a never stopped listing a1; the same index then finds
  // its parent again.
  mA1->setParent(mA.get());
  EXPECT_EQ(mTree.index(0, 0, mTree.index(0, 0)), mTree.parent(stale)) << "placed again";

  // A list model's index has no internal pointer; a tree without a root has nothing to stand in.
  QStringListModel list(QStringList{"x"});
  const QModelIndex foreign = list.index(0, 0);
  ASSERT_TRUE(foreign.isValid());
  // With neither a pointer in the index nor a root to stand in, parent() has no node at all and
  // takes its other logged way out.
  Tree empty(&mController, false);
  answer = mTree.index(0, 0);
  EXPECT_NO_THROW(answer = empty.parent(foreign));
  EXPECT_FALSE(answer.isValid());
  EXPECT_NE(std::string::npos, logged.text().find("no parent: Index does not have associated node"))
      << logged.text();
}

}  // namespace
}  // namespace marquelle::app::framework
