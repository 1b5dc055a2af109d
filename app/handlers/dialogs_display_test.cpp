// The dialogs of the main command handler as the screen shows them on Xvfb, each grabbed and
// saved: the analysis, Make Images, Make Movie, conditioned clip and the three clip properties
// dialogs, the foreground one with the preview of a rendered background frame.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <osg/Image>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolBox>
#include <gtest/gtest.h>

#include "app/common/imagewidget/image_widget.h"
#include "app/handlers/analysis_config_dialog.h"
#include "app/handlers/clip_properties_dialog.h"
#include "app/handlers/conditioned_clip_properties_dialog.h"
#include "app/handlers/foreground_clip_properties_dialog.h"
#include "app/handlers/write_images_dialog.h"
#include "app/handlers/write_movie_dialog.h"
#include "app/models/clips/camera_move.h"
#include "app/models/clips/video_clip.h"
#include "app/models/commands/write_commands.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/rectangle_subject.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "app/models/output/foreground_preview.h"
#include "app/qosgutil/qosg_scene.h"
#include "core/analyser/inter_frame_rotation.h"
#include "core/clip/analysis_results.h"
#include "testing/clip_project.h"
#include "testing/display.h"
#include "testing/indexed_clip_directory.h"
#include "testing/indexed_movies.h"
#include "testing/modal_answer.h"
#include "testing/prototype_names.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::handlers {
namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 10;
constexpr int kWidth = 128;
constexpr int kHeight = 96;

void showExposed(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
  QTest::qWait(50);
}

// The preview as drawn: a frame of its scene waited for, then its viewport grabbed.
QImage drawnPreview(common::ImageWidget& view, const std::string& label) {
  auto* scene = dynamic_cast<qosgutil::QOSGScene*>(view.scene());
  EXPECT_NE(nullptr, scene);
  if (!scene || !marquelle::testing::drawFrame(*view.viewport(), *scene)) return {};
  QImage picture = marquelle::testing::grabFromScreen(*view.viewport());
  marquelle::testing::saveScreenshot(picture, label);
  return picture;
}

int litPixels(const QImage& picture) {
  int lit = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) lit += qGray(picture.pixel(x, y)) > 64;
  }
  return lit;
}

// The bounding box of the lit pixels.
QRect litBounds(const QImage& picture) {
  QRect bounds;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (qGray(picture.pixel(x, y)) > 64) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

void grab(QWidget& dialog, const std::string& label) {
  const std::string path = marquelle::testing::saveScreenshot(
      marquelle::testing::grabFromScreen(dialog), label);
  EXPECT_FALSE(path.empty()) << label;
}

class DialogsDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QCoreApplication::setOrganizationName("Brenwick Labs");
    QCoreApplication::setApplicationName("dialogs display test");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(mSettings.path().string()));
    QSettings().clear();
  }
  void TearDown() override { QSettings().clear(); }

  marquelle::testing::TemporaryDirectory mSettings;
  marquelle::testing::TemporaryDirectory mDirectory;
};

TEST_F(DialogsDisplayTest, AnalysisWriteAndConditionedDialogs) {
  QSettings().setValue("AnalysisConfigDialog/AdvancedSamping", true);
  AnalysisConfigDialog analysis{AnalysisConfigDialog::ToolSet()};
  analysis.findChild<QToolBox*>("toolBox")->setCurrentIndex(0);
  showExposed(analysis);
  grab(analysis, "analysis_sample_points");
  analysis.findChild<QToolBox*>("toolBox")->setCurrentIndex(4);
  QTest::qWait(50);
  grab(analysis, "analysis_performance");

  marquelle::testing::ClipProject clip(mDirectory.path(), 5, 64, 64);
  clip.mImported->setName("Shot 1");
  auto images =
      marquelle::testing::clonePrototype<models::commands::WriteImagesCommand>(*clip.mImported);
  ASSERT_TRUE(images);
  WriteImagesDialog writeImages(images.get(), 5);
  writeImages.loadParameters(images->getParameters());
  showExposed(writeImages);
  grab(writeImages, "make_images");

  auto movie =
      marquelle::testing::clonePrototype<models::commands::WriteMovieCommand>(*clip.mImported);
  ASSERT_TRUE(movie);
  WriteMovieDialog writeMovie(movie.get());
  writeMovie.loadParameters(movie->getParameters());
  showExposed(writeMovie);
  EXPECT_TRUE(writeMovie.findChild<QLineEdit*>("movieFilenameLineEdit")->text().endsWith(
      "/Shot 1.avi"));
  grab(writeMovie, "make_movie");

  models::OutputClipProperties record;
  record.mFilename = (mDirectory.path() / "balanced").string();
  record.setPrefix("frame-");
  ConditionedClipPropertiesDialog conditioned(record, "Exposure Balanced", QString());
  showExposed(conditioned);
  EXPECT_EQ("Exposure Balanced Clip Properties", conditioned.windowTitle());
  grab(conditioned, "conditioned_clip");
}

// A scene over a clip of indexed frames of its own, analysed, with an action streams group; a
// camera move over it with output and background clips, the background completely rendered (the
// indexed frames) and a foreground clip below it.
class ClipScene : public models::SceneNode {
 public:
  models::VideoClipModel* getVideoClipModel() override { return mClip.get(); }
  std::unique_ptr<models::VideoClip> mClip;
};

class ClipPropertiesDisplayTest : public DialogsDisplayTest {
 protected:
  void SetUp() override {
    DialogsDisplayTest::SetUp();
    mScene->mClip = std::make_unique<models::VideoClip>(
        marquelle::testing::writeIndexedClipDirectory(mDirectory.path(), "source", kFrames, kWidth,
                                                      kHeight),
        "frame-%04d.png");
    core::clip::AnalysisResults results;
    results.reassignFrameNumbers(core::sequence::Sequence(0, kFrames - 1));
    std::vector<core::analyser::InterFrameRotation> steps;
    for (int f = 1; f < kFrames; ++f) {
      steps.emplace_back(f, f + 1, core::geometry::Quaternion(), 2.0, 1.0, 1.0);
    }
    results.update(steps, true, false);
    mScene->mClip->setAnalysisResults(results);
    mScene->addChild(mActions);
    mScene->addChild(mMove);
    mMove->addChild(mOutput);
    mMove->addChild(mBackground);
    fs::create_directories(mDirectory.file("bg"));
    marquelle::testing::writeIndexedFrames(mDirectory.file("bg"), kFrames, kWidth, kHeight);
    mBackground->getOutputClipProperties().mFilename = core::utils::Pathname(mDirectory.file("bg"));
    mBackground->getOutputClipProperties().mImageFileSpec = "frame-%04d.png";
    mBackground->setCameraMoveNodeCopy(
        std::make_shared<models::CameraMoveNode>(kWidth, kHeight, kFrames, 2.0, 25.0));
    mBackground->initialise();
    ASSERT_TRUE(mBackground->isComplete());
    mBackground->addChild(mForeground);
  }

  std::shared_ptr<ClipScene> mScene = std::make_shared<ClipScene>();
  std::shared_ptr<models::StreamsNode> mActions =
      std::make_shared<models::StreamsNode>(models::StreamsNode::Action);
  std::shared_ptr<models::CameraMoveNode> mMove =
      std::make_shared<models::CameraMoveNode>(kWidth, kHeight, kFrames, 2.0, 25.0);
  std::shared_ptr<models::OutputClipNode> mOutput = std::make_shared<models::OutputClipNode>();
  std::shared_ptr<models::BackgroundClipNode> mBackground =
      std::make_shared<models::BackgroundClipNode>();
  std::shared_ptr<models::ForegroundClipNode> mForeground =
      std::make_shared<models::ForegroundClipNode>();
};

TEST_F(ClipPropertiesDisplayTest, OutputAndBackgroundDialogs) {
  OutputClipPropertiesDialog output(mOutput->getProperties(), mOutput.get());
  output.findChild<QToolBox*>("toolBox")->setCurrentIndex(0);
  showExposed(output);
  grab(output, "output_clip_location");
  // Images already under the chosen names: told, and back on the location with the prefix
  // focused.
  fs::create_directories(mDirectory.file("out"));
  std::ofstream(mDirectory.file("out/bg-01.tif")) << "x";
  output.findChild<QLineEdit*>("fileLineEdit")->setText(QString::fromStdString(mDirectory.file("out")));
  output.findChild<QLineEdit*>("filePrefixLineEdit")->setText("bg-");
  output.findChild<QComboBox*>("fileTypeComboBox")->setCurrentText("tif");
  output.findChild<QToolBox*>("toolBox")->setCurrentIndex(3);
  marquelle::testing::ModalAnswers answers;
  answers.press(QMessageBox::Ok);
  output.accept();
  EXPECT_EQ(0, answers.pending());
  EXPECT_EQ(QDialog::Rejected, output.result());
  EXPECT_EQ(0, output.findChild<QToolBox*>("toolBox")->currentIndex());
  QTest::qWait(50);
  EXPECT_TRUE(output.findChild<QLineEdit*>("filePrefixLineEdit")->hasFocus());
  EXPECT_TRUE(fs::exists(mDirectory.file("out/bg-01.tif")));
  BackgroundClipPropertiesDialog background(mBackground->getProperties(), mBackground.get());
  background.findChild<QToolBox*>("toolBox")->setCurrentIndex(1);
  showExposed(background);
  // Rendered frames fix the location; a foreground child keeps the files.
  EXPECT_FALSE(background.findChild<QLineEdit*>("fileLineEdit")->isEnabled());
  EXPECT_FALSE(background.findChild<QCheckBox*>("deleteAllFilesCheckbox")->isEnabled());
  grab(background, "background_clip_strategy");
}

TEST_F(ClipPropertiesDisplayTest, TheForegroundPreviewShowsFrameOneAtOnceAndFollowsTheSlider) {
  QSettings().setValue("Foreground ClipPropertiesDialog/Preview", true);
  QSettings().setValue("Foreground ClipPropertiesDialog/CurrentIndex", 1);
  ForegroundClipPropertiesDialog dialog(mForeground->getProperties(), mForeground.get());
  ASSERT_TRUE(dialog.hasPreviewInput());
  ASSERT_NE(nullptr, dialog.getImageView());
  dialog.resize(1200, 560);
  showExposed(dialog);
  grab(dialog, "foreground_clip_preview");
  // Where no action lies the blend is transparent: the frame shows with its alpha ignored.
  dialog.findChild<QPushButton*>("showAlpha")->setChecked(false);
  // Without actions the preview is the background frame: the indexed frame 1.
  const QImage first = drawnPreview(*dialog.getImageView(), "foreground_preview_frame1");
  ASSERT_FALSE(first.isNull());
  EXPECT_GT(litPixels(first), 500);
  EXPECT_FALSE(dialog.findChild<QWidget*>("imageViewWidget")->isHidden());

  auto* slider = dialog.findChild<QSlider*>("frameSlider");
  auto* spin = dialog.findChild<QSpinBox*>("frameSpinBox");
  ASSERT_TRUE(slider && spin);
  EXPECT_FALSE(slider->hasTracking());
  EXPECT_EQ(kFrames, slider->maximum());
  // Dragging moves the handle only; the frame follows on release.
  slider->setSliderDown(true);
  slider->setSliderPosition(7);
  EXPECT_EQ(1, slider->value());
  EXPECT_EQ(1, spin->value());
  slider->setSliderDown(false);
  EXPECT_EQ(7, slider->value());
  EXPECT_EQ(7, spin->value());
  spin->setValue(4);
  EXPECT_EQ(4, slider->value());
  const QImage fourth = drawnPreview(*dialog.getImageView(), "foreground_preview_frame4");
  EXPECT_NE(first, fourth);

  // The panel's visibility is the state the button toggles.
  dialog.findChild<QPushButton*>("previewButton")->click();
  EXPECT_TRUE(dialog.findChild<QWidget*>("imageViewWidget")->isHidden());
}

// The camera move and the clip keep the frames as they are (no rotation, the same focal length
// and size), so the action's centre lands where it lies in the source frame: the view moves by
// the offset of that centre from the image's.
TEST_F(ClipPropertiesDisplayTest, ThePreviewCentresOnTheFramesAction) {
  QSettings().setValue("Foreground ClipPropertiesDialog/Preview", true);
  ForegroundClipPropertiesDialog dialog(mForeground->getProperties(), mForeground.get());
  ASSERT_NE(nullptr, dialog.getImageView());
  dialog.findChild<QPushButton*>("showAlpha")->setChecked(false);
  dialog.resize(1200, 560);
  showExposed(dialog);
  const QRect home = litBounds(drawnPreview(*dialog.getImageView(), "before_action"));
  ASSERT_EQ(QSize(kWidth, kHeight), home.size());

  // A square action of 21 pixels at (90, 20): its centre (100.5, 30.5).
  auto stream = std::make_shared<models::StreamNode>(models::StreamNode::Linear);
  mActions->addChild(stream);
  for (int frame : {0, kFrames - 1}) {
    auto control = std::make_shared<models::ControlFrameNode>(frame);
    control->addShape(models::RectangleSubject(core::geometry::Rectangle<int>(90, 20, 21, 21)));
    stream->addChild(control);
  }
  dialog.updateImage();
  const QRect centred = litBounds(drawnPreview(*dialog.getImageView(), "centred_on_action"));
  ASSERT_EQ(QSize(kWidth, kHeight), centred.size());
  // Where the centre lands: its offset from the frame's centre scaled by the output's focal
  // length over the source's.
  const double scale = mMove->getFocalLength(0) /
                       mScene->getVideoClipModel()->getCameraMove()->getFocalLength(0);
  const double landsX = 0.5 * (kWidth - 1) + scale * (100.5 - 0.5 * (kWidth - 1));
  const double landsY = 0.5 * (kHeight - 1) + scale * (30.5 - 0.5 * (kHeight - 1));
  EXPECT_NEAR(home.left() - (landsX - 0.5 * (kWidth - 1)), centred.left(), 1.0);
  EXPECT_NEAR(home.top() - (landsY - 0.5 * (kHeight - 1)), centred.top(), 1.0);
  grab(dialog, "foreground_centred_on_action");
}

}  // namespace
}  // namespace marquelle::app::handlers
