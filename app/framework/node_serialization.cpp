// The archived forms of named subjects and nodes, node reading and node duplication through
// them. Every Boost.Serialization instantiation of these classes is made here, for the XML output
// archive and the program's one reader, core::archive::XmlInputArchive.

#include <set>
#include <sstream>
#include <type_traits>
#include <vector>

#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/vector.hpp>

#include "app/framework/base_node.h"
#include "app/framework/named_subject.h"
#include "app/framework/node.h"
#include "app/framework/node_serialization.h"
#include "app/framework/qstring_serialization.h"
#include "app/framework/serialization_base_guard.h"
#include "core/archive/xml_input_archive.h"
#include "core/exception/exception.h"

namespace marquelle::app::framework {

using boost::serialization::make_nvp;

template <class Archive>
void NamedSubject::serialize(Archive& archive, unsigned int version) {
  core::exception::throwUnless(version == 1, "incorrect serialization class version NamedSubject");
  archive& BOOST_SERIALIZATION_NVP(mTypeName);
  archive& BOOST_SERIALIZATION_NVP(mName);
  archive& BOOST_SERIALIZATION_NVP(mNameIncludesTypeName);
}

template <class Archive>
void BaseNode::serialize(Archive& archive, unsigned int version) {
  core::exception::throwUnless(version == 1, "incorrect serialization class version BaseNode");
  archive& make_nvp("NamedSubject", boost::serialization::base_object<NamedSubject>(*this));
  archive& BOOST_SERIALIZATION_NVP(mTreatAsRoot);
}

template <class Archive>
void Node::save(Archive& archive, unsigned int version) const {
  core::exception::throwUnless(version == 1, "incorrect serialization class version Node");
  archive << make_nvp("BaseNode", boost::serialization::base_object<BaseNode>(*this));
  std::vector<BaseNode*> children;
  children.reserve(mChildren.size());
  for (const auto& c : mChildren) children.push_back(c.get());
  archive << make_nvp("children", children);
  if (!isTreatedAsRoot()) {
    BaseNode* parent = mParent;
    archive << make_nvp("mParent", parent);
  }
}

template <class Archive>
void Node::load(Archive& archive, unsigned int version) {
  // The library's own readers bound nothing the text asks for. They are instantiated only
  // because every translation unit that exports a node kind and sees the library's XML reader
  // instantiates the kind for it.
  if constexpr (!std::is_same_v<Archive, core::archive::XmlInputArchive>) {
    (void)archive;
    (void)version;
    throw core::exception::Exception(
        "Node, read through an archive other than core::archive::XmlInputArchive");
  } else {
    loadChecked(archive, version);
  }
}

void Node::loadChecked(core::archive::XmlInputArchive& archive, unsigned int version) {
  const Loading loading(*this);
  core::exception::throwUnless(version == 1, "incorrect serialization class version Node");
  archive >> make_nvp("BaseNode", boost::serialization::base_object<BaseNode>(*this));
  std::vector<BaseNode*> children;
  archive >> make_nvp("children", children);
  // Each child must be a distinct node that belongs here: a damaged or hostile file must not give
  // one node two owners, nor make a node its own descendant (a reference back to a node whose
  // read is still under way, this one or one above it). A child treated as root carries no
  // parent link and gets this one.
  std::set<BaseNode*> distinct;
  for (BaseNode* c : children) {
    const bool belongs = c != nullptr && distinct.insert(c).second && !isLoading(*c) &&
                         (c->parent() == this || c->parent() == nullptr);
    core::exception::throwUnless(belongs, "Node, invalid child in archive");
  }
  mChildren.clear();
  for (BaseNode* c : children) {
    mChildren.emplace_back(c);
    c->setParent(this);
    adoptedWhileLoading(*c);
  }
  if (isTreatedAsRoot()) {
    if (BaseNode* root = findTreatedRoot()) restoreLinks(*root);
  } else {
    BaseNode* parent = nullptr;
    archive >> make_nvp("mParent", parent);
    // The top of what is read has no parent here: a link would make a hidden co-owner, or the
    // node its own parent.
    core::exception::throwUnless(parent == nullptr || !loading.isTop(),
                                 "Node, a parent link on the top node in archive");
    mParent = parent;
  }
}

BaseNodePtr readNode(core::archive::XmlInputArchive& archive, const char* element) {
  BaseNode* node = nullptr;
  {
    BaseNode::LoadScope scope;
    archive >> make_nvp(element, node);
    scope.commit(node);
  }
  return BaseNodePtr(node);
}

BaseNodePtr BaseNode::duplicate() {
  // A private copy: its relative paths resolve against no project's folder.
  const SerializationBaseGuard emptyBase;
  const bool treatedAsRoot = isTreatedAsRoot();
  std::ostringstream out;
  setTreatAsRoot(true);
  try {
    boost::archive::xml_oarchive archive(out);
    BaseNode* self = this;
    archive << make_nvp("NodeCopy", self);
  } catch (...) {
    setTreatAsRoot(treatedAsRoot);
    throw;
  }
  setTreatAsRoot(treatedAsRoot);

  std::istringstream in(out.str());
  core::archive::XmlInputArchive archive(in);
  BaseNodePtr result = readNode(archive, "NodeCopy");
  result->setTreatAsRoot(treatedAsRoot);
  return result;
}

#define MARQUELLE_NODE_ARCHIVE(Archive)                                      \
  template void NamedSubject::serialize<Archive>(Archive&, unsigned int);    \
  template void BaseNode::serialize<Archive>(Archive&, unsigned int);

MARQUELLE_NODE_ARCHIVE(boost::archive::xml_oarchive)
MARQUELLE_NODE_ARCHIVE(core::archive::XmlInputArchive)
template void Node::save<boost::archive::xml_oarchive>(boost::archive::xml_oarchive&,
                                                       unsigned int) const;
template void Node::load<core::archive::XmlInputArchive>(core::archive::XmlInputArchive&, unsigned int);
template void Node::load<boost::archive::xml_iarchive>(boost::archive::xml_iarchive&, unsigned int);

#undef MARQUELLE_NODE_ARCHIVE

}  // namespace marquelle::app::framework
