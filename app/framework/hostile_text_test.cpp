// The acceptance table of the program's archive reading: hostile and damaged texts, each through
// the paste check (the clipboard, Paste's enablement, a paste run anyway), a project read and a
// Qt string read. Every one is refused with a message and changes nothing: the tree, the
// clipboard and the live nodes stay as they were (and under AddressSanitizer nothing leaks).
// Real archives, and real archives cut after their last element, still read.

#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "app/framework/controller.h"
#include "app/framework/node_clipboard.h"
#include "app/framework/paste_node_cmd.h"
#include "app/framework/root_node.h"
#include "app/framework/tree.h"
#include "testing/hostile_archives.h"
#include "testing/random.h"

namespace marquelle::app::framework {
namespace {

using marquelle::testing::describeTree;
using marquelle::testing::liveProbeNodes;
using marquelle::testing::ReadOutcomes;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  if (at == std::string::npos) return text;
  return text.replace(at, from.size(), to);
}

// The text with the n-th (from 0) element that starts with `start` replaced; the element ends at
// the first `end` after its start.
std::string withElement(std::string text, const std::string& start, int n, const std::string& end,
                        const std::string& replacement) {
  std::size_t at = text.find(start);
  for (int i = 0; i < n && at != std::string::npos; ++i) at = text.find(start, at + 1);
  const std::size_t stop = at == std::string::npos ? at : text.find(end, at);
  EXPECT_NE(std::string::npos, stop) << start << " " << n;
  if (stop == std::string::npos) return text;
  return text.replace(at, stop + end.size() - at, replacement);
}

// A chain of nodes `depth` deep below the top of a real archive (whose node kind has the class
// identity `kind`), closed by `tail`.
std::string chain(const std::string& real, const std::string& kind, int depth,
                  const std::string& tail) {
  std::string text =
      replaced(real.substr(0, real.find("<item ")), "<count>2</count>", "<count>1</count>");
  text.reserve(text.size() + static_cast<std::size_t>(depth) * 420);
  for (int k = 1; k <= depth; ++k) {
    text += "<item class_id_reference=\"" + kind + "\" object_id=\"_" + std::to_string(k) +
            "\"><Node><BaseNode><NamedSubject>"
            "<mTypeName><qstring><size>1</size><bytes>\nYQ==\n</bytes></qstring></mTypeName>"
            "<mName><qstring><size>1</size><bytes>\nYQ==\n</bytes></qstring></mName>"
            "<mNameIncludesTypeName>0</mNameIncludesTypeName></NamedSubject>"
            "<mTreatAsRoot>0</mTreatAsRoot></BaseNode><children><count>" +
            std::string(k == depth ? "0" : "1") + "</count><item_version>0</item_version>\n";
  }
  for (int k = depth; k >= 1; --k) {
    text += "</children><mParent class_id_reference=\"" + kind + "\" object_id_reference=\"_" +
            std::to_string(k - 1) + "\"></mParent></Node></item>\n";
  }
  return text + "</children>\n</Node>\n" + tail;
}

std::string randomBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(marquelle::testing::rng()() % 256);
  return bytes;
}

std::string utf16(const std::string& text) {
  std::string bytes;
  for (const char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

struct Row {
  std::string what;
  std::string text;
  // The readers that read the text; every other refuses it.
  bool copyReads = false;
  bool projectReads = false;
  bool stringReads = false;
};

std::vector<Row> hostileRows() {
  const std::string copy = marquelle::testing::realNodeCopy();
  const std::string project = marquelle::testing::realProjectFile();
  const std::string string = marquelle::testing::realStringArchive();
  const std::string header = copy.substr(0, copy.find("<NodeCopy"));
  std::vector<Row> rows = {
      {"empty", ""},
      {"plain words", "hello, harbour"},
      {"another program's XML",
       "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><g/></svg>\n"},
      {"another archive", header + "<value>3</value>\n</boost_serialization>\n"},
      // Cycles and the copy's own parent.
      {"the top as its own child",
       withElement(copy, "<item ", 2, "</item>",
                   "<item class_id_reference=\"1\" object_id_reference=\"_0\"></item>")},
      {"a node as the child of its child",
       withElement(copy, "<item ", 1, "</item>",
                   "<item class_id_reference=\"1\" object_id_reference=\"_1\"></item>")},
      {"a node listed twice", withElement(copy, "<item ", 2, "</item>",
                                          "<item class_id_reference=\"1\" "
                                          "object_id_reference=\"_2\"></item>")},
      {"the top as its own parent",
       replaced(replaced(copy, "<mTreatAsRoot>1</mTreatAsRoot>", "<mTreatAsRoot>0</mTreatAsRoot>"),
                "\t\t</Node>\n\t</mNode>",
                "<mParent class_id_reference=\"1\" object_id_reference=\"_0\"></mParent>"
                "\t\t</Node>\n\t</mNode>")},
      {"the top's parent in a project",
       replaced(
           replaced(project, "<mTreatAsRoot>1</mTreatAsRoot>", "<mTreatAsRoot>0</mTreatAsRoot>"),
           "\t</Node>\n</Project>",
           "<mParent class_id_reference=\"0\" object_id_reference=\"_1\"></mParent>"
           "\t</Node>\n</Project>")},
      // Sizes and counts.
      {"a 2 GB name in a copy", replaced(copy, "<size>16</size>", "<size>2000000000</size>")},
      {"a 2 GB name in a project", replaced(project, "<size>16</size>", "<size>2000000000</size>")},
      {"a 2 GB Qt string", replaced(string, "<size>20</size>", "<size>2000000000</size>")},
      {"a negative Qt string size", replaced(string, "<size>20</size>", "<size>-4</size>")},
      {"a count under another tag", replaced(copy, "<count>2</count>", "<n>100000000</n>")},
      {"a count of children beyond the text",
       replaced(project, "<count>2</count>", "<count>100000000</count>")},
      // Identities and versions.
      {"a ten-digit class id",
       replaced(copy, "<mNode class_id=\"1\"", "<mNode class_id=\"0000000005\"")},
      {"a class id beyond 32 bits",
       replaced(copy, "<mNode class_id=\"1\"", "<mNode class_id=\"4294967297\"")},
      {"a class id out of sequence",
       replaced(copy, "<mNode class_id=\"1\"", "<mNode class_id=\"5\"")},
      {"a reference to a class not yet known",
       replaced(copy, "<item class_id_reference=\"1\"", "<item class_id_reference=\"9\"")},
      {"a reference to a class that is no node",
       replaced(copy, "<item class_id_reference=\"1\"", "<item class_id_reference=\"6\"")},
      {"a reference to an unknown object",
       replaced(copy, "object_id_reference=\"_0\"", "object_id_reference=\"_99\"")},
      {"an unknown node kind", replaced(copy, "class_name=\"ProbeNode\"", "class_name=\"NoSuch\"")},
      {"a newer copy record", replaced(copy,
                                       "<NodeCopy class_id=\"0\" tracking_level=\"0\" "
                                       "version=\"0\"",
                                       "<NodeCopy class_id=\"0\" tracking_level=\"0\" "
                                       "version=\"1\"")},
      {"a newer node version", replaced(project,
                                        "<Node class_id=\"1\" tracking_level=\"0\" "
                                        "version=\"1\"",
                                        "<Node class_id=\"1\" tracking_level=\"0\" "
                                        "version=\"2\"")},
      // Tags.
      {"an overlong closing tag",
       replaced(copy, "</mNode>", "</mNode" + std::string(100000, 'e') + ">")},
      {"a closing tag of another element", replaced(project, "</children>", "</childrem>")},
      {"a damaged first element of a node",
       replaced(copy, "<Node class_id=\"2\"", "<Node class_id=2")},
      {"a damaged first element in a project",
       replaced(project, "<Node class_id=\"1\"", "<Node class_id=1")},
      // Text that is not UTF-8.
      {"a copy in UTF-16", utf16(copy)},
      {"bytes that are no UTF-8 in a value",
       replaced(copy, "<mTreatAsRoot>0</mTreatAsRoot>", "<mTreatAsRoot>\xff\xfe</mTreatAsRoot>")},
      {"bytes that are no UTF-8 in Base64", replaced(string, "SGFmZW4g", "SGFm\xc3\x28ZW4g")},
      {"bytes that are no UTF-8 in a closing tag",
       replaced(project, "</Project>", "</Pro\xe2\x28ject>")},
      // Depth and size.
      {"100,000 nodes deep in a copy",
       chain(copy, "1", 100000, "</mNode>\n</NodeCopy>\n</boost_serialization>\n")},
      {"100,000 nodes deep in a project",
       chain(project, "0", 100000, "</Project>\n</boost_serialization>\n")},
  };
  // 100 MB: as many children as the length of the text could hold, which it does not.
  std::string large = replaced(project, "<count>2</count>", "<count>10000000</count>");
  large.insert(large.find("<item_version>"), std::string(100 * 1000 * 1000, ' '));
  rows.push_back({"100 MB with a count as large as its length allows", std::move(large)});
  for (int i = 0; i < 8; ++i) {
    rows.push_back({"random bytes " + std::to_string(i), randomBytes(3000)});
    rows.push_back(
        {"random bytes after a header " + std::to_string(i), header + randomBytes(3000)});
  }
  // Every prefix of each real archive: those with the last element whole read through their own
  // reader (a node copy ends with its element, without the closing root tag).
  const struct {
    const std::string& text;
    const char* element;
    bool Row::*reads;
  } reals[] = {{copy, "</NodeCopy>", &Row::copyReads},
               {project, "</Project>", &Row::projectReads},
               {string, "</String>", &Row::stringReads}};
  for (const auto& real : reals) {
    const std::size_t whole = real.text.find(real.element) + std::string(real.element).size();
    for (std::size_t length = 0; length < real.text.size(); ++length) {
      Row row{std::string(real.element) + " cut at " + std::to_string(length),
              real.text.substr(0, length)};
      row.*real.reads = length >= whole;
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

class HostileTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerNodeClipboard();
    mRoot = std::make_shared<RootNode>(&mTree);
    mTree.setRoot(mRoot);
    mTarget = marquelle::testing::makeProbeTree();
    mRoot->addChild(mTarget);
    QObject::connect(&mController, &Controller::errorOccured,
                     [this](const CommandPtr&, const QString& message) { mErrors << message; });
  }
  void TearDown() override { QGuiApplication::clipboard()->clear(); }

  static QClipboard& clipboard() { return *QGuiApplication::clipboard(); }

  Controller mController{10};
  Tree mTree{&mController, true};
  std::shared_ptr<RootNode> mRoot;
  BaseNodePtr mTarget;
  QStringList mErrors;
};

TEST_F(HostileTextTest, EveryHostileTextIsRefusedWithAMessageAndChangesNothing) {
  const std::vector<Row> rows = hostileRows();
  const std::string tree = describeTree(*mRoot);
  const int alive = liveProbeNodes();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The paste check.
    const QString text =
        QString::fromLatin1(row.text.data(), static_cast<qsizetype>(row.text.size()));
    clipboard().setText(text);
    auto paste = std::make_shared<PasteNodeCmd>(*mTarget);
    EXPECT_EQ(row.copyReads, paste->canExecute());
    if (!row.copyReads) {
      mErrors.clear();
      mController.execute(paste);
      EXPECT_EQ(Command::ExecuteFailed, paste->getState());
      EXPECT_EQ(1, mErrors.size());
      auto anyway = std::make_shared<PasteNodeCmd>(*mTarget);
      std::string message;
      try {
        anyway->doExecute();
        message = "nothing thrown";
      } catch (const std::exception& e) {
        message = e.what();
      }
      EXPECT_NE("nothing thrown", message);
      EXPECT_FALSE(message.empty());
      EXPECT_EQ(tree, describeTree(*mRoot));
      EXPECT_EQ(alive, liveProbeNodes());
      EXPECT_TRUE(clipboard().text() == text) << "the clipboard keeps its text";
    }
    // Paste's enablement keeps the copy it read until the clipboard changes.
    clipboard().clear();
    // The project read and the Qt string read (and the copy read without the clipboard).
    ReadOutcomes outcomes;
    EXPECT_EQ("", marquelle::testing::unsoundness(row.text, &outcomes));
    EXPECT_EQ(row.copyReads, outcomes.copy.read) << outcomes.copy.message;
    EXPECT_EQ(row.projectReads, outcomes.project.read) << outcomes.project.message;
    EXPECT_EQ(row.stringReads, outcomes.string.read) << outcomes.string.message;
    EXPECT_EQ(alive, liveProbeNodes());
  }
  EXPECT_EQ(tree, describeTree(*mRoot));
}

// A real copy still pastes, and undoes; a copy cut after its element (without the closing root
// tag, as the clipboard holds it) is a real copy.
TEST_F(HostileTextTest, RealCopiesStillPaste) {
  const std::string copy = marquelle::testing::realNodeCopy();
  clipboard().setText(QString::fromLatin1(copy.data(), static_cast<qsizetype>(copy.size())));
  auto paste = std::make_shared<PasteNodeCmd>(*mTarget);
  ASSERT_TRUE(paste->canExecute());
  mController.execute(paste);
  EXPECT_EQ(Command::Executed, paste->getState()) << mErrors.join("\n").toStdString();
  const std::string tree = describeTree(*marquelle::testing::makeProbeTree());
  ASSERT_EQ(3, mTarget->childCount());
  EXPECT_EQ(tree, describeTree(*mTarget->child(2)));
  mController.undo();
  EXPECT_EQ(2, mTarget->childCount());
}

}  // namespace
}  // namespace marquelle::app::framework
