/*
 * Builds small node trees by hand and checks what attaching, detaching, searching, pasting and
 * destroying do to links, signals and lookups. The trees are mostly made of Kind nodes, whose busy
 * flag and restoreLinks records are public so that a test can set or read them directly. Where the
 * order of signals matters, an AttachLog is created after the starting children are added and
 * before the operation under test, so that its text holds that operation's signals alone. Each
 * test builds its own tree, so no state passes between them.
 */
#include "app/framework/node.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <boost/exception/exception.hpp>

#include "app/framework/copy_node_cmd.h"
#include "app/framework/cut_node_cmd.h"
#include "app/framework/delete_node_cmd.h"
#include "app/framework/paste_node_cmd.h"
#include "app/framework/rename_cmd.h"
#include "app/framework/root_node.h"
#include "testing/signal_log.h"

namespace {

using marquelle::app::framework::BaseNode;
using marquelle::app::framework::BaseNodePtr;
using marquelle::app::framework::BaseSubject;
using marquelle::app::framework::Node;
using marquelle::app::framework::RootNode;
using marquelle::testing::SignalLog;

// A node kind that counts its restoreLinks calls and can be busy.
class Kind : public Node {
 public:
  // The object name is set along with the node name because the signal logs identify nodes by
  // objectName().
  explicit Kind(const QString& name) : Node("Kind", name) { setObjectName(name); }
  bool isBusy() const override { return busy; }
  void restoreLinks(BaseNode& root) override {
    ++restored;
    // Tells which node was handed down as root, which may lie several levels above the direct
    // parent.
    lastRoot = &root;
    Node::restoreLinks(root);
  }
  bool busy = false;
  int restored = 0;
  BaseNode* lastRoot = nullptr;
};

// Another kind, for the ancestor search.
class Other : public Kind {
 public:
  using Kind::Kind;
};

std::shared_ptr<Kind> make(const QString& name) { return std::make_shared<Kind>(name); }

// Joins the direct children in row order, so one string comparison checks both membership and
// order.
QString childNames(const BaseNode& node) {
  QStringList names;
  for (int i = 0; i < node.childCount(); ++i) names << node.child(i)->name();
  return names.join(",");
}

// Watches the attach and detach signals of the parent and records, with each, where the child
// stands at that moment: whether it is listed, at which row, and who its parent is.
struct AttachLog {
  SignalLog log;
  // The lambdas share ownership of the child, so its parent can still be asked after a removal,
  // but hold the parent by reference, so the parent must outlive every signal delivered here.
  AttachLog(Node& parent, const BaseNodePtr& child) {
    // Evaluated when a signal fires, not when it is connected, so the text shows whether the child
    // list and the parent link had already changed at that moment.
    auto where = [&parent, child]() {
      int row = -1;
      for (int i = 0; i < parent.childCount(); ++i) {
        if (parent.child(i) == child) row = i;
      }
      const QString owner = child->parent() == nullptr ? QString("null") : child->parent()->objectName();
      return row < 0 ? QString("unlisted,parent ") + owner
                     : QString("row %1,parent %2").arg(row).arg(owner);
    };
    // The text before the bar is what the signal carried, the text after it what the tree showed
    // at the same time.
    log.watch(&parent, &BaseNode::attaching, "attaching", [where](BaseNode& n, int row) {
      return QString("%1,%2|%3").arg(n.objectName()).arg(row).arg(where());
    });
    log.watch(&parent, &BaseNode::attached, "attached", [where]() { return where(); });
    log.watch(&parent, &BaseNode::detaching, "detaching", [where](BaseNode& n, int row) {
      return QString("%1,%2|%3").arg(n.objectName()).arg(row).arg(where());
    });
    log.watch(&parent, &BaseNode::detached, "detached", [where]() { return where(); });
  }
};

TEST(Node, AddChildSignalsAroundTheAttachment) {
  Kind n("n");
  for (const char* name : {"a", "b", "c"}) n.addChild(make(name));
  const auto child = make("d");
  AttachLog watch(n, child);
  n.addChild(child);
  // Three children exist, so the new row is 3. It is announced while the child is still unlisted
  // and parentless, and confirmed once both the list and the parent link are in place.
  EXPECT_EQ("attaching(n,3|unlisted,parent null) attached(row 3,parent n)", watch.log.text());
  EXPECT_EQ(QString("a,b,c,d"), childNames(n));
}

TEST(Node, InsertChildPutsTheChildAtThePosition) {
  struct Case {
    int position;
    const char* names;
  } cases[] = {{0, "x,a,b,c"}, {1, "a,x,b,c"}, {3, "a,b,c,x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    Kind n("n");
    for (const char* name : {"a", "b", "c"}) n.addChild(make(name));
    const auto child = make("x");
    AttachLog watch(n, child);
    n.insertChild(child, c.position);
    EXPECT_EQ(QString(c.names), childNames(n));
    EXPECT_EQ(QString("attaching(n,%1|unlisted,parent null) attached(row %1,parent n)").arg(c.position),
              watch.log.text());
  }
}

TEST(Node, InsertChildOutsideTheListIsRefusedBeforeAnySignal) {
  // With three children the valid positions are 0 to 3, so these are the nearest values outside on
  // either side.
  for (int position : {-1, 4}) {
    SCOPED_TRACE(position);
    Kind n("n");
    for (const char* name : {"a", "b", "c"}) n.addChild(make(name));
    const auto child = make("x");
    AttachLog watch(n, child);
    EXPECT_THROW(n.insertChild(child, position), std::logic_error);
    EXPECT_EQ("", watch.log.text());
    EXPECT_EQ(nullptr, child->parent());
  }
}

TEST(Node, RemoveChildSignalsAroundTheDetachment) {
  Kind n("n");
  for (const char* name : {"a", "b", "c"}) n.addChild(make(name));
  // This copy of the pointer keeps the node alive once the parent's list lets go of it.
  const BaseNodePtr middle = n.child(1);
  middle->addChild(make("b1"));
  AttachLog watch(n, middle);
  n.removeChild(middle);
  // The mirror image of attaching: the first signal still finds the child at row 1 under n, the
  // second finds it neither listed nor linked.
  EXPECT_EQ("detaching(n,1|row 1,parent n) detached(unlisted,parent null)", watch.log.text());
  EXPECT_EQ(QString("a,c"), childNames(n));
  // Removal cuts only the link to n; the removed node keeps its own subtree intact.
  EXPECT_EQ(QString("b1"), childNames(*middle));
  EXPECT_EQ(middle.get(), middle->child(0)->parent());
}

TEST(Node, RemovingAStrangerThrowsAndSignalsNothing) {
  Kind n("n");
  n.addChild(make("a"));
  Kind other("other");
  const auto stranger = make("s");
  other.addChild(stranger);
  AttachLog watch(n, stranger);
  try {
    n.removeChild(stranger);
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ("not a child", e.what());
    // The exception must derive from boost::exception as well as from std::invalid_argument, since
    // that base carries the throw location.
    EXPECT_NE(nullptr, dynamic_cast<const boost::exception*>(&e)) << "thrown with its location";
  }
  EXPECT_EQ("", watch.log.text());
  EXPECT_EQ(&other, stranger->parent());
  EXPECT_EQ(1, n.childCount());
}

TEST(Node, ChildIndexOutsideTheListThrows) {
  Kind n("n");
  for (const char* name : {"a", "b"}) n.addChild(make(name));
  for (int index : {-1, 2}) {
    SCOPED_TRACE(index);
    try {
      n.child(index);
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ("invalid child index", e.what());
    }
  }
  EXPECT_EQ(QString("b"), n.child(1)->name());
}

TEST(Node, RestoreLinksOncePerNodeAttachedBelowATreatedRoot) {
  Kind project("project");
  // Set before the first addChild, because links are restored at the moment of attachment and only
  // below a treated root.
  project.setTreatAsRoot(true);
  const auto folder = make("folder");
  project.addChild(folder);
  EXPECT_EQ(1, folder->restored);

  // A detached subtree of three nodes, attached below the treated root in one step.
  const auto top = make("top");
  const auto mid = make("mid");
  const auto leaf = make("leaf");
  top->addChild(mid);
  mid->addChild(leaf);
  EXPECT_EQ(0, top->restored + mid->restored + leaf->restored) << "no treated root above yet";
  folder->addChild(top);
  for (const auto& node : {top, mid, leaf}) {
    SCOPED_TRACE(node->name().toStdString());
    EXPECT_EQ(1, node->restored);
    // The argument is the treated root two or more levels up, not folder, to which the subtree was
    // attached.
    EXPECT_EQ(&project, node->lastRoot);
  }
  EXPECT_EQ(1, folder->restored) << "the parent is not restored again";

  // Below a root that is not treated as one, nothing is restored.
  RootNode root(nullptr);
  const auto plain = make("plain");
  root.addChild(plain);
  EXPECT_EQ(0, plain->restored);
}

// The order is neither plain depth-first nor breadth-first: all children of a node are tested
// first, then each child's subtree is searched in turn.
TEST(Node, FindDescendantsListsChildrenBeforeTheirDescendants) {
  Kind n("n");
  const auto a = make("A");
  const auto b = make("B");
  const auto c = make("C");
  const auto a1 = make("A1");
  // Its name matches neither prefix, so finding A2 below it proves that the search descends
  // through nodes that fail the test.
  const auto a2 = make("x");
  const auto b1 = make("B1");
  const auto x1 = make("A2");
  n.addChild(a);
  n.addChild(b);
  n.addChild(c);
  a->addChild(a1);
  a->addChild(a2);
  a2->addChild(x1);
  b->addChild(b1);
  std::vector<BaseNode*> found;
  n.findDescendants([](const BaseNode& node) { return node.name().startsWith("A") || node.name().startsWith("B"); },
                    found);
  QStringList names;
  for (const BaseNode* node : found) names << node->name();
  // A and B come from the first level, then A's subtree gives A1 and, through x, A2, and only then
  // B's gives B1. A breadth-first search would put B1 before A2.
  EXPECT_EQ(QString("A,B,A1,A2,B1"), names.join(","));

  std::vector<BaseNode*> self;
  a1->findDescendants([](const BaseNode&) { return true; }, self);
  EXPECT_TRUE(self.empty()) << "the node itself is never tested";
}

TEST(Node, PrototypesOfAPlainNodeAndOfARoot) {
  Kind n("n");
  // Fatal on failure, because the lines below index the commands up to 4.
  ASSERT_EQ(5, n.commandCount());
  using namespace marquelle::app::framework;
  EXPECT_NE(nullptr, dynamic_cast<RenameCmd*>(&n.command(0)));
  EXPECT_NE(nullptr, dynamic_cast<DeleteNodeCmd*>(&n.command(1)));
  // A cast to DeleteNodeCmd would also accept a class derived from it, so this rules out a cut
  // command in the delete slot.
  EXPECT_EQ(nullptr, dynamic_cast<CutNodeCmd*>(&n.command(1)));
  EXPECT_NE(nullptr, dynamic_cast<CopyNodeCmd*>(&n.command(2)));
  EXPECT_NE(nullptr, dynamic_cast<CutNodeCmd*>(&n.command(3)));
  EXPECT_NE(nullptr, dynamic_cast<PasteNodeCmd*>(&n.command(4)));
  QStringList names;
  for (int i = 0; i < n.commandCount(); ++i) names << n.command(i).name();
  EXPECT_EQ(QString("Rename Kind,Delete Kind,Copy Kind,Cut Kind,Paste"), names.join(","));

  RootNode root(nullptr);
  EXPECT_EQ(0, root.commandCount());
  EXPECT_EQ(QString("Root"), root.name());
  EXPECT_EQ(QString("Root"), root.typeName());
  EXPECT_EQ(nullptr, root.getTree());
  // A root has no parent whose child list could supply the shared pointer.
  EXPECT_EQ(nullptr, root.getSharedPtr());
}

// getTopNode climbs until it meets a treated root or runs out of parents, while findTreatedRoot
// gives null in the second case. Both start at the node itself, so project is its own answer.
TEST(Node, TopNodeAndTreatedRoot) {
  RootNode root(nullptr);
  const auto project = make("project");
  project->setTreatAsRoot(true);
  const auto folder = make("folder");
  const auto leaf = make("leaf");
  const auto loose = make("loose");
  const auto looseChild = make("looseChild");
  root.addChild(project);
  project->addChild(folder);
  folder->addChild(leaf);
  root.addChild(loose);
  loose->addChild(looseChild);
  struct Case {
    BaseNode* node;
    const BaseNode* top;
    const BaseNode* treatedRoot;
  } cases[] = {
      {leaf.get(), project.get(), project.get()},       {folder.get(), project.get(), project.get()},
      {project.get(), project.get(), project.get()},    {looseChild.get(), &root, nullptr},
      {&root, &root, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node->name().toStdString());
    EXPECT_EQ(c.top, c.node->getTopNode());
    // The cast selects the const overload, which must agree with the other one.
    EXPECT_EQ(c.top, static_cast<const BaseNode*>(c.node)->getTopNode());
    EXPECT_EQ(c.treatedRoot, c.node->findTreatedRoot());
  }
}

TEST(Node, RemovalIsRefusedWhileAnythingBelowIsBusy) {
  Kind n("n");
  const auto child = make("child");
  const auto grandchild = make("grandchild");
  n.addChild(child);
  child->addChild(grandchild);
  struct Case {
    bool parentBusy;
    bool childBusy;
    bool grandchildBusy;
    bool canRemove;
  } cases[] = {
      {false, false, false, true},
      {false, false, true, false},
      {false, true, false, false},
      {true, false, false, false},
  };
  for (const auto& c : cases) {
    n.busy = c.parentBusy;
    child->busy = c.childBusy;
    grandchild->busy = c.grandchildBusy;
    EXPECT_EQ(c.canRemove, n.canRemoveChild(child));
    // Attaching depends on the receiving node alone, so a busy child or grandchild does not
    // prevent it.
    EXPECT_EQ(!c.parentBusy, n.canAttach(make("new")));
    // Despite its name the check includes the node it is given: the last case has only n busy and
    // still expects true.
    EXPECT_EQ(c.parentBusy || c.childBusy || c.grandchildBusy, BaseNode::hasBusyDescendant(n));
  }
}

TEST(Node, SharedPointerIsTheParentsEntry) {
  Kind n("n");
  const auto child = make("child");
  // Without a parent there is no list entry to return, even though a shared pointer to the node
  // exists here.
  EXPECT_EQ(nullptr, child->getSharedPtr());
  n.addChild(child);
  EXPECT_EQ(child, child->getSharedPtr());
  EXPECT_EQ(0, n.positionOf(child));
}

TEST(Node, DataIsTheNameExceptForTheToolTip) {
  Kind n("shot");
  EXPECT_EQ(QVariant(QString("shot")), n.data(Qt::DisplayRole));
  EXPECT_EQ(QVariant(QString("shot")), n.data(Qt::EditRole));
  EXPECT_FALSE(n.data(Qt::ToolTipRole).isValid());
}

TEST(Node, PasteWithoutSelectionOnlyAdds) {
  Kind n("n");
  const auto pasted = make("pasted");
  EXPECT_TRUE(n.canPaste(pasted));
  // A null result means there is no paste record, which leaves undo to the plain removal of the
  // child.
  EXPECT_EQ(nullptr, n.paste(pasted, nullptr));
  EXPECT_EQ(&n, pasted->parent());
  EXPECT_EQ(QString("pasted"), childNames(n));
  n.busy = true;
  EXPECT_FALSE(n.canPaste(make("refused")));
}

TEST(Node, HandleChangedAnnouncesAChange) {
  Kind n("n");
  SignalLog log;
  log.watch(&n, &BaseSubject::subjectChanged, "changed",
            [](const BaseSubject& s, bool undone) {
              return s.objectName() + "," + marquelle::testing::describeArgument(undone);
            });
  n.handleChanged();
  EXPECT_EQ("changed(n,false)", log.text());
}

TEST(Node, FindAncestorByKind) {
  const auto top = std::make_shared<Other>("top");
  const auto mid = make("mid");
  const auto leaf = make("leaf");
  top->addChild(mid);
  mid->addChild(leaf);
  EXPECT_EQ(top.get(), leaf->findAncestor<Other>());
  // The search begins with the node itself, so leaf is its own nearest Kind.
  EXPECT_EQ(leaf.get(), leaf->findAncestor<Kind>());
  // Running past the topmost node without a match gives null.
  EXPECT_EQ(nullptr, mid->findAncestor<RootNode>());
}

TEST(Node, DestroyingANodeReleasesItsChildren) {
  // Observes the child without owning it, so it expires once the last owner is gone.
  std::weak_ptr<Kind> watched;
  std::shared_ptr<Kind> kept = make("kept");
  {
    Kind n("n");
    // Declared after n and so destroyed before it, which leaves n's child list as the last owner
    // when n is destroyed.
    const auto child = make("child");
    watched = child;
    n.addChild(child);
    n.addChild(kept);
  }
  EXPECT_TRUE(watched.expired());
  // A child held elsewhere (by a command, for undo) outlives its parent without a dangling link.
  EXPECT_EQ(nullptr, kept->parent());
  // With the parent link cleared, the climb to the top ends at the node itself instead of
  // following a dead pointer.
  EXPECT_EQ(kept.get(), kept->getTopNode());
}

}  // namespace
