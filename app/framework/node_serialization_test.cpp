#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <typeinfo>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>

#include "app/framework/node.h"
#include "app/framework/node_serialization.h"
#include "core/archive/xml_input_archive.h"
#include "core/exception/exception.h"
#include "testing/signal_log.h"

// Node kinds of the tests, exported like the project's own kinds. Each counts its live objects,
// so a test sees every node a failed read made destroyed again.
namespace framework_test {

using marquelle::app::framework::BaseNode;
using marquelle::app::framework::Node;

inline int alive = 0;

class Folder : public Node {
 public:
  Folder() : Folder("Folder") {}
  explicit Folder(const QString& name) : Node("Folder", name) { ++alive; }
  ~Folder() override { --alive; }
  void restoreLinks(BaseNode& root) override {
    ++restored;
    restoredWith = &root;
    Node::restoreLinks(root);
  }
  int restored = 0;
  BaseNode* restoredWith = nullptr;

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int) {
    archive& boost::serialization::make_nvp("Node", boost::serialization::base_object<Node>(*this));
  }
};

class Shot : public Folder {
 public:
  Shot() : Shot("Shot") {}
  explicit Shot(const QString& name, int frames = 0) : Folder(name), mFrames(frames) {
    setNameIncludesTypeName(true);
  }
  int mFrames;

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int) {
    archive& boost::serialization::make_nvp("Folder", boost::serialization::base_object<Folder>(*this));
    archive& BOOST_SERIALIZATION_NVP(mFrames);
  }
};

// Refers to another node of its tree, as the project's kinds refer to the clips they show.
class Linked : public Folder {
 public:
  Linked() : Folder("Linked") {}
  BaseNode* mLink = nullptr;

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int) {
    archive& boost::serialization::make_nvp("Folder",
                                            boost::serialization::base_object<Folder>(*this));
    archive& BOOST_SERIALIZATION_NVP(mLink);
  }
};

// Makes a child of its own while it is read, as a kind that brings older files up to date would.
class Upgraded : public Folder {
 public:
  Upgraded() : Folder("Upgraded") {}

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int) {
    archive& boost::serialization::make_nvp("Folder",
                                            boost::serialization::base_object<Folder>(*this));
    if constexpr (Archive::is_loading::value) {
      if (childCount() == 0) addChild(std::make_shared<Folder>("added"));
    }
  }
};

// Not exported: its nodes cannot be archived.
class Unexported : public Node {
 public:
  Unexported() : Node("Unexported") {}
};

}  // namespace framework_test

BOOST_CLASS_EXPORT(framework_test::Folder)
BOOST_CLASS_EXPORT(framework_test::Shot)
BOOST_CLASS_EXPORT(framework_test::Linked)
BOOST_CLASS_EXPORT(framework_test::Upgraded)

namespace {

using framework_test::Folder;
using framework_test::Linked;
using framework_test::Shot;
using marquelle::app::framework::BaseNode;
using marquelle::app::framework::BaseNodePtr;
using marquelle::core::archive::XmlInputArchive;

// top (Folder) -> a (Shot, 12 frames) -> a1 (Folder), a2 (Shot); b (Folder) -> b1 (Shot)
std::shared_ptr<Folder> makeTree() {
  auto top = std::make_shared<Folder>("top");
  auto a = std::make_shared<Shot>("a", 12);
  auto b = std::make_shared<Folder>("b");
  top->addChild(a);
  top->addChild(b);
  a->addChild(std::make_shared<Folder>("a1"));
  a->addChild(std::make_shared<Shot>("a2", 3));
  b->addChild(std::make_shared<Shot>("b1"));
  return top;
}

// Kind, name and, for shots, frames of every node, depth first, with the parent of each.
std::string describe(const BaseNode& node) {
  std::string text = typeid(node).name() + std::string(":") + node.name().toStdString();
  if (const auto* shot = dynamic_cast<const Shot*>(&node)) text += "/" + std::to_string(shot->mFrames);
  text += "[";
  for (int i = 0; i < node.childCount(); ++i) {
    const BaseNodePtr child = node.child(i);
    text += describe(*child);
    if (child->parent() != &node) text += "(wrong parent)";
  }
  return text + "]";
}

// The archive that duplicate writes: the node, treated as root, under "NodeCopy".
std::string writeCopy(BaseNode& node) {
  const bool treated = node.isTreatedAsRoot();
  node.setTreatAsRoot(true);
  std::ostringstream out;
  {
    boost::archive::xml_oarchive archive(out);
    BaseNode* pointer = &node;
    archive << boost::serialization::make_nvp("NodeCopy", pointer);
  }
  node.setTreatAsRoot(treated);
  return out.str();
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The text with the class version of the element's first tag (the one carrying the class
// attributes) changed.
std::string withVersion(std::string text, const std::string& element, const std::string& version) {
  const auto tag = text.find("<" + element + " class_id=");
  const auto attribute = text.find("version=\"1\"", tag);
  if (tag == std::string::npos || attribute > text.find('>', tag)) return text;
  return text.replace(attribute, 11, "version=\"" + version + "\"");
}

BaseNodePtr readCopy(const std::string& text) {
  std::istringstream in(text);
  XmlInputArchive archive(in);
  return marquelle::app::framework::readNode(archive, "NodeCopy");
}

std::string readFailure(const std::string& text) {
  try {
    readCopy(text);
  } catch (const marquelle::core::exception::Exception& e) {
    return e.what();
  } catch (const boost::archive::archive_exception& e) {
    return std::string("archive: ") + e.what();
  }
  return "nothing thrown";
}

// A node copy as the first version of the archived forms writes it: a folder "top", treated as
// root, holding the shot "s" of 7 frames that shows its type name.
const char* const kVersionOneCopy = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<!DOCTYPE boost_serialization>
<boost_serialization signature="serialization::archive" version="18">
<NodeCopy class_id="0" class_name="framework_test::Folder" tracking_level="1" version="0" object_id="_0">
	<Node class_id="1" tracking_level="0" version="1">
		<BaseNode class_id="2" tracking_level="0" version="1">
			<NamedSubject class_id="3" tracking_level="0" version="1">
				<mTypeName class_id="4" tracking_level="0" version="0">
					<qstring class_id="5" tracking_level="0" version="0">
						<size>6</size>
						<bytes>
Rm9sZGVy
						</bytes>
					</qstring>
				</mTypeName>
				<mName>
					<qstring>
						<size>3</size>
						<bytes>
dG9w
						</bytes>
					</qstring>
				</mName>
				<mNameIncludesTypeName>0</mNameIncludesTypeName>
			</NamedSubject>
			<mTreatAsRoot>1</mTreatAsRoot>
		</BaseNode>
		<children class_id="6" tracking_level="0" version="0">
			<count>1</count>
			<item_version>0</item_version>
			<item class_id="7" class_name="framework_test::Shot" tracking_level="1" version="0" object_id="_1">
				<Folder object_id="_2">
					<Node>
						<BaseNode>
							<NamedSubject>
								<mTypeName>
									<qstring>
										<size>6</size>
										<bytes>
Rm9sZGVy
										</bytes>
									</qstring>
								</mTypeName>
								<mName>
									<qstring>
										<size>1</size>
										<bytes>
cw==
										</bytes>
									</qstring>
								</mName>
								<mNameIncludesTypeName>1</mNameIncludesTypeName>
							</NamedSubject>
							<mTreatAsRoot>0</mTreatAsRoot>
						</BaseNode>
						<children>
							<count>0</count>
							<item_version>0</item_version>
						</children>
						<mParent class_id_reference="0" object_id_reference="_0"></mParent>
					</Node>
				</Folder>
				<mFrames>7</mFrames>
			</item>
		</children>
	</Node>
</NodeCopy>
</boost_serialization>

)";

TEST(NodeSerialization, ReadsTheFirstVersionAndWritesItAgainUnchanged) {
  {
    const BaseNodePtr top = readCopy(kVersionOneCopy);
    ASSERT_NE(nullptr, dynamic_cast<Folder*>(top.get()));
    EXPECT_EQ(nullptr, dynamic_cast<Shot*>(top.get()));
    EXPECT_EQ(QString("top"), top->name());
    EXPECT_EQ(QString("Folder"), top->typeName());
    EXPECT_TRUE(top->isTreatedAsRoot());
    ASSERT_EQ(1, top->childCount());
    const auto shot = std::dynamic_pointer_cast<Shot>(top->child(0));
    ASSERT_NE(nullptr, shot);
    EXPECT_EQ(QString("Folder:s"), shot->name());
    EXPECT_EQ(QString("s"), shot->getPlainName());
    EXPECT_FALSE(shot->isTreatedAsRoot());
    EXPECT_EQ(7, shot->mFrames);
    EXPECT_EQ(top.get(), shot->parent());
    EXPECT_EQ(kVersionOneCopy, writeCopy(*top));
  }
}

TEST(NodeSerialization, DuplicateCopiesKindsNamesOrderAndLinks) {
  const auto top = makeTree();
  const std::string original = describe(*top);
  const BaseNodePtr copy = top->duplicate();
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(original, describe(*copy));
  EXPECT_EQ(nullptr, copy->parent());
  EXPECT_NE(top.get(), copy.get());
  EXPECT_NE(top->child(0).get(), copy->child(0).get());
  EXPECT_EQ(original, describe(*top)) << "the original is unchanged";
  // Loading a treated root restores the links of its whole subtree once, from the copy's top.
  std::vector<BaseNode*> all{copy.get()};
  copy->findDescendants([](const BaseNode&) { return true; }, all);
  ASSERT_EQ(6u, all.size());
  for (BaseNode* node : all) {
    SCOPED_TRACE(node->name().toStdString());
    auto* folder = dynamic_cast<Folder*>(node);
    ASSERT_NE(nullptr, folder);
    EXPECT_EQ(1, folder->restored);
    EXPECT_EQ(copy.get(), folder->restoredWith);
  }
  // The name shown with the type name survives the trip.
  EXPECT_EQ(QString("Folder:a"), copy->child(0)->name());
}

TEST(NodeSerialization, DuplicateWithoutChildrenCopiesTheNodeAloneAndKeepsItsChildren) {
  const auto top = makeTree();
  const auto a = std::dynamic_pointer_cast<Shot>(top->child(0));
  // A child that has no archived form does not stop the copy.
  a->addChild(std::make_shared<framework_test::Unexported>());
  const std::string original = describe(*top);
  const auto copy = std::dynamic_pointer_cast<Shot>(a->duplicateWithoutChildren());
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(12, copy->mFrames);
  EXPECT_EQ(0, copy->childCount());
  EXPECT_EQ(nullptr, copy->parent());
  EXPECT_EQ(original, describe(*top));
  EXPECT_EQ(3, a->childCount());
  EXPECT_EQ(a.get(), a->child(2)->parent());
  // A failed copy puts the children back too.
  auto lone = std::make_shared<framework_test::Unexported>();
  lone->addChild(std::make_shared<Folder>("kept"));
  EXPECT_ANY_THROW(lone->duplicateWithoutChildren());
  EXPECT_EQ(1, lone->childCount());
}

TEST(NodeSerialization, DuplicateKeepsTheTreatedAsRootFlag) {
  for (bool treated : {false, true}) {
    SCOPED_TRACE(treated);
    const auto top = makeTree();
    const BaseNodePtr middle = top->child(0);
    middle->setTreatAsRoot(treated);
    const BaseNodePtr copy = middle->duplicate();
    EXPECT_EQ(treated, middle->isTreatedAsRoot());
    EXPECT_EQ(treated, copy->isTreatedAsRoot());
    EXPECT_EQ(nullptr, copy->parent()) << "the parent link is not followed";
    EXPECT_EQ(2, copy->childCount());
    EXPECT_EQ(top.get(), middle->parent());
  }
}

TEST(NodeSerialization, ElementsInOrder) {
  const auto top = makeTree();
  const std::string text = writeCopy(*top);
  std::size_t at = 0;
  for (const char* element : {"<NodeCopy", "<Node ", "<BaseNode", "<NamedSubject", "<mTypeName",
                              "<mName", "<mNameIncludesTypeName", "</NamedSubject>", "<mTreatAsRoot>1<",
                              "</BaseNode>", "<children", "</Node>"}) {
    SCOPED_TRACE(element);
    const std::size_t next = text.find(element, at);
    ASSERT_NE(std::string::npos, next) << text;
    at = next;
  }
  // The top, treated as root, writes no parent link; each of the five nodes below it does.
  EXPECT_EQ(5u, count(text, "<mParent"));
  EXPECT_NE(std::string::npos, text.find("<mTreatAsRoot>0<"));
}

TEST(NodeSerialization, OtherClassVersionsAreRefused) {
  const auto top = makeTree();
  const std::string text = writeCopy(*top);
  const char* const elements[] = {"Node", "BaseNode", "NamedSubject"};
  const int before = framework_test::alive;
  for (const std::string element : elements) {
    const std::string message = "incorrect serialization class version " + element;
    for (const char* version : {"0", "2"}) {
      SCOPED_TRACE(element + " version " + version);
      const std::string changed = withVersion(text, element, version);
      ASSERT_NE(text, changed);
      EXPECT_EQ(message, readFailure(changed));
      EXPECT_EQ(before, framework_test::alive) << "the nodes of the failed read are destroyed";
    }
  }
  EXPECT_EQ(describe(*top), describe(*readCopy(text))) << "the unchanged text reads";
}

TEST(NodeSerialization, DamagedArchivesFailWithoutLeavingNodes) {
  const auto top = makeTree();
  const std::string text = writeCopy(*top);
  const int before = framework_test::alive;
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"cut inside a child", text.substr(0, text.find("<mFrames>3<"))},
      {"unknown kind", replaced(text, "framework_test::Shot", "framework_test::Gone")},
      {"not a number", replaced(text, "<mFrames>3<", "<mFrames>three<")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(text, c.text);
    EXPECT_NE("nothing thrown", readFailure(c.text));
    EXPECT_EQ(before, framework_test::alive);
  }
}

TEST(NodeSerialization, AChildListedTwiceIsRefused) {
  // Nothing stops a caller from listing one child twice; its copy would own the node twice.
  const auto top = std::make_shared<Folder>("top");
  const auto twice = std::make_shared<Folder>("twice");
  top->addChild(twice);
  top->addChild(twice);
  const int before = framework_test::alive;
  try {
    top->duplicate();
    ADD_FAILURE() << "nothing thrown";
  } catch (const marquelle::core::exception::Exception& e) {
    EXPECT_STREQ("Node, invalid child in archive", e.what());
  }
  EXPECT_EQ(before, framework_test::alive);
}

TEST(NodeSerialization, UnexportedKindFailsAndKeepsTheFlag) {
  framework_test::Unexported node;
  node.addChild(std::make_shared<Folder>("child"));
  EXPECT_THROW(node.duplicate(), boost::archive::archive_exception);
  EXPECT_FALSE(node.isTreatedAsRoot());
}

}  // namespace

namespace {

// The text with the element that starts at the n-th (from 0) occurrence of `start` replaced; the
// element ends at the first `end` after it.
std::string withElement(std::string text, const std::string& start, int n, const std::string& end,
                        const std::string& replacement) {
  std::size_t at = text.find(start);
  for (int i = 0; i < n && at != std::string::npos; ++i) at = text.find(start, at + 1);
  const std::size_t stop = text.find(end, at);
  if (at == std::string::npos || stop == std::string::npos) return text;
  return text.replace(at, stop + end.size() - at, replacement);
}

// The copy of `top` as if its own flag were 0: it then carries a parent link, which is given.
std::string withTopParent(std::string text, const std::string& parent) {
  const std::size_t flag = text.find("<mTreatAsRoot>1</mTreatAsRoot>");
  text.replace(flag, 30, "<mTreatAsRoot>0</mTreatAsRoot>");
  return text.insert(text.rfind("</Node>"), parent);
}

const char* const kSelfReference =
    "<item class_id_reference=\"0\" object_id_reference=\"_0\"></item>";

// Links that would make a node its own descendant or its own parent, or give the top a hidden
// co-owner: an endless restoreLinks or getTopNode, a node deleted twice, or a leak.
TEST(NodeSerialization, CyclesAndParentLinksOfTheTopAreRefused) {
  const auto top = std::make_shared<Folder>("top");
  const auto a = std::make_shared<Folder>("a");
  top->addChild(a);
  const std::string oneChild = writeCopy(*top);
  a->addChild(std::make_shared<Folder>("b"));
  const std::string grandchild = writeCopy(*top);
  // A new folder as the parent: the item of the child "a", whose own parent link is the top.
  const std::size_t item = oneChild.find("<item ");
  const std::size_t body = oneChild.find('>', item) + 1;
  const std::string childBody = oneChild.substr(body, oneChild.find("</item>", item) - body);
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"the top as its own child", withElement(oneChild, "<item ", 0, "</item>", kSelfReference),
       "Node, invalid child in archive"},
      {"the top as its own child, its flag at 0",
       withTopParent(withElement(oneChild, "<item ", 0, "</item>", kSelfReference),
                     "<mParent class_id=\"-1\"></mParent>"),
       "Node, invalid child in archive"},
      {"the top as the child of its child",
       withElement(grandchild, "<item ", 1, "</item>", kSelfReference),
       "Node, invalid child in archive"},
      {"the top as its own parent",
       withTopParent(oneChild,
                     "<mParent class_id_reference=\"0\" object_id_reference=\"_0\"></mParent>"),
       "Node, a parent link on the top node in archive"},
      {"a new node as the parent of the top",
       withTopParent(oneChild, "<mParent class_id_reference=\"0\" object_id=\"_2\">" + childBody +
                                   "</mParent>"),
       "Node, a parent link on the top node in archive"},
  };
  const int before = framework_test::alive;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(oneChild, c.text);
    EXPECT_EQ(c.message, readFailure(c.text)) << c.text;
    EXPECT_EQ(before, framework_test::alive) << "the nodes of the failed read are destroyed";
  }
}

// A node whose read fails before the node's own part begins (its kind's first element is
// damaged) is destroyed like the others.
TEST(NodeSerialization, ANodeDamagedAtItsFirstElementIsNotLeaked) {
  const auto top = std::make_shared<Folder>("top");
  top->addChild(std::make_shared<Shot>("s", 7));
  const std::string text = writeCopy(*top);
  const std::string damaged = replaced(text, "<Folder object_id=\"_2\">", "<Folder object_id=_2>");
  ASSERT_NE(text, damaged);
  const int before = framework_test::alive;
  EXPECT_NE("nothing thrown", readFailure(damaged));
  EXPECT_EQ(before, framework_test::alive);
}

// Every node a read makes ends in the tree it returns: a link to a node of its own, which nobody
// would own, is refused.
TEST(NodeSerialization, ANodeOutsideTheTreeReadIsRefused) {
  const auto top = std::make_shared<Linked>();
  const auto child = std::make_shared<Folder>("child");
  top->addChild(child);
  top->mLink = child.get();
  const std::string text = writeCopy(*top);
  const BaseNodePtr copy = readCopy(text);
  const auto* linked = dynamic_cast<const Linked*>(copy.get());
  ASSERT_NE(nullptr, linked);
  EXPECT_EQ(copy->child(0).get(), linked->mLink);

  // The link as a new node: the child's item, without its parent link, in place of the reference.
  const std::size_t link = text.find("<mLink ");
  const std::size_t item = text.find("<item ");
  const std::size_t body = text.find('>', item) + 1;
  std::string childBody = text.substr(body, text.find("</item>", item) - body);
  childBody =
      withElement(childBody, "<mParent", 0, "</mParent>", "<mParent class_id=\"-1\"></mParent>");
  const std::string hostile = text.substr(0, link) +
                              "<mLink class_id_reference=\"1\" object_id=\"_3\">" + childBody +
                              "</mLink>" + text.substr(text.find("</mLink>", link) + 8);
  const int before = framework_test::alive;
  EXPECT_EQ("Node, a node outside the tree read from archive", readFailure(hostile)) << hostile;
  EXPECT_EQ(before, framework_test::alive);
}

// A node kind may make nodes of its own while it is read, as its children: they belong to the
// tree read, and a read that fails later destroys each of them once.
TEST(NodeSerialization, ChildrenAKindMakesWhileItIsReadBelongToTheRead) {
  const auto top = std::make_shared<Folder>("top");
  top->addChild(std::make_shared<framework_test::Upgraded>());
  top->addChild(std::make_shared<Shot>("s", 7));
  const std::string text = writeCopy(*top);
  const int before = framework_test::alive;
  {
    const BaseNodePtr copy = readCopy(text);
    ASSERT_EQ(2, copy->childCount());
    ASSERT_EQ(1, copy->child(0)->childCount());
    EXPECT_EQ("added", copy->child(0)->child(0)->name());
  }
  EXPECT_EQ(before, framework_test::alive);
  const std::string damaged = replaced(text, "<mFrames>7</mFrames>", "<mFrames>x</mFrames>");
  EXPECT_NE("nothing thrown", readFailure(damaged));
  EXPECT_EQ(before, framework_test::alive);
}

TEST(NodeSerialization, NodesAreReadOnlyInALoadScopeAndThroughTheProgramsReader) {
  const auto top = std::make_shared<Folder>("top");
  const std::string text = writeCopy(*top);
  {
    std::istringstream in(text);
    XmlInputArchive archive(in);
    BaseNode* node = nullptr;
    try {
      archive >> boost::serialization::make_nvp("NodeCopy", node);
      ADD_FAILURE() << "nothing thrown";
    } catch (const marquelle::core::exception::Exception& e) {
      EXPECT_STREQ("Node, read outside a BaseNode::LoadScope", e.what());
    }
    delete node;  // made before its read was refused, outside any scope
  }
  {
    std::istringstream in(text);
    boost::archive::xml_iarchive archive(in);
    BaseNode* node = nullptr;
    BaseNode::LoadScope scope;
    try {
      archive >> boost::serialization::make_nvp("NodeCopy", node);
      ADD_FAILURE() << "nothing thrown";
    } catch (const marquelle::core::exception::Exception& e) {
      EXPECT_STREQ("Node, read through an archive other than core::archive::XmlInputArchive",
                   e.what());
    }
  }
}

}  // namespace
