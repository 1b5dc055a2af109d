// The rolling-shutter node below a complete analysis of four 1280 × 720 PNG frames: its settings,
// the model it makes in the analysis's results, slice access, the switch of the analysis's
// rolling-shutter measurement, and the node out of the tree.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/models/clips/video_clip.h"
#include "app/models/commands/rolling_shutter_commands.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/rolling_shutter_node_impl.h"
#include "testing/indexed_clip_directory.h"
#include "testing/step_results.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::models {
namespace {

using core::geometry::Point3;
using core::geometry::Quaternion;

class RollingShutter : public ::testing::Test {
 protected:
  RollingShutter() {
    const std::string dir =
        marquelle::testing::writeIndexedClipDirectory(mDir.path(), "frames", 4, 1280, 720);
    VideoClip clip(std::vector<std::string>{dir});
    mProject = std::make_shared<Project>(clip, "shot");
    mAnalysis = std::dynamic_pointer_cast<AnalysisNodeImpl>(mProject->child(0)->child(0));
    core::clip::AnalysisResults results =
        marquelle::testing::completeResults(core::sequence::Sequence(0, 3));
    mAnalysis->setAnalysisResults(results);
    EXPECT_TRUE(mAnalysis->canAttach(mNode));
    mAnalysis->addChild(mNode);
  }

  bool measuresRollingShutter() const {
    return mAnalysis->getToolSet().mToolSet.mRollingShutterAnalysis;
  }
  void setMeasuresRollingShutter(bool on) {
    AnalysisNode::ToolSet tools = mAnalysis->getToolSet();
    tools.mToolSet.mRollingShutterAnalysis = on;
    mAnalysis->setToolSet(tools);
  }

  marquelle::testing::TemporaryDirectory mDir;
  std::shared_ptr<Project> mProject;
  std::shared_ptr<AnalysisNodeImpl> mAnalysis;
  std::shared_ptr<RollingShutterNodeImpl> mNode = RollingShutterNodeImpl::create();
};

TEST_F(RollingShutter, AppliesItsSettingsToTheAnalysisOnlyWhenAsked) {
  EXPECT_EQ(RollingShutterNode::ToolSet(8, 1.0), mNode->getToolSet());
  EXPECT_EQ("Rolling Shutter", mNode->name().toStdString());
  EXPECT_TRUE(mNode->isAnalysisComplete());
  mNode->setToolSet(RollingShutterNode::ToolSet(4, 0.5), false);
  EXPECT_EQ(RollingShutterNode::ToolSet(4, 0.5), mNode->getToolSet());
  EXPECT_TRUE(mAnalysis->getAnalysisResults().getRollingShutterRotations().empty());

  mNode->setToolSet(RollingShutterNode::ToolSet(4, 0.5), true);
  const auto& models = mAnalysis->getAnalysisResults().getRollingShutterRotations();
  ASSERT_EQ(4u, models.size());  // every step's first frame and the last step's second
  for (const auto& [frame, model] : models) {
    EXPECT_EQ(4, model.getSliceCount()) << frame;
    // The frame's width over its height: the bottom row at -720 / 1280.
    EXPECT_NEAR(-720.0 / 1280.0, model.getSlice(3).mFrameY, 1e-12) << frame;
  }
  // The results are the node's own results.
  EXPECT_EQ(&mAnalysis->getAnalysisResults(), &mNode->getAnalysisResults());
}

TEST_F(RollingShutter, EditsOneSliceAndGivesThePreviousRotationBack) {
  mNode->applyToolSet();
  const Quaternion before = mNode->getSliceRotation(0, 3);
  const Quaternion turned(Point3<double>(0, 0, 1), 0.02);
  const Quaternion previous = mNode->getRowRotation(0, 3, turned);
  EXPECT_EQ(before, previous);
  EXPECT_EQ(turned, mNode->getSliceRotation(0, 3));
  EXPECT_THROW(mNode->getSliceRotation(0, 8), std::exception);

  mNode->clearRollingShutter();
  try {
    mNode->getSliceRotation(0, 3);
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& error) {
    EXPECT_STREQ("no rolling shutter rotation for frame", error.what());
  }
  // A failed edit changes nothing.
  EXPECT_THROW(mNode->getRowRotation(1, 0, turned), std::exception);
  EXPECT_TRUE(mAnalysis->getAnalysisResults().getRollingShutterRotations().empty());
}

TEST_F(RollingShutter, BeingCurrentSwitchesTheAnalysisToMeasureRollingShutter) {
  EXPECT_FALSE(measuresRollingShutter());
  mNode->setSelected(true);
  EXPECT_TRUE(measuresRollingShutter());
  // A second selection changes nothing.
  setMeasuresRollingShutter(false);
  mNode->setSelected(true);
  EXPECT_FALSE(measuresRollingShutter());
  setMeasuresRollingShutter(true);
  mNode->setSelected(false);
  EXPECT_FALSE(measuresRollingShutter());

  // An analysis command's change of state switches it off unless the node is current.
  setMeasuresRollingShutter(true);
  mNode->handleAnalysisFinished();
  EXPECT_FALSE(measuresRollingShutter());
  mNode->setSelected(true);
  mNode->handleAnalysisFinished();
  EXPECT_TRUE(measuresRollingShutter());
}

TEST_F(RollingShutter, OutOfTheTreeItHasNoAnalysisAndSaysSo) {
  framework::Controller controller(10);
  framework::CommandPtr deletion = mNode->findCommand([](const framework::Command& command) {
    return dynamic_cast<const commands::DeleteRollingShutterCmd*>(&command) != nullptr;
  })->clone();
  EXPECT_EQ("Delete Rolling Shutter", deletion->name().toStdString());
  QString error;
  QObject::connect(&controller, &framework::Controller::errorOccured,
                   [&](const framework::CommandPtr&, QString text) { error = text; });
  controller.execute(deletion);
  EXPECT_EQ(framework::Command::Executed, deletion->getState());
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_EQ(nullptr, mNode->parent());
  // The controller asks at once whether the delete can be undone.
  EXPECT_FALSE(mNode->isBusy());
  EXPECT_FALSE(mNode->isAnalysing());
  EXPECT_TRUE(controller.canUndo());
  try {
    mNode->getSliceRotation(0, 0);
    ADD_FAILURE() << "no exception";
  } catch (const std::logic_error& failure) {
    EXPECT_STREQ("rolling shutter node has no analysis", failure.what());
  }
  EXPECT_THROW(mNode->applyToolSet(), std::logic_error);
  EXPECT_THROW(mNode->getAnalysisResults(), std::logic_error);
  mNode->setSelected(true);  // the selection may still tell it; nothing to switch

  controller.undo();
  EXPECT_EQ(mAnalysis.get(), mNode->parent());
}

}  // namespace
}  // namespace marquelle::app::models
