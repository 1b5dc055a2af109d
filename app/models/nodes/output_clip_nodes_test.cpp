// The output-clip nodes before a render runs: the render inputs they build (render flags, the
// source input clip over the analysed frames, actions, output settings), the three kinds'
// commands, methods and children, the render test's refusals, the render colours, the foreground
// clip's dependence on its background's files and the foreground preview.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/models/clips/video_clip.h"
#include "app/models/commands/render_commands.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/foreground_clip_node.h"
#include "app/models/nodes/output_clip_node.h"
#include "app/models/nodes/output_clip_render_from_ui.h"
#include "app/models/nodes/rectangle_subject.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "core/analyser/inter_frame_rotation.h"
#include "core/clip/analysis_results.h"
#include "core/image/image.h"
#include "core/render/action.h"
#include "core/utils/sequence_pattern.h"
#include "testing/exception_expectations.h"
#include "testing/indexed_clip_directory.h"
#include "testing/indexed_movies.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::models {
namespace {

using core::geometry::Rectangle;
using core::sequence::Sequence;

// Rows run from 0 to 9 and file numbers from 1 to 10. The largest number has two digits, so a
// pattern such as "%04d.tif" is visibly changed, to "%02d.tif", when it is fitted to this count.
constexpr int kFrames = 10;
constexpr int kWidth = 64;
constexpr int kHeight = 64;

// A scene over a clip of its own (so that a test sets the clip's analysis), or over none.
class ClipScene : public SceneNode {
 public:
  // The scene keeps ownership; the nodes below it see whatever analysis a test has set on mClip.
  VideoClipModel* getVideoClipModel() override { return mClip.get(); }
  std::unique_ptr<VideoClip> mClip;
};

// The positions of the frames marked for rendering, in the camera's order. Frame numbers count
// from 1, so one is taken off: the frame with number 6 is position 5.
std::vector<int> flagged(const core::render::RenderCamera& camera) {
  std::vector<int> positions;
  for (const core::render::OutputFrame& frame : camera.getFrames()) {
    if (frame.mRender) positions.push_back(frame.getFrameNumber() - 1);
  }
  return positions;
}

// Keeps the subject's own order, since the tests find commands by counting from the end of the
// list.
std::vector<std::string> commandNames(framework::BaseSubject& subject) {
  std::vector<std::string> names;
  for (int i = 0; i < subject.commandCount(); ++i) {
    names.push_back(subject.command(i).name().toStdString());
  }
  return names;
}

// The stream is a temporary, so the file is closed when the statement ends. Its one byte is no
// image: this serves only tests that ask whether a file is there.
void touch(const std::string& path) { std::ofstream(path) << "x"; }

// scene (clip of 10 indexed frames) > camera move of 10 frames > the node kinds; the settings in
// a directory of the test's own.
class OutputClips : public ::testing::Test {
 protected:
  OutputClips() {
    QCoreApplication::setOrganizationName("Brenwick Labs");
    QCoreApplication::setApplicationName("output clips test");
    // The path has to be set before the first QSettings object is made, because Qt applies it only
    // to objects created afterwards. A default QSettings also takes its file from the two names
    // set above.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(mDirectory.file("settings")));
    QSettings().clear();
    mScene->mClip = std::make_unique<VideoClip>(
        testing::writeIndexedClipDirectory(mDirectory.path(), "source", kFrames, kWidth, kHeight),
        "frame-%04d.png");
    // The nodes find their source through these links: a move with no scene above it gives its
    // clips no input.
    mScene->addChild(mMove);
    mMove->addChild(mOutput);
    mMove->addChild(mBackground);
    mOutput->getOutputClipProperties().mFilename = core::utils::Pathname(mDirectory.file("out"));
  }
  // The body runs before the members are destroyed, so the settings are cleared while their
  // directory still exists. This also keeps a colour stored by one test from reaching the next.
  ~OutputClips() override { QSettings().clear(); }

  // Analysed on rows first … 9: the steps between neighbouring frame numbers first + 1 … 10.
  void analyseFrom(int first) {
    core::clip::AnalysisResults results;
    // All ten rows get their frame numbers, whichever of them the steps reach.
    results.reassignFrameNumbers(Sequence(0, kFrames - 1));
    std::vector<core::analyser::InterFrameRotation> steps;
    for (int f = first + 1; f < kFrames; ++f) {
      // Steps name frame numbers, and row r has the number r + 1. With first = 3 the six steps run
      // from 4 to 5 up to 9 to 10, and so join the seven rows 3 to 9.
      steps.emplace_back(f, f + 1, core::geometry::Quaternion(), 2.0, 1.0, 1.0);
    }
    results.update(steps, true, false);
    mScene->mClip->setAnalysisResults(results);
  }

  // Declared first, so it is destroyed after the nodes and the clip that use paths inside it.
  testing::TemporaryDirectory mDirectory;
  std::shared_ptr<ClipScene> mScene = std::make_shared<ClipScene>();
  std::shared_ptr<CameraMoveNode> mMove =
      std::make_shared<CameraMoveNode>(kWidth, kHeight, kFrames, 2.0, 25.0);
  std::shared_ptr<OutputClipNode> mOutput = std::make_shared<OutputClipNode>();
  std::shared_ptr<BackgroundClipNode> mBackground = std::make_shared<BackgroundClipNode>();
};

TEST_F(OutputClips, RenderFlagsFollowTheFilesOnDiskTheFramesAndThePreview) {
  std::filesystem::create_directories(mDirectory.file("out"));
  // Files 1 to 5 are positions 0 to 4, which count as rendered already.
  for (int number = 1; number <= 5; ++number) {
    touch(mDirectory.file("out/" + core::utils::formatString("%04d.tif", number)));
  }
  struct Case {
    OptionalFrames frames;
    RenderableNode::Preview preview;
    std::vector<int> expected;
  };
  Sequence twoAndSeven;
  twoAndSeven.insert(std::vector<int>{2, 7});
  // With the preview off, no list means the positions still missing, 5 to 9, while a list means
  // replacing what it names: of 2 and 7 only 2 has a file. With the preview on, the files make no
  // difference and the whole clip or the whole list is flagged.
  const Case cases[] = {
      {std::nullopt, RenderableNode::Preview::Off, {5, 6, 7, 8, 9}},
      {twoAndSeven, RenderableNode::Preview::Off, {2}},
      {std::nullopt, RenderableNode::Preview::On, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {twoAndSeven, RenderableNode::Preview::On, {2, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames ? c.frames->toString() : "no frames");
    const core::render::ForegroundRenderCamera camera =
        mOutput->makeForegroundRenderCamera(nullptr, "%04d.tif", c.frames, c.preview);
    EXPECT_EQ(c.expected, flagged(camera));
    EXPECT_TRUE(camera.getActions().empty());
    // makeRenderCamera has no preview argument, so it is compared only where the preview is off.
    if (c.preview == RenderableNode::Preview::Off) {
      EXPECT_EQ(c.expected, flagged(mOutput->makeRenderCamera("%04d.tif", c.frames)));
    }
  }
  // Position 4 is file 5, the last one written above; position 5 would be file 6.
  EXPECT_TRUE(mOutput->isFrameRendered(4));
  EXPECT_FALSE(mOutput->isFrameRendered(5));
}

TEST_F(OutputClips, OutputSettingsAreTheMovesWithThePatternFittedToItsFrameCount) {
  mOutput->getOutputClipProperties().mImageFileSpec = "shot-%04d.png";
  const core::movie::OutputMovie::Configuration configuration =
      mOutput->makeOutputMovieConfiguration();
  // Ten frames need two digits, so the width goes from 4 to 2 while the prefix and the extension
  // stay.
  EXPECT_EQ("shot-%02d.png", configuration.mFileSpec);
  EXPECT_EQ(kWidth, configuration.mFrameWidth);
  EXPECT_EQ(kHeight, configuration.mFrameHeight);
  // The rate is the last argument given to the move's constructor.
  EXPECT_DOUBLE_EQ(25.0, configuration.mFrameRate);
  EXPECT_EQ(kFrames, mOutput->makeInputCameraMove().size());
}

TEST_F(OutputClips, TheSourceInputHoldsTheAnalysedFramesOnlyWithTheirRegions) {
  // No analysis: the clip has no camera move.
  EXPECT_EQ(nullptr, mOutput->makeInputClip());
  analyseFrom(3);
  const std::shared_ptr<core::render::InputClip> input = mOutput->makeInputClip();
  ASSERT_NE(nullptr, input);
  // The positions in this list are the input clip's own indices and its values are rows of the
  // source clip: index 0 is row 3 and index 6 is row 9.
  EXPECT_EQ((std::vector<int>{3, 4, 5, 6, 7, 8, 9}), input->getInputFrameIndices().values());
  EXPECT_EQ(7, input->getCameraMove().size());
  // One region for each input frame, so regions are found by input index, not by source row.
  EXPECT_EQ(7u, input->getActionRegions().size());
  // A read of input frame 2 gets movie frame 5, which carries the index 6 (files count from 1).
  const core::render::InputClip::FrameView view = input->loadFrameUnlocked(2);
  ASSERT_FALSE(view.isEmpty());
  EXPECT_EQ(6, testing::readFrameIndex(view.plane(0), view.plane(1), view.plane(2), kWidth, kHeight));

  // Without a scene above there is no source.
  auto lone = std::make_shared<CameraMoveNode>(kWidth, kHeight, kFrames, 2.0, 25.0);
  auto output = std::make_shared<OutputClipNode>();
  // The move and the clip node are set up as in the fixture; only the scene is lacking.
  lone->addChild(output);
  EXPECT_EQ(nullptr, output->makeInputClip());
}

// Without an action stream group in the scene there is no action: the background renders alone.
TEST_F(OutputClips, ASceneWithoutActionStreamsGivesTheBackgroundAlone) {
  analyseFrom(3);
  const std::shared_ptr<core::render::InputClip> input = mOutput->makeInputClip();
  ASSERT_NE(nullptr, input);
  // The input clip is known to exist here, so an empty action list can only come from the scene
  // having no action streams.
  const core::render::ForegroundRenderCamera camera =
      mOutput->makeForegroundRenderCamera(input, "%02d.tif", std::nullopt, RenderableNode::Preview::On);
  EXPECT_TRUE(camera.getActions().empty());
  // The output has all ten frames of the move, although the input holds only the seven analysed
  // ones.
  EXPECT_EQ(static_cast<std::size_t>(kFrames), camera.getFrames().size());
  // The move still has no action streams to name.
  testing::expectThrowsMessage([&] { mMove->getActionStreams(); },
                               "CameraMoveNode::getActionStreams has no action streams ");
}

TEST_F(OutputClips, ActionsReadTheInputClipIndexOfTheirCuedRow) {
  analyseFrom(3);
  auto actions = std::make_shared<StreamsNode>(StreamsNode::Action);
  auto stream = std::make_shared<StreamNode>(StreamNode::Linear);
  mScene->addChild(actions);
  actions->addChild(stream);
  // The first and the last row carry the same rectangle, so any difference between rows in the
  // action's regions comes from the input clip's range and not from the shape.
  for (int frame : {0, 9}) {
    auto control = std::make_shared<ControlFrameNode>(frame);
    control->addShape(RectangleSubject(Rectangle<int>(2, 2, 10, 10)));
    stream->addChild(control);
  }
  const std::shared_ptr<core::render::InputClip> input = mOutput->makeInputClip();
  ASSERT_NE(nullptr, input);
  const core::render::ForegroundRenderCamera camera =
      mOutput->makeForegroundRenderCamera(input, "%02d.tif", std::nullopt, RenderableNode::Preview::On);
  ASSERT_EQ(1u, camera.getActions().size());
  const core::render::Action& action = *camera.getActions()[0];
  // Compared by address: the action has to refer to the very clip it was given, since its source
  // frames are indices into that clip.
  EXPECT_EQ(input.get(), action.getInputClip());
  ASSERT_EQ(static_cast<std::size_t>(kFrames), action.getSourceFrames().size());
  // The input starts at row 3, so row 5 is index 5 - 3 = 2 and row 9 is index 9 - 3 = 6.
  EXPECT_EQ(2, action.getSourceFrames()[5]);
  EXPECT_EQ(6, action.getSourceFrames()[9]);
  // Rows 0 … 2 are not in the input clip: no action there, rather than another frame's.
  for (int j = 0; j < kFrames; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(j >= 3, action.getRegions()[j].polygonCount() > 0);
  }
}

TEST_F(OutputClips, KindsOfferTheirCommandsAndMethodsAndTakeTheirChildren) {
  ForegroundClipNode foreground;
  const std::vector<std::string> output = commandNames(*mOutput);
  // Has to stop the test when it fails, because the next check steps back four places from the
  // end.
  ASSERT_GE(output.size(), 4u);
  // The node's constructor adds its properties command after those of its base, which puts it
  // last. Commands ahead of these four are left open.
  EXPECT_EQ((std::vector<std::string>{"Render Clip", "Render Selected Frames", "Make Movie File...",
                                      "Output Clip Properties..."}),
            std::vector<std::string>(output.end() - 4, output.end()));
  for (framework::BaseSubject* subject :
       std::vector<framework::BaseSubject*>{mOutput.get(), mBackground.get(), &foreground}) {
    for (const std::string& name : commandNames(*subject)) EXPECT_NE("Drop Frames", name);
  }
  const std::vector<std::string> background = commandNames(*mBackground);
  // A background has one more command after its properties, so these are second from the end.
  EXPECT_EQ("Background Clip Properties...", background[background.size() - 2]);
  EXPECT_EQ("Create Foreground Clip", background.back());
  EXPECT_EQ("Foreground Clip Properties...", commandNames(foreground).back());

  // The strategies of new nodes, before any properties are set; the render test below relies on
  // the output clip starting with "Direct".
  EXPECT_EQ(std::string("Direct"), mOutput->getProperties().mToolset.mStrategy.mName);
  EXPECT_EQ(std::string("Nearest frame"), mBackground->getProperties().mToolset.mStrategy.mName);
  EXPECT_EQ(0, foreground.getProperties().mToolset.mStrategy.mId);
  ASSERT_EQ(2u, mOutput->getRenderMethods().size());
  // The order matters to callers that pick a method by position, as the colour test does with the
  // first one.
  EXPECT_EQ("Source Frame", mOutput->getRenderMethods()[0].mName);
  EXPECT_EQ(7u, mBackground->getRenderMethods().size());
  EXPECT_EQ("Direct", mBackground->getRenderMethods().back().mName);

  // Output and foreground clips take nothing; a background takes foreground clips once complete.
  EXPECT_FALSE(mOutput->canAttach(std::make_shared<ForegroundClipNode>()));
  // The fixture's background has rendered nothing, so this refusal is about its state; the one for
  // the output clip is about its kind.
  EXPECT_FALSE(mBackground->canAttach(std::make_shared<ForegroundClipNode>()));
  EXPECT_FALSE(foreground.canAttach(std::make_shared<ForegroundClipNode>()));
}

TEST_F(OutputClips, TheRenderTestRefusesWhatCannotRenderAndNeverThrows) {
  // Direct, no image generator behind the move.
  mMove->setImageGeneratorActive(false);
  // The output clip still has its first strategy, "Direct", which needs the image generator.
  // Nothing else changes before the same call succeeds below, so the generator alone decides.
  EXPECT_FALSE(mOutput->canRender());
  // The Direct generator request fits the pattern even when refused.
  EXPECT_EQ("%02d.tif", mOutput->getProperties().mImageFileSpec);
  mMove->setImageGeneratorActive(true);
  EXPECT_TRUE(mOutput->canRender());
  EXPECT_FALSE(mOutput->canRender(Sequence(0, 3)));  // nothing rendered yet to replace
  // In turn: a text conversion in place of a number, a second conversion before the number, a path
  // that climbs out of the clip's directory, and a name without a number, which would give all
  // frames the same file.
  for (const char* spec : {"%s.tif", "%n%04d.tif", "../%04d.tif", "frame.tif"}) {
    SCOPED_TRACE(spec);
    mOutput->getOutputClipProperties().mImageFileSpec = spec;
    EXPECT_FALSE(mOutput->canRender());
  }
  // A good pattern again, so that the next refusal can only come from the empty path.
  mOutput->getOutputClipProperties().mImageFileSpec = "%04d.tif";
  mOutput->getOutputClipProperties().mFilename = core::utils::Pathname();
  EXPECT_FALSE(mOutput->canRender());
  // The background's core renderer throws for lack of a source: a refusal.
  mBackground->getOutputClipProperties().mFilename = core::utils::Pathname(mDirectory.file("bg"));
  // The clip has no analysis in this test, so there is no input clip to render from. What is
  // checked is that the renderer's exception stays inside canRender.
  EXPECT_NO_THROW(mBackground->canRender());
}

TEST_F(OutputClips, ABackgroundRendersOnTheViewersColourAnOutputOnItsOwn) {
  // The core renderer cannot be built without a source, so all rows are analysed before a
  // generator is asked for.
  analyseFrom(0);
  mBackground->getOutputClipProperties().mFilename = core::utils::Pathname(mDirectory.file("bg"));
  OutputClipNode::Properties properties = mOutput->getProperties();
  properties.mToolset.mStrategy = getOutputClipRenderMethods()[0];
  properties.mToolset.mBackground = {0.25f, 0.5f, 0.75f, 0.5f};
  mOutput->getOutputClipProperties() = properties;  // the base part only
  // Reads the colour from the renderer's parameters instead of the node's record, as the two
  // differ for a background. The components are copied out because the generator, which owns them,
  // ends with the call.
  auto colourOf = [](RenderableNode& node) {
    std::unique_ptr<OutputClipGenerator> generator = node.createGenerator(std::nullopt);
    auto* core = dynamic_cast<BackgroundClipRenderFromCore*>(generator.get());
    EXPECT_NE(nullptr, core);
    const auto& c = core->getRenderer().getParameters().mToolset.mBackground;
    return std::vector<float>{c.mX, c.mY, c.mZ, c.mW};
  };
  // Nothing is stored yet, so the colour is opaque black; text that is no number, as stored next,
  // gives the same.
  EXPECT_EQ((std::vector<float>{0, 0, 0, 1}), colourOf(*mBackground));
  QSettings().setValue("3DViewer/BackgroundColour", "dark");
  EXPECT_EQ((std::vector<float>{0, 0, 0, 1}), colourOf(*mBackground));
  // With its top byte set the value is negative as an int. The next value differs in that byte
  // alone, and the equal results show that it is ignored.
  QSettings().setValue("3DViewer/BackgroundColour", static_cast<int>(0xFF123456u));
  const std::vector<float> withTopByte = colourOf(*mBackground);
  QSettings().setValue("3DViewer/BackgroundColour", 0x00123456);
  EXPECT_EQ(colourOf(*mBackground), withTopByte);
  // Red is the third byte from the low end, 0x12 = 18, so 18 / 255 or about 0.07; blue is the
  // lowest, 0x56 = 86, so about 0.34.
  EXPECT_FLOAT_EQ(0x12 / 255.0f, withTopByte[0]);
  EXPECT_FLOAT_EQ(0x56 / 255.0f, withTopByte[2]);
  // The renderer got an alpha of 1, so the 0 here shows that the viewer's colour was not written
  // back.
  EXPECT_EQ(0.0f, mBackground->getProperties().mToolset.mBackground.mW);  // the record keeps its own
}

// A background clip of 10 rendered frames (indexed images, so a read shows which frame it got)
// with a foreground clip below it.
class ForegroundClips : public OutputClips {
 protected:
  ForegroundClips() {
    analyseFrom(0);
    // The group is empty on purpose: asking a move for its action streams throws when the scene
    // has no group, while an empty one leaves the foreground with no actions to draw.
    mScene->addChild(std::make_shared<StreamsNode>(StreamsNode::Action));
    std::filesystem::create_directories(mDirectory.file("bg"));
    // The paths are kept by position, so that a test can delete the file of one frame.
    mBackgroundFiles = testing::writeIndexedFrames(mDirectory.file("bg"), kFrames, kWidth, kHeight);
    mBackground->getOutputClipProperties().mFilename = core::utils::Pathname(mDirectory.file("bg"));
    // The pattern has to match the names of the files just written, or the background would not
    // find them.
    mBackground->getOutputClipProperties().mImageFileSpec = "frame-%04d.png";
    mForeground->getOutputClipProperties().mFilename = core::utils::Pathname(mDirectory.file("fg"));
  }
  // Brings the background to the state of a clip rendered earlier. It gets a copy of a move with
  // the fixture's size and length, then initialise finds the files on disk. The foreground is
  // added last, since canAttach accepts one only when the background is complete.
  void completeBackground() {
    mBackground->setCameraMoveNodeCopy(
        std::make_shared<CameraMoveNode>(kWidth, kHeight, kFrames, 2.0, 25.0));
    mBackground->initialise();
    ASSERT_TRUE(mBackground->isComplete());
    mBackground->addChild(mForeground);
  }

  std::vector<std::string> mBackgroundFiles;
  std::shared_ptr<ForegroundClipNode> mForeground = std::make_shared<ForegroundClipNode>();
};

TEST_F(ForegroundClips, AnIncompleteBackgroundServesNoForeground) {
  // The background's files are on disk, but it has not been initialised and so is not complete.
  mBackground->addChild(mForeground);
  EXPECT_FALSE(mForeground->canRender());
  // The same lack shows in three ways: canRender answers false, createGenerator throws and
  // makeBackground returns null. A caller of the last two has to be ready for each.
  testing::expectThrowsMessage([&] { mForeground->createGenerator(std::nullopt); }, "");
  EXPECT_EQ(nullptr, mForeground->makeBackground());
}

TEST_F(ForegroundClips, ADeletedBackgroundFileBlocksOnlyTheListsHoldingItsFrame) {
  completeBackground();
  // The answer depends on the kind of child too: a complete background accepts a foreground clip
  // but still no output clip.
  EXPECT_TRUE(mBackground->canAttach(mForeground));
  EXPECT_FALSE(mBackground->canAttach(std::make_shared<OutputClipNode>()));
  EXPECT_TRUE(mForeground->canRender());
  // Position 4 is the fifth file. The same call succeeded just before, so the refusal that follows
  // is due to this file.
  std::filesystem::remove(mBackgroundFiles[4]);
  EXPECT_FALSE(mForeground->canRender());
  // The range includes both ends, rows 3, 4 and 5, so the deleted frame lies in the middle of it.
  Sequence withFour(3, 5);
  Sequence withoutFour;
  withoutFour.insert(std::vector<int>{1, 7});
  // A selected render needs frames of its own: give the foreground a rendered clip.
  EXPECT_FALSE(mForeground->canRender(withoutFour));
  std::filesystem::create_directories(mDirectory.file("fg"));
  testing::writeIndexedFrames(mDirectory.file("fg"), kFrames, kWidth, kHeight);
  mForeground->getOutputClipProperties().mImageFileSpec = "frame-%04d.png";
  mForeground->setCameraMoveNodeCopy(
      std::make_shared<CameraMoveNode>(kWidth, kHeight, kFrames, 2.0, 25.0));
  // As for the background: the files, the pattern and the copy of the move must all be in place
  // before initialise looks for the frames.
  mForeground->initialise();
  ASSERT_TRUE(mForeground->hasFrames());
  // The foreground now has files for all its rows, so only the background's gap at 4 can refuse
  // this list; rows 1 and 7 do not touch it.
  EXPECT_FALSE(mForeground->canRender(withFour));
  EXPECT_TRUE(mForeground->canRender(withoutFour));
  EXPECT_FALSE(mBackground->isFrameRendered(4));
  EXPECT_TRUE(mBackground->isFrameRendered(7));
  // The generator request fits the foreground's own pattern; the preview leaves it alone.
  mForeground->getOutputClipProperties().mImageFileSpec = "fg%04d.tif";
  EXPECT_NE(nullptr, mForeground->makeBackground());
  EXPECT_EQ("fg%04d.tif", mForeground->getProperties().mImageFileSpec);
  // Background frame 4 is still gone, and the generator is made all the same. The check on the
  // files belongs to canRender, which has to be asked first.
  EXPECT_NE(nullptr, mForeground->createGenerator(std::nullopt));
  EXPECT_EQ("fg%02d.tif", mForeground->getProperties().mImageFileSpec);
}

TEST_F(ForegroundClips, ThePreviewOfIndexZeroIsFrameOneFromTheTop) {
  completeBackground();
  const std::unique_ptr<ForegroundPreview> preview = mForeground->makeBackground();
  ASSERT_NE(nullptr, preview);
  // The first frame and a later one, so that neither a fixed frame nor an index off by one would
  // pass.
  for (int index : {0, 6}) {
    SCOPED_TRACE(index);
    osg::ref_ptr<osg::Image> image = new osg::Image;
    renderForegroundPreview(*preview, mForeground->getProperties().mToolset, index, *image);
    ASSERT_EQ(kWidth, image->s());
    ASSERT_EQ(kHeight, image->t());
    EXPECT_EQ(osg::Image::TOP_LEFT, image->getOrigin());
    // Without actions the preview is the background frame itself: file index + 1.
    std::vector<std::uint8_t> rgb;
    // The preview has four bytes a pixel and readFrameIndex takes three, so the alpha is left out.
    for (int p = 0; p < kWidth * kHeight; ++p) {
      for (int c = 0; c < 3; ++c) rgb.push_back(image->data()[4 * p + c]);
    }
    // Index 0 has to show frame 1, and index 6 frame 7.
    EXPECT_EQ(index + 1, testing::readFrameIndex(rgb.data(), kWidth, kHeight));
  }
  osg::ref_ptr<osg::Image> part = new osg::Image;
  // The rectangle is left, top, width and height: 8 by 6 pixels from column 4, row 2.
  renderForegroundPreviewRegion(*preview, mForeground->getProperties().mToolset, 0,
                                Rectangle<int>(4, 2, 8, 6), *part);
  EXPECT_EQ(8, part->s());
  EXPECT_EQ(6, part->t());
  osg::ref_ptr<osg::Image> whole = new osg::Image;
  renderForegroundPreview(*preview, mForeground->getProperties().mToolset, 0, *whole);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      for (int c = 0; c < 4; ++c) {
        // The part's pixel (0, 0) is the whole preview's (4, 2), which is pixel 2 * 64 + 4 = 132
        // and so byte 528. All four channels must be equal, so rendering a region gives the same
        // bytes as cutting it out of the full frame.
        ASSERT_EQ(whole->data()[4 * ((y + 2) * kWidth + x + 4) + c], part->data()[4 * (y * 8 + x) + c]);
      }
    }
  }

  core::image::Image<float, 4> pixel(1, 1);
  const float values[] = {1.0f, 0.5f, 0.0f, 1.0f};
  // The source keeps each channel in a plane of its own, while the copy puts the four bytes of a
  // pixel side by side.
  for (int c = 0; c < 4; ++c) pixel.view().plane(c)[0] = values[c];
  osg::ref_ptr<osg::Image> bytes = new osg::Image;
  copyToOsgImage(pixel.view(), *bytes);
  const unsigned char* b = bytes->data();
  // 0.5 * 255 is 127.5 and has to come out as 128, so values are rounded and not cut off. The
  // bytes are widened to int, so that a failure prints numbers and not characters.
  EXPECT_EQ((std::vector<int>{255, 128, 0, 255}), (std::vector<int>{b[0], b[1], b[2], b[3]}));
}

}  // namespace
}  // namespace marquelle::app::models
