// The archived forms of named subjects and nodes, node reading and node duplication through
// them. Every Boost.Serialization instantiation of these classes is made here, for the XML output
// archive and the program's one reader, core::archive::XmlInputArchive.

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <type_traits>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/vector.hpp>

#include "app/framework/base_node.h"
#include "app/framework/named_subject.h"
#include "app/framework/node.h"
#include "app/framework/node_serialization.h"
#include "app/framework/qstring_serialization.h"
#include "app/framework/serialization_base_guard.h"
#include "core/archive/archive_text.h"
#include "core/archive/xml_input_archive.h"
#include "core/exception/exception.h"
#include "core/utils/file_system.h"
#include "core/utils/path_grammar.h"
#include "core/utils/pathname.h"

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

namespace {

// The nodes now reading their parent link. A node that another node's form refers to before the
// tree reaches it (a camera move's cue cards name the streams of its scene) is read in full
// there, and its parent link reads the parent, which lists the node among its children while the
// node's own read is still under way.
thread_local std::set<const BaseNode*> tReadingParentLink;

// The nodes of the read under way that a form owns apart from the tree (noteReadNodeOwnedApart).
thread_local std::set<const BaseNode*> tOwnedApart;

}  // namespace

void noteReadNodeOwnedApart(const BaseNode& node) { tOwnedApart.insert(&node); }

void Node::loadChecked(core::archive::XmlInputArchive& archive, unsigned int version) {
  const Loading loading(*this);
  core::exception::throwUnless(version == 1, "incorrect serialization class version Node");
  archive >> make_nvp("BaseNode", boost::serialization::base_object<BaseNode>(*this));
  std::vector<BaseNode*> children;
  archive >> make_nvp("children", children);
  // Each child must be a distinct node that belongs here: a damaged or hostile file must not give
  // one node two owners, nor make a node its own descendant (a reference back to a node whose
  // read is still under way, this one or one above it). A child treated as root carries no
  // parent link and gets this one. A child whose read is under way belongs only when it is reading
  // its parent link, which must then name this node.
  std::set<BaseNode*> distinct;
  for (BaseNode* c : children) {
    const bool belongs = c != nullptr && distinct.insert(c).second && tOwnedApart.count(c) == 0 &&
                         (!isLoading(*c) || tReadingParentLink.count(c) != 0) &&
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
    tReadingParentLink.insert(this);
    try {
      archive >> make_nvp("mParent", parent);
    } catch (...) {
      tReadingParentLink.erase(this);
      throw;
    }
    tReadingParentLink.erase(this);
    // A parent that took this node as its child while the link was read is the one it names.
    core::exception::throwUnless(mParent == nullptr || mParent == parent,
                                 "Node, invalid parent in archive");
    // The top of what is read has no parent here: a link would make a hidden co-owner, or the
    // node its own parent.
    core::exception::throwUnless(parent == nullptr || !loading.isTop(),
                                 "Node, a parent link on the top node in archive");
    mParent = parent;
  }
}

BaseNodePtr readNode(core::archive::XmlInputArchive& archive, const char* element) {
  BaseNode* node = nullptr;
  // A read within a read (a node duplicated while another is read) has its own.
  std::set<const BaseNode*> outerOwnedApart;
  outerOwnedApart.swap(tOwnedApart);
  struct Restore {
    std::set<const BaseNode*>& outer;
    ~Restore() { tOwnedApart.swap(outer); }
  } restore{outerOwnedApart};
  {
    BaseNode::LoadScope scope;
    archive >> make_nvp(element, node);
    scope.commit(node);
  }
  return BaseNodePtr(node);
}

std::string absoluteFilename(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  const std::filesystem::path absolute =
      std::filesystem::absolute(core::utils::genericPath(path), error);
  return error ? path : absolute.generic_string();
}

void writeNodeFile(BaseNode& node, const std::string& path, const char* element) {
  // The whole text first: a value that would not read back refuses the save before any file is
  // touched.
  const std::string text = core::archive::writeArchiveText([&node, element](std::ostream& out) {
    boost::archive::xml_oarchive archive(out);
    BaseNode* top = &node;
    archive << make_nvp(element, top);
    // The archive's destruction writes the closing root tag.
  });
  core::utils::replaceFile(path, [&text](std::ostream& out) { out << text; });
}

NodeFileRead readNodeFile(const std::string& path, const char* element) {
  NodeFileRead result;
  const auto fail = [&result](std::string message) {
    result.node.reset();
    result.failed = true;
    result.message = std::move(message);
  };
  const std::string folder = core::utils::parentDirectory(absoluteFilename(path));
  if (!core::utils::Pathname::setSerializationBase(folder))
    (void)core::utils::Pathname::setSerializationBase("");  // clearing always succeeds
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) file.setstate(std::ios::failbit);
  try {
    core::archive::XmlInputArchive archive(file);
    try {
      result.node = readNode(archive, element);
      archive.readClosingTag();
    } catch (const boost::archive::archive_exception& e) {
      fail(std::string(e.what()) + ": " + archive.getElementPath() + ";\n last start tag: \"" +
           archive.getLastStartTag() + "\", last end tag: \"" + archive.getLastEndTag() + "\"");
    }
  } catch (const boost::archive::archive_exception& e) {
    fail(e.what());
  } catch (const boost::exception& e) {
    fail(boost::diagnostic_information(e));
  } catch (const std::exception& e) {
    fail(e.what());
  }
  return result;
}

BaseNodePtr BaseNode::duplicate() {
  // A private copy: its relative paths resolve against no project's folder.
  const SerializationBaseGuard emptyBase;
  const bool treatedAsRoot = isTreatedAsRoot();
  std::string text;
  setTreatAsRoot(true);
  try {
    text = core::archive::writeArchiveText([this](std::ostream& out) {
      boost::archive::xml_oarchive archive(out);
      BaseNode* self = this;
      archive << make_nvp("NodeCopy", self);
    });
  } catch (...) {
    setTreatAsRoot(treatedAsRoot);
    throw;
  }
  setTreatAsRoot(treatedAsRoot);

  std::istringstream in(text);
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
