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

// Not exported: its nodes cannot be archived.
class Unexported : public Node {
 public:
  Unexported() : Node("Unexported") {}
};

}  // namespace framework_test

BOOST_CLASS_EXPORT(framework_test::Folder)
BOOST_CLASS_EXPORT(framework_test::Shot)

namespace {

using framework_test::Folder;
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

template <class InputArchive>
BaseNodePtr readCopy(const std::string& text) {
  std::istringstream in(text);
  BaseNode* node = nullptr;
  {
    BaseNode::LoadScope scope;
    InputArchive archive(in);
    archive >> boost::serialization::make_nvp("NodeCopy", node);
    scope.commit();
  }
  return BaseNodePtr(node);
}

template <class InputArchive>
std::string readFailure(const std::string& text) {
  try {
    readCopy<InputArchive>(text);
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
  for (int reader = 0; reader < 2; ++reader) {
    SCOPED_TRACE(reader == 0 ? "library reader" : "project file reader");
    const BaseNodePtr top = reader == 0 ? readCopy<boost::archive::xml_iarchive>(kVersionOneCopy)
                                        : readCopy<XmlInputArchive>(kVersionOneCopy);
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
  struct Case {
    const char* element;
    const char* message;
  } cases[] = {
      {"Node", "incorrect serialization class version Node"},
      {"BaseNode", "incorrect serialization class version BaseNode"},
      {"NamedSubject", "incorrect serialization class version NamedSubject"},
  };
  const int before = framework_test::alive;
  for (const auto& c : cases) {
    for (const char* version : {"0", "2"}) {
      SCOPED_TRACE(std::string(c.element) + " version " + version);
      const std::string changed = withVersion(text, c.element, version);
      ASSERT_NE(text, changed);
      EXPECT_EQ(c.message, readFailure<boost::archive::xml_iarchive>(changed));
      EXPECT_EQ(c.message, readFailure<XmlInputArchive>(changed));
      EXPECT_EQ(before, framework_test::alive) << "the nodes of the failed read are destroyed";
    }
  }
  EXPECT_EQ(describe(*top), describe(*readCopy<XmlInputArchive>(text))) << "the unchanged text reads";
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
    EXPECT_NE("nothing thrown", readFailure<XmlInputArchive>(c.text));
    EXPECT_NE("nothing thrown", readFailure<boost::archive::xml_iarchive>(c.text));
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
