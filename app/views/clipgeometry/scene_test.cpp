// The 3-D panel's composite scene over clip geometry scenes without clips: the depth slices it
// hands out as children come and go, children added twice, the relay of the children's
// updateDue, the switch following each child's visibility in an update traversal, the depth
// order operations, and the picking of per-frame callbacks along a hit. Then one clip geometry
// scene over a project's analysed clip of the synthetic nodal clip: the chain of frames placed by
// the analysed rotations, the depth band and order, hidden frames, the frames handed to the frame
// getter, and results whose focal lengths are no usable numbers.

#include "app/views/clipgeometry/scene.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <fstream>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSignalSpy>
#include <osg/FrameStamp>
#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osgUtil/UpdateVisitor>

#include "app/models/clips/camera_move.h"
#include "app/models/clips/video_clip_model.h"
#include "app/views/frames/frame_getter.h"
#include "core/exception/exception.h"
#include "testing/clip_project.h"
#include "testing/exception_expectations.h"
#include "testing/nodal_accuracy.h"
#include "testing/nodal_clip.h"
#include "testing/scripted_clip.h"
#include "testing/temporary_directory.h"
#include "testing/true_camera_move.h"
#include "testing/update_traversal.h"
#include "testing/wait.h"

namespace marquelle::app::views {
namespace {

ClipGeometryScenePtr newChild() { return std::make_shared<ClipGeometryScene>(nullptr); }

void expectRange(const ClipGeometryScene& child, double nearDistance, double farDistance) {
  EXPECT_TRUE(child.hasDistanceRange());
  EXPECT_NEAR(child.getMinDistance(), nearDistance, 1e-12);
  EXPECT_NEAR(child.getMaxDistance(), farDistance, 1e-12);
}

void update(osg::Node& root) {
  osgUtil::UpdateVisitor visitor;
  osg::ref_ptr<osg::FrameStamp> stamp = new osg::FrameStamp;
  stamp->setFrameNumber(1);
  visitor.setFrameStamp(stamp.get());
  root.accept(visitor);
}

TEST(CompositeScene, ChildrenShareTheDepthRangeFirstNearest) {
  Scene scene;
  scene.setDistanceRange(2.0, 15.0);
  const ClipGeometryScenePtr first = newChild();
  const ClipGeometryScenePtr second = newChild();
  scene.addChild(first);
  expectRange(*first, 2.0, 14.87);
  scene.addChild(second);
  expectRange(*first, 2.0, 8.435);
  expectRange(*second, 8.5, 14.935);

  scene.bringToFront(1);
  expectRange(*second, 2.0, 8.435);
  expectRange(*first, 8.5, 14.935);
  scene.sendToBack(0);
  expectRange(*first, 2.0, 8.435);
  scene.moveChild(1, 0);
  expectRange(*second, 2.0, 8.435);

  scene.removeChild(second);
  expectRange(*first, 2.0, 14.87);
  // The removed child keeps what it had; it is no longer the composite's.
  expectRange(*second, 2.0, 8.435);

  scene.clearDistanceRange();
  EXPECT_FALSE(first->hasDistanceRange());
  EXPECT_FALSE(scene.hasDistanceRange());
}

TEST(CompositeScene, AChildAddedBeforeTheRangeKeepsItsOwnUntilTheRangeIsSet) {
  Scene scene;
  const ClipGeometryScenePtr child = newChild();
  scene.addChild(child);
  EXPECT_FALSE(child->hasDistanceRange());
  scene.setDistanceRange(2.0, 15.0);
  expectRange(*child, 2.0, 14.87);
  // A range whose ends are swapped is the children's to refuse.
  EXPECT_THROW(scene.setDistanceRange(15.0, 2.0), core::exception::Exception);
}

TEST(CompositeScene, AChildAddedTwiceIsRemovedWithBothEntriesAndReportsOnce) {
  Scene scene;
  const ClipGeometryScenePtr child = newChild();
  const ClipGeometryScenePtr other = newChild();
  scene.addChild(child);
  scene.addChild(other);
  scene.addChild(child);
  ASSERT_EQ(scene.getChildren().size(), 3u);
  ASSERT_EQ(scene.getRoot()->asGroup()->getNumChildren(), 3u);

  QSignalSpy due(&scene, &SceneGraphManager::updateDue);
  emit child->updateDue();
  EXPECT_EQ(due.count(), 1);

  scene.removeChild(child);
  ASSERT_EQ(scene.getChildren().size(), 1u);
  EXPECT_EQ(scene.getChildren()[0].scene, other);
  ASSERT_EQ(scene.getRoot()->asGroup()->getNumChildren(), 1u);
  EXPECT_EQ(scene.getRoot()->asGroup()->getChild(0), other->getRoot().get());
  EXPECT_EQ(due.count(), 2);  // the removal's own report
  emit child->updateDue();
  EXPECT_EQ(due.count(), 2);
  emit other->updateDue();
  EXPECT_EQ(due.count(), 3);
}

TEST(CompositeScene, TheSwitchFollowsEachChildsVisibilityByIdentity) {
  Scene scene;
  const ClipGeometryScenePtr first = newChild();
  const ClipGeometryScenePtr second = newChild();
  scene.addChild(first);
  scene.addChild(second);
  QSignalSpy due(&scene, &SceneGraphManager::updateDue);
  scene.setChildVisible(1, false);
  scene.setChildVisible(1, false);
  scene.setChildVisible(7, true);
  EXPECT_EQ(due.count(), 1);
  // The order of depth changes; the switch children and their values follow the entries.
  scene.bringToFront(1);
  osg::ref_ptr<osg::Node> root = scene.getRoot();
  update(*root);
  auto* switchNode = static_cast<osg::Switch*>(root.get());
  EXPECT_TRUE(switchNode->getChildValue(first->getRoot().get()));
  EXPECT_FALSE(switchNode->getChildValue(second->getRoot().get()));
  ASSERT_NE(scene.findChild(second->getRoot().get()), nullptr);
  EXPECT_EQ(scene.findChild(second->getRoot().get())->scene, second);
  EXPECT_EQ(scene.findChild(root.get()), nullptr);
}

TEST(ClipGeometryScenePicking, TheFirstFrameCallbackAboveEachHitIsCollected) {
  ClipGeometryScene clipScene(nullptr);
  auto frame = std::make_shared<Frame>(4, nullptr, 1.0);
  osg::ref_ptr<osg::MatrixTransform> frameNode = new osg::MatrixTransform;
  osg::ref_ptr<ClipGeometryScene::ClipNodeCB> callback =
      new ClipGeometryScene::ClipNodeCB(&clipScene, frame);
  frameNode->setUpdateCallback(callback.get());
  osg::ref_ptr<osg::Geode> picture = new osg::Geode;
  frameNode->addChild(picture.get());
  osg::ref_ptr<osg::Geode> elsewhere = new osg::Geode;

  osgUtil::LineSegmentIntersector::Intersections hits;
  osgUtil::LineSegmentIntersector::Intersection onFrame;
  onFrame.ratio = 0.25;
  onFrame.nodePath = {clipScene.getRoot().get(), frameNode.get(), picture.get()};
  osgUtil::LineSegmentIntersector::Intersection onNothing;
  onNothing.ratio = 0.5;
  onNothing.nodePath = {elsewhere.get()};
  hits.insert(onFrame);
  hits.insert(onNothing);
  std::vector<ClipGeometryScene::ClipNodeCB*> callbacks;
  ClipGeometryScene::collectClipNodeCallbacks(hits, callbacks);
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_EQ(callbacks[0]->getScene(), &clipScene);
  EXPECT_EQ(callbacks[0]->getFrame()->getNumber(), 4);
}

TEST(ClipGeometryScenePicking, ADepthBandReportsAndIsDroppedOnRequest) {
  ClipGeometryScene clipScene(nullptr);
  QSignalSpy due(&clipScene, &SceneGraphManager::updateDue);
  clipScene.requestUpdate();
  EXPECT_EQ(due.count(), 0);
  EXPECT_THROW(clipScene.setDistanceRange(3.0, 2.0), core::exception::Exception);
  EXPECT_FALSE(clipScene.hasDistanceRange());
  clipScene.setDistanceRange(2.0, 3.0);
  EXPECT_EQ(due.count(), 1);
  clipScene.requestUpdate();
  EXPECT_FALSE(clipScene.hasDistanceRange());
  EXPECT_EQ(due.count(), 2);
}

// ---------------------------------------------------------------------------------------------
// One clip geometry scene over an analysed clip

constexpr int kClipFrames = 12;
constexpr double kDegree = M_PI / 180.0;

marquelle::testing::NodalClipSpec nodalSpec() {
  marquelle::testing::NodalPose start;
  start.yaw = 0.2;
  start.pitch = 0.1;
  start.roll = 0.05;
  marquelle::testing::NodalClipSpec spec = marquelle::testing::makeSteadyClip(
      320, 240, kClipFrames, start, 4.0 * kDegree, 1.5 * kDegree, 0.7 * kDegree);
  spec.supersampling = 1;
  return spec;
}

// Every matrix transform below the node holds finite numbers.
class FiniteMatrices : public osg::NodeVisitor {
 public:
  FiniteMatrices() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
  void apply(osg::Transform& node) override {
    if (auto* transform = node.asMatrixTransform()) {
      const osg::Matrixd& m = transform->getMatrix();
      for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
          if (!std::isfinite(m(row, column))) ++mNotFinite;
    }
    traverse(node);
  }
  int mNotFinite = 0;
};

class ClipScene : public ::testing::Test {
 protected:
  // The scenes' getters run at the test's own priority: their answers are waited for, and a
  // loaded machine can keep an idle-scheduled thread from running for longer than any wait.
  static void SetUpTestSuite() { FrameGetter::setIdleSchedulingUsed(false); }
  static void TearDownTestSuite() { FrameGetter::setIdleSchedulingUsed(true); }

  ClipScene() {
    const std::string frames = (dir.path() / "frames").string();
    std::filesystem::create_directories(frames);
    marquelle::testing::writeClip(spec, frames);
    project = std::make_unique<marquelle::testing::ClipProject>(frames);
    results.update(marquelle::testing::trueSteps(spec), true, true);
    core::clip::AnalysisResults given = results;
    project->mAnalysis->setAnalysisResults(given);
    clip = project->mAnalysis->getVideoClipModel();
  }

  marquelle::testing::NodalClipSpec spec = nodalSpec();
  marquelle::testing::TemporaryDirectory dir;
  std::unique_ptr<marquelle::testing::ClipProject> project;
  core::clip::AnalysisResults results;
  models::VideoClipModel* clip = nullptr;

  // The clip's frame files, in the order of its frames.
  std::vector<std::filesystem::path> frameFiles() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "frames"))
      if (entry.path().extension() == ".png") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  // Leaves a file that is no picture in place of the frame's.
  static void makeUnreadable(const std::filesystem::path& file) {
    std::ofstream damaged(file, std::ios::binary | std::ios::trunc);
    damaged << "no picture in here";
  }
};

TEST_F(ClipScene, ChainsOneFramePerRowPlacedWhereTheAnalysedRotationsPutThem) {
  ASSERT_NE(clip, nullptr);
  ASSERT_EQ(clip->getFrameCount(), kClipFrames);
  ClipGeometryScene scene(clip);
  marquelle::testing::updateTraversal(scene.getRoot().get());
  std::vector<int> order(kClipFrames);
  for (int i = 0; i < kClipFrames; ++i) order[i] = i;
  EXPECT_EQ(scene.getZOrder(), order);
  EXPECT_EQ(scene.getFrameCount(), kClipFrames);
  for (int k = 0; k < kClipFrames; ++k) {
    osg::MatrixTransform* node = scene.getFrameNode(k);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->getNumParents(), 1u);
    EXPECT_EQ(node->getParent(0),
              k == 0 ? scene.getRoot()->asGroup()->getChild(0) : scene.getFrameNode(k - 1));
    EXPECT_EQ(scene.getFrame(k)->getNumber(), k);
    // The frame's optical axis in the world: what the truth's turn from frame 0 to k makes of it.
    const osg::Vec3d axis = osg::Vec3d(0.0, 0.0, 1.0) * node->getWorldMatrices().front();
    const marquelle::testing::Matrix3 turn = marquelle::testing::trueTurn(spec, 0, k);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(axis[i], turn[i][2], 1e-6) << "frame " << k;
    EXPECT_NEAR(scene.getFocalLength(k), spec.poses[k].focalLength, 1e-9);
    ASSERT_NE(scene.getFocalLengthNode(k), nullptr);
    EXPECT_NEAR(scene.getFocalLengthNode(k)->getMatrix().getTrans().z(), scene.getFocalLength(k),
                1e-6);
    ASSERT_NE(scene.getOverlayNode(k), nullptr);
    // Without a band every frame lies on its own focal plane.
    EXPECT_TRUE(dynamic_cast<osg::MatrixTransform*>(node->getChild(0)->asGroup()->getChild(0))
                    ->getMatrix()
                    .isIdentity());
    // Synchronous loading read the frame's own picture.
    EXPECT_EQ(scene.getFrameImage(k)->s(), 320);
  }
  EXPECT_THROW(scene.getFrame(kClipFrames), std::out_of_range);
  EXPECT_THROW(scene.setFrameStyle(-1, 3), std::out_of_range);
}

TEST_F(ClipScene, TheDepthBandStepsThroughTheVisibleFramesAndParksHiddenOnesFar) {
  ClipGeometryScene scene(clip);
  for (int k = 4; k < kClipFrames; ++k) scene.hideFrame(k);
  struct Case {
    double nearDistance, farDistance;
    std::vector<double> distances;
    double overlayOffset;
  };
  for (const Case& row : {Case{2.0, 8.0, {2.0, 3.5, 5.0, 6.5}, 0.1},
                          Case{2.0, 2.4, {2.0, 2.1, 2.2, 2.3}, 0.05}}) {
    scene.setDistanceRange(row.nearDistance, row.farDistance);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(scene.getFrameDistance(k), row.distances[k], 1e-6);
    for (int k = 4; k < kClipFrames; ++k) EXPECT_NEAR(scene.getFrameDistance(k), row.farDistance, 1e-6);
    EXPECT_NEAR(scene.getOverlayOffset(), row.overlayOffset, 1e-6);
  }
  scene.setDistanceRange(2.0, 8.0);
  scene.hideFrame(1);
  EXPECT_NEAR(scene.getFrameDistance(1), 8.0, 1e-6);
  EXPECT_NEAR(scene.getFrameDistance(2), 4.0, 1e-6);
  // The scale node brings frame 2's plane from its focal length to its distance.
  marquelle::testing::updateTraversal(scene.getRoot().get());
  auto* scale = dynamic_cast<osg::MatrixTransform*>(
      scene.getFrameNode(2)->getChild(0)->asGroup()->getChild(0));
  ASSERT_NE(scale, nullptr);
  EXPECT_NEAR(scale->getMatrix()(0, 0), 4.0 / spec.poses[2].focalLength, 1e-6);
  marquelle::testing::expectThrowsMessage([&] { scene.setDistanceRange(3.0, 2.0); },
                                          "Min distance must not be greater than maxDistance");
  EXPECT_NEAR(scene.getMinDistance(), 2.0, 1e-12);
}

TEST_F(ClipScene, FramesMoveToTheFrontOrBackAndAFrameInPlaceReportsNothing) {
  ClipGeometryScene scene(clip);
  QSignalSpy due(&scene, &SceneGraphManager::updateDue);
  scene.bringToFront(3);
  EXPECT_EQ(std::vector<int>(scene.getZOrder().begin(), scene.getZOrder().begin() + 4),
            (std::vector<int>{3, 0, 1, 2}));
  EXPECT_EQ(due.count(), 1);
  scene.bringToFront(3);
  EXPECT_EQ(due.count(), 1);
  scene.sendToBack(0);
  EXPECT_EQ(std::vector<int>(scene.getZOrder().begin(), scene.getZOrder().begin() + 3),
            (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(scene.getZOrder().back(), 0);
  EXPECT_EQ(scene.getZOrderPosition(0), kClipFrames - 1);
  EXPECT_EQ(due.count(), 2);
  scene.sendToBack(0);
  EXPECT_EQ(due.count(), 2);
  scene.removeFromZOrder(5);
  marquelle::testing::expectThrowsMessage([&] { scene.moveInZOrder(5, 0); },
                                          "frame must be somewhere in the zorder");
}

TEST_F(ClipScene, AClipWithoutACameraMoveIsRefusedAndThePreviousClipKept) {
  models::VideoClipModel* plain = project->mAnalysable->getVideoClipModel();
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(plain->getCameraMove(), nullptr);
  ClipGeometryScene scene(clip);
  marquelle::testing::expectThrowsMessage(
      [&] { scene.setClipModel(plain); },
      "ClipGeometryScene::setClipModel - clip requires a camera ");
  EXPECT_EQ(scene.getClipModel(), clip);
  EXPECT_EQ(scene.getFrameCount(), kClipFrames);
  // The same clip again changes nothing and reports nothing.
  QSignalSpy due(&scene, &SceneGraphManager::updateDue);
  scene.setClipModel(clip);
  EXPECT_EQ(due.count(), 0);
}

TEST_F(ClipScene, RemovedAndAddedFramesKeepTheChainAndTheOrder) {
  ClipGeometryScene scene(clip);
  const FramePtr third = scene.getFrame(2);
  scene.handleFrameRemoved(1, 1);
  ASSERT_EQ(scene.getZOrder().size(), static_cast<size_t>(kClipFrames - 1));
  EXPECT_EQ(scene.getZOrder()[1], 1);
  EXPECT_EQ(third->getNumber(), 1);
  EXPECT_EQ(scene.getFrame(1), third);
  EXPECT_EQ(scene.getFrameNode(1)->getParent(0), scene.getFrameNode(0));
  scene.handleFrameAdded(1, 1);
  ASSERT_EQ(scene.getZOrder().size(), static_cast<size_t>(kClipFrames));
  for (int i = 0; i < kClipFrames; ++i) EXPECT_EQ(scene.getZOrder()[i], i);
  EXPECT_EQ(third->getNumber(), 2);
  EXPECT_EQ(scene.getFrameNode(1)->getParent(0), scene.getFrameNode(0));
  EXPECT_EQ(scene.getFrameNode(2)->getParent(0), scene.getFrameNode(1));
}

TEST_F(ClipScene, AFrameHiddenWhileItsImageLoadsIsNotWaitedForAndShowsNoImage) {
  ClipGeometryScene scene(clip, 2.0f, ClipGeometryScene::FrameState(), {}, false);
  ASSERT_NE(scene.getFrameGetter(), nullptr);
  EXPECT_EQ(scene.getFrameGetter()->getName(), "Clip Geometry frame getter");
  scene.hideFrame(5);
  EXPECT_EQ(scene.getPendingFrames().count(5), 0u);
  // Every other frame arrives; nothing stays pending for the hidden one.
  EXPECT_TRUE(marquelle::testing::waitUntil(
      [&] {
        QCoreApplication::processEvents();
        return scene.getPendingFrames().empty();
      },
      60.0));
  marquelle::testing::updateTraversal(scene.getRoot().get());
  EXPECT_EQ(scene.getFrameImage(5)->s(), 320);
  EXPECT_EQ(scene.getFrameImage(5)->getPixelFormat(), static_cast<GLenum>(GL_ALPHA));
  EXPECT_EQ(scene.getFrameImage(4)->getPixelFormat(), static_cast<GLenum>(GL_RGB));
}

// A frame whose file is no picture has no image to come: its request ends, the frame keeps the
// placeholder, and whoever waits for the pending frames (the Direct Renderer) is not held.
TEST_F(ClipScene, AnUnreadableFrameEndsItsRequestShowingThePlaceholder) {
  constexpr int kUnreadable = 3;
  const std::vector<std::filesystem::path> files = frameFiles();
  ASSERT_EQ(static_cast<int>(files.size()), kClipFrames);
  makeUnreadable(files[kUnreadable]);
  ClipGeometryScene scene(clip, 2.0f, ClipGeometryScene::FrameState(), {}, false);
  // The getter serves its requests in order and its answers arrive in order: once the frames
  // after the unreadable one have come, its own answer has been taken too.
  const auto onlyTheUnreadableIsLeft = [&] {
    QCoreApplication::processEvents();
    const std::set<int>& pending = scene.getPendingFrames();
    return pending.empty() || (pending.size() == 1 && *pending.begin() == kUnreadable);
  };
  ASSERT_TRUE(marquelle::testing::waitUntil(onlyTheUnreadableIsLeft, 60.0));
  QCoreApplication::processEvents();
  EXPECT_TRUE(scene.getPendingFrames().empty());
  marquelle::testing::updateTraversal(scene.getRoot().get());
  EXPECT_EQ(scene.getFrameImage(kUnreadable)->getPixelFormat(), static_cast<GLenum>(GL_ALPHA));
  EXPECT_EQ(scene.getFrameImage(kUnreadable + 1)->getPixelFormat(), static_cast<GLenum>(GL_RGB));
}

// Counts the queued calls delivered to the object it filters: the frame getter's answers.
struct DeliveredAnswers : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) ++count;
    return false;
  }
};

// The frame getter's answers are queued: they may arrive after the clip lost frames or the scene
// was refilled. Each change comes right after the scene queued every frame, so that answers for
// the old numbering are still on their way; none may reach a frame the scene no longer holds
// under that number, and every frame the scene keeps still gets its own picture.
TEST_F(ClipScene, AnswersForFramesTheSceneNoLongerHoldsAreDropped) {
  struct Case {
    const char* name;
    std::function<void(ClipGeometryScene&)> change;
    int frames;
    // A getter that goes on serves every request queued before the change, removed frames too.
    bool getterKept;
  };
  const std::vector<Case> cases = {
      {"the last frames removed", [](ClipGeometryScene& s) { s.handleFrameRemoved(6, 6); }, 6, true},
      {"a front frame removed", [](ClipGeometryScene& s) { s.handleFrameRemoved(1, 1); },
       kClipFrames - 1, true},
      {"the scene emptied and refilled",
       [this](ClipGeometryScene& s) {
         s.setClipModel(nullptr);
         QCoreApplication::processEvents();
         s.setClipModel(clip);
       },
       kClipFrames, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ClipGeometryScene scene(clip, 2.0f, ClipGeometryScene::FrameState(), {}, false);
    const int queued = static_cast<int>(scene.getPendingFrames().size());
    ASSERT_GT(queued, 0);
    // The getter's answers are counted as they are delivered to the scene: none can have been
    // delivered yet, however many the getter has announced already.
    DeliveredAnswers answered;
    scene.installEventFilter(&answered);
    row.change(scene);
    ASSERT_EQ(static_cast<int>(scene.getZOrder().size()), row.frames);
    EXPECT_TRUE(marquelle::testing::waitUntil(
        [&] {
          QCoreApplication::processEvents();
          return scene.getPendingFrames().empty() && (!row.getterKept || answered.count >= queued);
        },
        60.0));
    QCoreApplication::processEvents();
    marquelle::testing::updateTraversal(scene.getRoot().get());
    for (int k = 0; k < row.frames; ++k) {
      EXPECT_EQ(scene.getFrame(k)->getNumber(), k);
      EXPECT_EQ(scene.getFrameImage(k)->getPixelFormat(), static_cast<GLenum>(GL_RGB))
          << "frame " << k;
    }
  }
}

// A failed load is answered with the frame itself: by the time the answer arrives the frame may
// stand for another number, and that number's request may belong to another frame. Every file is
// unreadable here, so that no request ends by an image, and no event is processed until the end:
// the getter's own answers wait in the queue while the slot is called by hand.
TEST_F(ClipScene, AFailureEndsTheRequestOfTheFrameItNamesUnderItsNumberNow) {
  const std::vector<std::filesystem::path> files = frameFiles();
  ASSERT_EQ(static_cast<int>(files.size()), kClipFrames);
  for (const std::filesystem::path& file : files) makeUnreadable(file);
  ClipGeometryScene scene(clip, 2.0f, ClipGeometryScene::FrameState(), {}, false);
  for (const int n : {1, 2, 3, 4}) ASSERT_EQ(scene.getPendingFrames().count(n), 1u) << n;
  const FramePtr removed = scene.getFrame(1);
  const FramePtr moved = scene.getFrame(3);
  scene.handleFrameRemoved(1, 1);
  ASSERT_EQ(moved->getNumber(), 2);
  const std::set<int> before = scene.getPendingFrames();
  scene.handleFrameFailed(removed);
  EXPECT_EQ(scene.getPendingFrames(), before) << "a frame the scene no longer holds";
  scene.handleFrameFailed(moved);
  EXPECT_EQ(scene.getPendingFrames().count(2), 0u);
  EXPECT_EQ(scene.getPendingFrames().count(3), 1u) << "the frame that took the old number";
  // The getter's answers, whichever numbers the frames had when it gave them, end every request.
  EXPECT_TRUE(marquelle::testing::waitUntil(
      [&] {
        QCoreApplication::processEvents();
        return scene.getPendingFrames().empty();
      },
      60.0));
}

// A hand-edited project can give a clip focal lengths and turns that are no usable numbers.
class UnusableMove : public models::CameraMove {
 public:
  explicit UnusableMove(double focalLength) : mFocalLength(focalLength) {}
  osg::Matrixd getRelativeTransform(int, int) override {
    osg::Matrixd matrix;
    matrix(0, 0) = std::nan("");
    return matrix;
  }
  osg::Matrixd getOriginTransform() override { return osg::Matrixd(); }
  double getFocalLength(int) override { return mFocalLength; }

 private:
  double mFocalLength;
};

class UnusableClip : public marquelle::testing::ScriptedClip {
 public:
  explicit UnusableClip(double focalLength) : ScriptedClip(4, 64, 48), mMove(focalLength) {}
  models::CameraMove* getCameraMove() override { return &mMove; }

 private:
  UnusableMove mMove;
};

TEST(ClipSceneOfUnusableNumbers, GivesFiniteMatricesOnlyWithAndWithoutABand) {
  for (const double focalLength : {0.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    for (const bool band : {false, true}) {
      UnusableClip clip(focalLength);
      ClipGeometryScene scene(&clip);
      if (band) scene.setDistanceRange(2.0, 8.0);
      scene.setShowSpoke(1, true);
      marquelle::testing::updateTraversal(scene.getRoot().get());
      FiniteMatrices check;
      scene.getRoot()->accept(check);
      EXPECT_EQ(check.mNotFinite, 0) << "focal length " << focalLength << ", band " << band;
      EXPECT_TRUE(std::isfinite(scene.getFocalLength(2)));
    }
  }
}

}  // namespace
}  // namespace marquelle::app::views
