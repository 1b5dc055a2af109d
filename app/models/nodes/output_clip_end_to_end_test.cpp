// Whole renders of the synthetic nodal clip through the background and output clip nodes: the
// files, rows and announcements of each clip, and its frames against the source and against a
// direct render of the panorama. Each render hands its reports from the renderer's worker to the
// GUI thread, so this runs under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/models/clips/video_clip.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/output_clip_node.h"
#include "app/models/nodes/renderable_node.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/streams_node.h"
#include "core/clip/analysis_results.h"
#include "core/clip/render_state.h"
#include "core/movie/image_sequence_movie.h"
#include "core/movie/video_descriptor.h"
#include "core/render/blend_strategies.h"
#include "core/utils/sequence_pattern.h"
#include "testing/nodal_scene.h"
#include "testing/render_clips.h"
#include "testing/rendered_image.h"
#include "testing/signal_log.h"
#include "testing/temporary_directory.h"
#include "testing/true_camera_move.h"

namespace marquelle::app::models {
namespace {

namespace state = core::clip::render_state;
using marquelle::testing::readRendered;

// A scene over a clip of its own.
using marquelle::testing::NodalScene;

// The synthetic nodal clip of 12 frames of 160 × 120 on disk, analysed by its true steps, in a
// scene whose "Original Camera Move" the clips render.
class EndToEnd : public ::testing::Test {
 protected:
  static constexpr int kClipFrames = 12;
  static constexpr double kDegree = M_PI / 180.0;

  EndToEnd() {
    mSpec = testing::makeSteadyClip(160, 120, kClipFrames, testing::NodalPose{}, 1.0 * kDegree,
                                    0.3 * kDegree, 0.1 * kDegree);
    mMove = testing::fillNodalScene(*mScene, mSpec, mDirectory.file("source"));
  }

  // Renders the whole clip and waits for its end; the positions announced, in order.
  std::vector<int> renderAll(RenderableNode& node) {
    std::vector<int> announced;
    const QMetaObject::Connection connection =
        QObject::connect(&node, &RenderableNode::movieFrameAdded, [&](std::vector<int> frames) {
          announced.insert(announced.end(), frames.begin(), frames.end());
        });
    EXPECT_TRUE(node.canRender());
    node.render();
    EXPECT_TRUE(testing::processEventsUntil([&] { return !node.isRendering(); }, 120.0));
    QObject::disconnect(connection);
    return announced;
  }

  template <class Node>
  std::shared_ptr<Node> makeClip(CameraMoveNode& move, const std::string& name, int methodId) {
    auto node = std::make_shared<Node>();
    move.addChild(node);
    typename Node::Properties properties = node->getProperties();
    properties.mFilename = core::utils::Pathname(mDirectory.file(name));
    properties.mToolset.mStrategy = methodId == 4 ? core::render::getSourceFrameStrategies()[0]
                                                  : core::render::getBackgroundBlendStrategies()[0];
    properties.mToolset.mPerformanceConfig.mNumberOfThreads = 2;
    node->setProperties(properties);
    return node;
  }

  std::string rendered(const std::string& name, int number) const {
    return mDirectory.file(name + "/" + core::utils::formatString("%02d.tif", number));
  }

  testing::TemporaryDirectory mDirectory;
  testing::NodalClipSpec mSpec;
  std::shared_ptr<NodalScene> mScene = std::make_shared<NodalScene>();
  std::shared_ptr<CameraMoveNode> mMove;
};

TEST_F(EndToEnd, BackgroundAndOutputClipsOfTheOriginalMoveGiveBackTheSource) {
  struct Case {
    const char* name;
    int methodId;
  };
  for (const Case c : {Case{"background", 1}, Case{"output", 4}}) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<RenderableNode> node =
        c.methodId == 1 ? std::shared_ptr<RenderableNode>(makeClip<BackgroundClipNode>(*mMove, c.name, 1))
                        : std::shared_ptr<RenderableNode>(makeClip<OutputClipNode>(*mMove, c.name, 4));
    std::vector<int> all(kClipFrames);
    for (int k = 0; k < kClipFrames; ++k) all[k] = k;
    EXPECT_EQ(all, renderAll(*node));
    ASSERT_NE(nullptr, node->getLastProgressUpdate());
    EXPECT_EQ(state::kComplete, node->getLastProgressUpdate()->mState);
    ASSERT_NE(nullptr, node->getVideoClipModel());
    EXPECT_EQ(kClipFrames, node->getVideoClipModel()->getFrameCount());
    EXPECT_TRUE(node->isComplete());
    // The images' side file records what they are, for a reader that cannot open them.
    core::movie::VideoDescriptor side;
    side.mFrameRate = 0.0;
    core::movie::readVideoDescriptor(
        core::movie::ImageSequenceMovie::sideFilePath(
            mDirectory.file(c.name), node->getOutputClipProperties().mImageFileSpec),
        side);
    EXPECT_EQ(160, side.mFrameWidth);
    EXPECT_EQ(120, side.mFrameHeight);
    EXPECT_DOUBLE_EQ(160.0 / 120.0, side.mFrameAspectRatio);
    EXPECT_DOUBLE_EQ(mMove->getFps(), side.mFrameRate);
    for (int k = 0; k < kClipFrames; ++k) {
      SCOPED_TRACE(k);
      const core::image::Image<float, 3> image = readRendered(rendered(c.name, k + 1));
      ASSERT_EQ(160, image.width());
      // The source file's own bytes, where the renders can reach (not the outer half pixel).
      const std::vector<std::uint8_t> bytes = testing::renderFrame(mSpec, k);
      core::image::Image<float, 3> source(160, 120);
      for (int p = 0; p < 160 * 120; ++p) {
        for (int ch = 0; ch < 3; ++ch) source.view().plane(ch)[p] = bytes[3 * p + ch] / 255.0f;
      }
      const std::vector<char> inside = testing::erodedMask(
          testing::coveredPixels(mSpec, testing::trueRotation(mSpec, k), mSpec.poses[k].focalLength,
                                 160, 120),
          160, 120, 1);
      EXPECT_LT(testing::compareImages(image.view(), source.view(), inside).mMeanAbsolute,
                3.0 / 255);
    }

    // A lost file: the next render does only it.
    const auto untouched = std::filesystem::last_write_time(rendered(c.name, 4));
    std::filesystem::remove(rendered(c.name, 5));
    node->resetClip();
    EXPECT_EQ((std::vector<int>{4}), renderAll(*node));
    EXPECT_TRUE(std::filesystem::exists(rendered(c.name, 5)));
    EXPECT_EQ(untouched, std::filesystem::last_write_time(rendered(c.name, 4)));
    EXPECT_EQ(state::kComplete, node->getLastProgressUpdate()->mState);
  }
}

TEST_F(EndToEnd, AMoveOfItsOwnSeesThePanoramaAsADirectRenderDoes) {
  // Yaws either way at the ends, a roll at the end: the frames between are interpolated.
  auto move = std::make_shared<CameraMoveNode>(160, 120, 5, mSpec.poses[0].focalLength, 25.0);
  mScene->addChild(move);
  const core::geometry::Quaternion start(core::geometry::Point3<double>(0, 1, 0), -2.0 * kDegree);
  const core::geometry::Quaternion end =
      core::geometry::Quaternion(core::geometry::Point3<double>(0, 1, 0), 8.0 * kDegree) *
      core::geometry::Quaternion(core::geometry::Point3<double>(0, 0, 1), 5.0 * kDegree);
  move->setRotation(0, start);
  move->setRotation(move->getControlFrameCount() - 1, end);
  // Nearest frame: every pixel some source frame covers is rendered.
  auto output = makeClip<BackgroundClipNode>(*move, "own", 1);
  EXPECT_EQ(5u, renderAll(*output).size());
  for (int f = 0; f < 5; ++f) {
    SCOPED_TRACE(f);
    const core::geometry::Quaternion rotation = move->getRotation(f);
    const double focal = move->getFocalLength(f);
    const core::image::Image<float, 3> image =
        readRendered(mDirectory.file("own/" + core::utils::formatString("%d.tif", f + 1)));
    ASSERT_EQ(160, image.width());
    const std::vector<char> mask = testing::erodedMask(
        testing::coveredPixels(mSpec, rotation, focal, 160, 120), 160, 120, 1);
    const testing::ImageError error = testing::compareImages(
        image.view(), testing::renderDirect(rotation, focal, 160, 120).view(), mask);
    EXPECT_GT(error.mPixels, 160 * 120 / 2);
    EXPECT_LT(error.mMeanAbsolute, 6.0 / 255);
  }
}

}  // namespace
}  // namespace marquelle::app::models
