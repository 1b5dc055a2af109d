// A real analysis from the project tree: twelve frames of the synthetic nodal clip (320 × 240,
// turning by 1°, 0.4° and 0.2° a frame) measured by the frame-pair analysis on four threads
// through the analyse command and the controller, and measured again after a cancel.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/models/clips/video_clip.h"
#include "app/models/commands/analyse_camera_cmd.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/project.h"
#include "testing/command_runs.h"
#include "testing/nodal_accuracy.h"
#include "testing/nodal_clip.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::models {
namespace {

using framework::Command;
using marquelle::testing::waitForCommandEnd;

constexpr int kFrames = 12;
constexpr double kDegree = M_PI / 180.0;

class RealAnalysis : public ::testing::Test {
 protected:
  RealAnalysis()
      : mSpec(marquelle::testing::makeSteadyClip(
            320, 240, kFrames,
            marquelle::testing::NodalPose{0.2, 0.05, 0.0,
                                          marquelle::testing::focalLengthForFieldOfView(53)},
            1.0 * kDegree, 0.4 * kDegree, 0.2 * kDegree)) {
    const std::string dir = (mDir.path() / "clip").string();
    std::filesystem::create_directories(dir);
    marquelle::testing::writeClip(mSpec, dir, "frame");
    VideoClip clip(std::vector<std::string>{dir});
    mProject = std::make_shared<Project>(clip, "nodal");
    mAnalysis = std::dynamic_pointer_cast<AnalysisNodeImpl>(mProject->child(0)->child(0));
    AnalysisNode::ToolSet tools;
    tools.mToolSet.mNumberOfThreads = 4;
    tools.mToolSet.mPairPause = 0.0;
    mAnalysis->setToolSet(tools);
  }

  framework::CommandPtr analyseCommand() const {
    return mAnalysis
        ->findCommand([](const Command& c) { return typeid(c) == typeid(commands::AnalyseCameraCmd); })
        ->clone();
  }

  // Every measured step lies within a pixel of the truth.
  void expectAccurate(const std::vector<core::analyser::InterFrameRotation>& steps) const {
    for (const core::analyser::InterFrameRotation& step : steps) {
      const int from = step.mFrameNumber1 - 1;
      EXPECT_LE(marquelle::testing::measurePair(mSpec, from, step).mRms, 1.0) << "step " << from;
    }
  }

  marquelle::testing::NodalClipSpec mSpec;
  marquelle::testing::TemporaryDirectory mDir;
  std::shared_ptr<Project> mProject;
  std::shared_ptr<AnalysisNodeImpl> mAnalysis;
  framework::Controller mController{10};
};

TEST_F(RealAnalysis, MeasuresEveryStepWithinAPixel) {
  const framework::CommandPtr command = analyseCommand();
  mController.execute(command);
  ASSERT_TRUE(waitForCommandEnd(*command, 600.0));
  EXPECT_EQ(Command::Executed, command->getState());
  EXPECT_TRUE(mAnalysis->isAnalysisComplete());
  EXPECT_EQ("Analysis", mAnalysis->name().toStdString());
  const auto& steps = mAnalysis->getAnalysisResults().getStepRotations();
  ASSERT_EQ(kFrames - 1u, steps.size());
  expectAccurate(steps);
}

TEST_F(RealAnalysis, ARunAfterACancelMeasuresOnlyThePairsLeft) {
  // The first run pauses two seconds after each pair, so that its pairs cannot all be measured
  // before the cancel, which comes with the first pair's progress (reports reach the window ten
  // times a second): without it a quick machine finished the run first.
  mAnalysis->getToolSet().mToolSet.mPairPause = 2.0;
  const framework::CommandPtr first = analyseCommand();
  QObject context;
  // Cancelled once the first pair is measured.
  QObject::connect(mAnalysis.get(), &BaseAnalysisNode::analysisProgressed, &context,
                   [&](Command*, const core::analyser::RotationProgress& record) {
                     if (record.mStepsDone >= 1 && first->getState() == Command::Executing)
                       mController.cancel(first);
                   });
  mController.execute(first);
  ASSERT_TRUE(waitForCommandEnd(*first, 600.0));
  EXPECT_EQ(Command::Cancelled, first->getState());
  const std::vector<core::analyser::InterFrameRotation> kept =
      mAnalysis->getAnalysisResults().getInterFrameRotations();
  ASSERT_FALSE(kept.empty());
  ASSERT_LT(kept.size(), kFrames - 1u) << "the run ended before the cancel";
  QObject::disconnect(mAnalysis.get(), nullptr, &context, nullptr);

  std::vector<core::analyser::RotationProgress> records;
  QObject::connect(mAnalysis.get(), &BaseAnalysisNode::analysisProgressed, &context,
                   [&](Command*, const core::analyser::RotationProgress& record) {
                     records.push_back(record);
                   });
  mAnalysis->getToolSet().mToolSet.mPairPause = 0.0;
  const framework::CommandPtr second = analyseCommand();
  mController.execute(second);
  ASSERT_TRUE(waitForCommandEnd(*second, 600.0));
  EXPECT_EQ(Command::Executed, second->getState());
  ASSERT_FALSE(records.empty());
  // The kept pairs count as done from the start. The window is handed the newest record ten
  // times a second, so the first one it sees may count pairs measured since as well.
  EXPECT_LE(static_cast<int>(kept.size()), records.front().mStepsDone);
  // Out of every pair of the clip, the kept ones among them, so that the run ends at 100 %.
  EXPECT_EQ(kFrames - 1, records.front().mTotalSteps);
  EXPECT_EQ(100, records.back().getPercentComplete());

  // The kept pairs stay as they were measured; the rest is new and as accurate.
  const auto& measured = mAnalysis->getAnalysisResults().getInterFrameRotations();
  ASSERT_EQ(kFrames - 1u, measured.size());
  for (const core::analyser::InterFrameRotation& pair : kept) {
    const auto found = std::find_if(measured.begin(), measured.end(), [&](const auto& m) {
      return m.mFrameNumber1 == pair.mFrameNumber1 && m.mFrameNumber2 == pair.mFrameNumber2;
    });
    ASSERT_NE(measured.end(), found);
    // Taken over, not measured again: the same fit (the turn is re-expressed at the focal
    // length the whole clip gives).
    EXPECT_EQ(pair.mFit, found->mFit) << pair.mFrameNumber1;
  }
  expectAccurate(mAnalysis->getAnalysisResults().getStepRotations());
}

}  // namespace
}  // namespace marquelle::app::models
