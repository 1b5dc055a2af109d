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
#include "app/models/analysable_node.h"
#include "app/models/analysis_node_impl.h"
#include "app/models/camera_move_node.h"
#include "app/models/commands/clipboard_records.h"
#include "app/models/playable.h"
#include "app/models/project.h"
#include "app/models/projects.h"
#include "app/models/video_clip.h"
#include "core/geometry/point3.h"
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

Quaternion turn(double angle) { return Quaternion(Point3<double>(0, 1, 0), angle); }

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

// The archive's envelope: the lines before the record.
std::string envelope() {
  const std::string text = kFrameGeometryText;
  return text.substr(0, text.find("<FrameGeometry"));
}

// The prefixes of the text that lack more than the newlines after the closing root tag.
void addPrefixes(const std::string& text, std::vector<std::string>& texts) {
  const std::size_t whole = text.rfind('>') + 1;
  for (std::size_t n = 0; n < whole; ++n) texts.push_back(text.substr(0, n));
}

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
  ClipboardCommands() : mTree(&mController, false) {}

  void SetUp() override {
    setClipboardText(QString());
    mMove = std::make_unique<CameraMoveNode>(720, 576, 10, 1.0, 25.0);
    mMove->addControlFrame(4);
    for (int i = 0; i < 3; ++i) {
      mMove->setRotation(i, turn(0.1 * i));
      mMove->setControlFrameFocalLength(i, 2.0 + i);
    }
    mSelection = std::make_shared<QItemSelectionModel>(mMove->getVideoClipModel());
    select(mSelection);
    mLog.watch(&mController, &framework::Controller::errorOccured, "error",
               [](const CommandPtr&, const QString& message) { return message; });
  }
  void TearDown() override {
    BaseMovieNode::setFrameSelectionGetter({});
    setClipboardText(QString());
  }

  static void select(const std::shared_ptr<QItemSelectionModel>& selection) {
    BaseMovieNode::setFrameSelectionGetter([selection] { return selection; });
  }

  void makeAnalysis() {
    const std::string dir =
        marquelle::testing::writeIndexedClipDirectory(mDir.path(), "frames", 25, 64, 64);
    mRoot = std::make_shared<Projects>(&mTree, nullptr);
    mTree.setRoot(mRoot);
    VideoClip clip(std::vector<std::string>{dir});
    auto project = std::make_shared<Project>(clip, "shot");
    mRoot->addChild(project);
    auto analysable = std::dynamic_pointer_cast<AnalysableNode>(project->child(0));
    mAnalysis = std::dynamic_pointer_cast<AnalysisNodeImpl>(analysable->child(0));
    core::clip::AnalysisResults results =
        marquelle::testing::completeResults(mAnalysis->getVideoClipModel()->getFrameSequence());
    mAnalysis->setAnalysisResults(results);
  }

  template <class Kind>
  static std::shared_ptr<Kind> prototype(framework::BaseSubject& node) {
    Command* found = node.findCommand([](const Command& c) { return typeid(c) == typeid(Kind); });
    EXPECT_NE(nullptr, found) << typeid(Kind).name();
    return found == nullptr ? nullptr : std::dynamic_pointer_cast<Kind>(found->clone());
  }

  void standAt(int frame) { mMove->getVideoClipModel()->getPlayable()->seek(frame, true, false); }

  FrameGeometry controlFrame(int i) const {
    return FrameGeometry{mMove->getControlFrameFocalLength(i), mMove->getControlFrameRotation(i)};
  }

  marquelle::testing::TemporaryDirectory mDir;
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
  constexpr double kLastBits = 1e-15;
  EXPECT_EQ(expected.mFocalLength, actual.mFocalLength);
  EXPECT_NEAR(expected.mRotation.getS(), actual.mRotation.getS(), kLastBits);
  EXPECT_NEAR(expected.mRotation.getV().mX, actual.mRotation.getV().mX, kLastBits);
  EXPECT_NEAR(expected.mRotation.getV().mY, actual.mRotation.getV().mY, kLastBits);
  EXPECT_NEAR(expected.mRotation.getV().mZ, actual.mRotation.getV().mZ, kLastBits);
}

TEST_F(ClipboardCommands, TheTextsAreTheProjectFilesArchives) {
  EXPECT_EQ(kFrameGeometryText, writeFrameGeometry(FrameGeometry{2.5, Quaternion()}).toStdString());
  const std::vector<InterFrameRotation> rotations{
      InterFrameRotation(3, 4, turn(0.25), 2.0, 1.0, 0.5),
      InterFrameRotation(4, 5, turn(-0.5), 3.0, 1.0, 0.25)};
  const std::string text = writeGeometryCopy(rotations).toStdString();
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
  EXPECT_EQ(toString(rotations[1]), toString((*read)[1]));
  const FrameGeometry geometry = readFrameGeometry(kFrameGeometryText);
  expectSame(FrameGeometry{2.5, Quaternion()}, geometry);
}

// The top-level element's name is not compared; every name inside the record is, and a record of
// a newer class version is refused.
TEST_F(ClipboardCommands, WhatAFrameGeometryTextMayDifferIn) {
  const std::string text = kFrameGeometryText;
  const std::string renamedTop = replaced(replaced(text, "<FrameGeometry ", "<FrameGeometryCopy "),
                                          "</FrameGeometry>", "</FrameGeometryCopy>");
  EXPECT_NO_THROW(readFrameGeometry(QString::fromStdString(renamedTop)));
  for (const std::string& refused :
       {replaced(replaced(text, "<mFocalLength>", "<mFocal>"), "</mFocalLength>", "</mFocal>"),
        replaced(text, "tracking_level=\"0\" version=\"0\">",
                 "tracking_level=\"0\" version=\"1\">"),
        writeGeometryCopy({}).toStdString(), std::string("plain text")}) {
    SCOPED_TRACE(refused);
    EXPECT_ANY_THROW(readFrameGeometry(QString::fromStdString(refused)));
  }
}

TEST_F(ClipboardCommands, FrameGeometryTravelsBetweenControlFramesExactly) {
  // Frame 2 lies between the control frames at 0 and 4.
  standAt(2);
  const auto copy = prototype<CopyFrameGeometryCmd>(*mMove);
  EXPECT_EQ("Copy Frame Geometry", copy->name());
  mController.execute(copy);
  EXPECT_EQ(Command::Executed, copy->getState());
  EXPECT_FALSE(mController.canUndo());
  const FrameGeometry between{mMove->getFocalLength(2), mMove->getRotation(2)};
  const auto paste = prototype<PasteFrameGeometryCmd>(*mMove);
  // Not a control frame.
  EXPECT_FALSE(mController.checkCanExecute(paste));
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
  ASSERT_TRUE(paste->canExecute());
  setClipboardText("plain");
  const FrameGeometry before = controlFrame(1);
  EXPECT_THROW(paste->doExecute(), core::exception::Exception);
  expectSame(before, controlFrame(1));
}

TEST_F(ClipboardCommands, CopyGeometryOfTheSelectedFrames) {
  makeAnalysis();
  VideoClipModel* clip = mAnalysis->getVideoClipModel();
  auto selection = std::make_shared<QItemSelectionModel>(clip);
  select(selection);
  const auto copy = prototype<CopyGeometryCmd>(*mAnalysis);
  EXPECT_EQ("Copy Geometry", copy->name());
  selection->select(QItemSelection(clip->index(10, 0), clip->index(20, 0)),
                    QItemSelectionModel::Select);
  EXPECT_EQ("Copy Selected Geometry", copy->name());
  mController.execute(copy);
  EXPECT_EQ(Command::Executed, copy->getState());
  EXPECT_FALSE(mController.canUndo());
  const std::unique_ptr<RotationList> copied = readGeometryCopy(clipboardText());
  ASSERT_NE(nullptr, copied);
  ASSERT_EQ(10u, copied->size());
  // Into frames 11 to 20 (indices; frame numbers count from 1).
  EXPECT_EQ(12, copied->front().mFrameNumber2);
  EXPECT_EQ(21, copied->back().mFrameNumber2);

  // One frame: nothing written, and still Executed.
  setClipboardText("kept");
  selection->clearSelection();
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
  EXPECT_FALSE(mController.checkCanExecute(paste));
  // A pair the analysis has no rotation for.
  setClipboardText(writeGeometryCopy({InterFrameRotation(3, 7, turn(0.2), 2.0, 1.0, 0.5)}));
  EXPECT_FALSE(mController.checkCanExecute(paste));
  // At the model's focal length, at which the analysis takes every pasted rotation.
  const double focal = mAnalysis->getAnalysisResults().getMeanFocalLength();
  setClipboardText(writeGeometryCopy({InterFrameRotation(3, 4, turn(0.2), focal, 1.0, 0.5)}));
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
  EXPECT_EQ(3, pasted[2].mFrameNumber1);
  EXPECT_NEAR(0.2, angleOf(pasted[2]), 1e-9);
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (i != 2) EXPECT_EQ(toString(before[i]), toString(pasted[i])) << i;
  }
  mController.undo();
  EXPECT_EQ(Command::Undone, paste->getState());
  const RotationList undone = mAnalysis->getAnalysisResults().getInterFrameRotations();
  ASSERT_EQ(before.size(), undone.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(toString(before[i]), toString(undone[i]));
  // The redo reads the clipboard as it is then.
  setClipboardText(writeGeometryCopy({InterFrameRotation(3, 4, turn(0.3), focal, 1.0, 0.5)}));
  mController.redo();
  EXPECT_NEAR(0.3, angleOf(mAnalysis->getAnalysisResults().getInterFrameRotations()[2]), 1e-9);
  EXPECT_EQ("", mLog.text());
}

// An analysis running stores its results when it ends: the pasted rotations would be lost, and an
// undo would drop the rotations it stored.
class BusyAnalysis : public AnalysisNodeImpl {
 public:
  bool isBusy() const override { return mBusy || AnalysisNodeImpl::isBusy(); }
  bool mBusy = false;
};

TEST_F(ClipboardCommands, PasteGeometryAndItsUndoWaitWhileTheAnalysisIsBusy) {
  makeAnalysis();
  auto busy = std::make_shared<BusyAnalysis>();
  mAnalysis->parent()->addChild(busy);
  core::clip::AnalysisResults results =
      marquelle::testing::completeResults(busy->getVideoClipModel()->getFrameSequence());
  busy->setAnalysisResults(results);
  setClipboardText(writeGeometryCopy({InterFrameRotation(3, 4, turn(0.2), 2.0, 1.0, 0.5)}));
  const auto paste = prototype<PasteGeometryCmd>(*busy);
  mController.execute(paste);
  ASSERT_EQ(Command::Executed, paste->getState());
  busy->mBusy = true;
  EXPECT_FALSE(paste->canUndo());
  EXPECT_FALSE(mController.checkCanExecute(prototype<PasteGeometryCmd>(*busy)));
  busy->mBusy = false;
  EXPECT_TRUE(paste->canUndo());
}

// Whatever another program put on the clipboard: refused by both pastes, nothing changed.
TEST_F(ClipboardCommands, HostileClipboardTextIsRefused) {
  makeAnalysis();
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
  texts.push_back(replaced(geometryText, "class_id=\"1\"", "class_id=\"7\""));
  texts.push_back(replaced(geometryText, "<count>1</count>", "<count>4000000000</count>"));
  texts.push_back(replaced(geometryText, "<count>1</count>", "<count>-1</count>"));
  std::string deep = envelope() +
                     "<GeometryCopy class_id=\"0\" tracking_level=\"0\" version=\"0\">"
                     "<mDummy>0</mDummy>";
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  texts.push_back(deep);
  texts.push_back(replaced(frameText, "<mFocalLength>", "<mFocalLength>\xff\xfe\xc3"));
  texts.push_back(std::string(100 * 1024 * 1024, 'x'));

  const auto framePaste = prototype<PasteFrameGeometryCmd>(*mMove);
  const auto geometryPaste = prototype<PasteGeometryCmd>(*mAnalysis);
  const FrameGeometry before = controlFrame(1);
  const RotationList rotations = mAnalysis->getAnalysisResults().getInterFrameRotations();
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 200));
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
  EXPECT_TRUE(framePaste->canExecute());
  setClipboardText(QString::fromStdString(geometryText));
  EXPECT_TRUE(geometryPaste->canExecute());
}

}  // namespace
}  // namespace marquelle::app::models::commands
