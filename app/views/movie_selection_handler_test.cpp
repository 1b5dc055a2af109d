// The base of the views offscreen: the colour conversions, which clip each kind of selected node
// shows, what a change of selection does to the old player and to the view, the count of frames
// followed, the stepping keys with widget focus and through the scene's filter, and the context
// menu, over real nodes of an imported clip and a project made from it.

#include "app/views/movie_selection_handler.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/scene_node.h"
#include "app/views/colours.h"
#include "app/views/movie_selection_handler_with_graphics_view.h"
#include "core/sequence/sequence.h"
#include "testing/clip_project.h"
#include "testing/context_menu.h"
#include "testing/scripted_clip.h"
#include "testing/step_results.h"
#include "testing/temporary_directory.h"
#include "testing/wait.h"

namespace marquelle::app::views {
namespace {

using marquelle::testing::ClipProject;

constexpr int kFrames = 20;
constexpr int kWidth = 320;
constexpr int kHeight = 240;

TEST(Colours, PackAndConvertAsTheSettingsKeepThem) {
  // The expected bytes fit 256 equal steps cut down to an integer: 0.2 * 256 = 51.2 gives 51, and
  // 51 * 65536 + 51 * 256 + 51 = 3355443.
  EXPECT_EQ(3355443, toPackedColour(0.2f, 0.2f, 0.2f));
  EXPECT_EQ(kDefaultBackgroundColour, toPackedColour(0.2f, 0.2f, 0.2f));
  const osg::Vec4 grey = toOsgColour(3355443);
  EXPECT_FLOAT_EQ(0.2f, grey.r());
  EXPECT_FLOAT_EQ(0.2f, grey.g());
  EXPECT_FLOAT_EQ(0.2f, grey.b());
  EXPECT_FLOAT_EQ(1.0f, grey.a());
  // Values past either end are held to 0 or 255, and 1.0 must not come out as 256. NaN needs its
  // own case because converting it to an integer is undefined in C++.
  const struct {
    float value;
    int byte;
  } bytes[] = {{1.0f, 255}, {0.999f, 255}, {1.5f, 255}, {0.0f, 0}, {-0.5f, 0}, {0.5f, 128},
               {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : bytes) EXPECT_EQ(c.byte, toColourByte(c.value)) << c.value;
  // Every byte must survive the way to a float and back, or a stored colour would drift each time
  // it is read and saved.
  for (int b = 0; b <= 255; ++b) ASSERT_EQ(b, toColourByte(fromColourByte(b))) << b;
  // Red in the high byte; alpha travels between Qt and the scene graph but is not packed.
  EXPECT_EQ(0xff0000, toPackedColour(1.0f, 0.0f, 0.0f));
  const QColor translucent(10, 200, 30, 128);
  EXPECT_EQ(translucent, toQColor(toOsgColour(translucent)));
  // 0.1 * 256 = 25.6 gives 25 and 0.9 * 256 = 230.4 gives 230. Rounding 0.1 * 255 = 25.5 upwards
  // would give 26 instead, so this line tells the two ways of conversion apart.
  const osg::Vec4 packed = toOsgColour(toPackedColour(0.1f, 0.5f, 0.9f));
  EXPECT_EQ(QColor(25, 128, 230), toQColor(packed));
}

// The base view with its two refresh points counted, and its protected parts reachable.
class CountingHandler : public MovieSelectionHandler {
 public:
  using MovieSelectionHandler::eventFilter;
  using MovieSelectionHandler::keyPressEvent;
  // The player the view holds now; getPlayable looks it up again from the node, so a test can
  // compare the two.
  models::Playable* player() const { return mPlayable; }

  int updates = 0;
  std::vector<std::pair<int, int>> countChanges;

 protected:
  void updateView() override { ++updates; }
  void frameCountChanged(int previous, int count) override {
    countChanges.emplace_back(previous, count);
    // The base is still called, so a changed count also raises updates through updateView.
    MovieSelectionHandler::frameCountChanged(previous, count);
  }
};

class Selecting : public ::testing::Test {
 protected:
  models::VideoClipModel* importedClip() { return project.mImported->getVideoClipModel(); }
  models::VideoClipModel* projectClip() { return project.mAnalysable->getVideoClipModel(); }
  models::VideoClipModel* shownClip() {
    return handler.player() == nullptr ? nullptr : handler.player()->getClip();
  }

  // Members are destroyed in reverse order: the handler lets go of its player while the project's
  // nodes still exist, and the directory goes last.
  marquelle::testing::TemporaryDirectory dir;
  ClipProject project{dir.path(), kFrames, kWidth, kHeight};
  CountingHandler handler;
};

TEST_F(Selecting, EachKindOfNodeShowsItsClipOrNone) {
  ASSERT_TRUE(project.mStream);
  // The table below tells the imported clip from the project's clip by address, so it would prove
  // nothing if they were the same.
  ASSERT_NE(importedClip(), projectClip());
  framework::BaseNode* controlFrame = project.mStream->child(0).get();
  ASSERT_NE(nullptr, dynamic_cast<models::ControlFrameNode*>(controlFrame));
  const struct {
    const char* kind;
    framework::BaseNode* node;
    models::VideoClipModel* shown;
  } cases[] = {
      {"imported movie", project.mImported.get(), importedClip()},
      {"project", project.mProject.get(), projectClip()},
      {"analysable clip", project.mAnalysable.get(), projectClip()},
      {"analysis without results", project.mAnalysis.get(), projectClip()},
      {"inclusion streams", project.mInclusion.get(), projectClip()},
      {"stream", project.mStream.get(), projectClip()},
      {"control frame", controlFrame, projectClip()},
      {"import root (no movie node)", project.mImportRoot.get(), nullptr},
      {"projects root (no movie node)", project.mProjects.get(), nullptr},
      {"nothing", nullptr, nullptr},
  };
  framework::BaseNode* previous = nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Each node is selected after the one before it, as in a tree, so the cases also cover changes
    // between nodes of one clip and from a clip to none.
    handler.newSelection(c.node, previous);
    EXPECT_EQ(c.shown, shownClip());
    EXPECT_EQ(c.shown == nullptr ? nullptr : c.shown->getPlayable(), handler.getPlayable());
    previous = c.node;
  }
}

TEST_F(Selecting, ANewSelectionStopsTheOldPlayerAndTheSameNodeRefreshesNothing) {
  handler.newSelection(project.mImported.get(), nullptr);
  models::Playable* player = handler.player();
  ASSERT_NE(nullptr, player);
  // A new player without a frame is moved to frame 0.
  EXPECT_TRUE(marquelle::testing::waitUntil([&] {
    // Events are processed inside the wait, as the frame need not be there when newSelection
    // returns.
    QApplication::processEvents();
    return player->getFrame() != nullptr;
  }));
  EXPECT_EQ(0, player->getCurrentIndex());
  // Taken after the first selection has settled, so the comparisons below count only what the
  // later selections add.
  const int updates = handler.updates;
  // The node resolves to the player already held, so setPlayable returns before its refresh.
  handler.newSelection(project.mImported.get(), project.mImported.get());
  EXPECT_EQ(updates, handler.updates);
  EXPECT_EQ(player, handler.player());

  player->play();
  ASSERT_TRUE(player->isPlaying());
  // The import root is no movie node, so the player becomes null; on the way setPlayable stops the
  // one that is playing and refreshes the view once.
  handler.newSelection(project.mImportRoot.get(), project.mImported.get());
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(nullptr, handler.player());
  EXPECT_EQ(updates + 1, handler.updates);
}

TEST_F(Selecting, AChangedFrameCountIsReportedOncePerChange) {
  handler.newSelection(project.mAnalysable.get(), nullptr);
  models::VideoClipModel* clip = shownClip();
  ASSERT_NE(nullptr, clip);
  const core::sequence::Sequence all = clip->getFrameSequence();
  clip->setFrameSequence(core::sequence::Sequence(0, 9));
  // The same ten frames again: the count equals the stored one, so nothing is reported. Together
  // with the changes from 20 to 10 and back, this leaves two entries in the list.
  clip->setFrameSequence(core::sequence::Sequence(0, 9));
  clip->setFrameSequence(all);
  EXPECT_EQ((std::vector<std::pair<int, int>>{{kFrames, 10}, {10, kFrames}}),
            handler.countChanges);
}

TEST_F(Selecting, AProjectWhoseFirstChildIsNoAnalysableClipHasNoPlayer) {
  // A scene over a complete analysis of the clip, as a project's first child.
  auto analysed = std::make_shared<models::Project>(*importedClip(), "analysed");
  // The project's first child is its analysable clip and that clip's first child the analysis; the
  // cast gives null if that layout changes, which the assertion catches.
  auto* analysis = dynamic_cast<models::AnalysisNodeImpl*>(analysed->child(0)->child(0).get());
  ASSERT_NE(nullptr, analysis);
  core::clip::AnalysisResults results = marquelle::testing::completeResults(
      analysis->getVideoClipModel()->getFrameSequence());
  analysis->setAnalysisResults(results);
  auto scene = std::make_shared<models::SceneNode>(*analysis, nullptr, false);
  auto sceneFirst = std::make_shared<models::Project>();
  sceneFirst->addChild(scene);
  // A second way to have no analysable clip: no child at all. These projects die before the
  // fixture's handler, which forgets a selected node through its destroyed signal.
  auto empty = std::make_shared<models::Project>();
  for (models::Project* node : {sceneFirst.get(), empty.get()}) {
    // The imported movie is selected first on every round, so that the null player afterwards
    // comes from the change of node and is not left over from the round before.
    handler.newSelection(project.mImported.get(), nullptr);
    ASSERT_NE(nullptr, handler.player());
    EXPECT_NO_THROW(handler.newSelection(node, project.mImported.get()));
    EXPECT_EQ(nullptr, handler.player());
    EXPECT_EQ(nullptr, handler.getPlayable());
    // A change of the project looks again, and finds none again.
    EXPECT_NO_THROW(emit node->subjectChanged(*node, false));
    EXPECT_EQ(nullptr, handler.player());
  }
}

// A player whose forward steps are counted, over a scripted clip.
class CountingPlayer : public marquelle::testing::ScriptedPlayer {
 public:
  // Only counts and does not move the player, so a test can tell a forward step from a seek and
  // the index stays where it was.
  void stepForward() override { ++steps; }
  int getFrameCount() override { return clip->getFrameCount(); }
  models::VideoClipModel* getClip() override { return clip; }
  // Not owned; null until the SteppingClip that holds this player sets it in its constructor.
  models::VideoClipModel* clip = nullptr;
  int steps = 0;
};

class SteppingClip : public marquelle::testing::ScriptedClip {
 public:
  explicit SteppingClip(int frames = kFrames) : ScriptedClip(frames, kWidth, kHeight) {
    stepping.clip = this;
  }
  // The clip hands out its own member, so the lookup from a node of this clip ends at the counting
  // player.
  models::Playable* getPlayable() override { return &stepping; }
  CountingPlayer stepping;
};

// The base view with a graphics scene, as the frame view has.
class SceneHandler : public MovieSelectionHandlerWithGraphicsView {
 public:
  SceneHandler() : view(new QGraphicsView(this)) {}
  // The scene is a member and dies before the view, which is a child deleted by the base
  // destructor; the view therefore lets go of it first.
  ~SceneHandler() override { view->setScene(nullptr); }
  using MovieSelectionHandlerWithGraphicsView::eventFilter;
  using MovieSelectionHandlerWithGraphicsView::keyPressEvent;
  QGraphicsView* view;
  QGraphicsScene scene;
  int created = 0;

 protected:
  bool createScene() override {
    // Counted so that a test can see whether the scene was made more than once.
    ++created;
    view->setScene(&scene);
    return true;
  }
};

class Stepping : public ::testing::Test {
 protected:
  Stepping() {
    // Enabled twice on purpose: the scene must still be created once, which the first stepping
    // test checks.
    handler.setEnabled(true);
    handler.setEnabled(true);
    handler.newSelection(&node, nullptr);
    // Selecting a player without a frame moves it to frame 0; that seek is dropped here so the
    // tests see only those made by keys.
    player.clearSeeks();
  }
  // Whether the scene's filter took the key, and the seeks it made.
  bool keyThroughScene(int key) {
    // The filter is called directly with the scene as the watched object, so neither focus nor an
    // event loop is needed.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    return handler.eventFilter(&handler.scene, &press);
  }

  SteppingClip clip;
  CountingPlayer& player = clip.stepping;
  marquelle::testing::ClipNode node{&clip, "clip"};
  // Declared last and so destroyed first, while the clip, its player and the node still exist.
  SceneHandler handler;
};

using Seek = marquelle::testing::ScriptedPlayer::Seek;

TEST_F(Stepping, TheSceneFilterStepsInsideTheClipAndPassesTheKeysAtItsEnds) {
  EXPECT_EQ(1, handler.created);
  player.standAt(0);
  EXPECT_FALSE(keyThroughScene(Qt::Key_Left));
  EXPECT_FALSE(keyThroughScene(Qt::Key_Up));
  EXPECT_TRUE(keyThroughScene(Qt::Key_Right));
  EXPECT_TRUE(keyThroughScene(Qt::Key_Down));
  EXPECT_TRUE(keyThroughScene(Qt::Key_Up));
  EXPECT_FALSE(keyThroughScene(Qt::Key_Space));
  // From frame 0, Right seeks 1, Down seeks 2 and Up goes back to 1, each from the index the last
  // seek left. Left and Up at frame 0 and the space key leave no entry.
  EXPECT_EQ((std::vector<Seek>{{1, true, false}, {2, true, false}, {1, true, false}}),
            player.seeks());
  player.clearSeeks();
  player.standAt(kFrames - 1);
  EXPECT_FALSE(keyThroughScene(Qt::Key_Right));
  EXPECT_TRUE(player.seeks().empty());
  // With the widget's focus Right is the player's forward step, at the last frame too.
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  handler.keyPressEvent(&right);
  EXPECT_EQ(1, player.steps);
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  // The forward step above did not move the player, so Left starts from the last index, 19, and
  // seeks 18, which is kFrames - 2.
  handler.keyPressEvent(&left);
  EXPECT_EQ((std::vector<Seek>{{kFrames - 2, true, false}}), player.seeks());
  // At frame 0 Left goes on to the widget.
  player.standAt(0);
  player.clearSeeks();
  QKeyEvent leftAtStart(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  // Accepted beforehand, so that the check below can only hold if the base widget's key handler
  // ignored the event.
  leftAtStart.accept();
  handler.keyPressEvent(&leftAtStart);
  EXPECT_FALSE(leftAtStart.isAccepted());
  EXPECT_TRUE(player.seeks().empty());
}

TEST_F(Stepping, WithoutAPlayerOrFramesTheKeysDoNothing) {
  // This clip has a player but no frames, so the stored count of 0 alone has to turn stepping off.
  SteppingClip empty(0);
  marquelle::testing::ClipNode emptyNode{&empty, "empty"};
  handler.newSelection(&emptyNode, &node);
  EXPECT_FALSE(keyThroughScene(Qt::Key_Right));
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  handler.keyPressEvent(&right);
  EXPECT_EQ(0, empty.stepping.steps);
  // No node means no player, the other reason for keys to do nothing. It also releases the local
  // clip's player before that clip is destroyed.
  handler.newSelection(nullptr, &emptyNode);
  EXPECT_FALSE(keyThroughScene(Qt::Key_Left));
}

TEST_F(Stepping, TheSceneNeverReceivesTheRightButton) {
  for (const QEvent::Type type :
       {QEvent::GraphicsSceneMousePress, QEvent::GraphicsSceneMouseRelease}) {
    QGraphicsSceneMouseEvent right(type);
    // Sets the button that caused the event, which is the one the filter reads. True keeps the
    // event from the scene, while the left button's false lets it through.
    right.setButton(Qt::RightButton);
    EXPECT_TRUE(handler.eventFilter(&handler.scene, &right)) << type;
    QGraphicsSceneMouseEvent left(type);
    left.setButton(Qt::LeftButton);
    EXPECT_FALSE(handler.eventFilter(&handler.scene, &left)) << type;
  }
}

using marquelle::testing::contextMenuOf;

TEST(ContextMenu, TheBaseViewOffersItsBackgroundColourAlone) {
  CountingHandler handler;
  handler.resize(100, 100);
  handler.show();
  // The whole list is compared, so an extra action would fail the test as well as a missing one.
  EXPECT_EQ(QStringList{"Set &Background Colour"}, contextMenuOf(handler));
  // A view that adds nothing shows no menu.
  class Silent : public MovieSelectionHandler {
    // The menu stays empty, so contextMenuEvent returns before opening it.
    void addActions(QMenu*, ActionLookup) override {}
  } silent;
  silent.resize(100, 100);
  silent.show();
  EXPECT_EQ(QStringList{"no menu"}, contextMenuOf(silent));
}

}  // namespace
}  // namespace marquelle::app::views
