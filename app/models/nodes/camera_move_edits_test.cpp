// The edits of a camera move: where the control frames stand afterwards, which change notices
// the views get (in order), and which frame images are dropped.

#include <cmath>
#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/models/clips/image_registry.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/camera_move_node.h"
#include "testing/camera_moves.h"
#include "testing/exception_expectations.h"
#include "testing/geometry_expectations.h"
#include "testing/signal_log.h"

namespace marquelle::app::models {
namespace {

using core::geometry::Point3;
using core::geometry::Quaternion;
using marquelle::testing::controlFramePositions;
using marquelle::testing::expectThrowsMessage;
using marquelle::testing::SignalLog;

constexpr int kRegisteredFrames = 40;

// A move with control frames at the positions (the first 0), distinct rotations and focal
// lengths, whose registry entries for frames 0 … kRegisteredFrames - 1 hold images the test
// keeps alive, so that every release of an entry shows as a request for the frame.
class Move {
 public:
  // The node's constructor already puts control frames at 0 and at the last position, so the loop
  // adds just the inner ones. That order matters, because addControlFrame refuses a move with
  // fewer than two control frames. Positions {0, 4, 10} give an 11-frame move and a single call,
  // for frame 4.
  explicit Move(const std::vector<int>& positions)
      : mNode(720, 576, positions.back() + 1, 1.0, 25.0) {
    // Written as i + 1 < size rather than i < size - 1, because the size is unsigned and an empty
    // list would wrap around.
    for (std::size_t i = 1; i + 1 < positions.size(); ++i) mNode.addControlFrame(positions[i]);
    for (int i = 0; i < mNode.getControlFrameCount(); ++i) {
      // Distinct values per control frame let a test see when an edit swaps two of them or
      // restores one at the wrong index: control frame 2 turns by 0.2 and has focal length 4.0.
      mNode.setRotation(i, Quaternion(Point3<double>(0, 1, 0), 0.1 * i));
      mNode.setControlFrameFocalLength(i, 2.0 + i);
    }
    for (int f = 0; f < kRegisteredFrames; ++f) {
      // One pixel is enough, because the tests look at whether an entry is requested again and not
      // at what the image shows.
      mImages.push_back(new osg::Image);
      mImages.back()->allocateImage(1, 1, 1, GL_RGB, GL_UNSIGNED_BYTE);
    }
    // The log is connected after the control frames are set up, so the notices of that setup do
    // not reach it. Each label is the word that the expected texts of the cases use.
    mLog.watch(&mNode, &CameraMoveNode::frameGeometryChanged, "geometry");
    mLog.watch(&mNode, &CameraMoveNode::frameImageContentsChanged, "contents");
    mLog.watch(&mNode, &CameraMoveNode::transformChanged, "transform");
    mLog.watch(&mNode, &CameraMoveNode::focalLengthChanged, "focal");
    mLog.watch(&mNode, &CameraMoveNode::originChanged, "origin");
    mLog.watch(&mNode, &CameraMoveNode::frameAdded, "added");
    mLog.watch(&mNode, &CameraMoveNode::frameDeleted, "deleted");
    // The requests go into an ordered set, so a frame asked for twice counts once and the order of
    // the requests is lost. Just the extent of a release is compared.
    QObject::connect(&mNode, &CameraMoveNode::imageRequested,
                     [this](int frame) { mReleased.insert(frame); });
    renderAll();
  }

  // Fills every registry entry again and forgets the notices so far.
  void renderAll() {
    // The key is read anew on each call, so the entries are stored under the key of the clip model
    // the node has now.
    const std::string key = mNode.getVideoClipModel()->getImageKey();
    for (int f = 0; f < kRegisteredFrames; ++f) {
      // The registry counts frames from 1 and the move from 0, hence f + 1. The 40 entries reach
      // past the longest move in these tests, which has 16 frames after extendAtStart.
      ImageRegistry::storeImage(key, f + 1, mImages[static_cast<std::size_t>(f)], 1.0f, false);
    }
    // Cleared last, so that nothing noted while the entries were being filled is taken for an
    // effect of the edit under test.
    mLog.clear();
    mReleased.clear();
  }

  // The released frames as one run "(first,count)", "none", or the frames when they are no run.
  std::string released() const {
    if (mReleased.empty()) return "none";
    const int first = *mReleased.begin();
    const int count = static_cast<int>(mReleased.size());
    // The set is sorted and free of duplicates, so the frames form a run exactly when the last one
    // is first + count - 1. Frames 4 to 10 give first 4, count 7 and 4 + 7 - 1 = 10, hence
    // "(4,7)"; frames 0 and 2 fail the test and are listed as "0 2 ".
    if (*mReleased.rbegin() == first + count - 1) {
      return "(" + std::to_string(first) + "," + std::to_string(count) + ")";
    }
    std::string frames;
    for (int f : mReleased) frames += std::to_string(f) + " ";
    return frames;
  }

  CameraMoveNode mNode;
  SignalLog mLog;
  std::set<int> mReleased;
  std::vector<osg::ref_ptr<osg::Image>> mImages;
  // The undo record of the setup step, for the restore rows.
  std::shared_ptr<ControlFrameRemovalReverser> mRecord;
};

// One row of the table: build a move at start, run setup, then compare the state after edit with
// the last three fields. The start positions must ascend from 0, since the constructor of Move
// takes the last one as the end of the move.
struct Case {
  const char* name;
  std::vector<int> start;
  // Runs before the notices are recorded; may be empty.
  std::function<void(Move&)> setup;
  // The one step whose notices and releases are compared.
  std::function<void(Move&)> edit;
  std::vector<int> positions;
  // The whole log in the order of emission, with entries separated by a space. An empty text
  // demands that no watched signal was emitted.
  const char* notices;
  // In the form that Move::released returns.
  const char* released;
};

// GoogleTest finds this overload by argument lookup and names a failing row with it instead of
// dumping the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Edit : public ::testing::TestWithParam<Case> {};

TEST_P(Edit, MovesTheControlFramesAndAnnouncesExactlyTheFramesItChanged) {
  const Case& c = GetParam();
  Move move(c.start);
  if (c.setup) {
    c.setup(move);
    // The setup edit has released images and logged notices of its own. Filling the registry again
    // lets the tested edit release the same frames once more, and the log starts empty.
    move.renderAll();
  }
  c.edit(move);
  EXPECT_EQ(c.positions, controlFramePositions(move.mNode));
  EXPECT_EQ(c.notices, move.mLog.text().toStdString());
  EXPECT_EQ(c.released, move.released());
  // The clip model presents the same move, so after an edit that changes the length both must
  // report the new one.
  EXPECT_EQ(move.mNode.getFrameCount(), move.mNode.getVideoClipModel()->getFrameCount());
}

// Frame counts 1 and 10, so the single span covers frames 1 to 10.
const std::vector<int> k010{0, 10};
// Frame counts 1, 4 and 6, which makes the inner control frame the end of one span and the start
// of the next.
const std::vector<int> k0410{0, 4, 10};

// Keeps the undo record in the move, where restore picks it up. ASSERT_NE needs a function
// returning void and leaves just this helper on failure, not the test that called it.
void removeAt(Move& move, int frame) {
  move.mRecord = move.mNode.removeControlFrame(frame);
  ASSERT_NE(nullptr, move.mRecord);
}

// Needs a removeAt before it, because the record is dereferenced without a check. The rows that
// use it as their edit therefore have removeAt as their setup.
void restore(Move& move) { move.mNode.restoreControlFrame(*move.mRecord, true); }

// The announced range and the released range differ when the length changes. Removing the first of
// {0, 4, 10} deletes 4 frames, so the rest moves to {0, 6}; the notice is deleted(0,4), but all 7
// remaining frames are released because each now shows another picture. Removing the last one
// deletes 6 frames from position 4 on, and of the remaining 5 frames just frame 4 is released.
// Removing 10 frames from a span of 10 is refused, so that row expects neither notice nor release.
INSTANTIATE_TEST_SUITE_P(
    ChangeNotices, Edit,
    ::testing::Values(
        Case{"add1",
             k010,
             {},
             [](Move& m) { m.mNode.addControlFrame(1); },
             {0, 1, 10},
             "contents(1,1)",
             "none"},
        Case{"add5",
             k010,
             {},
             [](Move& m) { m.mNode.addControlFrame(5); },
             {0, 5, 10},
             "contents(5,1)",
             "none"},
        Case{"addAtAControlFrame",
             k010,
             {},
             [](Move& m) { m.mNode.addControlFrame(10); },
             {0, 10},
             "contents(10,1)",
             "none"},
        Case{"extendAtStart",
             k010,
             {},
             [](Move& m) { m.mNode.extendAtStart(5); },
             {0, 5, 15},
             "added(0,5)",
             "(0,16)"},
        Case{"extendAtEnd",
             k010,
             {},
             [](Move& m) { m.mNode.extendAtEnd(5); },
             {0, 10, 15},
             "added(10,5)",
             "(10,6)"},
        Case{"insertFrames",
             k010,
             {},
             [](Move& m) { m.mNode.insertFrames(1, 3); },
             {0, 13},
             "added(0,3)",
             "(0,14)"},
        Case{"removeInsertedFrames",
             k010,
             [](Move& m) { m.mNode.insertFrames(1, 3); },
             [](Move& m) { m.mNode.removeFrames(1, 3); },
             {0, 10},
             "deleted(0,3)",
             "(0,11)"},
        Case{"removeTheWholeSpan",
             k010,
             {},
             [](Move& m) { m.mNode.removeFrames(1, 10); },
             {0, 10},
             "",
             "none"},
        Case{"rotateTheFirst",
             k010,
             {},
             [](Move& m) { m.mNode.setRotation(0, Quaternion(Point3<double>(1, 0, 0), 0.3)); },
             {0, 10},
             "origin() transform(0,11)",
             "(0,11)"},
        Case{"focalOfTheFirst",
             k010,
             {},
             [](Move& m) { m.mNode.setControlFrameFocalLength(0, 7.0); },
             {0, 10},
             "focal(0,10)",
             "(0,10)"},
        Case{"focalOfTheLast",
             k010,
             {},
             [](Move& m) { m.mNode.setControlFrameFocalLength(1, 7.0); },
             {0, 10},
             "focal(0,11)",
             "(0,11)"},
        Case{"removeAnInnerOne",
             k0410,
             {},
             [](Move& m) { removeAt(m, 4); },
             {0, 10},
             "geometry(0,10)",
             "(0,10)"},
        Case{"restoreAnInnerOne",
             k0410,
             [](Move& m) { removeAt(m, 4); },
             restore,
             {0, 4, 10},
             "geometry(0,10)",
             "(0,10)"},
        Case{"removeTheFirst",
             k0410,
             {},
             [](Move& m) { removeAt(m, 0); },
             {0, 6},
             "deleted(0,4)",
             "(0,7)"},
        Case{"restoreTheFirst",
             k0410,
             [](Move& m) { removeAt(m, 0); },
             restore,
             {0, 4, 10},
             "added(0,4)",
             "(0,11)"},
        Case{"removeTheLast",
             k0410,
             {},
             [](Move& m) { removeAt(m, 10); },
             {0, 4},
             "deleted(4,6)",
             "(4,1)"},
        Case{"restoreTheLast",
             k0410,
             [](Move& m) { removeAt(m, 10); },
             restore,
             {0, 4, 10},
             "added(4,6)",
             "(4,7)"},
        Case{"rotateAnInnerOne",
             k0410,
             {},
             [](Move& m) { m.mNode.setRotation(1, Quaternion(Point3<double>(1, 0, 0), 0.3)); },
             {0, 4, 10},
             "transform(0,11)",
             "(0,11)"},
        Case{"rotateTheLast",
             k0410,
             {},
             [](Move& m) { m.mNode.setRotation(2, Quaternion(Point3<double>(1, 0, 0), 0.3)); },
             {0, 4, 10},
             "transform(4,7)",
             "(4,7)"},
        Case{"focalOfAnInnerOne",
             k0410,
             {},
             [](Move& m) { m.mNode.setControlFrameFocalLength(1, 7.0); },
             {0, 4, 10},
             "focal(0,10)",
             "(0,10)"},
        Case{"focalOfTheLastOfThree",
             k0410,
             {},
             [](Move& m) { m.mNode.setControlFrameFocalLength(2, 7.0); },
             {0, 4, 10},
             "focal(4,7)",
             "(4,7)"},
        Case{"frameSize",
             k0410,
             {},
             [](Move& m) { m.mNode.setFrameSize(100, 50); },
             {0, 4, 10},
             "geometry(0,11)",
             "(0,11)"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Samples every frame before the edit and compares afterwards. The control frames added must carry
// the interpolated values: with focal lengths 2.0 at 0 and 3.0 at 10, frame 3 has to keep 2.3 and
// frame 7 has to keep 2.7.
TEST(CameraMoveEdits, AnAddedControlFrameKeepsTheMoveAsItWas) {
  Move move({0, 10});
  // The 1 is a control frame index, here the one at frame 10, whereas getRotation below takes a
  // frame of the move.
  move.mNode.setRotation(1, Quaternion(Point3<double>(0, 1, 0), 1.2));
  std::vector<Quaternion> rotations;
  std::vector<double> focalLengths;
  for (int f = 0; f <= 10; ++f) {
    rotations.push_back(move.mNode.getRotation(f));
    focalLengths.push_back(move.mNode.getFocalLength(f));
  }
  move.mNode.addControlFrame(3);
  // This one is interpolated between the new control frame at 3 and the one at 10, so an error
  // made by the first insertion would carry on into it.
  move.mNode.addControlFrame(7);
  ASSERT_EQ((std::vector<int>{0, 3, 7, 10}), controlFramePositions(move.mNode));
  for (int f = 0; f <= 10; ++f) {
    SCOPED_TRACE(f);
    marquelle::testing::expectSameTurn(rotations[static_cast<std::size_t>(f)],
                                       move.mNode.getRotation(f), 1e-12);
    EXPECT_NEAR(focalLengths[static_cast<std::size_t>(f)], move.mNode.getFocalLength(f), 1e-12);
  }
}

TEST(CameraMoveEdits, SmoothingKeepsTheFirstTheLastAndEverySecondOneAndComesBack) {
  struct Case {
    std::vector<int> positions;
    std::vector<int> kept;
  };
  // The removal alternates back from the last control frame. Of five, indices 3 and 1 go; of four,
  // index 2 goes and index 1 stays. With two there is no inner one to remove, yet a record and the
  // notice are still expected.
  const Case cases[] = {{{0, 2, 4, 6, 8}, {0, 4, 8}}, {{0, 2, 4, 6}, {0, 2, 6}}, {{0, 6}, {0, 6}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.positions.size());
    Move move(c.positions);
    const std::string notice = "geometry(0," + std::to_string(c.positions.back() + 1) + ")";
    const std::shared_ptr<ControlFramesRemovalReverser> records =
        move.mNode.removeAlternateControlFrames();
    ASSERT_NE(nullptr, records);
    EXPECT_EQ(c.kept, controlFramePositions(move.mNode));
    EXPECT_EQ(notice, move.mLog.text().toStdString());
    // Without this the log would hold the notice of the removal as well when the restore is
    // compared.
    move.mLog.clear();
    move.mNode.restoreControlFrames(*records);
    EXPECT_EQ(c.positions, controlFramePositions(move.mNode));
    EXPECT_EQ(notice, move.mLog.text().toStdString());
    for (int i = 0; i < move.mNode.getControlFrameCount(); ++i) {
      // The focal lengths were set to 2.0 + i, so this shows that each restored control frame
      // returned to its own index and not merely to its position.
      EXPECT_DOUBLE_EQ(2.0 + i, move.mNode.getControlFrameFocalLength(i));
    }
  }
}

TEST(CameraMoveEdits, ImpossibleEditsChangeNothing) {
  // All the refused edits run on this one move and its state is compared once, after the last of
  // them, so a change made by any of them remains visible there.
  Move move({0, 4, 10});
  // Three control frames have indices 0 to 2, so 3 is the first invalid one.
  expectThrowsMessage([&] { move.mNode.setRotation(3, Quaternion()); },
                      "CameraMoveNode::setRotation, invalid index");
  // The last frame is 10, so 11 is the first one past the end.
  expectThrowsMessage([&] { move.mNode.addControlFrame(11); },
                      "CameraMoveNode::addControlFrame, invalid index");
  expectThrowsMessage([&] { move.mNode.addControlFrame(-1); },
                      "CameraMoveNode::addControlFrame, invalid index");
  // Frame 5 is inside the move but no control frame stands on it, which gives null rather than an
  // exception.
  EXPECT_EQ(nullptr, move.mNode.removeControlFrame(5));
  EXPECT_EQ(nullptr, move.mNode.removeControlFrame(-1));
  move.mNode.extendAtStart(0);
  move.mNode.extendAtEnd(-2);
  move.mNode.insertFrames(-1, 3);
  // The span of index 0 is the first frame alone. Its count has to stay 1, so nothing can be
  // inserted there.
  move.mNode.insertFrames(0, 3);
  move.mNode.insertFrames(3, 3);
  move.mNode.insertFrames(1, 0);
  move.mNode.removeFrames(1, -1);
  move.mNode.removeFrames(-1, 1);
  move.mNode.removeFrames(7, 1);
  // A focal length of no camera: saved, the project would never open again.
  for (const double bad : {0.0, -3.0, std::nan(""), HUGE_VAL}) {
    // The index is valid, so the value alone causes the exception. Zero, a negative number, NaN
    // and infinity cover the ways to miss "finite and above 0".
    expectThrowsMessage([&] { move.mNode.setControlFrameFocalLength(1, bad); },
                        "CameraMoveNode::setControlFrameFocalLength, invalid focal length");
    EXPECT_NE(bad, move.mNode.getControlFrameFocalLength(1));
  }
  EXPECT_EQ((std::vector<int>{0, 4, 10}), controlFramePositions(move.mNode));
  EXPECT_EQ("", move.mLog.text().toStdString());
  EXPECT_EQ("none", move.released());

  // A move of one frame has one control frame, and so no span in which another could be
  // interpolated. Removing it would leave a move without frames.
  CameraMoveNode single(720, 576, 1, 2.0, 25.0);
  expectThrowsMessage(
      [&] { single.addControlFrame(0); },
      "CameraMoveNode::addControlFrame - There must be at least 2 control frames to "
      "start with when adding a control frame");
  EXPECT_EQ(nullptr, single.removeControlFrame(0));
  EXPECT_EQ(1, single.getControlFrameCount());
}

}  // namespace
}  // namespace marquelle::app::models
