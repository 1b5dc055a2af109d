// Camera data through the system clipboard (offscreen, in-process): the texts byte for byte, the
// copy and paste commands through the controller, and the pastes' refusal of whatever else another
// program may have put on the clipboard.

#include "app/models/commands/clipboard_commands.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/framework/controller.h"
#include "app/framework/tree.h"
#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip.h"
#include "app/models/commands/clipboard_records.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/projects.h"
#include "app/models/nodes/rectangle_subject.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "core/analyser/rolling_shutter_rotation.h"
#include "core/geometry/point3.h"
#include "core/geometry/region/region.h"
#include "core/render/camera_move.h"
#include "core/render/input_clip.h"
#include "testing/indexed_clip_directory.h"
#include "testing/random.h"
#include "testing/signal_log.h"
#include "testing/step_results.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::models::commands {
namespace {

using core::analyser::InterFrameRotation;
using core::geometry::Point3;
using core::geometry::Quaternion;
using framework::Command;
using framework::CommandPtr;

// The axis is fixed at y, so the angle alone tells two rotations apart; the geometry paste test
// relies on this when it reads angles back with getAxisAngle.
Quaternion turn(double angle) { return Quaternion(Point3<double>(0, 1, 0), angle); }

// What writeFrameGeometry must give for a focal length of 2.5 and the default quaternion, down to
// the two newlines at the end. Other tests edit this text through replaced(), so the literals they
// search for have to stay in step with it.
const char kFrameGeometryText[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<!DOCTYPE boost_serialization>\n"
    "<boost_serialization signature=\"serialization::archive\" version=\"18\">\n"
    "<FrameGeometry class_id=\"0\" tracking_level=\"0\" version=\"0\">\n"
    "\t<mFocalLength>2.50000000000000000e+00</mFocalLength>\n"
    "\t<mRotation class_id=\"1\" tracking_level=\"0\" version=\"1\">\n"
    "\t\t<mS>1.00000000000000000e+00</mS>\n"
    "\t\t<mV class_id=\"2\" tracking_level=\"0\" version=\"1\">\n"
    "\t\t\t<Point2 class_id=\"3\" tracking_level=\"0\" version=\"1\">\n"
    "\t\t\t\t<mX>0.00000000000000000e+00</mX>\n"
    "\t\t\t\t<mY>0.00000000000000000e+00</mY>\n"
    "\t\t\t</Point2>\n"
    "\t\t\t<mZ>0.00000000000000000e+00</mZ>\n"
    "\t\t</mV>\n"
    "\t</mRotation>\n"
    "</FrameGeometry>\n"
    "</boost_serialization>\n\n";

// Two frames of a clip (the movie's name stands as MOVIE), one with a rolling-shutter model.
const char kInputClipText[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<!DOCTYPE boost_serialization>\n"
    "<boost_serialization signature=\"serialization::archive\" version=\"18\">\n"
    "<InputClip class_id=\"0\" tracking_level=\"0\" version=\"1\">\n"
    "\t<mInputFrameIndices class_id=\"1\" tracking_level=\"0\" version=\"1\">\n"
    "\t\t<mRangeList class_id=\"2\" tracking_level=\"0\" version=\"0\">\n"
    "\t\t\t<count>2</count>\n"
    "\t\t\t<item_version>1</item_version>\n"
    "\t\t\t<item class_id=\"3\" tracking_level=\"0\" version=\"1\">\n"
    "\t\t\t\t<mStart>3</mStart>\n"
    "\t\t\t\t<mEnd>3</mEnd>\n"
    "\t\t\t\t<mStartIndex>0</mStartIndex>\n"
    "\t\t\t\t<mEndIndex>0</mEndIndex>\n"
    "\t\t\t</item>\n"
    "\t\t\t<item>\n"
    "\t\t\t\t<mStart>7</mStart>\n"
    "\t\t\t\t<mEnd>7</mEnd>\n"
    "\t\t\t\t<mStartIndex>1</mStartIndex>\n"
    "\t\t\t\t<mEndIndex>1</mEndIndex>\n"
    "\t\t\t</item>\n"
    "\t\t</mRangeList>\n"
    "\t</mInputFrameIndices>\n"
    "\t<Movie>MOVIE</Movie>\n"
    "\t<mCameraMove class_id=\"4\" tracking_level=\"0\" version=\"1\">\n"
    "\t\t<mFrames class_id=\"5\" tracking_level=\"0\" version=\"0\">\n"
    "\t\t\t<count>2</count>\n"
    "\t\t\t<item_version>1</item_version>\n"
    "\t\t\t<item class_id=\"6\" tracking_level=\"0\" version=\"1\">\n"
    "\t\t\t\t<mRotation class_id=\"7\" tracking_level=\"0\" version=\"1\">\n"
    "\t\t\t\t\t<mS>1.00000000000000000e+00</mS>\n"
    "\t\t\t\t\t<mV class_id=\"8\" tracking_level=\"0\" version=\"1\">\n"
    "\t\t\t\t\t\t<Point2 class_id=\"9\" tracking_level=\"0\" version=\"1\">\n"
    "\t\t\t\t\t\t\t<mX>0.00000000000000000e+00</mX>\n"
    "\t\t\t\t\t\t\t<mY>0.00000000000000000e+00</mY>\n"
    "\t\t\t\t\t\t</Point2>\n"
    "\t\t\t\t\t\t<mZ>0.00000000000000000e+00</mZ>\n"
    "\t\t\t\t\t</mV>\n"
    "\t\t\t\t</mRotation>\n"
    "\t\t\t\t<mFocalLength>2.00000000000000000e+00</mFocalLength>\n"
    "\t\t\t\t<mRollingShutter class_id=\"10\" tracking_level=\"0\" version=\"0\">\n"
    "\t\t\t\t\t<scoped_ptr class_id=\"-1\"></scoped_ptr>\n"
    "\t\t\t\t</mRollingShutter>\n"
    "\t\t\t</item>\n"
    "\t\t\t<item>\n"
    "\t\t\t\t<mRotation>\n"
    "\t\t\t\t\t<mS>1.00000000000000000e+00</mS>\n"
    "\t\t\t\t\t<mV>\n"
    "\t\t\t\t\t\t<Point2>\n"
    "\t\t\t\t\t\t\t<mX>0.00000000000000000e+00</mX>\n"
    "\t\t\t\t\t\t\t<mY>0.00000000000000000e+00</mY>\n"
    "\t\t\t\t\t\t</Point2>\n"
    "\t\t\t\t\t\t<mZ>0.00000000000000000e+00</mZ>\n"
    "\t\t\t\t\t</mV>\n"
    "\t\t\t\t</mRotation>\n"
    "\t\t\t\t<mFocalLength>3.00000000000000000e+00</mFocalLength>\n"
    "\t\t\t\t<mRollingShutter>\n"
    "\t\t\t\t\t<scoped_ptr class_id=\"11\" tracking_level=\"1\" version=\"1\" object_id=\"_0\">\n"
    "\t\t\t\t\t\t<mSlices class_id=\"12\" tracking_level=\"0\" version=\"0\">\n"
    "\t\t\t\t\t\t\t<count>1</count>\n"
    "\t\t\t\t\t\t\t<item_version>2</item_version>\n"
    "\t\t\t\t\t\t\t<item class_id=\"13\" tracking_level=\"0\" version=\"2\">\n"
    "\t\t\t\t\t\t\t\t<mFrameY>1.00000000000000000e+00</mFrameY>\n"
    "\t\t\t\t\t\t\t\t<mRotation>\n"
    "\t\t\t\t\t\t\t\t\t<mS>1.00000000000000000e+00</mS>\n"
    "\t\t\t\t\t\t\t\t\t<mV>\n"
    "\t\t\t\t\t\t\t\t\t\t<Point2>\n"
    "\t\t\t\t\t\t\t\t\t\t\t<mX>0.00000000000000000e+00</mX>\n"
    "\t\t\t\t\t\t\t\t\t\t\t<mY>0.00000000000000000e+00</mY>\n"
    "\t\t\t\t\t\t\t\t\t\t</Point2>\n"
    "\t\t\t\t\t\t\t\t\t\t<mZ>0.00000000000000000e+00</mZ>\n"
    "\t\t\t\t\t\t\t\t\t</mV>\n"
    "\t\t\t\t\t\t\t\t</mRotation>\n"
    "\t\t\t\t\t\t\t\t<mFocalLength>2.71828182845904509e+00</mFocalLength>\n"
    "\t\t\t\t\t\t\t</item>\n"
    "\t\t\t\t\t\t</mSlices>\n"
    "\t\t\t\t\t\t<mY0>1.00000000000000000e+00</mY0>\n"
    "\t\t\t\t\t</scoped_ptr>\n"
    "\t\t\t\t</mRollingShutter>\n"
    "\t\t\t</item>\n"
    "\t\t</mFrames>\n"
    "\t</mCameraMove>\n"
    "\t<mActionRegions class_id=\"14\" tracking_level=\"0\" version=\"0\">\n"
    "\t\t<count>2</count>\n"
    "\t\t<item_version>2</item_version>\n"
    "\t\t<item class_id=\"15\" tracking_level=\"0\" version=\"2\">\n"
    "\t\t\t<mPolygons class_id=\"16\" tracking_level=\"0\" version=\"0\">\n"
    "\t\t\t\t<count>0</count>\n"
    "\t\t\t\t<item_version>0</item_version>\n"
    "\t\t\t</mPolygons>\n"
    "\t\t\t<mCorrected>0</mCorrected>\n"
    "\t\t</item>\n"
    "\t\t<item>\n"
    "\t\t\t<mPolygons>\n"
    "\t\t\t\t<count>1</count>\n"
    "\t\t\t\t<item_version>0</item_version>\n"
    "\t\t\t\t<item class_id=\"17\" tracking_level=\"0\" version=\"0\">\n"
    "\t\t\t\t\t<count>4</count>\n"
    "\t\t\t\t\t<item_version>1</item_version>\n"
    "\t\t\t\t\t<item class_id=\"18\" tracking_level=\"0\" version=\"1\">\n"
    "\t\t\t\t\t\t<mX>1</mX>\n"
    "\t\t\t\t\t\t<mY>2</mY>\n"
    "\t\t\t\t\t</item>\n"
    "\t\t\t\t\t<item>\n"
    "\t\t\t\t\t\t<mX>4</mX>\n"
    "\t\t\t\t\t\t<mY>2</mY>\n"
    "\t\t\t\t\t</item>\n"
    "\t\t\t\t\t<item>\n"
    "\t\t\t\t\t\t<mX>4</mX>\n"
    "\t\t\t\t\t\t<mY>6</mY>\n"
    "\t\t\t\t\t</item>\n"
    "\t\t\t\t\t<item>\n"
    "\t\t\t\t\t\t<mX>1</mX>\n"
    "\t\t\t\t\t\t<mY>6</mY>\n"
    "\t\t\t\t\t</item>\n"
    "\t\t\t\t</item>\n"
    "\t\t\t</mPolygons>\n"
    "\t\t\t<mCorrected>0</mCorrected>\n"
    "\t\t</item>\n"
    "\t</mActionRegions>\n"
    "</InputClip>\n"
    "</boost_serialization>\n"
    "\n";

// The archive's envelope: the lines before the record.
std::string envelope() {
  // Cuts at the opening of the record, so what remains ends with the boost_serialization root
  // still open and its newline. The same lines must head a geometry copy, which is how the tests
  // use it.
  const std::string text = kFrameGeometryText;
  return text.substr(0, text.find("<FrameGeometry"));
}

// The prefixes of the text that lack more than the newlines after the closing root tag.
void addPrefixes(const std::string& text, std::vector<std::string>& texts) {
  // The length up to and including the last '>'. For "<a>\n" that is 3, and the loop adds the
  // empty text, "<" and "<a", but not "<a>", which would already be complete without its newline.
  const std::size_t whole = text.rfind('>') + 1;
  for (std::size_t n = 0; n < whole; ++n) texts.push_back(text.substr(0, n));
}

// Changes the first occurrence only, in its own copy of the text. When the searched text is absent
// the result equals the input, so a literal that no longer matches shows up as a valid text where
// a refused one was expected.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A move of 10 frames with control frames at 0, 4 and 9 (distinct focal lengths and turns), the
// frame selection over its own clip; and a project of 25 small PNG frames whose analysis has
// every step measured.
class ClipboardCommands : public ::testing::Test {
 protected:
  // The tree takes the controller's address while it is being built, which is why mController is
  // declared ahead of mTree.
  ClipboardCommands() : mTree(&mController, false) {}

  void SetUp() override {
    // The clipboard belongs to the application and outlives the fixture, so it is emptied before
    // as well as after a test.
    setClipboardText(QString());
    mMove = std::make_unique<CameraMoveNode>(720, 576, 10, 1.0, 25.0);
    // From here on the setters count control frames, not movie frames: index 0 is frame 0, index 1
    // is frame 4 and index 2 is frame 9.
    mMove->addControlFrame(4);
    // Gives frame 0 the angle 0 and focal length 2, frame 4 the angle 0.1 and focal length 3, and
    // frame 9 the angle 0.2 and focal length 4. With distinct values a paste into the wrong
    // control frame cannot pass unnoticed.
    for (int i = 0; i < 3; ++i) {
      mMove->setRotation(i, turn(0.1 * i));
      mMove->setControlFrameFocalLength(i, 2.0 + i);
    }
    mSelection = std::make_shared<QItemSelectionModel>(mMove->getVideoClipModel());
    select(mSelection);
    // Keeps the messages the controller reports. Tests that end by comparing the log with an empty
    // text check that no command failed along the way.
    mLog.watch(&mController, &framework::Controller::errorOccured, "error",
               [](const CommandPtr&, const QString& message) { return message; });
  }
  void TearDown() override {
    // The getter is static and its closure owns a selection model, so without this reset it would
    // carry over into the next test, after the nodes of this one are gone.
    BaseMovieNode::setFrameSelectionGetter({});
    setClipboardText(QString());
  }

  static void select(const std::shared_ptr<QItemSelectionModel>& selection) {
    // The shared pointer is captured by value, so the selection lives as long as the getter is
    // installed. A second call replaces the first, which lets a test move from the camera move's
    // selection to one over the analysis's clip.
    BaseMovieNode::setFrameSelectionGetter([selection] { return selection; });
  }

  // Builds the tree from the root down to the analysis and then stores synthetic results. With
  // measuredPairs 5 frames 0 to 5 are analysed, since 5 steps join 6 frames; with 0 there is no
  // camera move to copy. Until this runs, mRoot and mAnalysis are null.
  void makeAnalysis(int measuredPairs = 25) {
    const std::string dir =
        marquelle::testing::writeIndexedClipDirectory(mDir.path(), "frames", 25, 64, 64);
    mRoot = std::make_shared<Projects>(&mTree, nullptr);
    mTree.setRoot(mRoot);
    VideoClip clip(std::vector<std::string>{dir});
    auto project = std::make_shared<Project>(clip, "shot");
    mRoot->addChild(project);
    // Relies on the shape a new project has: its first child is the analysable node, whose first
    // child is the analysis.
    auto analysable = std::dynamic_pointer_cast<AnalysableNode>(project->child(0));
    mAnalysis = std::dynamic_pointer_cast<AnalysisNodeImpl>(analysable->child(0));
    core::clip::AnalysisResults results = marquelle::testing::stepResults(
        mAnalysis->getVideoClipModel()->getFrameSequence(), measuredPairs);
    mAnalysis->setAnalysisResults(results);
  }

  // An action stream of the analysis with one rectangle at each of the rows.
  void addActionStream(const core::geometry::Rectangle<int>& rectangle,
                       const std::vector<int>& rows) {
    // Every call makes a stream of its own, so two calls give two independent streams under the
    // Action group, and their shapes can meet on the same row.
    auto stream = std::make_shared<StreamNode>();
    for (int i = 0; i < mAnalysis->childCount(); ++i) {
      auto group = std::dynamic_pointer_cast<StreamsNode>(mAnalysis->child(i));
      if (group && group->getStreamType() == StreamsNode::Action) group->addChild(stream);
    }
    // One control frame per row, all with the same rectangle. Rows count from 0, as in the clip's
    // model.
    for (const int row : rows) {
      auto frame = std::make_shared<ControlFrameNode>(row);
      frame->addShape(RectangleSubject(rectangle));
      stream->addChild(frame);
    }
  }

  template <class Kind>
  static std::shared_ptr<Kind> prototype(framework::BaseSubject& node) {
    // Compares the exact dynamic type, so a command derived from Kind is not mistaken for it.
    Command* found = node.findCommand([](const Command& c) { return typeid(c) == typeid(Kind); });
    EXPECT_NE(nullptr, found) << typeid(Kind).name();
    // Tests run a clone, so the state and undo data of a run stay out of the node's own command,
    // and two calls give two independent commands.
    return found == nullptr ? nullptr : std::dynamic_pointer_cast<Kind>(found->clone());
  }

  // Moves the playable of the camera move's clip. The frame geometry commands take their frame
  // from this position, so it has to be set before they are enabled or run.
  void standAt(int frame) { mMove->getVideoClipModel()->getPlayable()->seek(frame, true, false); }

  // The argument is the index of a control frame, not a frame number: controlFrame(2) is the one
  // at frame 9.
  FrameGeometry controlFrame(int i) const {
    return FrameGeometry{mMove->getControlFrameFocalLength(i), mMove->getControlFrameRotation(i)};
  }

  marquelle::testing::TemporaryDirectory mDir;
  // Must stay above mTree, which holds its address from construction and is destroyed before it.
  framework::Controller mController{20};
  framework::Tree mTree;
  std::unique_ptr<CameraMoveNode> mMove;
  std::shared_ptr<QItemSelectionModel> mSelection;
  std::shared_ptr<Projects> mRoot;
  std::shared_ptr<AnalysisNodeImpl> mAnalysis;
  marquelle::testing::SignalLog mLog;
};

// The focal length exactly; the rotation to the last bits, which the quaternion's archived form
// renormalises when it is read.
void expectSame(const FrameGeometry& expected, const FrameGeometry& actual) {
  // A few units in the last place for components no larger than 1. The components are compared one
  // by one, so a quaternion with every sign flipped would fail although it stands for the same
  // rotation.
  constexpr double kLastBits = 1e-15;
  EXPECT_EQ(expected.mFocalLength, actual.mFocalLength);
  EXPECT_NEAR(expected.mRotation.getS(), actual.mRotation.getS(), kLastBits);
  EXPECT_NEAR(expected.mRotation.getV().mX, actual.mRotation.getV().mX, kLastBits);
  EXPECT_NEAR(expected.mRotation.getV().mY, actual.mRotation.getV().mY, kLastBits);
  EXPECT_NEAR(expected.mRotation.getV().mZ, actual.mRotation.getV().mZ, kLastBits);
}

// The frame geometry is compared whole, while the geometry copy is checked at its head and tail
// and then by reading it back, which covers the rotations in between.
TEST_F(ClipboardCommands, TheTextsAreTheProjectFilesArchives) {
  EXPECT_EQ(kFrameGeometryText, writeFrameGeometry(FrameGeometry{2.5, Quaternion()}).toStdString());
  const std::vector<InterFrameRotation> rotations{
      InterFrameRotation(3, 4, turn(0.25), 2.0, 1.0, 0.5),
      InterFrameRotation(4, 5, turn(-0.5), 3.0, 1.0, 0.25)};
  const std::string text = writeGeometryCopy(rotations).toStdString();
  // Position 0 means the text begins with the envelope, not merely that it contains it.
  EXPECT_EQ(0u, text.find(envelope()));
  for (const char* part :
       {"<GeometryCopy class_id=\"0\" tracking_level=\"0\" version=\"0\">\n\t<mDummy>0</mDummy>\n"
        "\t<mGeometry class_id=\"1\" tracking_level=\"1\" version=\"0\" object_id=\"_0\">\n"
        "\t\t<count>2</count>\n\t\t<item_version>1</item_version>\n\t\t<item ",
        "</GeometryCopy>\n</boost_serialization>\n\n"}) {
    EXPECT_NE(std::string::npos, text.find(part)) << part << "\n" << text;
  }
  const std::unique_ptr<RotationList> read = readGeometryCopy(QString::fromStdString(text));
  ASSERT_NE(nullptr, read);
  ASSERT_EQ(2u, read->size());
  // The second rotation is the one compared, so an error that only shows after the first list item
  // would be caught.
  EXPECT_EQ(toString(rotations[1]), toString((*read)[1]));
  const FrameGeometry geometry = readFrameGeometry(kFrameGeometryText);
  expectSame(FrameGeometry{2.5, Quaternion()}, geometry);
}

// The top-level element's name is not compared; every name inside the record is, and a record of
// a newer class version is refused.
TEST_F(ClipboardCommands, WhatAFrameGeometryTextMayDifferIn) {
  const std::string text = kFrameGeometryText;
  // The opening and closing tags are renamed together to keep the XML well formed, so the name of
  // the record is the only difference put to the reader.
  const std::string renamedTop = replaced(replaced(text, "<FrameGeometry ", "<FrameGeometryCopy "),
                                          "</FrameGeometry>", "</FrameGeometryCopy>");
  EXPECT_NO_THROW(readFrameGeometry(QString::fromStdString(renamedTop)));
  // In turn: a renamed inner element, a record one class version too new, the archive of another
  // type, and no XML at all. The version edit hits the record itself, because its version=\"0\" is
  // the first in the text and the elements inside it carry 1.
  for (const std::string& refused :
       {replaced(replaced(text, "<mFocalLength>", "<mFocal>"), "</mFocalLength>", "</mFocal>"),
        replaced(text, "tracking_level=\"0\" version=\"0\">",
                 "tracking_level=\"0\" version=\"1\">"),
        writeGeometryCopy({}).toStdString(), std::string("plain text")}) {
    SCOPED_TRACE(refused);
    EXPECT_ANY_THROW(readFrameGeometry(QString::fromStdString(refused)));
  }
}

// Copies an interpolated geometry from frame 2 and pastes it at frame 9, then takes the paste
// through undo and redo.
TEST_F(ClipboardCommands, FrameGeometryTravelsBetweenControlFramesExactly) {
  // Frame 2 lies between the control frames at 0 and 4.
  standAt(2);
  const auto copy = prototype<CopyFrameGeometryCmd>(*mMove);
  EXPECT_EQ("Copy Frame Geometry", copy->name());
  mController.execute(copy);
  EXPECT_EQ(Command::Executed, copy->getState());
  // Copying leaves nothing to undo, so the controller must not add it to the history.
  EXPECT_FALSE(mController.canUndo());
  // Asks the move itself for its values at frame 2; these are the reference for what the paste
  // must write later, after a trip through text.
  const FrameGeometry between{mMove->getFocalLength(2), mMove->getRotation(2)};
  const auto paste = prototype<PasteFrameGeometryCmd>(*mMove);
  // Not a control frame.
  EXPECT_FALSE(mController.checkCanExecute(paste));
  // Frame 9 is a control frame, index 2, so the same command that was refused at frame 2 is now
  // allowed.
  standAt(9);
  const FrameGeometry before = controlFrame(2);
  ASSERT_TRUE(mController.checkCanExecute(paste));
  mController.execute(paste);
  EXPECT_EQ(Command::Executed, paste->getState());
  expectSame(between, controlFrame(2));
  // Other text on the clipboard: the redo puts back what the first run read.
  setClipboardText("something else");
  mController.undo();
  EXPECT_EQ(Command::Undone, paste->getState());
  expectSame(before, controlFrame(2));
  mController.redo();
  EXPECT_EQ(Command::Executed, paste->getState());
  expectSame(between, controlFrame(2));
  EXPECT_EQ("", mLog.text());
}

// The clipboard changed between the enablement and the run: a message, nothing changed.
TEST_F(ClipboardCommands, APasteThatFindsNoGeometryFailsWithAMessage) {
  standAt(4);
  setClipboardText(writeFrameGeometry(FrameGeometry{7.0, turn(1.0)}));
  const auto paste = prototype<PasteFrameGeometryCmd>(*mMove);
  // The geometry is valid at this moment, so enablement succeeds; only the replacement of the text
  // below makes the run fail.
  ASSERT_TRUE(paste->canExecute());
  setClipboardText("plain");
  const FrameGeometry before = controlFrame(1);
  // Called directly and not through the controller, so that the exception itself reaches the test.
  // It has to come before the node is touched, or the comparison after it would fail.
  EXPECT_THROW(paste->doExecute(), core::exception::Exception);
  expectSame(before, controlFrame(1));
}

TEST_F(ClipboardCommands, CopyGeometryOfTheSelectedFrames) {
  makeAnalysis();
  VideoClipModel* clip = mAnalysis->getVideoClipModel();
  auto selection = std::make_shared<QItemSelectionModel>(clip);
  // Replaces the getter from SetUp, whose selection belongs to the camera move's clip and not to
  // the one being copied from.
  select(selection);
  const auto copy = prototype<CopyGeometryCmd>(*mAnalysis);
  EXPECT_EQ("Copy Geometry", copy->name());
  // The range includes both ends: rows 10 to 20 are 11 frames, and so 10 pairs of neighbours.
  selection->select(QItemSelection(clip->index(10, 0), clip->index(20, 0)),
                    QItemSelectionModel::Select);
  // The same command object now answers with another name, so the name follows the selection at
  // the time of the call and is not fixed when the command is cloned.
  EXPECT_EQ("Copy Selected Geometry", copy->name());
  mController.execute(copy);
  EXPECT_EQ(Command::Executed, copy->getState());
  EXPECT_FALSE(mController.canUndo());
  // Read back from the clipboard itself. Rows 10 to 20 are frame numbers 11 to 21, so the first
  // pair is 11 to 12 and the last 20 to 21.
  const std::unique_ptr<RotationList> copied = readGeometryCopy(clipboardText());
  ASSERT_NE(nullptr, copied);
  ASSERT_EQ(10u, copied->size());
  // Into frames 11 to 20 (indices; frame numbers count from 1).
  EXPECT_EQ(12, copied->front().mFrameNumber2);
  EXPECT_EQ(21, copied->back().mFrameNumber2);

  // One frame: nothing written, and still Executed.
  setClipboardText("kept");
  selection->clearSelection();
  // A single row has no neighbour in the selection and so gives no pair. The text \"kept\" must
  // survive, since an empty copy would destroy what the user had.
  selection->select(clip->index(5, 0), QItemSelectionModel::Select);
  const auto single = prototype<CopyGeometryCmd>(*mAnalysis);
  mController.execute(single);
  EXPECT_EQ(Command::Executed, single->getState());
  EXPECT_EQ("kept", clipboardText());
  EXPECT_EQ("", mLog.text());
}

TEST_F(ClipboardCommands, PasteGeometryReplacesThosePairsAndUndoRestores) {
  makeAnalysis();
  const auto paste = prototype<PasteGeometryCmd>(*mAnalysis);
  EXPECT_EQ("Paste Geometry", paste->name());
  // The clipboard is still empty from SetUp, so there is nothing to paste.
  EXPECT_FALSE(mController.checkCanExecute(paste));
  // A pair the analysis has no rotation for.
  setClipboardText(writeGeometryCopy({InterFrameRotation(3, 7, turn(0.2), 2.0, 1.0, 0.5)}));
  // The text is a valid geometry copy, but frames 3 and 7 are not neighbours, and the results hold
  // steps between adjacent frames. Enablement therefore depends on the analysis as well as on the
  // text.
  EXPECT_FALSE(mController.checkCanExecute(paste));
  // At the model's focal length, at which the analysis takes every pasted rotation.
  const double focal = mAnalysis->getAnalysisResults().getMeanFocalLength();
  setClipboardText(writeGeometryCopy({InterFrameRotation(3, 4, turn(0.2), focal, 1.0, 0.5)}));
  // Taken by value before the paste, as the reference both for the pairs that must not change and
  // for the undo.
  const RotationList before = mAnalysis->getAnalysisResults().getInterFrameRotations();
  ASSERT_TRUE(mController.checkCanExecute(paste));
  mController.execute(paste);
  EXPECT_EQ(Command::Executed, paste->getState());
  // The measured rotation of frames 3 and 4 (the list's third) is the pasted one; the rest stay.
  const auto angleOf = [](const InterFrameRotation& rotation) {
    double angle = 0.0;
    Point3<double> axis;
    rotation.mRotation.getAxisAngle(axis, angle);
    return angle;
  };
  const RotationList pasted = mAnalysis->getAnalysisResults().getInterFrameRotations();
  ASSERT_EQ(before.size(), pasted.size());
  // The list starts with the pair 1 to 2, so the pair starting at frame n has index n - 1, and
  // frame 3 is at index 2.
  EXPECT_EQ(3, pasted[2].mFrameNumber1);
  EXPECT_NEAR(0.2, angleOf(pasted[2]), 1e-9);
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (i != 2) {
      EXPECT_EQ(toString(before[i]), toString(pasted[i])) << i;
    }
  }
  mController.undo();
  EXPECT_EQ(Command::Undone, paste->getState());
  const RotationList undone = mAnalysis->getAnalysisResults().getInterFrameRotations();
  ASSERT_EQ(before.size(), undone.size());
  // Includes index 2 this time: undo must bring back the measured rotation for the pasted pair
  // too.
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(toString(before[i]), toString(undone[i]));
  // The redo reads the clipboard as it is then.
  setClipboardText(writeGeometryCopy({InterFrameRotation(3, 4, turn(0.3), focal, 1.0, 0.5)}));
  mController.redo();
  // An angle of 0.3 and not 0.2 shows that nothing was kept from the first run. Paste Frame
  // Geometry behaves the other way and repeats the geometry it first read.
  EXPECT_NEAR(0.3, angleOf(mAnalysis->getAnalysisResults().getInterFrameRotations()[2]), 1e-9);
  EXPECT_EQ("", mLog.text());
}

// An analysis running stores its results when it ends: the pasted rotations would be lost, and an
// undo would drop the rotations it stored.
class BusyAnalysis : public AnalysisNodeImpl {
 public:
  // Lets a test switch the busy state on at will. The real state is still honoured, so clearing
  // mBusy does not hide an analysis that is in fact running.
  bool isBusy() const override { return mBusy || AnalysisNodeImpl::isBusy(); }
  bool mBusy = false;
};

TEST_F(ClipboardCommands, PasteGeometryAndItsUndoWaitWhileTheAnalysisIsBusy) {
  makeAnalysis();
  auto busy = std::make_shared<BusyAnalysis>();
  // Placed beside mAnalysis under the same analysable node before its clip model and command are
  // used.
  mAnalysis->parent()->addChild(busy);
  core::clip::AnalysisResults results =
      marquelle::testing::completeResults(busy->getVideoClipModel()->getFrameSequence());
  busy->setAnalysisResults(results);
  setClipboardText(writeGeometryCopy({InterFrameRotation(3, 4, turn(0.2), 2.0, 1.0, 0.5)}));
  const auto paste = prototype<PasteGeometryCmd>(*busy);
  mController.execute(paste);
  ASSERT_EQ(Command::Executed, paste->getState());
  // Set only after the paste has run, so the same executed command can be seen to lose its undo
  // and regain it once the flag is cleared.
  busy->mBusy = true;
  EXPECT_FALSE(paste->canUndo());
  // The clipboard still holds a good copy and this is a fresh command, so the busy analysis is
  // what stands in the way.
  EXPECT_FALSE(mController.checkCanExecute(prototype<PasteGeometryCmd>(*busy)));
  busy->mBusy = false;
  EXPECT_TRUE(paste->canUndo());
}

// Whatever another program put on the clipboard: refused by both pastes, nothing changed.
TEST_F(ClipboardCommands, HostileClipboardTextIsRefused) {
  makeAnalysis();
  // A control frame, so the position cannot be the reason why the frame paste is refused below.
  standAt(4);
  const std::string frameText = kFrameGeometryText;
  const std::string geometryText =
      writeGeometryCopy({InterFrameRotation(3, 4, turn(0.2), 2.0, 1.0, 0.5)}).toStdString();
  std::vector<std::string> texts;
  addPrefixes(frameText, texts);
  addPrefixes(geometryText, texts);
  std::string bytes(4096, '\0');
  for (char& c : bytes) c = static_cast<char>(marquelle::testing::uniformInt(0, 255));
  texts.push_back(bytes);
  // The first class_id of 1 belongs to mGeometry, so its class number no longer follows on from
  // the record's 0.
  texts.push_back(replaced(geometryText, "class_id=\"1\"", "class_id=\"7\""));
  // Promises four billion items where one follows. The number exceeds a signed 32-bit integer, and
  // a reader that reserved room for it before reading would ask for an enormous block.
  texts.push_back(replaced(geometryText, "<count>1</count>", "<count>4000000000</count>"));
  texts.push_back(replaced(geometryText, "<count>1</count>", "<count>-1</count>"));
  std::string deep = envelope() +
                     "<GeometryCopy class_id=\"0\" tracking_level=\"0\" version=\"0\">"
                     "<mDummy>0</mDummy>";
  // A hundred thousand elements opened and never closed. A parser that called itself for every
  // level would go that deep on the stack.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  texts.push_back(deep);
  // The bytes are not valid UTF-8 and become replacement characters in the QString, leaving the
  // element with something that is not a number.
  texts.push_back(replaced(frameText, "<mFocalLength>", "<mFocalLength>\xff\xfe\xc3"));
  // 100 MiB of one letter, to be refused like the short texts; the size, 104857600, still fits the
  // int that fromUtf8 is given.
  texts.push_back(std::string(100 * 1024 * 1024, 'x'));

  // Both commands are cloned once and asked again for every text, so canExecute has to judge the
  // clipboard afresh at each call.
  const auto framePaste = prototype<PasteFrameGeometryCmd>(*mMove);
  const auto geometryPaste = prototype<PasteGeometryCmd>(*mAnalysis);
  const FrameGeometry before = controlFrame(1);
  const RotationList rotations = mAnalysis->getAnalysisResults().getInterFrameRotations();
  for (const std::string& text : texts) {
    // Limited to 200 characters, because one of the texts is 100 MiB long.
    SCOPED_TRACE(text.substr(0, 200));
    // The length is passed explicitly because the random bytes may contain a zero, at which a C
    // string would end.
    setClipboardText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    EXPECT_FALSE(framePaste->canExecute());
    EXPECT_FALSE(geometryPaste->canExecute());
  }
  expectSame(before, controlFrame(1));
  const RotationList after = mAnalysis->getAnalysisResults().getInterFrameRotations();
  ASSERT_EQ(rotations.size(), after.size());
  for (std::size_t i = 0; i < after.size(); ++i)
    EXPECT_EQ(toString(rotations[i]), toString(after[i]));
  // The whole texts are taken.
  setClipboardText(QString::fromStdString(frameText));
  // The same command objects that refused the damaged texts accept the whole ones, so the refusals
  // came from the texts and not from the node or the position.
  EXPECT_TRUE(framePaste->canExecute());
  setClipboardText(QString::fromStdString(geometryText));
  EXPECT_TRUE(geometryPaste->canExecute());
}

// Another program's frame geometry: a focal length the move cannot take, or a rotation that is no
// rotation, is refused before Paste Frame Geometry is enabled; a rotation a little off unit
// length is made unit.
TEST_F(ClipboardCommands, AFrameGeometryOfNoCameraIsRefusedAndANearRotationMadeUnit) {
  standAt(4);
  const std::string text = kFrameGeometryText;
  // Has to match kFrameGeometryText to the last digit. Otherwise replaced() changes nothing and
  // the case fails with \"nothing thrown\".
  const std::string focal = "<mFocalLength>2.50000000000000000e+00</mFocalLength>";
  // The vector part in the text is zero, so the length of the quaternion is simply the absolute
  // value of mS, and this one number sets how far off unit it is.
  const std::string scalar = "<mS>1.00000000000000000e+00</mS>";
  struct Case {
    std::string text;
    const char* message;
  };
  const char* const badFocal = "FrameGeometry, invalid mFocalLength in clipboard text";
  const char* const badRotation = "FrameGeometry, invalid mRotation in clipboard text";
  const auto paste = prototype<PasteFrameGeometryCmd>(*mMove);
  const FrameGeometry before = controlFrame(1);
  // 1e-999 lies below the smallest double, about 4.9e-324, and must be refused just as 0 is. An mS
  // of 0 leaves no direction to normalise. An mS of 0.999 is off by 1e-3 and counts as wrong,
  // while the values accepted further down are off by about 4e-10, so the tolerance lies between
  // the two.
  for (const Case& c :
       {Case{replaced(text, focal, "<mFocalLength>0</mFocalLength>"), badFocal},
        Case{replaced(text, focal, "<mFocalLength>-3</mFocalLength>"), badFocal},
        Case{replaced(text, focal, "<mFocalLength>1e-999</mFocalLength>"), badFocal},
        Case{replaced(text, scalar, "<mS>2</mS>"), badRotation},
        Case{replaced(text, scalar, "<mS>0</mS>"), badRotation},
        Case{replaced(text, scalar, "<mS>0.999</mS>"), badRotation}}) {
    SCOPED_TRACE(c.text);
    try {
      readFrameGeometry(QString::fromStdString(c.text));
      ADD_FAILURE() << "nothing thrown";
    } catch (const core::exception::Exception& e) {
      EXPECT_STREQ(c.message, e.what());
    }
    setClipboardText(QString::fromStdString(c.text));
    // The values are checked when the command is enabled, not just when it runs.
    EXPECT_FALSE(mController.checkCanExecute(paste));
  }
  expectSame(before, controlFrame(1));

  // The same for every rotation of a geometry copy.
  const std::string copy =
      writeGeometryCopy({InterFrameRotation(3, 4, Quaternion(), 2.0, 1.0, 0.5)}).toStdString();
  // Turns both outcomes into a text, so one comparison covers the message and the case where
  // nothing is thrown.
  const auto copyFailure = [](const std::string& bad) {
    try {
      readGeometryCopy(QString::fromStdString(bad));
    } catch (const core::exception::Exception& e) {
      return std::string(e.what());
    }
    return std::string("nothing thrown");
  };
  EXPECT_EQ("GeometryCopy, invalid mFocalLength in clipboard text",
            copyFailure(replaced(copy, "<mFocalLength>2.00000000000000000e+00</mFocalLength>",
                                 "<mFocalLength>-2</mFocalLength>")));
  EXPECT_EQ("GeometryCopy, invalid mRotation in clipboard text",
            copyFailure(replaced(copy, scalar, "<mS>3</mS>")));
  const std::unique_ptr<RotationList> nearList = readGeometryCopy(
      QString::fromStdString(replaced(copy, scalar, "<mS>0.9999999996</mS>")));
  ASSERT_TRUE(nearList && nearList->size() == 1u);
  // The length was 0.9999999996 in the text; reading it has made it 1 to within a few units in the
  // last place.
  EXPECT_DOUBLE_EQ(1.0, nearList->front().mRotation.norm());

  const std::string near = replaced(text, scalar, "<mS>1.0000000004</mS>");
  EXPECT_DOUBLE_EQ(1.0, readFrameGeometry(QString::fromStdString(near)).mRotation.norm());
  setClipboardText(QString::fromStdString(near));
  // The focal length in this text is the untouched 2.5, so the paste is enabled on the strength of
  // the rotation being close enough.
  ASSERT_TRUE(mController.checkCanExecute(paste));
  mController.execute(paste);
  EXPECT_EQ(Command::Executed, paste->getState());
  EXPECT_EQ(2.5, mMove->getControlFrameFocalLength(1));
  // With a zero vector part, a unit quaternion has a scalar of 1. This checks that the corrected
  // rotation, and not the 1.0000000004 from the text, is what reached the control frame.
  EXPECT_DOUBLE_EQ(1.0, mMove->getControlFrameRotation(1).getS());
}

// The input clip's form: its frames, its movie's name, its camera move (a frame with a
// rolling-shutter model and one without) and its action regions, in the project file's envelope.
TEST_F(ClipboardCommands, TheInputClipTextIsItsArchivedForm) {
  makeAnalysis();
  core::sequence::Sequence frames;
  // Frames 3 and 7 are not adjacent, so the sequence is stored as two ranges of one frame: 3 to 3
  // at index 0 and 7 to 7 at index 1.
  frames.insert(std::vector<int>{3, 7});
  // One camera frame per input frame, in the same order. The first writes a null scoped_ptr, the
  // second a model with a single slice.
  const core::render::CameraMove<core::render::Frame> move(std::vector<core::render::Frame>{
      core::render::Frame(Quaternion(), 2.0),
      core::render::Frame(Quaternion(), 3.0, core::analyser::RollingShutterRotation())});
  // The regions are also parallel to the frames. The first is empty and gives a polygon count of
  // 0. The rectangle is x 1, y 2, width 3 and height 4, so its corners run (1, 2), (4, 2), (4, 6),
  // (1, 6).
  const core::render::InputClip clip(
      *mAnalysis->getVideoClipModel()->getMovie(), move, frames,
      {core::geometry::region::Region(),
       core::geometry::region::Region(core::geometry::Rectangle<int>(1, 2, 3, 4))});
  std::string text = writeInputClip(clip).toStdString();
  // The movie lies in a temporary directory, so its name differs between runs and is swapped for
  // the fixed word in the expected text.
  const std::string movie = mAnalysis->getVideoClipModel()->getMovie()->getFileName();
  text = replaced(text, "<Movie>" + movie + "</Movie>", "<Movie>MOVIE</Movie>");
  EXPECT_EQ(kInputClipText, text);
}

// Copy Input Clip through the controller: the analysed frames of a partly analysed clip with the
// union of the action shapes on each; undo puts the text from before back, redo the copy.
TEST_F(ClipboardCommands, CopyInputClipWritesTheAnalysedFramesAndUndoPutsTheOldTextBack) {
  makeAnalysis(0);
  const auto copy = prototype<CopyInputClipCmd>(*mAnalysis);
  EXPECT_EQ("Copy Input Clip", copy->name());
  // Without results there is no camera move to copy.
  EXPECT_FALSE(mController.checkCanExecute(copy));
  core::clip::AnalysisResults partial =
      marquelle::testing::stepResults(mAnalysis->getVideoClipModel()->getFrameSequence(), 5);
  mAnalysis->setAnalysisResults(partial);
  // Control frames at rows 0 and 24 make the square present on every row between them, so it
  // covers all the analysed rows. The second stream has a control frame at row 3 only, and its
  // shape appears there alone.
  addActionStream(core::geometry::Rectangle<int>(0, 0, 8, 8), {0, 24});
  addActionStream(core::geometry::Rectangle<int>(40, 40, 8, 8), {3});
  setClipboardText("before");
  ASSERT_TRUE(mController.checkCanExecute(copy));
  mController.execute(copy);
  EXPECT_EQ(Command::Executed, copy->getState());
  const std::string text = clipboardText().toStdString();
  // Rows 0 to 5, the analysed ones, with a rolling-shutter-free camera frame each.
  for (const char* part :
       {"<InputClip class_id=\"0\" tracking_level=\"0\" version=\"1\">",
        "<mStart>0</mStart>\n\t\t\t\t<mEnd>5</mEnd>", "<count>6</count>",
        "<Movie>" , "</InputClip>\n</boost_serialization>\n\n"}) {
    EXPECT_NE(std::string::npos, text.find(part)) << part << "\n" << text.substr(0, 3000);
  }
  // Counts the places where the part begins. Each search resumes one character after the last
  // match, so none is skipped.
  const auto count = [&text](const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++n;
    return n;
  };
  // A class_id of -1 is how the archive writes a null pointer: one for each of the six camera
  // frames, none of which has a rolling-shutter model.
  EXPECT_EQ(6u, count("<scoped_ptr class_id=\"-1\"></scoped_ptr>"));
  // Each of the six rows has the first stream's square (a closed ring of five vertices), row 3
  // the second's too, apart from it.
  EXPECT_EQ(7u, count("<count>5</count>")) << text.substr(text.find("<mActionRegions"));
  // The polygon list of row 3, the one row with two shapes.
  EXPECT_EQ(1u, count("<count>2</count>"));

  // Unlike the two geometry copies, this one enters the undo history, and what it restores is the
  // clipboard and not a node.
  mController.undo();
  EXPECT_EQ(Command::Undone, copy->getState());
  EXPECT_EQ("before", clipboardText());
  mController.redo();
  EXPECT_EQ(Command::Executed, copy->getState());
  EXPECT_EQ(text, clipboardText().toStdString());
  EXPECT_EQ("", mLog.text());

  // From an empty clipboard, undo leaves it empty.
  setClipboardText(QString());
  // A new command, so the text it puts back is the one it finds when it runs itself, here none,
  // and not the \"before\" of the first copy.
  const auto second = prototype<CopyInputClipCmd>(*mAnalysis);
  mController.execute(second);
  EXPECT_EQ(text, clipboardText().toStdString());
  mController.undo();
  EXPECT_EQ("", clipboardText());
  mController.redo();
  EXPECT_EQ(text, clipboardText().toStdString());
}

}  // namespace
}  // namespace marquelle::app::models::commands
