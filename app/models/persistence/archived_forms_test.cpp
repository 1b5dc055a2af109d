#include "app/models/persistence/archived_forms.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "app/framework/node_clipboard.h"
#include "app/framework/node_serialization.h"
#include "app/framework/serialization_base_guard.h"
#include "app/models/clips/analysed_camera_move.h"
#include "app/models/clips/video_clip.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/conditioned_clip_node.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/foreground_clip_node.h"
#include "app/models/nodes/output_clip_node.h"
#include "app/models/nodes/polygon_subject.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/rectangle_subject.h"
#include "app/models/nodes/rolling_shutter_node_impl.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "app/models/nodes/video_clip_node.h"
#include "app/models/persistence/output_clip_forms.h"
#include "core/archive/xml_input_archive.h"
#include "core/clip/analysis_results_archive.h"
#include "core/clip/exposure_balancer.h"
#include "core/clip/frame_conditioner_archive.h"
#include "core/clip/gamma_corrector.h"
#include "core/exception/exception.h"
#include "core/utils/sequence_pattern.h"
#include "testing/archive_elements.h"
#include "testing/image_files.h"
#include "testing/scripted_clip.h"
#include "testing/shape_vertices.h"
#include "testing/temporary_directory.h"
#include "testing/xml_archive.h"

namespace marquelle::app::models {
namespace {

using core::geometry::Point2;
using core::geometry::Rectangle;
using marquelle::testing::childElementList;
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

// The text with every class number above `removed` lowered by one, for a hand-made older form
// that lacks a class the current one writes.
std::string renumberedWithout(const std::string& text, int removed) {
  static const std::regex number("(class_id(?:_reference)?=\")([0-9]+)\"");
  std::string result;
  auto from = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it) {
    const std::smatch& match = *it;
    result.append(from, match[0].first);
    const int id = std::stoi(match[2].str());
    result += match[1].str() + std::to_string(id > removed ? id - 1 : id) + "\"";
    from = match[0].second;
  }
  result.append(from, text.cend());
  return result;
}

// The attribute value of the first element carrying `marker`.
int classIdAt(const std::string& text, const std::string& marker) {
  const std::size_t at = text.find(marker);
  EXPECT_NE(std::string::npos, at) << marker;
  const std::size_t id = text.rfind("class_id=\"", at);
  return std::stoi(text.substr(id + 10));
}

// A scene with an action stream group of three streams and a camera move of 30 frames, the move
// before or after the group among the scene's children.
class ArchivedScenes : public ::testing::Test {
 protected:
  void SetUp() override {
    framework::registerNodeClipboard();
    persistence::registerArchivedForms();
  }

  void build(bool moveFirst) {
    if (moveFirst) mScene->addChild(mMove);
    mScene->addChild(mActions);
    // Added in falling address order, so that the tree's order is not the pointers'.
    std::vector<std::shared_ptr<StreamNode>> streams;
    for (int i = 0; i < 3; ++i) streams.push_back(std::make_shared<StreamNode>());
    std::sort(streams.begin(), streams.end(), std::greater<>());
    for (const auto& stream : streams) mActions->addChild(stream);
    if (!moveFirst) mScene->addChild(mMove);
    for (int i = 0; i < 3; ++i)
      mMove->setCueCard(stream(*mActions, i), {kTimings[i], i == 1, i == 2});
  }

  static StreamNode& stream(framework::BaseNode& group, int i) {
    return dynamic_cast<StreamNode&>(*group.child(i));
  }

  static std::shared_ptr<SceneNode> readScene(const std::string& text) {
    return std::dynamic_pointer_cast<SceneNode>(readCopy(text));
  }

  static constexpr int kTimings[3] = {5, -3, 11};
  std::shared_ptr<SceneNode> mScene = std::make_shared<SceneNode>();
  std::shared_ptr<StreamsNode> mActions = std::make_shared<StreamsNode>(StreamsNode::Action);
  std::shared_ptr<CameraMoveNode> mMove = std::make_shared<CameraMoveNode>(640, 480, 30, 1.5, 25.0);
};

TEST_F(ArchivedScenes, ElementsAreWrittenInTheirOrder) {
  build(false);
  mMove->setRotation(1, core::geometry::Quaternion(core::geometry::Point3<double>(0, 1, 0), 0.3));
  const std::string text = copyText(*mScene);
  EXPECT_EQ("Node, mVideoClip, mMeanFrameAxis, mBackgroundFrames, mAlphas, mHasZoom",
            childElementList(text, "SceneNode"))
      << text;
  EXPECT_EQ("BaseMovieNode, mFrameWidth, mFrameHeight, mFrames, cueCards, mFps",
            childElementList(text, "CameraMoveNode"));
  EXPECT_EQ("count, item_version, item, item", childElementList(text, "mFrames"));
  EXPECT_EQ("mFocalLength, mRotation, mFrameCount", childElementList(text, "mFrames/item", 1));
  EXPECT_EQ("mS, mV", childElementList(text, "mFrames/item/mRotation", 1));
  EXPECT_EQ("count, item_version, item, item, item", childElementList(text, "cueCards"));
  EXPECT_EQ("first, second", childElementList(text, "cueCards/item", 2));
  EXPECT_EQ("mTiming, mFreezeBefore, mFreezeAfter", childElementList(text, "cueCards/item/second"));
  EXPECT_NE(std::string::npos,
            text.find("class_name=\"CameraMoveNode\" tracking_level=\"1\" version=\"2\""));
  EXPECT_NE(std::string::npos, text.find("class_name=\"SceneNode\" tracking_level=\"1\" version=\"1\""));
}

// The cue cards come back keyed by the read streams, whether the streams are written ahead of
// the move (the keys are references) or inside its cue cards (in full, the group referring back).
TEST_F(ArchivedScenes, CueCardsComeBackKeyedByTheReadStreams) {
  for (const bool moveFirst : {false, true}) {
    SCOPED_TRACE(moveFirst ? "move first" : "streams first");
    mScene = std::make_shared<SceneNode>();
    mActions = std::make_shared<StreamsNode>(StreamsNode::Action);
    mMove = std::make_shared<CameraMoveNode>(640, 480, 30, 1.5, 25.0);
    build(moveFirst);
    const std::string text = copyText(*mScene);
    const auto scene = readScene(text);
    ASSERT_TRUE(scene) << text;
    ASSERT_EQ(2, scene->childCount());
    auto move = std::dynamic_pointer_cast<CameraMoveNode>(scene->child(moveFirst ? 0 : 1));
    auto& group = *scene->child(moveFirst ? 1 : 0);
    ASSERT_TRUE(move);
    ASSERT_EQ(3, group.childCount());
    std::map<framework::BaseNode*, CameraMoveNode::CueCard> cards;
    move->getCueCardMap(cards);
    ASSERT_EQ(3u, cards.size());
    for (int i = 0; i < 3; ++i) {
      const CameraMoveNode::CueCard card = cards[group.child(i).get()];
      EXPECT_EQ(kTimings[i], card.mTiming) << i;
      EXPECT_EQ(i == 1, card.mFreezeBefore) << i;
      EXPECT_EQ(i == 2, card.mFreezeAfter) << i;
    }
    EXPECT_EQ(30, move->getFrameCount());
    EXPECT_EQ(640, move->getFrameWidth());
    EXPECT_EQ(25.0, move->getFps());
    ASSERT_NE(nullptr, move->getVideoClipModel());
    EXPECT_EQ(30, move->getVideoClipModel()->getFrameCount());
    // Saved again, the copy gives the same text.
    EXPECT_EQ(text, copyText(*scene));
  }
}

// The cards are written in the order of the streams in the tree, so that one project saved twice
// (or by two runs) gives one text: the streams stand in falling address order.
TEST_F(ArchivedScenes, CueCardsAreWrittenInTreeOrder) {
  build(true);
  const std::string text = copyText(*mScene);
  std::size_t last = 0;
  for (const int timing : kTimings) {
    const std::size_t at = text.find("<mTiming>" + std::to_string(timing) + "</mTiming>");
    ASSERT_NE(std::string::npos, at) << timing << "\n" << text;
    EXPECT_LT(last, at) << timing;
    last = at;
  }
}

TEST_F(ArchivedScenes, AMoveCopiedAloneHasNoCueCards) {
  build(false);
  const std::string text = copyText(*mMove);
  EXPECT_EQ("count, item_version", childElementList(text, "cueCards")) << text;
  const auto move = std::dynamic_pointer_cast<CameraMoveNode>(readCopy(text));
  ASSERT_TRUE(move);
  std::map<framework::BaseNode*, CameraMoveNode::CueCard> cards;
  move->getCueCardMap(cards);
  EXPECT_TRUE(cards.empty());
  EXPECT_EQ(30, move->getFrameCount());
}

// A stream deleted before the save, even one an undo record still holds, has no card written:
// written in full it would be a node outside the tree read.
TEST_F(ArchivedScenes, ACardOfAStreamOutsideTheTreeIsNotWritten) {
  build(false);
  const framework::BaseNodePtr removed = mActions->child(1);
  mActions->removeChild(removed);
  const std::string text = copyText(*mScene);
  EXPECT_EQ("count, item_version, item, item", childElementList(text, "cueCards")) << text;
  EXPECT_TRUE(readScene(text));
}

// Version 1 kept a timing per stream; its cards read with both freezes off.
TEST_F(ArchivedScenes, AVersionOneMoveReadsTimingsAsCueCards) {
  build(false);
  mActions->removeChild(mActions->child(2));
  std::string text = copyText(*mScene);
  const int cueCardClass = classIdAt(text, "<mTiming>");
  const std::regex card("<second( class_id=\"[0-9]+\" tracking_level=\"0\" version=\"1\")?>"
                        "\\s*<mTiming>(-?[0-9]+)</mTiming>\\s*<mFreezeBefore>[01]</mFreezeBefore>"
                        "\\s*<mFreezeAfter>[01]</mFreezeAfter>\\s*</second>");
  text = std::regex_replace(text, card, "<second>$2</second>");
  text = renumberedWithout(text, cueCardClass);
  text = replaced(text, "class_name=\"CameraMoveNode\" tracking_level=\"1\" version=\"2\"",
                  "class_name=\"CameraMoveNode\" tracking_level=\"1\" version=\"1\"");
  ASSERT_NE(std::string::npos, text.find("<second>-3</second>")) << text;
  const auto scene = readScene(text);
  ASSERT_TRUE(scene) << text;
  auto move = std::dynamic_pointer_cast<CameraMoveNode>(scene->child(1));
  ASSERT_TRUE(move);
  std::map<framework::BaseNode*, CameraMoveNode::CueCard> cards;
  move->getCueCardMap(cards);
  ASSERT_EQ(2u, cards.size());
  for (int i = 0; i < 2; ++i) {
    const CameraMoveNode::CueCard read = cards[scene->child(0)->child(i).get()];
    EXPECT_EQ(kTimings[i], read.mTiming);
    EXPECT_FALSE(read.mFreezeBefore);
    EXPECT_FALSE(read.mFreezeAfter);
  }
}

// What sizes the renders and the frame positions is bounded where it is read; a key that is no
// stream (a forged reference to another node) is refused before the link restoration uses it.
TEST_F(ArchivedScenes, DamagedMovesAreRefused) {
  build(false);
  const std::string text = copyText(*mScene);
  const std::string firstCount = "<mFrameCount>1</mFrameCount>";
  const std::string lastCount = "<mFrameCount>29</mFrameCount>";
  struct Case {
    const char* what;
    std::string from, to, message;
  };
  const Case cases[] = {
      {"no frames", lastCount, "<mFrameCount>0</mFrameCount>", "invalid camera move in project file"},
      {"negative count", lastCount, "<mFrameCount>-4</mFrameCount>",
       "invalid camera move in project file"},
      {"int overflow", lastCount, "<mFrameCount>2147483647</mFrameCount>",
       "invalid camera move in project file"},
      {"too long", lastCount, "<mFrameCount>1073741824</mFrameCount>",
       "invalid camera move in project file"},
      {"too wide", "<mFrameWidth>640</mFrameWidth>", "<mFrameWidth>16400</mFrameWidth>",
       "invalid camera move in project file"},
      {"negative height", "<mFrameHeight>480</mFrameHeight>", "<mFrameHeight>-1</mFrameHeight>",
       "invalid camera move in project file"},
      {"scene version", "class_name=\"SceneNode\" tracking_level=\"1\" version=\"1\"",
       "class_name=\"SceneNode\" tracking_level=\"1\" version=\"2\"",
       "incorrect serialization class version SceneNode"},
      {"move version", "class_name=\"CameraMoveNode\" tracking_level=\"1\" version=\"2\"",
       "class_name=\"CameraMoveNode\" tracking_level=\"1\" version=\"3\"",
       "other: class version CameraMoveNode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.message, readFailure(replaced(text, c.from, c.to)));
  }
  // The versions of the first control frame and the first card, which carry the class's.
  for (const auto& [element, message] :
       {std::pair{"<mFrames", "incorrect serialization class version CameraMoveNode::FrameInfo"},
        std::pair{"<cueCards", "incorrect serialization class version CameraMoveNode::CueCard"}}) {
    std::string newer = text;
    const std::size_t at = text.find(element);
    ASSERT_NE(std::string::npos, at);
    const std::size_t item = element == std::string("<mFrames") ? text.find("<item ", at)
                                                                 : text.find("<second ", at);
    newer.replace(text.find("version=\"1\"", item), 11, "version=\"2\"");
    EXPECT_EQ(message, readFailure(newer));
  }
  // A key referring to the scene's stream group, a node but no stream.
  const std::string streamClass = std::to_string(classIdAt(text, "class_name=\"Stream\""));
  const std::string groupClass = std::to_string(classIdAt(text, "class_name=\"Streams\""));
  const std::string forged =
      replaced(text, "<first class_id_reference=\"" + streamClass + "\" object_id_reference=\"_2\">",
               "<first class_id_reference=\"" + groupClass + "\" object_id_reference=\"_1\">");
  EXPECT_EQ("CameraMoveNode, invalid cue card in archive", readFailure(forged));
}

TEST_F(ArchivedScenes, ASceneKeepsItsAnalysisFields) {
  build(false);
  const std::string empty = copyText(*mScene);
  EXPECT_EQ("count, item_version", childElementList(empty, "mBackgroundFrames"));
  EXPECT_EQ("count, item_version", childElementList(empty, "mAlphas"));
  const auto scene = readScene(empty);
  ASSERT_TRUE(scene);
  std::vector<int> frames{1};
  scene->getBackgroundFrames(frames);
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(1.0, scene->getAlpha(3));
  EXPECT_FALSE(scene->hasZoom());
  EXPECT_EQ(nullptr, scene->getVideoClipModel());
}

// Results over frames 1 to 6 of a clip: five measured steps with per-frame focal lengths.
core::clip::AnalysisResults makeResults(int frames = 6) {
  using core::geometry::Point3;
  using core::geometry::Quaternion;
  core::clip::AnalysisResults results;
  core::clip::AnalysisResults::InterFrameRotations rotations;
  for (int f = 1; f < frames; ++f) {
    rotations.emplace_back(f, f + 1, Quaternion(Point3<double>(0.1 * f, 1, 0.2), 0.01 * f),
                           800.0 + 3 * f, 1.0, 0.001 * f);
  }
  results.update(rotations, false, true);
  results.addFailure(2, 3, "too dark");
  return results;
}

// The class version of the first analysed camera move, which the file writes without its name
// (the pointer's declared class is the move's own).
const std::regex kMoveVersion(
    "(<mCameraMove[^>]*>\\s*<scoped_ptr class_id=\"[0-9]+\" tracking_level=\"1\" version=)\"([0-9]+)\"");
std::string moveVersion(const std::string& text) {
  std::smatch match;
  return std::regex_search(text, match, kMoveVersion) ? match[2].str() : "none";
}

// A clip over an image sequence of six small frames, analysed, under a sub-clip node.
class ArchivedClips : public ::testing::Test {
 protected:
  void SetUp() override {
    framework::registerNodeClipboard();
    persistence::registerArchivedForms();
    const std::vector<std::uint16_t> grey(4 * 4 * 3, 128);
    for (int i = 0; i < 6; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "shot-%03d.png", i);
      ASSERT_TRUE(marquelle::testing::writeImageFile(mFolder.file(name), 4, 4, 3, 8, grey));
    }
    VideoClip source(mFolder.path().string(), "shot-%03d.png");
    auto clip = std::make_unique<VideoClip>(source, makeResults());
    clip->setMargins(Rectangle<int>(1, 2, 3, 4));
    mNode = std::make_shared<VideoClipNode>(std::move(clip));
  }

  VideoClip& clipOf(const framework::BaseNodePtr& node) {
    return dynamic_cast<VideoClip&>(*std::dynamic_pointer_cast<VideoClipNode>(node)->getVideoClipModel());
  }

  marquelle::testing::TemporaryDirectory mFolder;
  std::shared_ptr<VideoClipNode> mNode;
};

TEST_F(ArchivedClips, AClipAndItsAnalysedMoveAreWrittenInOrderAndReadBack) {
  const std::string text = copyText(*mNode);
  EXPECT_EQ("mName, mMovieFileName, mDirectory, mImageFiles, mImageFileSpec, mFrameSequence, "
            "mFrameCount, mCameraMove, mMargins",
            childElementList(text, "VideoClip"))
      << text;
  EXPECT_EQ("AnalysisResults, clip", childElementList(text, "mCameraMove/scoped_ptr"));
  EXPECT_EQ("mClipFrameIndexes, mInterFrameRotations, mRotationAdjustments, mFocalLengthModel, "
            "mRollingShutterRotations, mFailures",
            childElementList(text, "AnalysisResults"));
  EXPECT_EQ("mFrameNumber1, mFrameNumber2, mReason", childElementList(text, "mFailures/item"));
  EXPECT_NE(std::string::npos,
            text.find("class_name=\"VideoClip\" tracking_level=\"1\" version=\"3\""));
  EXPECT_EQ("1", moveVersion(text));

  const framework::BaseNodePtr copy = readCopy(text);
  ASSERT_TRUE(copy);
  VideoClip& clip = clipOf(copy);
  EXPECT_EQ(clipOf(mNode).getFrameCount(), clip.getFrameCount());
  EXPECT_EQ(Rectangle<int>(1, 2, 3, 4), clip.getMargins());
  auto* move = dynamic_cast<AnalysedCameraMove*>(clip.getCameraMove());
  ASSERT_NE(nullptr, move);
  // The move speaks for the clip read, with the results written.
  EXPECT_EQ(&clip, move->getClip());
  const auto& written = clipOf(mNode).getCameraMove();
  const auto& expected =
      dynamic_cast<AnalysedCameraMove&>(*written).getAnalysisResults().getInterFrameRotations();
  const auto& read = move->getAnalysisResults().getInterFrameRotations();
  ASSERT_EQ(expected.size(), read.size());
  for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(expected[i].mRotation, read[i].mRotation);
  ASSERT_EQ(1u, move->getAnalysisResults().getFailures().size());
  EXPECT_EQ("too dark", move->getAnalysisResults().getFailures()[0].mReason);
  // Every stored value comes back as it was: saved again, the same text.
  EXPECT_EQ(text, copyText(*copy));
}

TEST_F(ArchivedClips, OlderClipsReadTheirPlainTextsAndMargins) {
  const std::string text = copyText(*mNode);
  const int pathClass = classIdAt(text, "<serializedRelative>");
  // Path names as plain texts, the list of image files as a list of texts.
  const std::regex pathname("<(mMovieFileName|mDirectory)( class_id=\"[0-9]+\" tracking_level=\"0\" "
                            "version=\"1\")?>\\s*<serializedRelative>[01]</serializedRelative>\\s*"
                            "<relativeFilename>([^<]*)</relativeFilename>\\s*</\\1>");
  std::string v2 = std::regex_replace(text, pathname, "<$1>$3</$1>");
  v2 = std::regex_replace(v2, std::regex("<item_version>1</item_version>\\s*</mImageFiles>"),
                          "<item_version>0</item_version></mImageFiles>");
  v2 = renumberedWithout(v2, pathClass);
  v2 = replaced(v2, "class_name=\"VideoClip\" tracking_level=\"1\" version=\"3\"",
                "class_name=\"VideoClip\" tracking_level=\"1\" version=\"2\"");
  ASSERT_NE(std::string::npos, v2.find("<mDirectory>" + mFolder.path().string() + "</mDirectory>"))
      << v2;
  const framework::BaseNodePtr two = readCopy(v2);
  ASSERT_TRUE(two) << v2;
  EXPECT_EQ(Rectangle<int>(1, 2, 3, 4), clipOf(two).getMargins());
  EXPECT_EQ(clipOf(mNode).getFrameCount(), clipOf(two).getFrameCount());
  // Written back, it has the current form.
  EXPECT_EQ(text, copyText(*two));

  std::string v1 = replaced(v2, "class_name=\"VideoClip\" tracking_level=\"1\" version=\"2\"",
                            "class_name=\"VideoClip\" tracking_level=\"1\" version=\"1\"");
  const std::size_t margins = v1.find("<mMargins class_id=\"");
  ASSERT_NE(std::string::npos, margins) << v1;
  const int rectangleClass = std::stoi(v1.substr(margins + 20));
  v1.erase(margins, v1.find("</mMargins>", margins) + 11 - margins);
  v1 = renumberedWithout(v1, rectangleClass);
  const framework::BaseNodePtr one = readCopy(v1);
  ASSERT_TRUE(one) << v1;
  // The margins of a new clip, (0, 0, 0, 0), which stand for the whole frame.
  EXPECT_EQ(VideoClip(mFolder.path().string(), "shot-%03d.png").getMargins(),
            clipOf(one).getMargins());
  const std::string again = copyText(*one);
  EXPECT_EQ("mName, mMovieFileName, mDirectory, mImageFiles, mImageFileSpec, mFrameSequence, "
            "mFrameCount, mCameraMove, mMargins",
            childElementList(again, "VideoClip"));
  const std::size_t written = again.find("<mMargins");
  EXPECT_LT(again.find("<mWidth>0</mWidth>", written), again.find("</mMargins>", written));
}

TEST_F(ArchivedClips, DamagedClipsAreRefused) {
  const std::string text = copyText(*mNode);
  EXPECT_EQ("incorrect load_construct_data class version AnalysedCameraMove",
            readFailure(std::regex_replace(text, kMoveVersion, "$01\"0\"")));
  // "clip" must be the clip being read: here the null pointer.
  const std::regex clip("<clip class_id_reference=\"[0-9]+\" object_id_reference=\"_[0-9]+\"></clip>");
  ASSERT_TRUE(std::regex_search(text, clip)) << text;
  EXPECT_EQ("AnalysedCameraMove, invalid clip in archive",
            readFailure(std::regex_replace(text, clip, "<clip class_id=\"-1\"></clip>")));
  const std::string count = std::to_string(clipOf(mNode).getFrameCount());
  EXPECT_EQ("invalid video clip in project file",
            readFailure(replaced(text, "<mFrameCount>" + count + "</mFrameCount>",
                                 "<mFrameCount>" + count + "1</mFrameCount>")));
  EXPECT_EQ("other: class version VideoClip",
            readFailure(replaced(text, "class_name=\"VideoClip\" tracking_level=\"1\" version=\"3\"",
                                 "class_name=\"VideoClip\" tracking_level=\"1\" version=\"4\"")));
  // A read that fails after the move is made (its closing tag damaged) leaves no move behind,
  // which the leak checker of the sanitized build sees.
  const std::regex moveEnd("</scoped_ptr>(\\s*)</mCameraMove>");
  ASSERT_TRUE(std::regex_search(text, moveEnd)) << text;
  EXPECT_EQ("other: input stream error",
            readFailure(std::regex_replace(text, moveEnd, "</scoped_pt r>$1</mCameraMove>")));
  // The images gone, the clip cannot open its movie: the read fails with the opener's message.
  std::filesystem::remove_all(mFolder.path());
  EXPECT_NE("nothing thrown", readFailure(text));
}

// An analysis below an analysable clip node, with results, alphas and settings of its own.
TEST_F(ArchivedClips, AnAnalysisIsWrittenInOrderAndReadBack) {
  auto analysable = std::make_shared<AnalysableNode>(
      std::make_unique<VideoClip>(VideoClip(mFolder.path().string(), "shot-%03d.png")));
  auto analysis = std::make_shared<AnalysisNodeImpl>();
  analysable->addChild(analysis);
  analysis->setAlpha(2, 0.25);
  analysis->getToolSet().mToolSet.mNumberOfThreads = 3;
  auto shutter = std::make_shared<RollingShutterNodeImpl>();
  shutter->getToolSet() = RollingShutterNode::ToolSet(12, 0.75);
  analysis->addChild(shutter);
  const std::string text = copyText(*analysis);
  EXPECT_EQ("Node, mToolSet, mAnalysisResults, mToolSetIsModified, mAnalysisIsComplete, mAlphas, "
            "mVideoClipModel, mPreviewFrames, mMeanFrameAxis, mMeanFrameRotation",
            childElementList(text, "AnalysisNodeImpl"))
      << text;
  EXPECT_EQ("mToolSet", childElementList(text, "AnalysisNodeImpl/mToolSet"));
  EXPECT_EQ("AnalyserToolSet, mNumberOfThreads",
            childElementList(text, "AnalysisNodeImpl/mToolSet/mToolSet"));
  EXPECT_EQ("Node, mToolSet", childElementList(text, "RollingShutterNodeImpl"));
  EXPECT_EQ("mSliceCount, mRate", childElementList(text, "RollingShutterNodeImpl/mToolSet"));
  const auto copy = std::dynamic_pointer_cast<AnalysisNodeImpl>(readCopy(text));
  ASSERT_TRUE(copy) << text;
  EXPECT_EQ(0.25, copy->getAlpha(2));
  EXPECT_EQ(3, copy->getToolSet().mToolSet.mNumberOfThreads);
  // Its stream groups and the rolling-shutter node.
  ASSERT_EQ(analysis->childCount(), copy->childCount());
  const auto readShutter = std::dynamic_pointer_cast<RollingShutterNodeImpl>(copy->child(copy->childCount() - 1));
  ASSERT_TRUE(readShutter);
  EXPECT_TRUE(readShutter->getToolSet() == RollingShutterNode::ToolSet(12, 0.75));
  EXPECT_EQ(text, copyText(*copy));

  // Version 0 stored the first five elements and the alphas.
  std::string old = replaced(text, "class_name=\"AnalysisNodeImpl\" tracking_level=\"1\" version=\"4\"",
                             "class_name=\"AnalysisNodeImpl\" tracking_level=\"1\" version=\"0\"");
  const std::size_t clip = old.find("<mVideoClipModel");
  const std::size_t end = old.find("</mMeanFrameRotation>", clip) + 21;
  old.erase(clip, end - clip);
  const auto zero = std::dynamic_pointer_cast<AnalysisNodeImpl>(readCopy(old));
  ASSERT_TRUE(zero) << old;
  EXPECT_EQ(0.25, zero->getAlpha(2));
  EXPECT_TRUE(zero->getPreviewFrames().empty());
  EXPECT_EQ(core::geometry::Quaternion(), zero->getMeanFrameRotation());

  EXPECT_EQ("incorrect serialization class version RollingShutterNode",
            readFailure(replaced(text, "class_name=\"RollingShutterNodeImpl\" tracking_level=\"1\" version=\"1\"",
                                 "class_name=\"RollingShutterNodeImpl\" tracking_level=\"1\" version=\"0\"")));
  EXPECT_EQ("invalid analysis settings in project file",
            readFailure(replaced(text, "<mNumberOfThreads>3</mNumberOfThreads>",
                                 "<mNumberOfThreads>1000000000</mNumberOfThreads>")));
}

// The element of `text` named `name`, from its opening tag to the end of its closing tag.
std::string elementOf(const std::string& text, const std::string& name) {
  const std::size_t from = text.find("<" + name);
  const std::string closing = "</" + name + ">";
  const std::size_t to = text.find(closing, from);
  EXPECT_NE(std::string::npos, to) << name;
  return from == std::string::npos || to == std::string::npos ? std::string()
                                                              : text.substr(from, to + closing.size() - from);
}

// The analysis node's text as an older version stored it (the current form has the alphas, its own
// clip, the preview frames, the mean axis and the mean rotation after the completion flag). The
// reader goes by class numbers only where it reads a pointer, and the node's own clip holds the
// last pointers written, so the elements move and go without renumbering.
std::string asAnalysisVersion(const std::string& text, int version) {
  const std::string alphas = elementOf(text, "mAlphas");
  const std::string clip = elementOf(text, "mVideoClipModel");
  const std::string previews = elementOf(text, "mPreviewFrames");
  const std::string axis = elementOf(text, "mMeanFrameAxis");
  const std::size_t from = text.find(alphas);
  const std::size_t to = text.find("</mMeanFrameRotation>", from) + 21;
  // The indentation between two elements, as the writer puts it.
  const std::size_t next = from + alphas.size();
  const std::string gap = text.substr(next, text.find('<', next) - next);
  std::string tail;
  if (version == 1) tail = previews + gap + axis + gap + alphas;
  if (version == 2) tail = alphas;
  if (version == 3) tail = alphas + gap + clip;
  std::string old = text.substr(0, from) + tail + text.substr(to);
  old = replaced(old, "class_name=\"AnalysisNodeImpl\" tracking_level=\"1\" version=\"4\"",
                 "class_name=\"AnalysisNodeImpl\" tracking_level=\"1\" version=\"" +
                     std::to_string(version) + "\"");
  return old;
}

// Version 1 stored the previews and the mean axis before the alphas, and no clip of its own or
// mean rotation. Versions 2 and 3 stored no previews: they are computed at the link restoration,
// once the clip above exists (a project's clip nodes read their clips after their children);
// version 3 stored the node's own clip.
TEST_F(ArchivedClips, OlderAnalysesKeepWhatTheyStoredAndComputeTheirPreviewsWhenLinked) {
  const auto makeAnalysable = [this] {
    return std::make_shared<AnalysableNode>(
        std::make_unique<VideoClip>(VideoClip(mFolder.path().string(), "shot-%03d.png")));
  };
  const auto analysable = makeAnalysable();
  auto analysis = std::make_shared<AnalysisNodeImpl>();
  analysable->addChild(analysis);
  analysis->getAnalysisResults() = makeResults(analysable->getVideoClipModel()->getFrameCount());
  analysis->setAlpha(2, 0.25);
  analysis->setAlpha(4, 0.75);
  analysis->updatePreviewFrames();
  ASSERT_NE(nullptr, analysis->getVideoClipModel());
  const std::vector<int> previews = analysis->getPreviewFrames();
  ASSERT_FALSE(previews.empty());
  const core::geometry::Point3<double> axis = analysis->getMeanFrameAxis();
  const std::string text = copyText(*analysis);
  ASSERT_NE(std::string::npos, text.find("<mVideoClipModel class_id=")) << text;
  ASSERT_EQ("nothing thrown", readFailure(text)) << text;

  for (const int version : {1, 2, 3}) {
    SCOPED_TRACE("version " + std::to_string(version));
    const std::string old = asAnalysisVersion(text, version);
    ASSERT_EQ("nothing thrown", readFailure(old)) << old;
    const auto copy = std::dynamic_pointer_cast<AnalysisNodeImpl>(readCopy(old));
    ASSERT_TRUE(copy) << old;
    EXPECT_EQ(0.25, copy->getAlpha(2));
    EXPECT_EQ(0.75, copy->getAlpha(4));
    EXPECT_EQ(0.5, copy->getAlpha(3));
    // Alone, the copy has no clip above to build its own clip or its previews from.
    EXPECT_EQ(version == 3, copy->getVideoClipModel() != nullptr);
    if (version == 1) {
      EXPECT_EQ(previews, copy->getPreviewFrames());
      EXPECT_EQ(axis, copy->getMeanFrameAxis());
      EXPECT_EQ(core::geometry::Quaternion(), copy->getMeanFrameRotation());
    } else {
      EXPECT_TRUE(copy->getPreviewFrames().empty());
    }
    const auto parent = makeAnalysable();
    parent->addChild(copy);
    copy->restoreLinks(*parent);
    EXPECT_EQ(previews, copy->getPreviewFrames());
    if (version != 1) {
      EXPECT_EQ(analysis->getMeanFrameRotation(), copy->getMeanFrameRotation());
    }
    EXPECT_EQ(axis, copy->getMeanFrameAxis());
  }
}

// The three output clips below a camera move: a background clip with two frames rendered into
// a folder of its own (its move copied, its last report kept) and a foreground clip below it
// (copied move, a failed report, no folder), and an output clip that never rendered (no copy).
struct OutputClips {
  std::shared_ptr<BackgroundClipNode> background = std::make_shared<BackgroundClipNode>();
  std::shared_ptr<ForegroundClipNode> foreground = std::make_shared<ForegroundClipNode>();
  std::shared_ptr<OutputClipNode> output = std::make_shared<OutputClipNode>();

  OutputClips(CameraMoveNode& move, const marquelle::testing::TemporaryDirectory& folder) {
    move.addChild(background);
    move.addChild(output);
    background->addChild(foreground);
    std::filesystem::create_directories(folder.file("plate"));
    const std::vector<std::uint16_t> grey(4 * 4 * 3, 90);
    BackgroundClipNode::Properties plate;
    plate.mFilename = core::utils::Pathname(folder.file("plate"));
    plate.mImageFileSpec = core::utils::formatSequenceName("plate%d.png", move.getFrameCount());
    for (int number = 1; number <= 2; ++number) {
      EXPECT_TRUE(marquelle::testing::writeImageFile(
          folder.file("plate/" + core::utils::formatString(plate.mImageFileSpec, number)),
          4, 4, 3, 8, grey));
    }
    background->setProperties(plate);
    RenderProgress last;
    last.mFrameIndex = 1;
    last.mFrameIsComplete = true;
    last.mState = core::clip::render_state::kStopped;
    background->setLastProgressUpdate(last);

    ForegroundClipNode::Properties action;
    action.mImageFileSpec = "action%d.png";
    foreground->setProperties(action);
    foreground->setCameraMoveNodeCopy(
        std::dynamic_pointer_cast<CameraMoveNode>(move.duplicateWithoutChildren()));
    last.mState = core::clip::render_state::kFailed;
    last.mError = "disk full";
    foreground->setLastProgressUpdate(last);

    OutputClipNode::Properties out;
    out.mFilename = core::utils::Pathname(folder.file("not rendered"));
    out.mImageFileSpec = "out%d.png";
    output->setProperties(out);
  }
};

template <class Kind>
std::shared_ptr<Kind> findNode(const framework::BaseNodePtr& top) {
  std::vector<framework::BaseNode*> found;
  top->findDescendants([](const framework::BaseNode& node) { return dynamic_cast<const Kind*>(&node) != nullptr; },
                       found);
  EXPECT_EQ(1u, found.size());
  return found.empty() ? nullptr : std::dynamic_pointer_cast<Kind>(found[0]->getSharedPtr());
}

// The element of the node with the class name (its first element, "item" or the top), as text.
std::string nodeElement(const std::string& text, const std::string& className) {
  const std::size_t at = text.find("class_name=\"" + className + "\"");
  EXPECT_NE(std::string::npos, at) << className;
  return at == std::string::npos ? "" : text.substr(at);
}

// A balanced copy of the fixture's six frames, written into a folder of its own.
template <class Conditioner>
std::shared_ptr<ConditionedClipNode> makeConditionedClip(const marquelle::testing::TemporaryDirectory& folder) {
  VideoClip source(folder.path().string(), "shot-%03d.png");
  auto conditioner =
      std::make_shared<Conditioner>(*static_cast<const VideoClipModel&>(source).getMovie(), source.getFrameSequence());
  auto node = std::make_shared<ConditionedClipNode>(source, makeResults(source.getFrameCount()),
                                                    conditioner);
  std::filesystem::create_directories(folder.file("balanced"));
  const std::vector<std::uint16_t> grey(4 * 4 * 3, 100);
  // Every number the node looks for, from 1.
  const core::sequence::Sequence& frames = source.getFrameSequence();
  for (int number = 1; number <= frames.valueAt(frames.size() - 1) + 1; ++number) {
    EXPECT_TRUE(marquelle::testing::writeImageFile(
        folder.file("balanced/balanced" + std::to_string(number) + ".png"), 4, 4, 3, 8, grey));
  }
  OutputClipProperties properties;
  properties.mFilename = core::utils::Pathname(folder.file("balanced"));
  properties.mImageFileSpec = "balanced%d.png";
  node->setProperties(properties);
  return node;
}

std::shared_ptr<ConditionedClipNode> conditionedClipOf(const framework::BaseNodePtr& node) {
  return std::dynamic_pointer_cast<ConditionedClipNode>(node);
}

// Either kind keeps its kind and name; the conditioner is stored by where its movie comes from
// and opens it again, and the node opens its written clip again.
TEST_F(ArchivedClips, AConditionedClipIsWrittenInOrderAndReadBack) {
  struct Kind {
    std::function<std::shared_ptr<ConditionedClipNode>()> make;
    const char* className;
    const char* name;
  };
  const Kind kinds[] = {
      {[this] { return makeConditionedClip<core::clip::ExposureBalancer>(mFolder); }, "ExposureBalancer",
       "Exposure Balanced"},
      {[this] { return makeConditionedClip<core::clip::GammaCorrector>(mFolder); }, "GammaCorrector",
       "Gamma Balanced"},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.className);
    const auto node = kind.make();
    ASSERT_NE(nullptr, node->getVideoClip());
    const std::string text = copyText(*node);
    EXPECT_EQ("Node, mSourceVideoClipModel, mVideoClipModel, mAnalysisResults, mProperties, mFrameConditioner",
              childElementList(text, "ConditionedClipNode"));
    EXPECT_EQ("px", childElementList(text, "ConditionedClipNode/mFrameConditioner"));
    EXPECT_EQ("FrameConditioner", childElementList(text, kind.className));
    EXPECT_EQ("movieFile, movieImageFilespec, mClipFrameIndexes, mAnalysisResults, imageFilePaths",
              childElementList(text, std::string(kind.className) + "/FrameConditioner"));
    // The sequence's files (its count and item version, then an item each).
    const int frames = node->getSourceVideoClipModel()->getFrameCount();
    ASSERT_GT(frames, 1);
    EXPECT_EQ(frames + 2, static_cast<int>(marquelle::testing::childElements(
                                               text, std::string(kind.className) +
                                                         "/FrameConditioner/imageFilePaths")
                                               .size()));
    EXPECT_NE(std::string::npos,
              text.find(std::string("class_name=\"") + kind.className + "\" tracking_level=\"1\" version=\"1\""));
    EXPECT_NE(std::string::npos, text.find("<movieImageFilespec>shot-%03d.png</movieImageFilespec>"));

    const auto copy = conditionedClipOf(readCopy(text));
    ASSERT_TRUE(copy) << text;
    ASSERT_TRUE(copy->getFrameConditioner());
    EXPECT_EQ(kind.name, copy->getFrameConditioner()->getName());
    EXPECT_EQ(node->getFrameConditioner()->getName(), copy->getFrameConditioner()->getName());
    ASSERT_NE(nullptr, copy->getFrameConditioner()->getMovie());
    EXPECT_EQ("shot-%03d.png", copy->getFrameConditioner()->getMovie()->getFileSpec());
    EXPECT_EQ(frames, copy->getFrameConditioner()->getClipFrameIndexes().size());
    ASSERT_NE(nullptr, copy->getVideoClip());
    EXPECT_EQ(node->getVideoClip()->getFrameCount(), copy->getVideoClip()->getFrameCount());
    ASSERT_NE(nullptr, copy->getSourceVideoClipModel());
    EXPECT_EQ(frames, copy->getSourceVideoClipModel()->getFrameCount());
    EXPECT_EQ(text, copyText(*copy));
  }
}

// A conditioned clip whose written images have gone since (the folder, or some of the images)
// reads as a clip still to be written: it shows its source, and Write is offered again.
TEST_F(ArchivedClips, AConditionedClipWhoseWrittenImagesAreGoneIsToBeWrittenAgain) {
  const auto node = makeConditionedClip<core::clip::ExposureBalancer>(mFolder);
  ASSERT_NE(nullptr, node->getVideoClip());
  const std::string text = copyText(*node);
  const int frames = node->getSourceVideoClipModel()->getFrameCount();
  const std::string last = mFolder.file("balanced/balanced" + std::to_string(frames) + ".png");
  const std::vector<std::function<void()>> losses{
      [&] { std::filesystem::remove(last); },
      [&] { std::filesystem::remove_all(mFolder.file("balanced")); },
  };
  for (std::size_t i = 0; i < losses.size(); ++i) {
    SCOPED_TRACE(i);
    losses[i]();
    const auto read = conditionedClipOf(readCopy(text));
    ASSERT_TRUE(read) << readFailure(text);
    EXPECT_EQ(nullptr, read->getVideoClip());
    ASSERT_NE(nullptr, read->getVideoClipModel());
    EXPECT_EQ(frames, read->getVideoClipModel()->getFrameCount());
    EXPECT_TRUE(read->canWriteClip());
  }
}

TEST_F(ArchivedClips, OlderConditionersConvertAndDamagedOnesAreRefused) {
  const auto node = makeConditionedClip<core::clip::ExposureBalancer>(mFolder);
  const std::string text = copyText(*node);
  const std::string version3 = "class_name=\"ExposureBalancer\" tracking_level=\"1\" version=\"1\"";
  // The conditioner part's class information follows its kind's.
  const std::size_t part = text.find("<FrameConditioner class_id=");
  ASSERT_NE(std::string::npos, part) << text;
  const auto withPartVersion = [&](std::string old, const char* version) {
    const std::size_t at = old.find("version=\"", old.find("<FrameConditioner class_id="));
    old.replace(at, 11, std::string("version=\"") + version + "\"");
    return old;
  };
  const std::string two = withoutElement(withPartVersion(text, "2"), "imageFilePaths");
  for (const char* older : {"2", "0"}) {
    SCOPED_TRACE(older);
    const auto read = conditionedClipOf(readCopy(withPartVersion(two, older)));
    ASSERT_TRUE(read);
    ASSERT_NE(nullptr, read->getFrameConditioner()->getMovie());
    EXPECT_EQ(node->getFrameConditioner()->getMovie()->getFileNames(),
              read->getFrameConditioner()->getMovie()->getFileNames());
    // Written back, in the current form.
    EXPECT_EQ(text, copyText(*read));
  }
  // Version 1 held the movie's name as a plain text.
  const int pathClass = classIdAt(text, "<serializedRelative>");
  std::string one = std::regex_replace(
      withPartVersion(two, "1"),
      std::regex("<movieFile( class_id=\"[0-9]+\" tracking_level=\"0\" version=\"1\")?>\\s*"
                 "<serializedRelative>[01]</serializedRelative>\\s*<relativeFilename>([^<]*)"
                 "</relativeFilename>\\s*</movieFile>"),
      "<movieFile>$2</movieFile>");
  if (text.find("<movieFile class_id=") != std::string::npos) one = renumberedWithout(one, pathClass);
  const auto readOne = conditionedClipOf(readCopy(one));
  ASSERT_TRUE(readOne) << one;
  EXPECT_EQ(mFolder.path().string(), readOne->getFrameConditioner()->getMovie()->getFileName());

  EXPECT_EQ("incorrect serialization class version core::clip::ExposureBalancer",
            readFailure(replaced(text, version3, "class_name=\"ExposureBalancer\" tracking_level=\"1\" version=\"0\"")));
  EXPECT_EQ("incorrect serialization class version ConditionedClipNode",
            readFailure(replaced(text, "class_name=\"ConditionedClipNode\" tracking_level=\"1\" version=\"1\"",
                                 "class_name=\"ConditionedClipNode\" tracking_level=\"1\" version=\"0\"")));
  const std::size_t pointer = text.find("<mFrameConditioner class_id=");
  ASSERT_NE(std::string::npos, pointer);
  std::string sharedZero = text;
  sharedZero.replace(sharedZero.find("version=\"1\"", pointer), 11, "version=\"0\"");
  EXPECT_EQ("ConditionedClipNode, invalid frame conditioner in archive", readFailure(sharedZero));
  EXPECT_NE("nothing thrown", readFailure(withPartVersion(text, "4")));
  // The source movie gone, the read fails with the opener's message.
  std::filesystem::remove_all(mFolder.path());
  EXPECT_NE("nothing thrown", readFailure(text));
}

// A conditioner the file names twice would be shared by two nodes that write through it.
TEST_F(ArchivedClips, AConditionerReferredToAgainIsRefused) {
  mNode->addChild(makeConditionedClip<core::clip::GammaCorrector>(mFolder));
  mNode->addChild(makeConditionedClip<core::clip::GammaCorrector>(mFolder));
  const std::string text = copyText(*mNode);
  const std::size_t first = text.find("<px class_id=");
  ASSERT_NE(std::string::npos, first);
  const int classId = std::stoi(text.substr(first + 14));
  const std::size_t idAt = text.find("object_id=\"", first) + 11;
  const std::string objectId = text.substr(idAt, text.find('"', idAt) - idAt);
  const std::size_t secondPx = text.find("<px", first + 1);
  ASSERT_NE(std::string::npos, secondPx);
  std::string damaged = text;
  damaged.replace(secondPx, text.find("</px>", secondPx) + 5 - secondPx,
                  "<px class_id_reference=\"" + std::to_string(classId) + "\" object_id_reference=\"" +
                      objectId + "\"></px>");
  EXPECT_EQ("ConditionedClipNode, invalid frame conditioner in archive", readFailure(damaged));
}

TEST(ArchivedConditioners, AConditionerWithoutAMovieIsNotWritten) {
  std::string failure = "nothing thrown";
  try {
    marquelle::testing::writeXml("Record", core::clip::ExposureBalancer());
  } catch (const core::exception::Exception& e) {
    failure = e.what();
  }
  EXPECT_EQ("frame conditioner has no movie in serialization", failure);
}


// A project file holding a clip, its analysis and a scene with streams and a camera move that
// times them: reopened, it saves to the same bytes (paths relative to the project's folder).
TEST_F(ArchivedClips, AProjectOfEveryStoredKindSavesAgainByteForByte) {
  // Saving sets the base of relative path names; the other tests read without one.
  const framework::SerializationBaseGuard base;
  auto project = std::make_shared<Project>();
  const std::string path = mFolder.file("take.mqp");
  project->setFilename(path);
  project->setUseRelativePaths(true);
  auto analysable = std::make_shared<AnalysableNode>(
      std::make_unique<VideoClip>(VideoClip(mFolder.path().string(), "shot-%03d.png")));
  project->addChild(analysable);
  auto analysis = std::make_shared<AnalysisNodeImpl>();
  analysable->addChild(analysis);
  analysis->getAnalysisResults() = makeResults(analysable->getVideoClipModel()->getFrameCount());
  analysis->updatePreviewFrames();
  analysable->addChild(mNode);
  auto scene = std::make_shared<SceneNode>();
  project->addChild(scene);
  auto actions = std::make_shared<StreamsNode>(StreamsNode::Action);
  scene->addChild(actions);
  for (int i = 0; i < 2; ++i) actions->addChild(std::make_shared<StreamNode>());
  auto move = std::make_shared<CameraMoveNode>(320, 240, 12, 1.2, 30.0);
  scene->addChild(move);
  move->setCueCard(dynamic_cast<StreamNode&>(*actions->child(1)), {4, true, false});
  const OutputClips clips(*move, mFolder);
  analysable->addChild(makeConditionedClip<core::clip::ExposureBalancer>(mFolder));

  framework::writeNodeFile(*project, path, "Project");
  std::ifstream first(path);
  const std::string saved((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
  // The images' folder is the project's own: stored relative to it.
  EXPECT_NE(std::string::npos, saved.find("<serializedRelative>1</serializedRelative>"));
  const framework::NodeFileRead read = framework::readNodeFile(path, "Project");
  ASSERT_FALSE(read.failed) << read.message;
  auto reopened = std::dynamic_pointer_cast<Project>(read.node);
  ASSERT_TRUE(reopened);
  reopened->setFilename(path);
  framework::writeNodeFile(*reopened, path, "Project");
  std::ifstream second(path);
  EXPECT_EQ(saved, std::string((std::istreambuf_iterator<char>(second)),
                               std::istreambuf_iterator<char>()));
  // The move's card came back for the read stream.
  ASSERT_EQ(2, reopened->childCount());
  ASSERT_EQ(2, reopened->child(1)->childCount());
  auto readMove = std::dynamic_pointer_cast<CameraMoveNode>(reopened->child(1)->child(1));
  // The output clips, their folders relative to the project's.
  EXPECT_NE(std::string::npos, saved.find("<relativeFilename>plate</relativeFilename>")) << saved;
  const auto background = findNode<BackgroundClipNode>(reopened);
  ASSERT_TRUE(background);
  EXPECT_EQ(2, background->getVideoClipModel()->getFrameCount());
  EXPECT_TRUE(findNode<ForegroundClipNode>(reopened)->getCameraMoveNodeCopy());
  ASSERT_TRUE(readMove);
  std::map<framework::BaseNode*, CameraMoveNode::CueCard> cards;
  readMove->getCueCardMap(cards);
  ASSERT_EQ(1u, cards.size());
  EXPECT_EQ(4, cards.begin()->second.mTiming);
}


// A scene with a camera move of 6 frames at 30 frames a second and the output clips below it.
class ArchivedOutputClips : public ArchivedClips {
 protected:
  void SetUp() override {
    ArchivedClips::SetUp();
    mScene->addChild(mMove);
    mClips = std::make_unique<OutputClips>(*mMove, mFolder);
  }

  std::shared_ptr<SceneNode> mScene = std::make_shared<SceneNode>();
  std::shared_ptr<CameraMoveNode> mMove = std::make_shared<CameraMoveNode>(16, 16, 6, 1.2, 30.0);
  std::unique_ptr<OutputClips> mClips;
};

TEST_F(ArchivedOutputClips, TheNodesAreWrittenInOrderAndReadBack) {
  ASSERT_TRUE(mClips->background->hasFrames());
  ASSERT_TRUE(mClips->background->getCameraMoveNodeCopy());
  ASSERT_FALSE(mClips->output->getCameraMoveNodeCopy());
  const std::string sideFile = mFolder.file("plate/" + mClips->background->getProperties().mImageFileSpec + ".xml");
  const std::string text = copyText(*mScene);
  for (const char* kind : {"BackgroundClipNode", "OutputClipNode", "ForegroundClipNode"}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ("RenderableNode, mProperties", childElementList(text, kind));
    EXPECT_EQ("BaseMovieChildNode, mLastProgressUpdate, mCameraMoveNodeCopy",
              childElementList(text, std::string(kind) + "/RenderableNode"));
    EXPECT_EQ("OutputClipProperties, mToolset", childElementList(text, std::string(kind) + "/mProperties"));
    EXPECT_NE(std::string::npos,
              text.find("class_name=\"" + std::string(kind) + "\" tracking_level=\"1\" version=\"1\""));
  }
  EXPECT_EQ("mFrameIndex, mFrameIsComplete, mScanline, mState, mError",
            childElementList(text, "BackgroundClipNode/RenderableNode/mLastProgressUpdate/scoped_ptr"));
  // The copy is a whole camera move without children, its cue cards empty.
  EXPECT_EQ("BaseMovieNode, mFrameWidth, mFrameHeight, mFrames, cueCards, mFps",
            childElementList(text, "BackgroundClipNode/RenderableNode/mCameraMoveNodeCopy/scoped_ptr"));
  EXPECT_EQ("count, item_version", childElementList(text, "BackgroundClipNode/RenderableNode/mCameraMoveNodeCopy/scoped_ptr/cueCards"));
  EXPECT_EQ("", childElementList(text, "OutputClipNode/RenderableNode/mCameraMoveNodeCopy/scoped_ptr"));

  // Reading opens the clip again over the rendered files and writes the side file anew.
  std::filesystem::remove(sideFile);
  const framework::BaseNodePtr copy = readCopy(text);
  ASSERT_TRUE(copy) << text;
  const auto background = findNode<BackgroundClipNode>(copy);
  const auto foreground = findNode<ForegroundClipNode>(copy);
  const auto output = findNode<OutputClipNode>(copy);
  ASSERT_TRUE(background && foreground && output);
  EXPECT_EQ(mClips->background->getProperties().mFilename.string(), background->getProperties().mFilename.string());
  EXPECT_EQ(mClips->background->getProperties().mImageFileSpec, background->getProperties().mImageFileSpec);
  ASSERT_TRUE(background->getCameraMoveNodeCopy());
  EXPECT_EQ(nullptr, background->getCameraMoveNodeCopy()->parent());
  EXPECT_EQ(6, background->getCameraMoveNodeCopy()->getFrameCount());
  EXPECT_TRUE(background->hasFrames());
  EXPECT_EQ(2, background->getVideoClipModel()->getFrameCount());
  EXPECT_FALSE(background->isComplete());
  ASSERT_NE(nullptr, background->getLastProgressUpdate());
  EXPECT_EQ(1, background->getLastProgressUpdate()->mFrameIndex);
  EXPECT_TRUE(background->getLastProgressUpdate()->mFrameIsComplete);
  EXPECT_EQ(core::clip::render_state::kStopped, background->getLastProgressUpdate()->mState);
  ASSERT_TRUE(foreground->getCameraMoveNodeCopy());
  EXPECT_NE(background->getCameraMoveNodeCopy(), foreground->getCameraMoveNodeCopy());
  ASSERT_NE(nullptr, foreground->getLastProgressUpdate());
  EXPECT_EQ("disk full", foreground->getLastProgressUpdate()->mError);
  EXPECT_FALSE(output->getCameraMoveNodeCopy());
  EXPECT_EQ(nullptr, output->getLastProgressUpdate());
  EXPECT_FALSE(output->hasFrames());
  EXPECT_TRUE(output->getProperties().isDirect());
  std::ifstream side(sideFile);
  const std::string descriptor((std::istreambuf_iterator<char>(side)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, descriptor.find("<mFrameRate>3.00000000000000000e+01</mFrameRate>")) << descriptor;
  EXPECT_EQ(text, copyText(*copy));
}

// A render's report and camera-move copy belong to one node: a reference to the move in the tree,
// to another node's copy or report, or a node of the tree listing a copy as its child, is refused
// (each would give the object two owners), as are versions the forms do not know.
TEST_F(ArchivedOutputClips, DamagedNodesAreRefused) {
  const std::string text = copyText(*mScene);
  const std::regex objectId("object_id=\"(_[0-9]+)\"");
  const auto pointerTag = [&](std::size_t member) {
    const std::size_t at = text.find("<scoped_ptr", member);
    return text.substr(at, text.find('>', at) + 1 - at);
  };
  const auto objectOf = [&](const std::string& tag) {
    std::smatch match;
    EXPECT_TRUE(std::regex_search(tag, match, objectId)) << tag;
    return match[1].str();
  };
  // A node's children come before its own fields: the foreground clip's members are read first.
  const std::string moveId = objectOf(nodeElement(text, "CameraMoveNode").substr(0, 200));
  const int moveClass = classIdAt(text, "class_name=\"CameraMoveNode\"");
  const std::size_t firstProgress = text.find("<mLastProgressUpdate");
  const std::size_t firstCopy = text.find("<mCameraMoveNodeCopy");
  const std::string progressId = objectOf(pointerTag(firstProgress));
  const int progressClass = std::stoi(pointerTag(firstProgress).substr(22));
  const std::string copyId = objectOf(pointerTag(firstCopy));

  // The background clip's copy and report, each replaced by a reference.
  const auto withSecondMember = [&](const std::string& member, const std::string& pointer) {
    const std::size_t from = text.find("<" + member, text.find("<" + member) + 1);
    const std::size_t open = text.find('>', from) + 1;
    const std::size_t to = text.find("</" + member + ">", from);
    std::string damaged = text;
    damaged.replace(open, to - open, pointer);
    return damaged;
  };
  const auto reference = [](int classId, const std::string& id) {
    return "<scoped_ptr class_id_reference=\"" + std::to_string(classId) +
           "\" object_id_reference=\"" + id + "\"></scoped_ptr>";
  };
  EXPECT_EQ("RenderableNode, invalid camera move copy in archive",
            readFailure(withSecondMember("mCameraMoveNodeCopy", reference(moveClass, moveId))));
  EXPECT_EQ("RenderableNode, invalid camera move copy in archive",
            readFailure(withSecondMember("mCameraMoveNodeCopy", reference(moveClass, copyId))));
  EXPECT_EQ("RenderableNode, invalid render progress in archive",
            readFailure(withSecondMember("mLastProgressUpdate", reference(progressClass, progressId))));
  // The output clip, read after the background clip, lists that clip's copy as its child.
  const std::size_t outputAt = text.find("class_name=\"OutputClipNode\"");
  const std::size_t children = text.find("<children", outputAt);
  const std::size_t childrenEnd = text.find("</children>", children);
  std::string adopted = text;
  adopted.replace(children, childrenEnd - children,
                  "<children><count>1</count><item_version>0</item_version><item class_id_reference=\"" +
                      std::to_string(moveClass) + "\" object_id_reference=\"" + copyId + "\"></item>");
  EXPECT_EQ("Node, invalid child in archive", readFailure(adopted));

  for (const char* kind : {"RenderableNode", "BackgroundClipNode", "OutputClipNode", "ForegroundClipNode"}) {
    SCOPED_TRACE(kind);
    const std::regex version(std::string("(class_name=\"") + kind + "\" tracking_level=\"1\" version=)\"1\"");
    std::string old = std::regex_replace(text, version, "$01\"0\"", std::regex_constants::format_first_only);
    if (std::string(kind) == "RenderableNode") {
      // The base part carries its version where it first stands.
      const std::size_t part = text.find("<RenderableNode class_id=");
      ASSERT_NE(std::string::npos, part);
      old = text;
      old.replace(old.find("version=\"1\"", part), 11, "version=\"0\"");
    }
    EXPECT_EQ(std::string("incorrect serialization class version ") + kind, readFailure(old));
  }
}

// Results as the reader takes them, through the project-file reader.
std::string resultsText(const core::clip::AnalysisResults& results) {
  return marquelle::testing::writeXml("Record", results);
}
core::clip::AnalysisResults readResults(const std::string& text) {
  return marquelle::testing::readXml<core::clip::AnalysisResults, core::archive::XmlInputArchive>(
      "Record", text);
}

// Older results: versions 0 and 1 hold a fixed-focal-length flag in place of the adjustments and
// the model, which is fitted again; version 2 keeps its adjustments and refits; version 3 keeps
// its stored model.
TEST(ArchivedResults, OlderVersionsConvert) {
  core::clip::AnalysisResults results = makeResults();
  core::analyser::InterFrameRotation adjustment = results.getStepRotations()[2];
  adjustment.mRotation =
      core::geometry::Quaternion(core::geometry::Point3<double>(0, 0, 1), 0.05);
  results.setRotationAdjustment(adjustment);
  // A stored model that a refit would not give.
  results.setMeanFocalLength(1234.0);
  const std::string text = resultsText(results);
  const core::clip::AnalysisResults three = readResults(text);
  EXPECT_EQ(1234.0, three.getMeanFocalLength());
  ASSERT_EQ(1u, three.getRotationAdjustments().size());
  EXPECT_EQ(resultsText(three), text);

  const std::string version = "tracking_level=\"0\" version=\"3\">\n\t<mClipFrameIndexes";
  const int modelClass = classIdAt(text, "<mConfiguration");
  const int configurationClass = classIdAt(text, "<mRotationAxisComponentThreshold>");
  const auto withFlag = [&](std::string old, const char* flag) {
    const std::size_t from = old.find("<mFocalLengthModel");
    const std::size_t to = old.find("</mFocalLengthModel>") + 20;
    old.replace(from, to - from, std::string("<fixedFocalLength>") + flag + "</fixedFocalLength>");
    return renumberedWithout(renumberedWithout(old, configurationClass), modelClass);
  };
  const std::string two = withFlag(replaced(text, version, "tracking_level=\"0\" version=\"2\">\n\t<mClipFrameIndexes"), "0");
  const core::clip::AnalysisResults readTwo = readResults(two);
  EXPECT_EQ(1u, readTwo.getRotationAdjustments().size());
  EXPECT_NE(1234.0, readTwo.getMeanFocalLength());
  EXPECT_FALSE(readTwo.getFocalLengthModel().isFixedFocalLength());

  for (const char* older : {"0", "1"}) {
    for (const char* fixed : {"0", "1"}) {
      SCOPED_TRACE(std::string("version ") + older + ", fixed " + fixed);
      std::string old = replaced(text, version,
                                 std::string("tracking_level=\"0\" version=\"") + older +
                                     "\">\n\t<mClipFrameIndexes");
      old = withoutElement(old, "mRotationAdjustments");
      old = withFlag(old, fixed);
      const core::clip::AnalysisResults read = readResults(old);
      EXPECT_TRUE(read.getRotationAdjustments().empty());
      EXPECT_NE(1234.0, read.getMeanFocalLength());
      EXPECT_EQ(fixed == std::string("1"), read.getFocalLengthModel().isFixedFocalLength());
      EXPECT_EQ(5u, read.getInterFrameRotations().size());
    }
  }
}

TEST(ArchivedResults, AnAdjustmentOfAnUnknownPairFailsTheRead) {
  core::clip::AnalysisResults results = makeResults();
  results.setRotationAdjustment(results.getStepRotations()[1]);
  const std::string text = resultsText(results);
  const std::size_t adjustments = text.find("<mRotationAdjustments");
  std::string damaged = text;
  damaged.replace(text.find("<mFrameNumber1>2</mFrameNumber1>", adjustments), 32,
                  "<mFrameNumber1>9</mFrameNumber1>");
  EXPECT_NE("nothing thrown",
            (marquelle::testing::readXmlFailure<core::clip::AnalysisResults,
                                                core::archive::XmlInputArchive>("Record", damaged)));
}

template <typename T>
T readRecord(const std::string& text) {
  return marquelle::testing::readXml<T, core::archive::XmlInputArchive>("Record", text);
}
template <typename T>
std::string recordFailure(const std::string& text) {
  return marquelle::testing::readXmlFailure<T, core::archive::XmlInputArchive>("Record", text);
}

// Version 1 stored the folder as a plain text, taken as it stands, and versions 0 and 1 a
// "mRenderFromUi" flag after the render settings, which is read and dropped.
TEST(ArchivedOutputClipRecords, PropertiesAreWrittenInOrderAndOlderOnesConvert) {
  OutputClipNodeProperties properties;
  properties.mFilename = core::utils::Pathname("/renders/take");
  properties.mImageFileSpec = "frame%04d.png";
  const std::string text = marquelle::testing::writeXml("Record", properties);
  EXPECT_EQ("OutputClipProperties, mToolset", childElementList(text, "Record"));
  EXPECT_EQ("mFilename, mImageFileSpec", childElementList(text, "Record/OutputClipProperties"));
  EXPECT_EQ(std::string::npos, text.find("mRenderFromUi"));
  const auto back = readRecord<OutputClipNodeProperties>(text);
  // A Direct render's method is stored by its id alone and still renders as Direct.
  ASSERT_TRUE(properties.isDirect());
  EXPECT_TRUE(back.isDirect());
  EXPECT_EQ("/renders/take", back.mFilename.string());
  EXPECT_EQ("frame%04d.png", back.mImageFileSpec);
  EXPECT_EQ(text, marquelle::testing::writeXml("Record", back));

  const int pathClass = classIdAt(text, "<serializedRelative>");
  std::string old = std::regex_replace(
      text,
      std::regex("<mFilename class_id=\"[0-9]+\" tracking_level=\"0\" version=\"1\">\\s*"
                 "<serializedRelative>0</serializedRelative>\\s*<relativeFilename>[^<]*"
                 "</relativeFilename>\\s*</mFilename>"),
      "<mFilename>renders/../take</mFilename>");
  old = renumberedWithout(old, pathClass);
  old = std::regex_replace(old, std::regex("(<(Record|OutputClipProperties) class_id=\"[0-9]+\" "
                                           "tracking_level=\"0\" version=)\"2\""),
                           "$01\"1\"");
  old = replaced(old, "</Record>", "<mRenderFromUi>1</mRenderFromUi></Record>");
  const auto one = readRecord<OutputClipNodeProperties>(old);
  EXPECT_EQ("renders/../take", one.mFilename.string());
  EXPECT_EQ("frame%04d.png", one.mImageFileSpec);
  EXPECT_TRUE(one.isDirect());
}

TEST(ArchivedOutputClipRecords, ReportsAndForegroundPropertiesCheckTheirVersions) {
  RenderProgress progress;
  progress.mFrameIndex = 12;
  progress.mScanline = 40;
  progress.mError = "disk full";
  const std::string text = marquelle::testing::writeXml("Record", progress);
  EXPECT_EQ("mFrameIndex, mFrameIsComplete, mScanline, mState, mError",
            childElementList(text, "Record"));
  const auto back = readRecord<RenderProgress>(text);
  EXPECT_EQ(12, back.mFrameIndex);
  EXPECT_EQ(40, back.mScanline);
  EXPECT_EQ("disk full", back.mError);
  EXPECT_EQ("incorrect serialization class version RenderProgress",
            recordFailure<RenderProgress>(replaced(text, "version=\"1\"", "version=\"0\"")));

  const std::string foreground = marquelle::testing::writeXml("Record", ForegroundClipProperties());
  EXPECT_EQ("OutputClipProperties, mToolset", childElementList(foreground, "Record"));
  EXPECT_EQ("incorrect serialization class version ForegroundClipNode::Properties",
            recordFailure<ForegroundClipProperties>(replaced(
                foreground, "<Record class_id=\"0\" tracking_level=\"0\" version=\"1\"",
                "<Record class_id=\"0\" tracking_level=\"0\" version=\"0\"")));
}


// The records of a project hold the same values through the library's text archives (which carry
// no names): written back as XML, each gives the text it came from. (Nodes read through the
// program's XML reader alone.)
TEST(ArchivedOutputClipRecords, RecordsKeepTheirValuesThroughATextArchive) {
  const auto throughText = [](const auto& value) {
    using T = std::decay_t<decltype(value)>;
    const T back = marquelle::testing::readText<T>(marquelle::testing::writeText(value));
    return marquelle::testing::writeXml("Record", back);
  };
  core::clip::AnalysisResults results = makeResults();
  results.setRotationAdjustment(results.getStepRotations()[1]);
  EXPECT_EQ(resultsText(results), throughText(results));

  BackgroundClipNode::Properties background;
  background.mFilename = core::utils::Pathname("/renders/plate");
  background.mImageFileSpec = "plate%03d.png";
  background.mToolset.mBackground = core::geometry::Point4<float>(0.25f, 0.5f, 0.75f, 1.0f);
  EXPECT_EQ(marquelle::testing::writeXml("Record", background), throughText(background));
  ForegroundClipNode::Properties foreground;
  foreground.mImageFileSpec = "action%03d.png";
  EXPECT_EQ(marquelle::testing::writeXml("Record", foreground), throughText(foreground));
  RenderProgress progress;
  progress.mFrameIndex = 7;
  progress.mState = core::clip::render_state::kFailed;
  progress.mError = "disk full";
  EXPECT_EQ(marquelle::testing::writeXml("Record", progress), throughText(progress));
}

}  // namespace
}  // namespace marquelle::app::models
