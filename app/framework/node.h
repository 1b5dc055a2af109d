#pragma once

// The concrete node: owns its children through shared pointers, knows its parent by a plain
// pointer, and offers the node editing prototypes (after the rename of every named subject:
// delete, copy, cut and paste, each made for this node). Every node kind of a project derives
// from it and narrows its rules. GUI thread only.
//
// Archived (class version 1, no export key) as its BaseNode part under "BaseNode", then
// "children" (polymorphic node pointers, so shared references become object references), then
// "mParent" unless the node is treated as root. Another class version is refused with "incorrect
// serialization class version Node". Nodes are read only through core::archive::XmlInputArchive,
// inside a BaseNode::LoadScope (readNode, node_serialization.h); a child listed twice, already
// owned, or whose own read is still under way (a reference back to itself or a node above it),
// and a parent link on the top node read, are refused. Loading a node treated as root ends with
// restoreLinks over its subtree.

#include <vector>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include "app/framework/base_node.h"

namespace marquelle::core::archive {
class XmlInputArchive;
}  // namespace marquelle::core::archive

namespace marquelle::app::framework {

class Node : public BaseNode {
  Q_OBJECT

 public:
  Node(const QString& typeName, const QString& name);
  explicit Node(const QString& typeName);
  // Releases the children; no signal. A child that someone else still holds loses its parent.
  ~Node() override;

  BaseNode* parent() override;
  using BaseNode::parent;
  int childCount() const override;
  BaseNodePtr child(int index) const override;
  // The parent's entry for this node; empty without parent.
  BaseNodePtr getSharedPtr() override;

  // True unless this node is busy; the child is not looked at.
  bool canAttach(const BaseNodePtr& child) override;
  // attaching(this, row), doAttach at getInsertPosition, attached.
  void addChild(const BaseNodePtr& child) override;
  // attaching(this, position), doAttach, attached.
  void insertChild(const BaseNodePtr& child, int position) override;
  // True unless this node or any node of the child's subtree is busy.
  bool canRemoveChild(const BaseNodePtr& child) override;
  // detaching(this, row) while the child is listed, removeChildAt, detached. Throws
  // std::invalid_argument "not a child" for another node, before any signal.
  void removeChild(const BaseNodePtr& child) override;

  BaseNode* findTreatedRoot() override;
  // Passes the call on to every child.
  void restoreLinks(BaseNode& root) override;
  void setParent(BaseNode* parent) override;

  // A deep copy of this node alone, as duplicate makes it but without the subtree: the children
  // are set aside (no signal) while the copy is written, so kinds below that have no archived
  // form, or a large subtree, cost nothing.
  BaseNodePtr duplicateWithoutChildren();
  // Where addChild puts the child: at the end.
  virtual int getInsertPosition(const BaseNodePtr& child);
  // Lists the child before the position, sets its parent, and gives it restoreLinks with the
  // treated root above this node, when there is one. Kinds extend it after calling this one.
  virtual void doAttach(const BaseNodePtr& child, int position);
  // Unlists the child at the position and clears its parent; its subtree stays with it.
  virtual void removeChildAt(const BaseNodePtr& child, int position);

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void save(Archive& archive, unsigned int version) const;
  // Refuses every archive but core::archive::XmlInputArchive, through which loadChecked reads.
  template <class Archive>
  void load(Archive& archive, unsigned int version);
  void loadChecked(core::archive::XmlInputArchive& archive, unsigned int version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  BaseNode* mParent = nullptr;
  // In display order. (Not named "children": that would hide QObject::children.)
  std::vector<BaseNodePtr> mChildren;
};

}  // namespace marquelle::app::framework

BOOST_CLASS_VERSION(marquelle::app::framework::Node, 1)
