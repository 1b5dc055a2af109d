// The node clipboard's text: its form, what reading makes of damaged or foreign text, and the
// path-name base under which copies are written and read.

#include "app/framework/node_clipboard.h"

#include <memory>
#include <random>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/basic_archive.hpp>
#include <boost/archive/xml_archive_exception.hpp>

#include "app/framework/controller.h"
#include "app/framework/paste_node_cmd.h"
#include "app/framework/root_node.h"
#include "app/framework/tree.h"
#include "core/archive/xml_input_archive.h"
#include "testing/random.h"
#include "testing/temporary_directory.h"
#include "testing/test_node_kinds.h"

namespace marquelle::app::framework {
namespace {

using marquelle::testing::CountingNode;

// A node copy of a chain of nodes `depth` levels deep below the copied node, spliced together
// from the archive's own layout of one level, as a hostile program could write it.
QString chainCopy(const QString& twoLevelCopy, int depth) {
  QString levels;
  for (int k = 1; k <= depth; ++k) {
    levels += QString(
                  "<item class_id_reference=\"1\" object_id=\"_%1\"><Node><BaseNode><NamedSubject>"
                  "<mTypeName><qstring><size>1</size><bytes>\nYQ==\n</bytes></qstring></mTypeName>"
                  "<mName><qstring><size>1</size><bytes>\nYQ==\n</bytes></qstring></mName>"
                  "<mNameIncludesTypeName>0</mNameIncludesTypeName></NamedSubject>"
                  "<mTreatAsRoot>0</mTreatAsRoot></BaseNode><children><count>%2</count>"
                  "<item_version>0</item_version>\n")
                  .arg(k)
                  .arg(k == depth ? 0 : 1);
  }
  for (int k = depth; k >= 1; --k) {
    levels += QString("</children><mParent class_id_reference=\"1\" object_id_reference=\"_%1\">"
                      "</mParent></Node></item>\n")
                  .arg(k - 1);
  }
  return twoLevelCopy.left(twoLevelCopy.indexOf("<item ")) + levels +
         "</children>\n</Node>\n</mNode>\n</NodeCopy>\n";
}

int chainDepth(BaseNodePtr node) {
  int depth = 0;
  for (; node && node->childCount() > 0; node = node->child(0)) ++depth;
  return depth;
}

class NodeClipboardTest : public ::testing::Test {
protected:
  void SetUp() override {
    registerNodeClipboard();
    mRoot = std::make_shared<RootNode>(&mTree);
    mTree.setRoot(mRoot);
    mNode = std::make_shared<CountingNode>("copied");
    mNode->addChild(std::make_shared<CountingNode>("inner"));
    mRoot->addChild(mNode);
    mTarget = std::make_shared<CountingNode>("target");
    mRoot->addChild(mTarget);
    CountingNode::basesSeen.clear();
  }
  void TearDown() override { (void)core::utils::Pathname::setSerializationBase(""); }

  std::shared_ptr<PasteNodeCmd> paste() const {
    return std::make_shared<PasteNodeCmd>(*mTarget);
  }

  Controller mController{10};
  Tree mTree{&mController, false};
  std::shared_ptr<RootNode> mRoot;
  std::shared_ptr<CountingNode> mNode, mTarget;
};

TEST_F(NodeClipboardTest, TextHasTheArchiveFormWithoutTheClosingRootTag) {
  const QString text = writeNodeCopy(*mNode);
  const QRegularExpression form(
      "^<\\?xml [^>]*\\?>\\s*"
      "<!DOCTYPE boost_serialization>\\s*"
      "<boost_serialization signature=\"serialization::archive\" version=\"\\d+\">\\s*"
      "<NodeCopy class_id=\"\\d+\" tracking_level=\"\\d\" version=\"0\">\\s*"
      "<mTreatAsRoot>0</mTreatAsRoot>\\s*"
      "<mNode class_id=\"\\d+\" class_name=\"CountingNode\" tracking_level=\"1\" version=\"\\d+\" "
      "object_id=\"_\\d+\">");
  EXPECT_TRUE(form.match(text).hasMatch()) << text.toStdString();
  EXPECT_TRUE(text.endsWith("</NodeCopy>\n")) << text.right(40).toStdString();
  EXPECT_FALSE(text.contains("</boost_serialization>"));
  // The subtree travels inside the node (names are Base64, "inner" is "aW5uZXI="); only the
  // child links up, to the copied node by object reference, and the copied node has no link.
  EXPECT_TRUE(text.contains("aW5uZXI=")) << text.toStdString();
  EXPECT_EQ(text.count("<mParent"), 1) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("<mParent class_id_reference=\"\\d+\" object_id_reference=\"_0\"")))
      << text.toStdString();
  EXPECT_FALSE(mNode->isTreatedAsRoot());
}

TEST_F(NodeClipboardTest, TextReadsBackWithOrWithoutTheClosingRootTag) {
  const QString text = writeNodeCopy(*mNode);
  for (const QString& variant : {text, text + "</boost_serialization>\n"}) {
    const BaseNodePtr node = readNodeCopy(variant);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->name(), "copied");
    EXPECT_EQ(node->parent(), nullptr);
    EXPECT_FALSE(node->isTreatedAsRoot());
    ASSERT_EQ(node->childCount(), 1);
    EXPECT_EQ(node->child(0)->name(), "inner");
    EXPECT_EQ(node->child(0)->parent(), node.get());
  }
}

// Text that is no node copy, or a damaged one, only disables the paste; executing anyway fails
// with the archive's error (or, for text too long to be read at all, the creation command's own
// message), and the tree stays as it was.
TEST_F(NodeClipboardTest, ForeignAndDamagedTextDisablesThePaste) {
  const QString copy = writeNodeCopy(*mNode);
  const QString header = copy.left(copy.indexOf("<mTreatAsRoot>"));
  std::mt19937& random = marquelle::testing::rng();
  QString noise;
  for (int i = 0; i < 4000; ++i) noise += QChar(static_cast<ushort>(random() % 256));
  QString cutAfterNode = copy;
  cutAfterNode.chop(QString("</NodeCopy>\n").size());
  QString versionOne = copy;
  versionOne.replace(QRegularExpression("(<NodeCopy [^>]*)version=\"0\""), "\\1version=\"1\"");
  ASSERT_NE(versionOne, copy);
  QString unknownKind = copy;
  unknownKind.replace("class_name=\"CountingNode\"", "class_name=\"NoSuchKind\"");
  // Identities and counts that the archive library alone would trust: out of sequence, it reads
  // through a null class record, takes a stranger for a new object, or sizes a collection by a
  // count the text never fills. The program's reader refuses them.
  QString classOutOfSequence = copy;
  classOutOfSequence.replace("class_id=\"1\" class_name", "class_id=\"5\" class_name");
  QString unknownObject = copy;
  unknownObject.replace("object_id_reference=\"_0\"", "object_id_reference=\"_99\"");
  QString hugeCount = copy;
  hugeCount.replace("<count>1</count>", "<count>100000000000000</count>");
  for (const QString* changed : {&classOutOfSequence, &unknownObject, &hugeCount})
    ASSERT_NE(*changed, copy);
  QString wrongClosingTag = copy;
  wrongClosingTag.replace("</mNode>", "");
  QString huge = copy;
  huge += QString(65 * 1024 * 1024, QChar(' '));
  // Header versions beyond the library's: the library would narrow 65536 to 16 bits.
  const QString ownVersion =
      QString("archive\" version=\"%1\"").arg(unsigned(boost::archive::BOOST_ARCHIVE_VERSION()));
  ASSERT_TRUE(copy.contains(ownVersion));
  QString newerArchive = copy;
  newerArchive.replace(ownVersion, "archive\" version=\"99\"");
  QString wideArchiveVersion = copy;
  wideArchiveVersion.replace(ownVersion, "archive\" version=\"65536\"");

  enum Outcome { NoCopy, ArchiveError, AnyError };
  struct Case {
    const char* what;
    QString text;
    Outcome outcome;
  };
  const Case cases[] = {
      {"empty", QString(), NoCopy},
      {"plain words", "hello", ArchiveError},
      {"another program's XML",
       "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><g/></svg>\n",
       ArchiveError},
      {"another archive", copy.left(copy.indexOf("<NodeCopy")) + "<value>3</value>\n",
       ArchiveError},
      {"the copy cut in half", copy.left(copy.size() / 2), ArchiveError},
      {"the copy without its last closing tag", cutAfterNode, ArchiveError},
      {"record version 1", versionOne, ArchiveError},
      {"an unknown node kind", unknownKind, ArchiveError},
      {"a class number out of sequence", classOutOfSequence, ArchiveError},
      {"a reference to an unknown object", unknownObject, ArchiveError},
      {"a collection count beyond the text", hugeCount, ArchiveError},
      {"a closing tag of another element", wrongClosingTag, ArchiveError},
      {"an archive version newer than the reader's", newerArchive, ArchiveError},
      {"an archive version of 65536", wideArchiveVersion, ArchiveError},
      {"65 MiB", huge, NoCopy},
      {"random bytes", noise, ArchiveError},
      {"random bytes in a record", header + noise, AnyError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QGuiApplication::clipboard()->setText(c.text);
    const auto command = paste();
    EXPECT_FALSE(command->canExecute());
    std::string error = "nothing thrown";
    Outcome thrown = AnyError;
    try {
      command->doExecute();
    } catch (const boost::archive::archive_exception& e) {
      error = e.what();
      thrown = ArchiveError;
    } catch (const core::exception::Exception& e) {
      error = e.what();
      thrown = NoCopy;
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_NE(error, "nothing thrown");
    if (c.outcome == NoCopy) {
      EXPECT_EQ(error, "CreateChildNodeCmd:: make child failed on doExecute ");
    }
    if (c.outcome != AnyError) {
      EXPECT_EQ(thrown, c.outcome) << error;
    }
    EXPECT_EQ(mTarget->childCount(), 0);
    EXPECT_EQ(mRoot->childCount(), 2);
  }
}

// Nesting deep enough to exhaust the reader's stack is refused by the reader; trees far deeper
// than real ones still read.
TEST_F(NodeClipboardTest, DeeplyNestedCopiesAreRefused) {
  const QString twoLevels = writeNodeCopy(*mNode);
  EXPECT_EQ(chainDepth(readNodeCopy(chainCopy(twoLevels, 1))), 1);
  EXPECT_EQ(chainDepth(readNodeCopy(chainCopy(twoLevels, 300))), 300);
  EXPECT_THROW(readNodeCopy(chainCopy(twoLevels, 400)), core::archive::ArchiveError);
  QGuiApplication::clipboard()->setText(chainCopy(twoLevels, 20000));
  EXPECT_FALSE(paste()->canExecute());
  EXPECT_EQ(mTarget->childCount(), 0);
}

// A closing tag longer than the element's name is another name (the library's own comparison
// read past the expected name for as long as the text's tag was).
TEST_F(NodeClipboardTest, OverlongClosingTagsAreRefused) {
  QString text = writeNodeCopy(*mNode);
  for (const QString& tag : {QString("mNodeX"), QString(100000, QChar('m'))}) {
    SCOPED_TRACE(tag.size());
    QString changed = text;
    changed.replace("</mNode>", "</" + tag + ">");
    ASSERT_NE(changed, text);
    EXPECT_THROW(readNodeCopy(changed), boost::archive::xml_archive_exception);
  }
  EXPECT_EQ(readNodeCopy(text)->name(), "copied");
}

TEST_F(NodeClipboardTest, RecordsOfANewerVersionAreRefusedByTheArchivesCode) {
  QString text = writeNodeCopy(*mNode);
  text.replace(QRegularExpression("(<NodeCopy [^>]*)version=\"0\""), "\\1version=\"1\"");
  try {
    readNodeCopy(text);
    FAIL() << "nothing thrown";
  } catch (const boost::archive::archive_exception& e) {
    EXPECT_EQ(e.code, boost::archive::archive_exception::unsupported_class_version);
  }
}

// Paste's enablement reads the clipboard once per change of its text, however often it is asked.
TEST_F(NodeClipboardTest, PasteEnablementReadsTheClipboardOncePerChange) {
  const QString copy = writeNodeCopy(*mNode);
  QGuiApplication::clipboard()->setText(copy);
  CountingNode::basesSeen.clear();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(paste()->canExecute());
  EXPECT_EQ(2u, CountingNode::basesSeen.size()) << "the two nodes of the copy, read once";
  QGuiApplication::clipboard()->setText("other text");
  EXPECT_FALSE(paste()->canExecute());
  QGuiApplication::clipboard()->setText(copy);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(paste()->canExecute());
  EXPECT_EQ(4u, CountingNode::basesSeen.size()) << "read again after the change";
  // A paste reads a node of its own.
  const auto command = paste();
  mController.execute(command);
  EXPECT_EQ(Command::Executed, command->getState());
  EXPECT_EQ(6u, CountingNode::basesSeen.size());
  EXPECT_EQ(mTarget->childCount(), 1);
}

TEST_F(NodeClipboardTest, CopiesAreWrittenAndReadWithoutAPathBase) {
  marquelle::testing::TemporaryDirectory projectA;
  marquelle::testing::TemporaryDirectory projectB;
  const std::string a = projectA.path().string();
  const std::string b = projectB.path().string();

  ASSERT_TRUE(core::utils::Pathname::setSerializationBase(a));
  const QString text = writeNodeCopy(*mNode);
  EXPECT_EQ(core::utils::Pathname::serializationBase(), a);

  ASSERT_TRUE(core::utils::Pathname::setSerializationBase(b));
  ASSERT_TRUE(readNodeCopy(text));
  EXPECT_EQ(core::utils::Pathname::serializationBase(), b);

  const BaseNodePtr duplicated = mNode->duplicate();
  EXPECT_EQ(core::utils::Pathname::serializationBase(), b);
  ASSERT_TRUE(duplicated);

  // Two nodes written and read by each of the copy, the paste and the duplicate.
  EXPECT_EQ(CountingNode::basesSeen, std::vector<std::string>(8, ""));

  // A failed write and a failed read put the base back too.
  CountingNode::failWrites = true;
  EXPECT_THROW(writeNodeCopy(*mNode), core::exception::Exception);
  EXPECT_THROW(mNode->duplicate(), core::exception::Exception);
  CountingNode::failWrites = false;
  EXPECT_EQ(core::utils::Pathname::serializationBase(), b);
  QString damaged = text;
  damaged.replace("class_name=\"CountingNode\"", "class_name=\"NoSuchKind\"");
  EXPECT_THROW(readNodeCopy(damaged), boost::archive::archive_exception);
  EXPECT_EQ(core::utils::Pathname::serializationBase(), b);
  EXPECT_FALSE(mNode->isTreatedAsRoot());
}

}  // namespace
}  // namespace marquelle::app::framework
