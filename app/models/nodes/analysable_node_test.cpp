// Clip nodes, analysable nodes and the project made around one: naming, tool tips, prototypes,
// the children they take, and the analysis's links to the project above it.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/framework/node.h"
#include "app/models/clips/video_clip.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/conditioned_clip_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/streams_node.h"
#include "app/models/nodes/video_clip_node.h"
#include "core/movie/movie.h"
#include "testing/indexed_clip_directory.h"
#include "testing/prototype_names.h"
#include "testing/step_results.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::models {
namespace {

using marquelle::testing::prototypeNames;

// Numbered PNG frames of 64 × 64 in a fresh directory, and a clip over them.
class ClipFiles : public ::testing::Test {
 protected:
  std::unique_ptr<VideoClip> makeClip(int frames) {
    const std::string dir = marquelle::testing::writeIndexedClipDirectory(
        mDir.path(), std::to_string(++mClips), frames, 64, 64);
    return std::make_unique<VideoClip>(std::vector<std::string>{dir});
  }

  // An analysis whose results cover every frame of a clip of `frames` frames.
  static std::shared_ptr<AnalysisNodeImpl> completeAnalysis(int frames) {
    auto analysis = AnalysisNodeImpl::create();
    core::clip::AnalysisResults results =
        marquelle::testing::completeResults(core::sequence::Sequence(0, frames - 1));
    analysis->setAnalysisResults(results);
    return analysis;
  }

  marquelle::testing::TemporaryDirectory mDir;
  int mClips = 0;
};

TEST_F(ClipFiles, AClipNodeIsNamedAfterItsClipWhenFirstAttachedAndKeepsARename) {
  std::unique_ptr<VideoClip> clip = makeClip(3);
  const QString expected = clip->getName() + clip->getFrameRangeText();
  auto node = std::make_shared<VideoClipNode>(std::move(clip));
  EXPECT_EQ("", node->name().toStdString());
  EXPECT_EQ("Video Clip", node->typeName().toStdString());

  framework::Node parent("Test", "parent");
  parent.addChild(node);
  EXPECT_EQ(expected.toStdString(), node->name().toStdString());
  EXPECT_NE(std::string::npos, node->name().toStdString().find("[1-3]"));

  parent.removeChild(node);
  node->setName("renamed");
  parent.addChild(node);
  EXPECT_EQ("renamed", node->name().toStdString());
}

TEST_F(ClipFiles, TheToolTipOfAClipNodeIsWhereItsMovieWasRead) {
  VideoClipNode node(*makeClip(2));
  const core::movie::Movie* movie = node.getVideoClipModel()->getMovie();
  ASSERT_NE(nullptr, movie);
  EXPECT_EQ(sourceNameOf(*movie), node.data(Qt::ToolTipRole).toString().toStdString());
  // Other roles are the name; a node without clip answers as any node.
  EXPECT_EQ(node.name(), node.data(Qt::DisplayRole).toString());
  VideoClipNode empty;
  EXPECT_EQ(nullptr, empty.getVideoClipModel());
  EXPECT_FALSE(empty.data(Qt::ToolTipRole).isValid());
}

TEST_F(ClipFiles, AnAnalysableNodeHoldsOneAnalysisAndOffersCreateAnalysisLast) {
  AnalysableNode node(*makeClip(3));
  ASSERT_EQ(1, node.childCount());
  EXPECT_NE(nullptr, dynamic_cast<AnalysisNodeImpl*>(node.child(0).get()));
  const QStringList names = prototypeNames(node);
  for (const char* absent : {"Create Clip", "Drop Frames", "Cut Video Clip", "Copy Video Clip"})
    EXPECT_FALSE(names.contains(absent)) << absent;
  EXPECT_TRUE(names.contains("Make Images..."));
  EXPECT_TRUE(names.contains("Delete Video Clip"));
  EXPECT_EQ("Create Analysis", names.last().toStdString());
  // One made for reading has no analysis until the file gives it.
  EXPECT_EQ(0, AnalysableNode().childCount());
}

TEST_F(ClipFiles, AnAnalysableNodeTakesAnalysesThatFitItsClip) {
  AnalysableNode node(*makeClip(90));
  struct Case {
    const char* what;
    framework::BaseNodePtr child;
    bool accepted;
  };
  const Case cases[] = {
      {"an incomplete analysis", AnalysisNodeImpl::create(), true},
      {"a complete analysis of 90 frames", completeAnalysis(90), true},
      {"a complete analysis of 100 frames", completeAnalysis(100), false},
      {"a stream group", std::make_shared<StreamsNode>(StreamsNode::Action), false},
      {"a clip node", std::make_shared<VideoClipNode>(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.accepted, node.canAttach(c.child)) << c.what;
}

TEST_F(ClipFiles, ANewProjectHoldsOneAnalysableClipAndIsUnsaved) {
  std::unique_ptr<VideoClip> clip = makeClip(4);
  Project project(*clip, "shot");
  ASSERT_EQ(1, project.childCount());
  auto* analysable = dynamic_cast<AnalysableNode*>(project.child(0).get());
  ASSERT_NE(nullptr, analysable);
  EXPECT_FALSE(project.isModified());
  EXPECT_EQ("Project:shot", project.name().toStdString());
  EXPECT_EQ("(unsaved)", project.data(Qt::ToolTipRole).toString().toStdString());
  EXPECT_EQ(analysable->getVideoClipModel(), project.getVideoClipModel());
  EXPECT_NE(clip.get(), project.getVideoClipModel());
  EXPECT_EQ(clip->getMovie()->getDirectory(), project.getDirectory());
  // The analysable was named as it joined the project.
  EXPECT_EQ((clip->getName() + clip->getFrameRangeText()).toStdString(),
            analysable->name().toStdString());
}

TEST_F(ClipFiles, AProjectWithoutAnAnalysableFirstChildHasNoClip) {
  std::unique_ptr<VideoClip> clip = makeClip(2);
  const auto conditioned = [&] {
    return std::make_shared<ConditionedClipNode>(*clip, core::clip::AnalysisResults(), nullptr);
  };
  struct Case {
    const char* what;
    std::vector<framework::BaseNodePtr> children;
    // Analysable clips after another first child, or a first one without a clip, are refused;
    // without any the project has no clip, as any node without one.
    bool refused;
  };
  const Case cases[] = {
      {"no child", {}, false},
      {"a scene alone", {std::make_shared<SceneNode>()}, false},
      {"a conditioned clip alone", {conditioned()}, false},
      {"a conditioned clip before an analysable clip",
       {conditioned(), std::make_shared<AnalysableNode>(*clip)},
       true},
      {"a scene before an analysable clip",
       {std::make_shared<SceneNode>(), std::make_shared<AnalysableNode>(*clip)},
       true},
      {"an analysable clip read without its clip", {std::make_shared<AnalysableNode>()}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Project project;
    for (const framework::BaseNodePtr& child : c.children) project.addChild(child);
    if (c.refused) {
      try {
        project.getVideoClipModel();
        ADD_FAILURE() << "no exception";
      } catch (const std::logic_error& error) {
        EXPECT_STREQ("project has no analysable child nodes", error.what());
      }
    } else {
      EXPECT_EQ(nullptr, project.getVideoClipModel());
    }
    // Without a file no directory is defined either way.
    try {
      project.getDirectory();
      ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& error) {
      EXPECT_STREQ("project has no analysable child nodes", error.what());
    }
  }
}

TEST_F(ClipFiles, AProjectTakesAnalysableAndConditionedClipsOnly) {
  Project project;
  std::unique_ptr<VideoClip> clip = makeClip(2);
  EXPECT_TRUE(project.canAttach(std::make_shared<AnalysableNode>()));
  EXPECT_TRUE(project.canAttach(
      std::make_shared<ConditionedClipNode>(*clip, core::clip::AnalysisResults(), nullptr)));
  EXPECT_FALSE(project.canAttach(std::make_shared<VideoClipNode>()));
  EXPECT_FALSE(project.canAttach(AnalysisNodeImpl::create()));
  EXPECT_FALSE(project.canAttach(std::make_shared<Project>()));
}

// The prototypes an analysis gets below a project, counted.
int projectPrototypes(const AnalysisNodeImpl& analysis) {
  const QStringList names = prototypeNames(analysis);
  return names.count("Create Scene") + names.count("Create Scene (transfer transparency)") +
         names.count("Create Exposure Balanced Clip");
}

TEST_F(ClipFiles, AnAnalysisBelowAProjectOffersTheSceneAndConditionedClipCommandsOnce) {
  std::unique_ptr<VideoClip> clip = makeClip(3);
  Project project(*clip, "shot");
  framework::BaseNodePtr analysable = project.child(0);
  auto analysis = std::dynamic_pointer_cast<AnalysisNodeImpl>(analysable->child(0));
  ASSERT_TRUE(analysis);
  EXPECT_EQ(3, projectPrototypes(*analysis));
  const QStringList names = prototypeNames(*analysis);
  EXPECT_EQ("Create Exposure Balanced Clip", names.last().toStdString());

  // Every attach below the project (an undo, a redo, a paste) restores the links again.
  for (int i = 0; i < 3; ++i) {
    analysable->removeChild(analysis);
    analysable->addChild(analysis);
    project.removeChild(analysable);
    project.addChild(analysable);
  }
  EXPECT_EQ(3, projectPrototypes(*analysis));
  EXPECT_EQ(names, prototypeNames(*analysis));
}

TEST_F(ClipFiles, ACompleteAnalysisRestoredWithoutAnAnalysableAboveIsLeftAsItIs) {
  // A node copy is read on its own: nothing to renumber its results to.
  Project project;
  std::shared_ptr<AnalysisNodeImpl> analysis = completeAnalysis(5);
  EXPECT_NO_THROW(analysis->restoreLinks(project));
  EXPECT_TRUE(analysis->isAnalysisComplete());
  EXPECT_EQ(core::sequence::Sequence(0, 4), analysis->getAnalysisResults().getClipFrameIndexes());
}

TEST_F(ClipFiles, ACompleteAnalysisFollowsItsClipsFramesAndRefusesAnotherLength) {
  std::unique_ptr<VideoClip> clip = makeClip(5);
  Project project(*clip, "shot");
  framework::BaseNodePtr analysable = project.child(0);
  auto analysis = std::dynamic_pointer_cast<AnalysisNodeImpl>(analysable->child(0));

  // Results made for frames 10 … 14: the same length, renumbered to the clip's 0 … 4.
  core::clip::AnalysisResults shifted =
      marquelle::testing::completeResults(core::sequence::Sequence(10, 14));
  analysis->setAnalysisResults(shifted);
  analysis->restoreLinks(project);
  EXPECT_EQ(core::sequence::Sequence(0, 4), analysis->getAnalysisResults().getClipFrameIndexes());

  // An analysed clip takes no results of another length (its camera move refuses to renumber
  // them), so the longer results go to an analysis that has none yet, as a project file gives.
  Project other(*makeClip(5), "other");
  analysis = std::dynamic_pointer_cast<AnalysisNodeImpl>(other.child(0)->child(0));
  core::clip::AnalysisResults longer =
      marquelle::testing::completeResults(core::sequence::Sequence(0, 6));
  analysis->setAnalysisResults(longer);
  try {
    analysis->restoreLinks(other);
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& error) {
    EXPECT_STREQ("Cannot reassign frame numbers to a sequence of different length", error.what());
  }
  EXPECT_EQ(core::sequence::Sequence(0, 6), analysis->getAnalysisResults().getClipFrameIndexes());
}

TEST_F(ClipFiles, ResultsTheAnalysedClipRefusesLeaveTheAnalysisAsItWas) {
  std::unique_ptr<VideoClip> clip = makeClip(5);
  Project project(*clip, "shot");
  auto analysis = std::dynamic_pointer_cast<AnalysisNodeImpl>(project.child(0)->child(0));
  ASSERT_TRUE(analysis);
  core::clip::AnalysisResults first =
      marquelle::testing::completeResults(core::sequence::Sequence(0, 4));
  analysis->setAnalysisResults(first);

  // Its camera move cannot renumber results of seven frames to the clip's five.
  core::clip::AnalysisResults longer =
      marquelle::testing::completeResults(core::sequence::Sequence(0, 6));
  EXPECT_THROW(analysis->setAnalysisResults(longer), std::exception);
  EXPECT_EQ(core::sequence::Sequence(0, 4), analysis->getAnalysisResults().getClipFrameIndexes());
  EXPECT_TRUE(analysis->isAnalysisComplete());
  EXPECT_EQ(core::sequence::Sequence(0, 6), longer.getClipFrameIndexes())
      << "the caller keeps the results it offered";
}

}  // namespace
}  // namespace marquelle::app::models
