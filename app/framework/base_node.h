#pragma once

// The abstract node of a tree of named subjects: a parent, children, the attach and detach
// protocol that the tree model mirrors into Qt's item-model signals, the rules by which a node
// accepts or gives up children, and the hooks for copy and paste. Node (node.h) is the concrete
// node that owns its children; RootNode (root_node.h) is the top of a tree.
//
// Parents own their children through BaseNodePtr and know their parent by a plain pointer.
// Nodes belong to the GUI thread; their signals are delivered directly and nothing is locked.
//
// Archived in project files (class version 1, no export key) as its NamedSubject part under
// "NamedSubject", then "mTreatAsRoot"; another class version is refused with "incorrect
// serialization class version BaseNode". Node kinds are archived through BaseNode pointers and
// need an export key. The archiving functions are instantiated in node_serialization.cpp for the
// XML archives (boost::archive::xml_oarchive, xml_iarchive and core::archive::XmlInputArchive).

#include <functional>
#include <memory>
#include <vector>

#include <QVariant>

#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/version.hpp>

#include "app/framework/named_subject.h"

namespace marquelle::app::framework {

class BaseNode;
class Selection;
class Tree;

using BaseNodePtr = std::shared_ptr<BaseNode>;

class BaseNode : public NamedSubject {
  Q_OBJECT

 public:
  // The undo record of a paste that a node kind reverses in its own way.
  class PasteReverser {
   public:
    virtual ~PasteReverser();
  };
  using PasteReverserPtr = std::shared_ptr<PasteReverser>;

  // Chooses nodes; an empty predicate throws std::bad_function_call when called.
  using NodePredicate = std::function<bool(const BaseNode&)>;

  // Ties the nodes that one archive read makes to that read, on the reading thread. Every node
  // constructed while a scope is open belongs to the read until a node of the read holds it as a
  // child (a node kind that makes nodes of its own while it is read, in its constructor or its
  // load, adds them as its children: Node::addChild tells the scope). When the read ends before
  // commit (a damaged or hostile file), the nodes that no node holds as a child are destroyed,
  // and with them their subtrees, instead of leaking. Node reads refuse to run outside a scope.
  // Scopes may nest; a read belongs to the innermost. readNode (node_serialization.h) opens one
  // around a read.
  class LoadScope {
   public:
    LoadScope();
    ~LoadScope();
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;
    // The read succeeded and holds `result` (null when it holds no node): every node it made must
    // be the result or a child of a node it made, and they then belong to whoever holds them.
    // Throws core::exception::Exception "Node, a node outside the tree read from archive" when
    // another node was left over (the scope then still destroys them all).
    void commit(const BaseNode* result);

   private:
    friend class BaseNode;
    struct Nodes;
    std::unique_ptr<Nodes> mNodes;
    LoadScope* mOuter;
  };

  BaseNode(const QString& typeName, const QString& name);
  explicit BaseNode(const QString& typeName);
  ~BaseNode() override;

  // The parent; null at a root and for a detached node.
  virtual BaseNode* parent() = 0;
  virtual const BaseNode* parent() const;
  virtual int childCount() const = 0;
  // Throws std::logic_error "invalid child index" outside 0 to childCount() - 1.
  virtual BaseNodePtr child(int index) const = 0;
  // The pointer under which this node is owned; empty when nobody in the tree owns it.
  virtual BaseNodePtr getSharedPtr() = 0;

  // Whether this node takes the child; false here.
  virtual bool canAttach(const BaseNodePtr& child);
  // The attach and remove operations check neither canAttach nor canRemoveChild: commands ask
  // before they act. A node without children storage ignores them.
  virtual void addChild(const BaseNodePtr& child);
  virtual void insertChild(const BaseNodePtr& child, int position);
  // Whether this node gives up the child; false here.
  virtual bool canRemoveChild(const BaseNodePtr& child);
  virtual void removeChild(const BaseNodePtr& child);

  // What the tree model shows: the name for every role but the tool tip, which has none.
  virtual QVariant data(int role) const;
  // The tree model that shows the tree, asked of the root; null outside a tree.
  virtual Tree* getTree();
  // The first node from this one upwards that is treated as root or has no parent.
  virtual BaseNode* getTopNode();
  virtual const BaseNode* getTopNode() const;
  // The first node from this one upwards that is treated as root; null when there is none.
  virtual BaseNode* findTreatedRoot() = 0;
  // Re-establishes the references the archive does not carry, once the subtree of the treated
  // root is loaded or attached below it.
  virtual void restoreLinks(BaseNode& root) = 0;
  virtual bool isTreatedAsRoot() const;
  virtual void setTreatAsRoot(bool treatAsRoot);
  // Told by the selection when this node stops (false) or starts (true) being current.
  virtual void setSelected(bool selected);
  // A deep copy of this node and its subtree, without parent, through an XML archive in memory.
  // The archive's exceptions propagate (a node kind without export key, a failed stream).
  virtual BaseNodePtr duplicate();
  // Whether the node may be pasted here; canAttach by default.
  virtual bool canPaste(const BaseNodePtr& node);
  // Adds the node; returns the undo record of a node kind that needs one, here none.
  virtual PasteReverserPtr paste(const BaseNodePtr& node, Selection* selection);
  // Undoes (undo true) or repeats (false) the paste that returned the reverser; nothing here.
  virtual void undoPaste(const PasteReverserPtr& reverser, bool undo, Selection* selection);
  // Stores the parent link; only attaching and removing call it.
  virtual void setParent(BaseNode* parent) = 0;

  // The index of the child; throws std::invalid_argument "not a child" (with the throw
  // location) when it is not one.
  int positionOf(const BaseNodePtr& child) const;
  // Whether the node or any node below it is busy.
  static bool hasBusyDescendant(const BaseNode& node);
  // Appends the matching direct children in order, then, child by child, their matching
  // descendants by the same rule. This node is never tested.
  void findDescendants(const NodePredicate& predicate, std::vector<BaseNode*>& found) const;

  // The first node of the kind from this one upwards, or null.
  template <class T>
  T* findAncestor() {
    for (BaseNode* node = this; node != nullptr; node = node->parent()) {
      if (auto* match = dynamic_cast<T*>(node)) return match;
    }
    return nullptr;
  }

 signals:
  // The child will take the row; it is not yet listed.
  void attaching(framework::BaseNode& parent, int row);
  // The child is listed and has its parent.
  void attached();
  // The child at the row will go; it is still listed.
  void detaching(framework::BaseNode& parent, int row);
  // The child is gone and has no parent.
  void detached();

 public slots:
  // Announces a change of this node, for objects that signal one without arguments.
  void handleChanged();

 protected:
  // Marks a node's archive read as under way in the open LoadScope, from its construction until
  // the guard goes. Throws core::exception::Exception "Node, read outside a BaseNode::LoadScope"
  // when no scope is open.
  class Loading {
   public:
    explicit Loading(BaseNode& node);
    ~Loading();
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;
    // Whether no other node's read was under way when this one began: the top of the read.
    bool isTop() const { return mTop; }

   private:
    LoadScope* mScope;
    BaseNode& mNode;
    bool mTop;
  };
  // Whether the node's read has begun and not yet ended in the open LoadScope.
  static bool isLoading(const BaseNode& node);
  // Tells the open LoadScope, if any, that a node became a child.
  static void adoptedWhileLoading(BaseNode& child);

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  bool mTreatAsRoot = false;
};

}  // namespace marquelle::app::framework

BOOST_SERIALIZATION_ASSUME_ABSTRACT(marquelle::app::framework::BaseNode)
BOOST_CLASS_VERSION(marquelle::app::framework::BaseNode, 1)
