#include "app/models/persistence/archived_forms.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/framework/node_clipboard.h"
#include "app/models/control_frame_node.h"
#include "app/models/polygon_subject.h"
#include "app/models/project.h"
#include "app/models/rectangle_subject.h"
#include "app/models/stream_node.h"
#include "app/models/streams_node.h"
#include "core/exception/exception.h"
#include "testing/scripted_clip.h"
#include "testing/shape_vertices.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::models {
namespace {

using core::geometry::Point2;
using core::geometry::Rectangle;
using marquelle::testing::Points;
using marquelle::testing::verticesOf;

// The text with the first occurrence of `from` replaced.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The last element of that name, from its opening tag to its closing tag, removed.
std::string withoutElement(std::string text, const std::string& name) {
  const std::size_t from = text.rfind("<" + name + ">");
  const std::size_t to = text.rfind("</" + name + ">");
  EXPECT_NE(std::string::npos, from) << name;
  if (from != std::string::npos && to != std::string::npos)
    text.erase(from, to + name.size() + 3 - from);
  return text;
}

std::string copyText(framework::BaseNode& node) {
  return framework::writeNodeCopy(node).toStdString();
}

framework::BaseNodePtr readCopy(const std::string& text) {
  return framework::readNodeCopy(QString::fromStdString(text));
}

std::string readFailure(const std::string& text) {
  try {
    readCopy(text);
  } catch (const core::exception::Exception& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
  return "nothing thrown";
}

// A control frame under a movie node over a scripted clip, holding a rectangle and a polygon.
class ArchivedForms : public ::testing::Test {
 protected:
  void SetUp() override {
    framework::registerNodeClipboard();
    persistence::registerArchivedForms();
    mParent->addChild(mStream);
    mFrame->addShape(RectangleSubject(Rectangle<int>(1, 2, 3, 4)));
    mFrame->addShape(PolygonSubject(Points{{5, 6}, {7, 8}, {9, 5}}));
    mStream->addChild(mFrame);
    // Records the clip's frame size.
    mFrame->getShape(0);
  }

  marquelle::testing::ScriptedClip mClip{20, 640, 480};
  std::shared_ptr<marquelle::testing::ClipNode> mParent =
      std::make_shared<marquelle::testing::ClipNode>(&mClip, "clip node");
  std::shared_ptr<StreamNode> mStream = std::make_shared<StreamNode>(StreamNode::CubicSplines);
  std::shared_ptr<ControlFrameNode> mFrame = std::make_shared<ControlFrameNode>(7);
};

TEST_F(ArchivedForms, AControlFrameIsWrittenInItsOrder) {
  const std::string text = copyText(*mFrame);
  std::size_t last = 0;
  for (const char* element :
       {"class_name=\"ControlFrame\"", "<BaseMovieChildNode", "<BaseMovieNode", "<Node", "<shapes",
        "class_name=\"Rectangle\"", "<mRect", "class_name=\"Polygon\"", "<mPolygon",
        "<mFrame>7</mFrame>", "<mWidth>640</mWidth>", "<mHeight>480</mHeight>"}) {
    const std::size_t at = text.find(element, last);
    EXPECT_NE(std::string::npos, at) << element << "\n" << text;
    if (at != std::string::npos) last = at;
  }
  EXPECT_NE(std::string::npos,
            text.find("class_name=\"ControlFrame\" tracking_level=\"1\" version=\"2\""))
      << text;
}

TEST_F(ArchivedForms, AControlFrameReadsBackWithItsShapesAndSize) {
  const auto copy = std::dynamic_pointer_cast<ControlFrameNode>(readCopy(copyText(*mFrame)));
  ASSERT_TRUE(copy);
  EXPECT_EQ(7, copy->getFrameIndex());
  EXPECT_EQ(640, copy->getWidth());
  EXPECT_EQ(480, copy->getHeight());
  ASSERT_EQ(2, copy->getShapeCount());
  EXPECT_EQ(Rectangle<int>(1, 2, 3, 4),
            dynamic_cast<const RectangleSubject&>(copy->shapeAt(0)).getRect());
  EXPECT_EQ((Points{{5, 6}, {7, 8}, {9, 5}}), verticesOf(copy->shapeAt(1)));
  // Each shape has its one edit command again.
  EXPECT_EQ(1, copy->shapeAt(0).commandCount());
  EXPECT_EQ(1, copy->shapeAt(1).commandCount());
}

TEST_F(ArchivedForms, AVersionOneControlFrameAdoptsItsClipsSizeWhenLinked) {
  std::string text = copyText(*mFrame);
  text = replaced(text, "class_name=\"ControlFrame\" tracking_level=\"1\" version=\"2\"",
                  "class_name=\"ControlFrame\" tracking_level=\"1\" version=\"1\"");
  text = withoutElement(withoutElement(text, "mWidth"), "mHeight");
  const auto copy = std::dynamic_pointer_cast<ControlFrameNode>(readCopy(text));
  ASSERT_TRUE(copy);
  EXPECT_EQ(0, copy->getWidth());
  marquelle::testing::ScriptedClip other(20, 320, 240);
  const auto parent = std::make_shared<marquelle::testing::ClipNode>(&other, "other");
  const auto stream = std::make_shared<StreamNode>();
  parent->addChild(stream);
  stream->addChild(copy);
  copy->restoreLinks(*parent);
  EXPECT_EQ(320, copy->getWidth());
  EXPECT_EQ(240, copy->getHeight());
  // Its vertices were made for that size: they stay.
  EXPECT_EQ((Points{{5, 6}, {7, 8}, {9, 5}}), verticesOf(*copy->getShape(1)));
}

TEST_F(ArchivedForms, UnknownVersionsAreRefused) {
  const std::string frame = copyText(*mFrame);
  EXPECT_EQ(
      "other: class version ControlFrame",
      readFailure(replaced(frame, "class_name=\"ControlFrame\" tracking_level=\"1\" version=\"2\"",
                           "class_name=\"ControlFrame\" tracking_level=\"1\" version=\"3\"")));
  EXPECT_EQ(
      "incorrect serialization class version RectangleSubject",
      readFailure(replaced(frame, "class_name=\"Rectangle\" tracking_level=\"1\" version=\"1\"",
                           "class_name=\"Rectangle\" tracking_level=\"1\" version=\"2\"")));
  EXPECT_EQ("incorrect serialization class version PolygonSubject",
            readFailure(replaced(frame, "class_name=\"Polygon\" tracking_level=\"1\" version=\"1\"",
                                 "class_name=\"Polygon\" tracking_level=\"1\" version=\"0\"")));
  const std::string stream = copyText(*mStream);
  EXPECT_EQ("incorrect serialization class version StreamNode",
            readFailure(replaced(stream, "class_name=\"Stream\" tracking_level=\"1\" version=\"1\"",
                                 "class_name=\"Stream\" tracking_level=\"1\" version=\"2\"")));
}

// A file may list one shape object twice (the archive library then hands out one pointer twice):
// owned twice, it would be destroyed twice.
TEST_F(ArchivedForms, AShapeListedTwiceIsRefused) {
  ControlFrameNode frame(3);
  frame.insertShape(0, mFrame->getShape(1));
  frame.insertShape(1, mFrame->getShape(1));
  const std::string text = copyText(frame);
  EXPECT_NE(std::string::npos, text.find("object_id_reference")) << text;
  EXPECT_EQ("ControlFrameNode, invalid shape in archive", readFailure(text));
}

TEST_F(ArchivedForms, ANullShapeIsRefused) {
  const std::string text = copyText(*mFrame);
  // The last shape, so that the class and object numbers after it stay in sequence.
  const std::size_t from = text.find("<item class_id=\"14\" class_name=\"Polygon\"");
  const std::size_t to = text.find("</mPolygon>", from);
  ASSERT_NE(std::string::npos, from) << text;
  ASSERT_NE(std::string::npos, to) << text;
  std::string damaged = text;
  damaged.replace(from, text.find("</item>", to) + 7 - from, "<item class_id=\"-1\"></item>");
  EXPECT_EQ("ControlFrameNode, invalid shape in archive", readFailure(damaged));
}

// Clipboard text is outside input: a stream copy cut short or with a number changed anywhere is
// read or refused with a message, and whatever a refused read had made goes with it (under
// AddressSanitizer nothing leaks, a shape whose read threw included).
TEST_F(ArchivedForms, DamagedStreamCopiesAreReadOrRefusedWhole) {
  auto second = std::make_shared<ControlFrameNode>(12);
  mStream->addChild(second);
  const std::string text = copyText(*mStream);
  std::vector<std::string> damaged;
  for (std::size_t n = 0; n < text.size(); n += 2) damaged.push_back(text.substr(0, n));
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') continue;
    std::string changed = text;
    changed[i] = text[i] == '9' ? '0' : static_cast<char>(text[i] + 1);
    damaged.push_back(changed);
  }
  int refused = 0;
  for (const std::string& copy : damaged) {
    try {
      readCopy(copy);
    } catch (const std::exception& e) {
      ++refused;
      EXPECT_STRNE("", e.what()) << copy;
    }
  }
  EXPECT_GT(refused, 0);
}

TEST_F(ArchivedForms, StreamsAndGroupsKeepTheirKinds) {
  const auto stream = std::dynamic_pointer_cast<StreamNode>(mStream->duplicate());
  ASSERT_TRUE(stream);
  EXPECT_EQ(StreamNode::CubicSplines, stream->getInterpolationMethod());
  ASSERT_EQ(1, stream->getControlFrameCount());
  EXPECT_EQ(7, stream->getControlFrame(0).getFrameIndex());

  StreamsNode group(StreamsNode::Inclusion);
  const auto copy = std::dynamic_pointer_cast<StreamsNode>(group.duplicate());
  ASSERT_TRUE(copy);
  EXPECT_EQ(StreamsNode::Inclusion, copy->getStreamType());
  EXPECT_EQ("Inclusion Streams", copy->getPlainName().toStdString());
}

TEST_F(ArchivedForms, AProjectKeepsItsRelativePathChoice) {
  const marquelle::testing::TemporaryDirectory folder;
  Project project;
  project.setFilename(folder.file("take.prj"));
  project.setUseRelativePaths(true);
  const std::string text = copyText(project);
  EXPECT_NE(std::string::npos, text.find("<mUseRelativePaths>1</mUseRelativePaths>")) << text;
  const auto copy = std::dynamic_pointer_cast<Project>(readCopy(text));
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->getUseRelativePaths());
  // The file path is not part of the project.
  EXPECT_TRUE(copy->getFilename().empty());

  // Version 1 had no choice: absolute paths.
  std::string old = replaced(text, "class_name=\"Project\" tracking_level=\"1\" version=\"2\"",
                             "class_name=\"Project\" tracking_level=\"1\" version=\"1\"");
  old = withoutElement(old, "mUseRelativePaths");
  const auto oldCopy = std::dynamic_pointer_cast<Project>(readCopy(old));
  ASSERT_TRUE(oldCopy);
  EXPECT_FALSE(oldCopy->getUseRelativePaths());
}

}  // namespace
}  // namespace marquelle::app::models
