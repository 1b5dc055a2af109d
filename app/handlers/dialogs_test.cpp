// The dialogs of the main command handler, offscreen: what each shows for a record, what it
// gives back untouched and edited, its resets, what Cancel leaves and what OK hands the command.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QToolBox>
#include <gtest/gtest.h>

#include "app/handlers/analysis_config_dialog.h"
#include "app/handlers/clip_files.h"
#include "app/handlers/clip_properties_dialog.h"
#include "app/handlers/conditioned_clip_properties_dialog.h"
#include "app/handlers/write_images_dialog.h"
#include "app/handlers/write_movie_dialog.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/analysis_commands.h"
#include "app/models/commands/analysis_settings_commands.h"
#include "app/models/commands/conditioned_clip_commands.h"
#include "app/models/commands/write_commands.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/conditioned_clip_node.h"
#include "app/models/writers/movie_writer.h"
#include "core/movie/movie.h"
#include "core/utils/sequence_pattern.h"
#include "testing/clip_project.h"
#include "testing/memory_movie.h"
#include "testing/modal_answer.h"
#include "testing/prototype_names.h"
#include "testing/step_results.h"
#include "testing/temporary_directory.h"
#include "testing/widget_child.h"

namespace marquelle::app::handlers {
namespace {

using marquelle::testing::ModalAnswers;
using ToolSet = AnalysisConfigDialog::ToolSet;

using marquelle::testing::child;

// The application's settings in a fresh directory for each test.
class SettingsTest : public ::testing::Test {
 protected:
  // The names and the path must be set before a QSettings object is built: a default-constructed
  // one finds its file through them, and setPath does not affect objects that already exist. All
  // three are process-wide, so they are set again for the new directory of the next test.
  void SetUp() override {
    QCoreApplication::setOrganizationName("Brenwick Labs");
    QCoreApplication::setApplicationName("dialogs test");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(mSettingsDirectory.path().string()));
    QSettings().clear();
  }
  // GoogleTest calls this before the fixture's members are destroyed, so mSettingsDirectory still
  // exists when the emptied settings are written out.
  void TearDown() override { QSettings().clear(); }

  marquelle::testing::TemporaryDirectory mSettingsDirectory;
};

using AnalysisConfigDialogTest = SettingsTest;

TEST_F(AnalysisConfigDialogTest, OpensOnTheStoredPageWithTheAdvancedGroupsAsStored) {
  {
    // The braces matter: with parentheses around ToolSet() this line would declare a function
    // instead of a dialog.
    AnalysisConfigDialog dialog{ToolSet()};
    EXPECT_EQ(0, child<QToolBox>(dialog, "toolBox")->currentIndex());
    EXPECT_EQ("Sample Points", child<QToolBox>(dialog, "toolBox")->itemText(0));
    EXPECT_FALSE(child<QCheckBox>(dialog, "advancedSamplingCheckBox")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(dialog, "advancedAnalysisCheckBox")->isChecked());
    // The dialog is not shown here, so isVisible() would be false for every child. isHidden()
    // tells whether the group itself was hidden, which is what the check box controls.
    EXPECT_TRUE(child<QGroupBox>(dialog, "strategiesGroupBox")->isHidden());
    EXPECT_TRUE(child<QGroupBox>(dialog, "analyserControlGroupBox")->isHidden());
    EXPECT_EQ("Defaults",
              child<QDialogButtonBox>(dialog, "buttonBox")
                  ->button(QDialogButtonBox::RestoreDefaults)->text());
    child<QCheckBox>(dialog, "advancedSamplingCheckBox")->setChecked(true);
    EXPECT_FALSE(child<QGroupBox>(dialog, "strategiesGroupBox")->isHidden());
  }
  // Page indices outside the tool box and garbage leave the form's page, "Sampling Method".
  for (const QVariant& stored : {QVariant(7), QVariant(-3), QVariant("garbage")}) {
    QSettings().setValue("AnalysisConfigDialog/CurrentIndex", stored);
    AnalysisConfigDialog dialog{ToolSet()};
    auto* toolBox = child<QToolBox>(dialog, "toolBox");
    // The two integers lie outside the pages and leave "Sampling Method" current. The text
    // "garbage" ends on "Sample Points", the page at index 0, which is also what QVariant::toInt()
    // makes of text that is no number.
    EXPECT_EQ(stored.typeId() == QMetaType::Int ? "Sampling Method" : "Sample Points",
              toolBox->itemText(toolBox->currentIndex()))
        << stored.toString().toStdString();
  }
  // This object stays open while the dialog is built. QSettings objects for the same file within
  // one process share their values, so the dialog sees both without a sync().
  QSettings settings;
  settings.setValue("AnalysisConfigDialog/CurrentIndex", 3);
  settings.setValue("AnalysisConfigDialog/AdvancedAnalysis", true);
  AnalysisConfigDialog dialog{ToolSet()};
  EXPECT_EQ(3, child<QToolBox>(dialog, "toolBox")->currentIndex());
  EXPECT_FALSE(child<QGroupBox>(dialog, "analyserControlGroupBox")->isHidden());
  EXPECT_TRUE(child<QGroupBox>(dialog, "strategiesGroupBox")->isHidden());
}

// Sliders have 100 positions: an untouched dialog must not round the tool set to them.
TEST_F(AnalysisConfigDialogTest, UntouchedControlsGiveBackTheExactToolSet) {
  // The tolerance is a value that a slider with 100 positions is unlikely to hit exactly, so
  // rounding on the way back would show in the comparison of the whole sets.
  ToolSet original;
  original.mSamplingStrategy.mMethod = 3;
  original.mRotationAnalyserStrategy.mMinimisationConvergenceTolerance = 3.3e-9;
  // The thread count has to stay within the spin box's range. A count above 16 would come back as
  // 16 and the comparison of the whole sets would fail.
  original.mNumberOfThreads = 1;
  AnalysisConfigDialog dialog(original);
  EXPECT_TRUE(child<QRadioButton>(dialog, "nearestRadioButton")->isChecked());
  // Solving 9600 * (p / 99)^4 + 400 = 500 gives p = 31.6, and the slider stands at 31. Position 31
  // by itself means about 492.3, so the dialog has to return the stored 500 for as long as the
  // slider is not moved.
  EXPECT_EQ(31, child<QSlider>(dialog, "sampleDensitySlider")->value());
  // On a straight line from 2000 to 30000 over 99 steps, the limit 10000 falls at 28.3. Position
  // 28 would give back about 9919 instead of the 10000 expected below.
  EXPECT_EQ(28, child<QSlider>(dialog, "settingsTabPerseveranceSlider")->value());
  ToolSet back;
  dialog.getToolSet(back);
  EXPECT_EQ(original, back);
  // The density and the iteration limit were not set on the original, so these two lines also pin
  // the defaults that the slider positions above were worked out from.
  EXPECT_EQ(500.0, back.mSampleDensity);
  EXPECT_EQ(10000, back.mRotationAnalyserStrategy.mMinimisationIterationLimit);
  EXPECT_EQ(3, back.mSamplingStrategy.mMethod);
  // A method button the user picks counts.
  child<QRadioButton>(dialog, "resamplingRadioButton")->setChecked(true);
  dialog.getToolSet(back);
  EXPECT_EQ(4, back.mSamplingStrategy.mMethod);
  // Going back to the method the dialog was opened with must count as a choice too: the result has
  // to return from 4 to 3.
  child<QRadioButton>(dialog, "nearestRadioButton")->setChecked(true);
  dialog.getToolSet(back);
  EXPECT_EQ(3, back.mSamplingStrategy.mMethod);
}

TEST_F(AnalysisConfigDialogTest, SliderEndsMapToTheirRanges) {
  AnalysisConfigDialog dialog{ToolSet()};
  auto* density = child<QSlider>(dialog, "sampleDensitySlider");
  auto* perseverance = child<QSlider>(dialog, "settingsTabPerseveranceSlider");
  auto* precision = child<QSlider>(dialog, "settingsTabPrecisionSlider");
  auto* breadth = child<QSlider>(dialog, "settingsTabBreadthSlider");
  auto* random = child<QSlider>(dialog, "randomSamplingStrategySlider");
  ToolSet read;
  // Positions run from 0 to 99, so the top one is the fraction 1 and gives 9600 + 400 = 10000. The
  // bottom one is 0 and leaves the base of 400.
  density->setValue(density->maximum());
  perseverance->setValue(perseverance->maximum());
  // This slider's lowest position gives the tightest tolerance, 1e-10, and its highest the
  // loosest, 1e-7. That is why it is set to the opposite end from the others here and again below.
  precision->setValue(precision->minimum());
  breadth->setValue(breadth->maximum());
  random->setValue(random->minimum());
  dialog.getToolSet(read);
  EXPECT_DOUBLE_EQ(10000.0, read.mSampleDensity);
  EXPECT_EQ(30000, read.mRotationAnalyserStrategy.mMinimisationIterationLimit);
  // The slack is one part in 10^12 of the value, wider than the four units in the last place that
  // EXPECT_DOUBLE_EQ allows.
  EXPECT_NEAR(1e-10, read.mRotationAnalyserStrategy.mMinimisationConvergenceTolerance, 1e-22);
  EXPECT_DOUBLE_EQ(3.4, read.mRotationAnalyserStrategy.mStepFactor);
  EXPECT_EQ(0.0, read.mRandomSamplingFactor);
  density->setValue(density->minimum());
  perseverance->setValue(perseverance->minimum());
  precision->setValue(precision->maximum());
  dialog.getToolSet(read);
  EXPECT_DOUBLE_EQ(400.0, read.mSampleDensity);
  EXPECT_EQ(2000, read.mRotationAnalyserStrategy.mMinimisationIterationLimit);
  EXPECT_NEAR(1e-7, read.mRotationAnalyserStrategy.mMinimisationConvergenceTolerance, 1e-19);
  // A moved slider gives its position's value (the fourth power of its fraction).
  density->setValue(30);
  dialog.getToolSet(read);
  // For position 30 the fraction is 0.303 and its fourth power about 0.00843, so the density is
  // about 81 + 400 = 481. Most of the slider's travel therefore covers the low densities.
  EXPECT_NEAR(9600 * std::pow(30.0 / 99, 4) + 400, read.mSampleDensity, 1e-9);
}

TEST_F(AnalysisConfigDialogTest, OutOfRangeValuesComeBackClampedAndTextureStaysOrdered) {
  // Exact values are kept only inside the ranges of the controls. Here the section size 1000
  // becomes 128, 24 threads become 16 and the tolerance 1e-12 becomes 1e-10, although no control
  // is touched.
  ToolSet original;
  original.mTextureStrategy.mLo = 20;
  original.mTextureStrategy.mHi = 16;
  original.mNumberOfThreads = 24;
  original.mRotationAnalyserStrategy.mMinimisationConvergenceTolerance = 1e-12;
  original.mTextureStrategy.mSectionSize = 1000;
  AnalysisConfigDialog dialog(original);
  ToolSet read;
  dialog.getToolSet(read);
  // The low value 20 is above the high value 16, and it is the low one that gives way: both come
  // back as 16.
  EXPECT_EQ(16, read.mTextureStrategy.mLo);
  EXPECT_EQ(16, read.mTextureStrategy.mHi);
  EXPECT_EQ(16, read.mNumberOfThreads);
  EXPECT_EQ(128, read.mTextureStrategy.mSectionSize);
  EXPECT_NEAR(1e-10, read.mRotationAnalyserStrategy.mMinimisationConvergenceTolerance, 1e-22);
  auto* low = child<QSpinBox>(dialog, "textureLowSpinBox");
  auto* high = child<QSpinBox>(dialog, "textureHighSpinBox");
  // The box that was edited wins and pushes the other one. Raising low to 25 lifts high from 16 to
  // 25, and lowering high to 5 then pulls low down to 5.
  low->setValue(25);
  EXPECT_EQ(25, high->value());
  high->setValue(5);
  EXPECT_EQ(5, low->value());
}

TEST_F(AnalysisConfigDialogTest, ResetsReturnToTheOpenedOrTheDefaultValues) {
  // The density 4000 differs from the default 500, so a reset to the opened values and one to the
  // defaults cannot be mistaken for each other.
  ToolSet opened;
  opened.mSampleDensity = 4000;
  opened.mRandomSamplingFactor = 0.25;
  opened.mSamplingStrategy.mMethod = 4;
  opened.mSamplingStrategy.mReportSampleDiagnostics = true;
  opened.mRotationAnalyserStrategy.mStepFactor = 3.0;
  opened.mRotationAnalyserStrategy.mIncludeZoom = true;
  opened.mNumberOfThreads = 3;
  AnalysisConfigDialog dialog(opened);
  auto* density = child<QSlider>(dialog, "sampleDensitySlider");
  auto* breadth = child<QSlider>(dialog, "settingsTabBreadthSlider");
  auto* threads = child<QSpinBox>(dialog, "numberOfThreadsSpinBox");
  auto* report = child<QCheckBox>(dialog, "progressSamplesCheckBox");
  auto* zoom = child<QCheckBox>(dialog, "focalLengthFixedCheckBox");
  // Controls belonging to both page resets are moved before either reset runs, so the checks can
  // tell what the first one brings back and what it leaves for the second.
  density->setValue(0);
  breadth->setValue(0);
  threads->setValue(9);
  report->setChecked(false);
  child<QRadioButton>(dialog, "nearestRadioButton")->setChecked(true);

  // The sample points page's Reset leaves the report box alone.
  dialog.samplingReset();
  ToolSet read;
  dialog.getToolSet(read);
  // The reset restores the exact opened value and not just the slider. 4000 falls at position
  // 77.5, and position 77 by itself would mean about 3913.
  EXPECT_EQ(4000.0, read.mSampleDensity);
  EXPECT_EQ(4, read.mSamplingStrategy.mMethod);
  EXPECT_FALSE(read.mSamplingStrategy.mReportSampleDiagnostics);
  // The thread count still has the edited 9, because it belongs to the other page's reset.
  EXPECT_EQ(9, read.mNumberOfThreads);
  // The analyser control Reset brings the thread count back too.
  dialog.settingsReset();
  dialog.getToolSet(read);
  EXPECT_EQ(3.0, read.mRotationAnalyserStrategy.mStepFactor);
  EXPECT_EQ(3, read.mNumberOfThreads);

  zoom->setChecked(false);
  // Unlike the two page resets, the buttons of the button box act on the whole tool set, so the
  // result can be compared with a complete set.
  child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::RestoreDefaults)->click();
  dialog.getToolSet(read);
  ToolSet defaults;
  EXPECT_EQ(defaults, read);
  // The dialog keeps the set it was opened with, even after the defaults were loaded. This Reset
  // also brings back the report box, which samplingReset() left off.
  child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Reset)->click();
  dialog.getToolSet(read);
  EXPECT_EQ(opened, read);
}

// A plain TEST without the settings fixture is enough, as these are free functions that take their
// input as arguments. A count of 0 stands for an unknown number of cores, as
// std::thread::hardware_concurrency() also reports it.
TEST(AnalysisConfigDialogText, CoreCountAndScreenFit) {
  EXPECT_EQ("This computer has 24 cores.", coreCountText(24));
  EXPECT_EQ("Unable to determine the number of cores this computer has.", coreCountText(0));
  QWidget widget;
  widget.setMinimumSize(1200, 800);
  fitToScreen(&widget, QRect(0, 0, 1024, 768));
  // The width 1200 is cut to the screen's 1024, and the height 800 to 768 - 60 = 708. Qt does not
  // let a widget be smaller than its minimum size, so fitToScreen has to lower the 1200 by 800
  // minimum as well.
  EXPECT_EQ(QSize(1024, 708), widget.size());
  EXPECT_EQ(QSize(1024, 708), widget.maximumSize());
  QWidget small;
  small.setMinimumSize(400, 300);
  fitToScreen(&small, QRect(0, 0, 1024, 768));
  // A widget whose minimum fits the screen is left at that minimum and is not stretched to the
  // limits.
  EXPECT_EQ(QSize(400, 300), small.size());
}

class ConfigureAnalysisTest : public SettingsTest {
 protected:
  // The directory has to be declared before mClip, whose initializer takes its path. Members are
  // destroyed in reverse order, so the directory also outlives the project inside it.
  marquelle::testing::TemporaryDirectory mDirectory;
  marquelle::testing::ClipProject mClip{mDirectory.path(), 4, 64, 64};
};

TEST_F(ConfigureAnalysisTest, CancelStoresNothingAndOkHandsOnlyAChange) {
  using models::commands::ConfigureAnalysisCmd;
  // This is a copy, not a reference, so it keeps the old values once the command has changed the
  // node.
  const ToolSet before = mClip.mAnalysis->getToolSet().mToolSet;
  ModalAnswers answers;
  auto command = marquelle::testing::clonePrototype<ConfigureAnalysisCmd>(*mClip.mAnalysis);
  ASSERT_TRUE(command);
  // The answer is queued before configureAnalysis() is called, because that call does not return
  // until its dialog has been closed. The controls are changed before the reject, so a cancelled
  // edit that leaked through would be noticed.
  answers.add([](QWidget* dialog) {
    child<QCheckBox>(*dialog, "advancedSamplingCheckBox")->setChecked(true);
    child<QSlider>(*dialog, "sampleDensitySlider")->setValue(0);
    static_cast<QDialog*>(dialog)->reject();
  });
  EXPECT_FALSE(configureAnalysis(command.get()));
  EXPECT_FALSE(command->canExecute());
  // The same key is found after the accepted dialog below, so its absence here shows that a
  // rejected dialog does not write its settings.
  EXPECT_FALSE(QSettings().contains("AnalysisConfigDialog/AdvancedSamping"));

  // OK without a change: nothing to run, the settings stored.
  answers.add([](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); });
  EXPECT_FALSE(configureAnalysis(command.get()));
  EXPECT_FALSE(command->canExecute());
  EXPECT_TRUE(QSettings().contains("AnalysisConfigDialog/AdvancedSamping"));

  answers.add([](QWidget* dialog) {
    child<QSlider>(*dialog, "sampleDensitySlider")->setValue(99);
    static_cast<QDialog*>(dialog)->accept();
  });
  // The run function only fills the command. The node must still hold the old set afterwards, and
  // it changes when the controller executes the command.
  ASSERT_TRUE(configureAnalysis(command.get()));
  EXPECT_EQ(0, answers.pending());
  EXPECT_EQ(before, mClip.mAnalysis->getToolSet().mToolSet);
  mClip.mController.execute(command);
  ToolSet expected = before;
  // Position 99 is the top of the density slider, hence 10000. Everything else has to equal the
  // old set, so the sliders that were not moved must not have rounded their values.
  expected.mSampleDensity = 10000.0;
  EXPECT_EQ(expected, mClip.mAnalysis->getToolSet().mToolSet);
}

namespace fs = std::filesystem;

// Writes a single byte, replacing what the file held. The parent directory must exist already: an
// ofstream that cannot open its file fails without an exception, and the test would go on without
// the file.
void touch(const fs::path& file) { std::ofstream(file) << "x"; }

// The imported image sequence of a clip project, renamed, with its write prototypes.
class WriteDialogsTest : public SettingsTest {
 protected:
  // The base class has to run first, so that the settings are redirected before a dialog reads
  // them. The name given here turns up in the default movie file, "Shot 1.avi".
  void SetUp() override {
    SettingsTest::SetUp();
    mClip.mImported->setName("Shot 1");
  }
  // The check sits here so that each test on this fixture, or on one derived from it that keeps
  // this TearDown, fails on an unexpected count other than zero without having to ask for it.
  void TearDown() override {
    EXPECT_EQ(0, mAnswers.unexpected());
    SettingsTest::TearDown();
  }
  // The directory that holds the imported frames. The tests use it both as the base for the
  // default names and as the source that must not be overwritten or deleted.
  std::string framesDirectory() const { return (mDirectory.path() / "frames").string(); }

  marquelle::testing::TemporaryDirectory mDirectory;
  marquelle::testing::ClipProject mClip{mDirectory.path(), 5, 64, 64};
  ModalAnswers mAnswers;
};

TEST_F(WriteDialogsTest, MovieDefaultsFormatSuffixAndSettings) {
  using models::commands::WriteMovieCommand;
  auto command = marquelle::testing::clonePrototype<WriteMovieCommand>(*mClip.mImported);
  ASSERT_TRUE(command);
  // The format is set before the dialog loads the parameters, because the suffix of the default
  // file name follows from it.
  command->getParameters().setVideoFormat("AVI");
  WriteMovieDialog dialog(command.get());
  dialog.loadParameters(command->getParameters());
  auto* file = child<QLineEdit>(dialog, "movieFilenameLineEdit");
  auto* format = child<QComboBox>(dialog, "videoFormatComboBox");
  // For an image sequence the default movie goes into the frames' own directory under the clip's
  // name. A clip that is a movie file gets "_copy" added instead, see WriteDialogDefaults.
  EXPECT_EQ(QString::fromStdString(framesDirectory() + "/Shot 1.avi"), file->text());
  EXPECT_EQ("Make Movie", child<QDialogButtonBox>(dialog, "buttonBox")
                              ->button(QDialogButtonBox::Ok)->text());
  format->setCurrentText("Adobe Flash Video FLV");
  EXPECT_TRUE(file->text().endsWith("/Shot 1.flv")) << file->text().toStdString();
  // A half-typed format name must not end up in the file name, so the suffix stays "flv". The bare
  // "mov" typed next is taken as a suffix as it stands.
  format->setEditText("Adobe Flash Vi");
  EXPECT_TRUE(file->text().endsWith("/Shot 1.flv"));
  format->setEditText("mov");
  EXPECT_TRUE(file->text().endsWith("/Shot 1.mov"));
  // Only the last extension changes, never a directory's.
  EXPECT_EQ("/a.mov/b.avi", replaceMovieSuffix("/a.mov/b.mov", "mov", "avi"));
  EXPECT_EQ("/x.y/b.avi", replaceMovieSuffix("/x.y/b", "", "avi"));
  // An empty old suffix means that one may be added, but only to a name without an extension: "b"
  // becomes "b.avi", while "b.c" keeps the ending it has.
  EXPECT_EQ("/x.y/b.c", replaceMovieSuffix("/x.y/b.c", "", "avi"));

  auto* quality = child<QCheckBox>(dialog, "qualityCheckBox");
  // The box is switched off first and then on, so both states of the bit rate field follow from a
  // change made here and not from how the form starts.
  quality->setChecked(false);
  EXPECT_TRUE(child<QSpinBox>(dialog, "bitrateSpinBox")->isEnabled());
  quality->setChecked(true);
  EXPECT_FALSE(child<QSpinBox>(dialog, "bitrateSpinBox")->isEnabled());
  auto* rate = child<QDoubleSpinBox>(dialog, "frameRateSpinBox");
  // QDoubleSpinBox clamps to its range, so 0 turns into the minimum of 1. The 120 below needs a
  // maximum raised above Qt's default of 99.99.
  rate->setValue(0);
  EXPECT_EQ(1.0, rate->value());
  rate->setValue(120);
  EXPECT_EQ(120.0, rate->value());
  models::MovieWriterParameters stored;
  // storeParameters() has two outputs: the parameters passed in and the application's settings.
  // The format is remembered as typed, "mov".
  dialog.storeParameters(stored);
  EXPECT_EQ(file->text(), stored.getMovieFile());
  EXPECT_EQ("mov", QSettings().value("MovieWriterParams/VideoFormat").toString());
  EXPECT_EQ(120.0, QSettings().value("MovieWriterParams/FrameRate").toDouble());
}

// The codec list holds what the encoder writes into the format (writers_test writes each pair).
TEST_F(WriteDialogsTest, MovieOffersOnlyTheCodecsItsFormatTakes) {
  using models::commands::WriteMovieCommand;
  auto command = marquelle::testing::clonePrototype<WriteMovieCommand>(*mClip.mImported);
  ASSERT_TRUE(command);
  // What an earlier version offered and remembered: MP4 with the MPEG-4 variant.
  command->getParameters().setVideoFormat("MP4");
  command->getParameters().setVideoCodec("MPEG-4 part 2, V2");
  WriteMovieDialog dialog(command.get());
  dialog.loadParameters(command->getParameters());
  auto* format = child<QComboBox>(dialog, "videoFormatComboBox");
  auto* codec = child<QComboBox>(dialog, "videoCodecComboBox");
  // Reads the combo box anew at each call, since its entries are replaced whenever the format
  // changes.
  const auto listed = [codec] {
    QStringList items;
    for (int i = 0; i < codec->count(); ++i) items << codec->itemText(i);
    return items;
  };
  // The extra parentheses keep the commas inside the braces from being read as further macro
  // arguments. The loaded codec is not in this list, so the first entry, H.264, takes its place.
  EXPECT_EQ((QStringList{"H.264", "Motion JPEG"}), listed());
  EXPECT_EQ("H.264", codec->currentText());

  struct Step {
    const char* format;
    const char* codecBefore;  // typed or chosen before the format changes; null: as it is
    const char* codecAfter;
  };
  // The steps build on each other, so their order matters. A codec that the new format lists is
  // kept. One it does not list gives way to the format's first: "Microsoft MPEG4 V2" turns into
  // "H.264" when AVI becomes MP4. Text that is in no list, such as "mjpeg -vf hflip", stays, and
  // so does the current codec when the new format has no list, as with "mov".
  const Step steps[] = {
      {"AVI", "Microsoft MPEG4 V2", "Microsoft MPEG4 V2"},
      {"MP4", nullptr, "H.264"},
      {"AVI", "Motion JPEG", "Motion JPEG"},
      {"Adobe Flash Video FLV", nullptr, "Adobe Flash Video FLV"},
      {"MP4", "mjpeg -vf hflip", "mjpeg -vf hflip"},
      {"mov", "Microsoft MPEG4 V2", "Microsoft MPEG4 V2"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.format);
    // The codec goes in before the format, because it is the change of format that rebuilds the
    // list and decides whether the codec stays.
    if (step.codecBefore) codec->setEditText(step.codecBefore);
    format->setCurrentText(step.format);
    EXPECT_EQ(models::MovieWriter::getVideoCodecNames(step.format), listed());
    EXPECT_EQ(step.codecAfter, codec->currentText());
  }
  EXPECT_TRUE(listed().isEmpty());
}

TEST_F(WriteDialogsTest, MovieRefusesTheSourceByIdentityAndAsksBeforeOverwriting) {
  using models::commands::WriteMovieCommand;
  auto command = marquelle::testing::clonePrototype<WriteMovieCommand>(*mClip.mImported);
  ASSERT_TRUE(command);
  WriteMovieDialog dialog(command.get());
  dialog.loadParameters(command->getParameters());
  auto* file = child<QLineEdit>(dialog, "movieFilenameLineEdit");
  const fs::path source(framesDirectory());
  // A link gives the source a path that shares no directory name with the original. Comparing path
  // texts would miss it, just as it would miss the "." and ".." spellings in the loop.
  fs::create_directory_symlink(source, mDirectory.path() / "link");
  for (const fs::path& same : {source / ".", source / ".." / "frames",
                               mDirectory.path() / "link"}) {
    mAnswers.press(QMessageBox::Ok);
    file->setText(QString::fromStdString(same.string()));
    dialog.handleOkay();
    EXPECT_EQ(0, mAnswers.pending());
    ASSERT_FALSE(mAnswers.texts().empty());
    EXPECT_TRUE(mAnswers.texts().back().endsWith(" is the same as the original movie."));
    // handleOkay() is called directly, without exec(). A new QDialog has the result Rejected, so
    // this value means that the dialog was not accepted and would have stayed open.
    EXPECT_EQ(QDialog::Rejected, dialog.result()) << same;
  }
  // The accented letter takes the path through QString and back, and the last line of the test
  // compares the result with the original path.
  const fs::path existing = mDirectory.path() / "Café.avi";
  touch(existing);
  file->setText(QString::fromStdString(existing.string()));
  // No keeps both the dialog and the file. The same file name with Yes is accepted below, and the
  // file is not touched by the dialog in either case.
  mAnswers.press(QMessageBox::No);
  dialog.handleOkay();
  EXPECT_EQ(QString("The file \"%1\" already exists.").arg(file->text()), mAnswers.texts().back());
  EXPECT_EQ(QDialog::Rejected, dialog.result());
  EXPECT_TRUE(fs::exists(existing));
  mAnswers.press(QMessageBox::Yes);
  dialog.handleOkay();
  EXPECT_EQ(QDialog::Accepted, dialog.result());
  models::MovieWriterParameters stored;
  dialog.storeParameters(stored);
  EXPECT_EQ(existing, fs::path(QFile::encodeName(stored.getMovieFile()).toStdString()));
}

TEST_F(WriteDialogsTest, MovieCancelLeavesTheCommand) {
  using models::commands::WriteMovieCommand;
  auto command = marquelle::testing::clonePrototype<WriteMovieCommand>(*mClip.mImported);
  ASSERT_TRUE(command);
  mAnswers.add([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
  // The dialog fills in a default file name when it loads, so an empty name in the command
  // afterwards shows that nothing was copied back on Cancel.
  EXPECT_FALSE(writeMovie(command.get()));
  EXPECT_TRUE(command->getParameters().getMovieFile().isEmpty());
  EXPECT_FALSE(QSettings().contains("MakeMovie/MakeMovieDialogGeometry"));
  EXPECT_THROW(writeMovie(nullptr), core::exception::Exception);
}

TEST_F(WriteDialogsTest, ImagesDirectoryCreationOverwriteAndNumbering) {
  using models::commands::WriteImagesCommand;
  auto command = marquelle::testing::clonePrototype<WriteImagesCommand>(*mClip.mImported);
  ASSERT_TRUE(command);
  WriteImagesDialog dialog(command.get(), 250);
  dialog.loadParameters(command->getParameters());
  auto* directory = child<QLineEdit>(dialog, "fileLineEdit");
  // The default is a sibling of the source directory, its path with "-frames" added, and not a
  // directory inside it.
  EXPECT_EQ(QString::fromStdString(framesDirectory() + "-frames"), directory->text());
  EXPECT_EQ(".jpg", child<QComboBox>(dialog, "fileTypeComboBox")->currentText());
  EXPECT_EQ("frame-", child<QLineEdit>(dialog, "filePrefixLineEdit")->text());

  // A missing directory: No stays, Yes creates it with its parents.
  const fs::path target = mDirectory.path() / "out" / "deeper";
  directory->setText(QString::fromStdString(target.string()));
  mAnswers.press(QMessageBox::No);
  dialog.handleOkay();
  EXPECT_EQ(QDialog::Rejected, dialog.result());
  EXPECT_FALSE(fs::exists(target));
  // Neither "out" nor "deeper" exists at this point, so a single Yes has to create both levels.
  mAnswers.press(QMessageBox::Yes);
  dialog.handleOkay();
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(QDialog::Accepted, dialog.result());
  EXPECT_EQ("Create Directory", mAnswers.titles().back());

  // A directory that cannot be made: the reason, and the dialog stays.
  dialog.setResult(QDialog::Rejected);
  // A regular file in the middle of the path is what makes the creation fail: no directory can be
  // made beneath "plain".
  touch(mDirectory.path() / "plain");
  directory->setText(QString::fromStdString((mDirectory.path() / "plain" / "sub").string()));
  // Answers are used up in the order they are queued: Yes goes to the question about creating the
  // directory, Ok to the message that it failed.
  mAnswers.press(QMessageBox::Yes);
  mAnswers.press(QMessageBox::Ok);
  dialog.handleOkay();
  EXPECT_EQ(0, mAnswers.pending());
  EXPECT_EQ(QDialog::Rejected, dialog.result());

  // These names match the prefix "frame-" and the type ".jpg" still set in the dialog, so all five
  // count as files that would be overwritten.
  for (int i = 1; i <= 5; ++i) touch(target / ("frame-00" + std::to_string(i) + ".jpg"));
  directory->setText(QString::fromStdString(target.string()));
  mAnswers.press(QMessageBox::No);
  dialog.handleOkay();
  EXPECT_EQ("Performing this request will overwrite 5 existing files.", mAnswers.texts().back());
  EXPECT_EQ(QDialog::Rejected, dialog.result());

  child<QCheckBox>(dialog, "appendToExistingCheckBox")->setChecked(true);
  EXPECT_FALSE(child<QCheckBox>(dialog, "useInputFrameNumbersCheckBox")->isEnabled());
  // Remembers how many messages there were, to show that appending asks nothing: new numbers do
  // not collide with existing files.
  const size_t asked = mAnswers.texts().size();
  dialog.handleOkay();
  EXPECT_EQ(asked, mAnswers.texts().size());
  EXPECT_EQ(QDialog::Accepted, dialog.result());
  models::ImageWriterParameters stored;
  stored.setUseFrameNumbers(true);
  dialog.storeParameters(stored);
  // The highest existing number is 5, so appending starts at 6.
  EXPECT_EQ(6, stored.getFirstNumber());
  // The box for the input frame numbers is disabled while appending. The stored choice, set to
  // true before the call, must therefore survive and not be overwritten with false.
  EXPECT_TRUE(stored.getUseFrameNumbers());
  EXPECT_EQ(".jpg", stored.getExtension());
}

TEST_F(WriteDialogsTest, ImagesNeverOverwriteTheSourceAndCancelLeavesAll) {
  using models::commands::WriteImagesCommand;
  auto command = marquelle::testing::clonePrototype<WriteImagesCommand>(*mClip.mImported);
  ASSERT_TRUE(command);
  const std::vector<std::string> sources = mClip.mImported->getVideoClip()->getMovie()->getFileNames();
  ASSERT_FALSE(sources.empty());
  const fs::path first = fs::path(sources.front()).filename();
  std::string prefix, suffix, extension;
  int digits = 0;
  bool zeros = false;
  // Splitting a real source name into prefix, number and extension gives the dialog exactly the
  // values that would reproduce the source files.
  ASSERT_TRUE(core::utils::parseNumberedName(first.string(), prefix, suffix, extension, digits, zeros));
  WriteImagesDialog dialog(command.get(), 5);
  dialog.loadParameters(command->getParameters());
  // The added "/." makes the text differ from the source path, so the source has to be recognised
  // as a directory and not by its spelling.
  child<QLineEdit>(dialog, "fileLineEdit")->setText(QString::fromStdString(framesDirectory() + "/."));
  child<QLineEdit>(dialog, "filePrefixLineEdit")->setText(QString::fromStdString(prefix));
  child<QComboBox>(dialog, "fileTypeComboBox")->setCurrentText(QString::fromStdString(extension));
  // Appending would number the new images after the existing ones and so avoid the sources. It has
  // to be off for the names to collide.
  child<QCheckBox>(dialog, "appendToExistingCheckBox")->setChecked(false);
  // The only answer queued is an Ok: overwriting the source is refused outright and not offered as
  // a question.
  mAnswers.press(QMessageBox::Ok);
  dialog.handleOkay();
  EXPECT_EQ(0, mAnswers.pending());
  EXPECT_EQ(QDialog::Rejected, dialog.result());

  mAnswers.add([](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
  EXPECT_FALSE(writeImages(command.get()));
  // The dialog was opened with a default directory filled in, so an empty one in the command shows
  // that Cancel copied nothing back.
  EXPECT_TRUE(command->getParameters().getDirectory().isEmpty());
  EXPECT_FALSE(QSettings().contains("WriteImages/Prefix"));
}

TEST_F(WriteDialogsTest, GarbageSettingsGiveDefaults) {
  QSettings settings;
  // QWidget::restoreGeometry() rejects data it does not recognise and leaves the widget as it was,
  // so neither of the two damaged geometries may keep its dialog from opening.
  settings.setValue("WriteImages/DialogGeometry", QByteArray("garbage"));
  settings.setValue("WriteImages/Type", ".xyz");
  settings.setValue("MakeMovie/MakeMovieDialogGeometry", QByteArray(1000, '\xff'));
  // This entry is not discarded like the unknown image type. The codec field takes free text, so a
  // codec outside the list is kept and reaches the command.
  settings.setValue("MovieWriterParams/VideoCodec", "mjpeg -vf hflip");
  auto images =
      marquelle::testing::clonePrototype<models::commands::WriteImagesCommand>(*mClip.mImported);
  ASSERT_TRUE(images);
  QString type;
  // The type is copied out while the dialog is open, as it belongs to writeImages() and cannot be
  // asked afterwards.
  mAnswers.add([&type](QWidget* dialog) {
    type = child<QComboBox>(*dialog, "fileTypeComboBox")->currentText();
    static_cast<QDialog*>(dialog)->reject();
  });
  EXPECT_FALSE(writeImages(images.get()));
  EXPECT_EQ(models::ImageWriterParameters::getImageTypes().first(), type);

  auto movie =
      marquelle::testing::clonePrototype<models::commands::WriteMovieCommand>(*mClip.mImported);
  ASSERT_TRUE(movie);
  // No file name, or a directory's, is refused; then a file is made.
  const QString target = QString::fromStdString(mDirectory.file("out.avi"));
  // This answer queues further answers from inside itself. A click on OK opens the message box at
  // once and returns when it is closed, so press() has to come before the click.
  mAnswers.add([this, target](QWidget* dialog) {
    EXPECT_EQ("mjpeg -vf hflip", child<QComboBox>(*dialog, "videoCodecComboBox")->currentText());
    auto* file = child<QLineEdit>(*dialog, "movieFilenameLineEdit");
    QPushButton* ok = child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Ok);
    for (const QString& none : {QString(), QString::fromStdString(mDirectory.path().string())}) {
      file->setText(none);
      mAnswers.press(QMessageBox::Ok);
      ok->click();
    }
    file->setText(target);
    ok->click();
  });
  EXPECT_TRUE(writeMovie(movie.get()));
  EXPECT_EQ(target, movie->getParameters().getMovieFile());
  // Two messages, one for the empty name and one for the directory. The target does not exist yet,
  // so the third click brings no question about overwriting.
  EXPECT_EQ(2, int(mAnswers.texts().size()));
  EXPECT_EQ("mjpeg -vf hflip", movie->getParameters().getVideoCodec(true));
}

// A movie file (no file spec) at a directory and name the test gives.
class MovieFile : public marquelle::testing::MemoryMovie {
 public:
  // The base class gets an empty list: the functions tested with this movie need its names and not
  // its frames.
  MovieFile(std::string directory, std::string name)
      : MemoryMovie({}), mDirectory(std::move(directory)), mName(std::move(name)) {}
  std::string getFileName() const override { return mDirectory + "/" + mName; }
  std::string getDirectory() const override { return mDirectory; }

 private:
  std::string mDirectory, mName;
};

TEST(WriteDialogDefaults, AMovieFileGivesNamesBesideIt) {
  const MovieFile movie("/clips/Café", "shot12.mov");
  // The result combines the movie's own directory with the last part of the given name, less its
  // extension. A directory in that name, such as "/else/where", is dropped, and a name without an
  // extension, such as "take", is used whole.
  EXPECT_EQ("/clips/Café/shot12-frames", defaultImagesDirectory(movie, "shot12.mov"));
  EXPECT_EQ("/clips/Café/shot12-frames", defaultImagesDirectory(movie, "/else/where/shot12.mov"));
  EXPECT_EQ("/clips/Café/take-frames", defaultImagesDirectory(movie, "take"));
  // The "_copy" keeps the suggestion apart from the movie itself, which would otherwise have the
  // same name whenever the chosen suffix is the one it already has.
  EXPECT_EQ("/clips/Café/shot12_copy.avi", defaultMovieFile(movie, "shot12.mov", "avi"));
  EXPECT_EQ("/clips/Café/Shot 1_copy.flv", defaultMovieFile(movie, "Shot 1", "flv"));
}

class ConditionedClipTest : public WriteDialogsTest {
 protected:
  // The order is fixed: the analysis gets its results, the create command is checked and executed,
  // and only then does getChild() give the new node. The directory is filled last with 12 images
  // and one other file, 13 entries in all, which the counts below rely on.
  void SetUp() override {
    WriteDialogsTest::SetUp();
    core::clip::AnalysisResults results = marquelle::testing::completeResults(
        mClip.mAnalysis->getVideoClipModel()->getFrameSequence());
    mClip.mAnalysis->setAnalysisResults(results);
    auto create =
        marquelle::testing::clonePrototype<models::commands::CreateConditionedClipCmd>(*mClip.mAnalysis);
    ASSERT_TRUE(create);
    ASSERT_TRUE(create->canExecute());
    mClip.mController.execute(create);
    mNode = std::dynamic_pointer_cast<models::ConditionedClipNode>(create->getChild());
    ASSERT_TRUE(mNode);
    mImages = mDirectory.path() / "balanced";
    fs::create_directory(mImages);
    for (int i = 1; i <= 12; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%04d.tif", i);
      touch(mImages / name);
    }
    touch(mImages / "notes.txt");
  }
  // Clones a new command from the node's prototype at each call, so one test can run several
  // independent changes.
  std::shared_ptr<models::commands::SetConditionedClipPropertiesCmd> command() {
    return marquelle::testing::clonePrototype<models::commands::SetConditionedClipPropertiesCmd>(*mNode);
  }
  // Counts the direct entries of the directory, subdirectories included. The empty braces are a
  // default-constructed iterator, which marks the end.
  int count() const { return int(std::distance(fs::directory_iterator(mImages), {})); }

  std::shared_ptr<models::ConditionedClipNode> mNode;
  fs::path mImages;
};

TEST_F(ConditionedClipTest, AsksAboutTheListedFilesAndDeletesOnlyAfterOk) {
  struct Case {
    bool images, all;
    int asked;
  };
  // With both boxes ticked the narrower choice wins: 12 images are named and notes.txt is left
  // out. The box for all files by itself gives 13.
  for (const Case c : {Case{true, false, 12}, Case{false, true, 13}, Case{true, true, 12}}) {
    ConditionedClipPropertiesDialog dialog(mNode->getProperties(), "Exposure Balanced", QString());
    EXPECT_EQ("Exposure Balanced Clip Properties", dialog.windowTitle());
    child<QLineEdit>(dialog, "fileLineEdit")->setText(QString::fromStdString(mImages.string()));
    child<QLineEdit>(dialog, "filePrefixLineEdit")->setText("frame-");
    child<QComboBox>(dialog, "fileTypeComboBox")->setCurrentText("tif");
    child<QCheckBox>(dialog, "deleteImagesCheckBox")->setChecked(c.images);
    child<QCheckBox>(dialog, "deleteAllImagesCheckBox")->setChecked(c.all);
    mAnswers.press(QMessageBox::No);
    dialog.handleOkay();
    EXPECT_EQ(QString("Performing this action will delete %1 existing image files.").arg(c.asked),
              mAnswers.texts().back());
    EXPECT_EQ(QDialog::Rejected, dialog.result());
    // Yes accepts the dialog but only records the consent. The files are removed later, by the run
    // function.
    mAnswers.press(QMessageBox::Yes);
    dialog.handleOkay();
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    EXPECT_EQ(13, count()) << "nothing deleted before the run function applies";
  }
  auto set = command();
  ASSERT_TRUE(set);
  mAnswers.add([this](QWidget* dialog) {
    child<QLineEdit>(*dialog, "fileLineEdit")->setText(QString::fromStdString(mImages.string()));
    child<QLineEdit>(*dialog, "filePrefixLineEdit")->setText("frame-");
    child<QComboBox>(*dialog, "fileTypeComboBox")->setCurrentText("tif");
    child<QCheckBox>(*dialog, "deleteImagesCheckBox")->setChecked(true);
    child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Apply)->click();
  });
  // This is queued after the dialog's own answer because the question opens second, as a result of
  // the click on Apply.
  mAnswers.press(QMessageBox::Yes);
  ASSERT_TRUE(setConditionedClipProperties(set.get()));
  // The images are already gone when the run function returns, before the command is executed.
  // What is left is notes.txt.
  EXPECT_EQ(1, count());
  mClip.mController.execute(set);
  EXPECT_EQ(mImages.string(), mNode->getProperties().mFilename.string());
  EXPECT_EQ("frame-%04d.tif", mNode->getProperties().mImageFileSpec);
  // The change of the record went through the controller and can be undone there.
  EXPECT_EQ(set, mClip.mController.getUndoCommand());
}

// The listings never name a directory, so the removal is given ones it cannot remove: names
// that are directories holding a file. Every other name is removed all the same, and the report
// counts and lists only the names that stayed.
TEST_F(ConditionedClipTest, AFailedRemovalTriesEveryFileAndReportsTheOnesLeft) {
  // blocked holds the numbers of the names that are made as directories, and removed is the
  // expected return value, 12 less the blocked ones. For {1, 9, 12} that is 9.
  struct Case {
    std::vector<int> blocked;
    int removed;
    QString text;
  };
  const Case cases[] = {
      {{}, 12, ""},
      {{5}, 11, "Sorry, but it was not possible to delete 1 of the image files."},
      {{1, 9, 12}, 9, "Sorry, but it was not possible to delete 3 of the image files."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // Starts again for each case, since the blocked directories of the case before are still
    // there.
    fs::remove_all(mImages);
    fs::create_directory(mImages);
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%04d.tif", i);
      names.push_back(name);
      if (std::count(c.blocked.begin(), c.blocked.end(), i) != 0) {
        fs::create_directory(mImages / name);
        // The file inside is what blocks the removal: std::filesystem::remove() deletes an empty
        // directory but fails on one with content.
        touch(mImages / name / "inside");
      } else {
        touch(mImages / name);
      }
    }
    QWidget parent;
    // The texts add up over the cases, so the check below looks for exactly one more than before.
    const std::size_t reports = mAnswers.texts().size();
    // An answer is queued only where a report is due. After a removal without failures it would
    // stay pending and fail the next check.
    if (!c.blocked.empty()) mAnswers.press(QMessageBox::Ok);
    EXPECT_EQ(c.removed, removeClipFiles(&parent, QString::fromStdString(mImages.string()), names));
    EXPECT_EQ(0, mAnswers.pending());
    EXPECT_EQ(int(c.blocked.size()), count()) << "every removable file is gone";
    if (c.blocked.empty()) {
      EXPECT_EQ(reports, mAnswers.texts().size());
      continue;
    }
    ASSERT_EQ(reports + 1, mAnswers.texts().size());
    EXPECT_EQ(c.text.toStdString(), mAnswers.texts().back().toStdString());
    EXPECT_TRUE(mAnswers.informativeTexts().back().startsWith("\nThe first error encountered was \""));
    const QString details = mAnswers.detailedTexts().back();
    for (int i = 1; i <= 12; ++i) {
      const QString name = QString::fromStdString(names[std::size_t(i - 1)]);
      // A name has to appear in the details exactly when it was blocked. All numbers have four
      // digits, so no name is part of another and the search cannot match by accident.
      EXPECT_EQ(std::count(c.blocked.begin(), c.blocked.end(), i) != 0, details.contains(name))
          << name.toStdString() << " in " << details.toStdString();
    }
  }
  mAnswers.press(QMessageBox::Ok);
  // The last case left frame-0001.tif as a directory with a file in it, so this removal fails as
  // well. With not one file removed the message gives no count, and the report also works without
  // a parent widget.
  EXPECT_EQ(0, removeClipFiles(nullptr, QString::fromStdString(mImages.string()),
                               {"frame-0001.tif"}));
  EXPECT_EQ("Sorry, but it was not possible to delete the image files.", mAnswers.texts().back());
}

// The boxes name files, but with the directory, prefix and type the clip already has nothing is
// handed on to run: nothing may be deleted either. A change that runs deletes them.
TEST_F(ConditionedClipTest, TheBoxesDeleteFilesOnlyWithAChangeThatRuns) {
  // Gives the node the directory, prefix and type that the dialog will be filled with below.
  // Without this first command, the same entries would count as a change.
  auto located = command();
  ASSERT_TRUE(located);
  models::OutputClipProperties record = mNode->getProperties();
  record.mFilename = mImages.string();
  record.setPrefix("frame-");
  record.setExtension("tif");
  located->setProperties(record);
  mClip.mController.execute(located);
  ASSERT_EQ(mImages.string(), mNode->getProperties().mFilename.string());
  // Queues two answers, one for the dialog and one for the question that follows its Apply. The
  // Yes is given in both runs, so the difference in what is deleted comes from the prefix alone.
  const auto answer = [this](const QString& prefix) {
    mAnswers.add([this, prefix](QWidget* dialog) {
      child<QLineEdit>(*dialog, "fileLineEdit")->setText(QString::fromStdString(mImages.string()));
      child<QLineEdit>(*dialog, "filePrefixLineEdit")->setText(prefix);
      child<QComboBox>(*dialog, "fileTypeComboBox")->setCurrentText("tif");
      child<QCheckBox>(*dialog, "deleteAllImagesCheckBox")->setChecked(true);
      child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Apply)->click();
    });
    mAnswers.press(QMessageBox::Yes);
  };
  auto unchanged = command();
  answer("frame-");
  // The deletion was confirmed, yet the record equals the one the node has. The run function
  // returns false and must leave the confirmed files in place.
  EXPECT_FALSE(setConditionedClipProperties(unchanged.get()));
  EXPECT_EQ(0, mAnswers.pending());
  EXPECT_EQ(13, count()) << "no command runs, so nothing is deleted";

  auto renamed = command();
  answer("take-");
  ASSERT_TRUE(setConditionedClipProperties(renamed.get()));
  mClip.mController.execute(renamed);
  EXPECT_EQ("take-%04d.tif", mNode->getProperties().mImageFileSpec);
  // The box for all files covers the whole directory whatever the prefix, so the 12 images named
  // "frame-" and notes.txt go although the new prefix is "take-".
  EXPECT_EQ(0, count());
}

TEST_F(ConditionedClipTest, CancelOrNoChangeRunsNothingAndTheSourceIsNeverDeleted) {
  auto set = command();
  ASSERT_TRUE(set);
  mAnswers.add([](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
  EXPECT_FALSE(setConditionedClipProperties(set.get()));
  mAnswers.add([](QWidget* d) {
    child<QDialogButtonBox>(*d, "buttonBox")->button(QDialogButtonBox::Apply)->click();
  });
  // Apply without an edit behaves like Cancel for the caller: false, and no command to run.
  EXPECT_FALSE(setConditionedClipProperties(set.get()));
  EXPECT_EQ(0, mAnswers.pending());

  const auto before = fs::directory_iterator(framesDirectory());
  const int sources = int(std::distance(before, {}));
  // The last argument names the clip's source directory, the one whose files the dialog must
  // refuse to delete.
  ConditionedClipPropertiesDialog dialog(mNode->getProperties(), "Exposure Balanced", QString(),
                                         QString::fromStdString(framesDirectory()));
  child<QLineEdit>(dialog, "fileLineEdit")->setText(QString::fromStdString(framesDirectory()));
  child<QCheckBox>(dialog, "deleteAllImagesCheckBox")->setChecked(true);
  // A single Ok: the source brings a refusal and not a question, so no consent to delete can be
  // given.
  mAnswers.press(QMessageBox::Ok);
  dialog.handleOkay();
  EXPECT_EQ(QDialog::Rejected, dialog.result());
  models::OutputClipProperties record;
  dialog.applyProperties(record);
  // Called on purpose after the refusal. No deletion was confirmed, so there is nothing to remove
  // and the number of source files stays the same.
  dialog.deleteConfirmedFiles();
  EXPECT_EQ(sources, int(std::distance(fs::directory_iterator(framesDirectory()), {})));
}

// A camera move of 250 frames with an output, a background and (below it) a foreground clip.
class ClipPropertiesTest : public SettingsTest {
 protected:
  // The output and the background are attached to the move here, before a dialog is built on
  // either. The foreground is added only by the test that needs it.
  void SetUp() override {
    SettingsTest::SetUp();
    mMove->addChild(mOutput);
    mMove->addChild(mBackground);
    mImages = mDirectory.path() / "out";
    fs::create_directory(mImages);
  }
  // Unlike the conditioned clip's files these start at 0: 13 images and notes.txt, 14 entries. The
  // image at 0 is there to show which images the dialog counts as the clip's own.
  void makeImages() {
    for (int i = 0; i <= 12; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%04d.tif", i);
      touch(mImages / name);
    }
    touch(mImages / "notes.txt");
  }
  int count() const { return int(std::distance(fs::directory_iterator(mImages), {})); }
  // Fills the three fields that together decide the image names: directory, prefix and type.
  void setLocation(QWidget& dialog, const QString& prefix, const QString& type) {
    child<QLineEdit>(dialog, "fileLineEdit")->setText(QString::fromStdString(mImages.string()));
    child<QLineEdit>(dialog, "filePrefixLineEdit")->setText(prefix);
    child<QComboBox>(dialog, "fileTypeComboBox")->setCurrentText(type);
  }

  marquelle::testing::TemporaryDirectory mDirectory;
  fs::path mImages;
  std::shared_ptr<models::CameraMoveNode> mMove =
      std::make_shared<models::CameraMoveNode>(64, 64, 250, 2.0, 25.0);
  std::shared_ptr<models::OutputClipNode> mOutput = std::make_shared<models::OutputClipNode>();
  std::shared_ptr<models::BackgroundClipNode> mBackground =
      std::make_shared<models::BackgroundClipNode>();
  ModalAnswers mAnswers;
};

TEST_F(ClipPropertiesTest, ShowsAndGivesBackTheRecordWithClampedValues) {
  models::OutputClipNode::Properties properties = mOutput->getProperties();
  properties.mToolset.mPerformanceConfig.mNumberOfThreads = 32;
  // The prefix of this pattern can be shown, but its type cannot, so the two are checked
  // separately: "shot-" appears in the field and the type falls back to the first entry.
  properties.mImageFileSpec = "shot-%04d.xyz";
  OutputClipPropertiesDialog dialog(properties, mOutput.get());
  EXPECT_EQ("Output ClipPropertiesDialog", dialog.getSettingsGroup());
  EXPECT_EQ(16, child<QSpinBox>(dialog, "numberOfThreadsSpinBox")->value());
  EXPECT_EQ("shot-", child<QLineEdit>(dialog, "filePrefixLineEdit")->text());
  // An image type the program does not write: the first offered.
  EXPECT_EQ(0, child<QComboBox>(dialog, "fileTypeComboBox")->currentIndex());
  EXPECT_TRUE(child<QPushButton>(dialog, "previewButton")->isHidden());
  auto* strategy = child<QComboBox>(dialog, "strategyComboBox");
  auto* toolBox = child<QToolBox>(dialog, "toolBox");
  const int direct = strategy->findText("Direct");
  // findText() returns -1 for a missing entry. Selecting that would clear the choice and make the
  // checks below meaningless.
  ASSERT_GE(direct, 0);
  strategy->setCurrentIndex(direct);
  EXPECT_FALSE(toolBox->isItemEnabled(toolBox->indexOf(child<QWidget>(dialog, "samplingPage"))));
  EXPECT_FALSE(toolBox->isItemEnabled(toolBox->indexOf(child<QWidget>(dialog, "threadsPage"))));
  // Any other strategy will do, so this takes the first entry that is not "Direct".
  strategy->setCurrentIndex(direct == 0 ? 1 : 0);
  EXPECT_TRUE(toolBox->isItemEnabled(toolBox->indexOf(child<QWidget>(dialog, "samplingPage"))));

  setLocation(dialog, "bg-", "tif");
  models::OutputClipNode::Properties back = properties;
  dialog.unload(back);
  // The number of digits is worked out again from the length of the move and not taken from the
  // old pattern: 250 frames need three digits, so the "%04d" that came in goes out as "%03d".
  EXPECT_EQ("bg-%03d.tif", back.mImageFileSpec);
  EXPECT_EQ(16, back.mToolset.mPerformanceConfig.mNumberOfThreads);
  EXPECT_EQ(mImages.string(), back.mFilename.string());
}

TEST_F(ClipPropertiesTest, ListsTheFilesToDeleteAndNoDeletesNothing) {
  makeImages();
  struct Case {
    bool existing, all;
    int listed;
    const char* title;
  };
  // The images alone are 12 of the 13, as frame-0000.tif is not counted among the clip's frames.
  // All files make 14. With both boxes on, the title speaks of files but the list is the shorter
  // one of the images.
  for (const Case c : {Case{true, false, 12, "Delete Output Clip Images"},
                       Case{false, true, 14, "Delete Output Clip Files"},
                       Case{true, true, 12, "Delete Output Clip Files"}}) {
    OutputClipPropertiesDialog dialog(mOutput->getProperties(), mOutput.get());
    setLocation(dialog, "frame-", "tif");
    child<QCheckBox>(dialog, "deleteExistingImagesCheckbox")->setChecked(c.existing);
    child<QCheckBox>(dialog, "deleteAllFilesCheckbox")->setChecked(c.all);
    QString details;
    // A plain press() would not do, because the box has to be read before it is closed: its title,
    // text and details are gone once accept() returns.
    mAnswers.add([&details](QWidget* widget) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      ASSERT_NE(nullptr, box);
      details = box->windowTitle() + "|" + box->text() + "|" + box->detailedText();
      box->button(QMessageBox::No)->click();
    });
    dialog.accept();
    EXPECT_EQ(0, mAnswers.pending());
    EXPECT_TRUE(details.startsWith(QString(c.title) + "|")) << details.toStdString();
    EXPECT_TRUE(details.contains(QString("will delete %1 existing").arg(c.listed)))
        << details.toStdString();
    EXPECT_EQ(c.existing, !details.contains("notes.txt"));
    // The image numbered 0 is listed only when the box for all files is on by itself. The narrower
    // list wins if both are on.
    EXPECT_EQ(c.all && !c.existing, details.contains("frame-0000.tif"));
    EXPECT_EQ(QDialog::Rejected, dialog.result());
    EXPECT_EQ(14, count());
  }
}

TEST_F(ClipPropertiesTest, ExistingImagesKeepTheDialogOpenBeforeAnythingIsDeleted) {
  touch(mImages / "bg-001.tif");
  touch(mImages / "bg-002.tif");
  OutputClipPropertiesDialog dialog(mOutput->getProperties(), mOutput.get());
  // The dialog is shown because a widget in a hidden window cannot receive the keyboard focus that
  // is checked below.
  dialog.show();
  setLocation(dialog, "bg-", "tif");
  // Moves away from the first page, so that the return to page 0 can be put down to the refusal.
  child<QToolBox>(dialog, "toolBox")->setCurrentIndex(3);
  mAnswers.press(QMessageBox::Ok);
  dialog.accept();
  EXPECT_EQ("Files exist under your chosen combination of directory and file prefix.",
            mAnswers.texts().back());
  EXPECT_EQ(0, child<QToolBox>(dialog, "toolBox")->currentIndex());
  // Without an active window the application has no focus widget at all, and that is accepted too.
  EXPECT_TRUE(child<QLineEdit>(dialog, "filePrefixLineEdit")->hasFocus() ||
              QApplication::focusWidget() == nullptr);
  EXPECT_EQ(QDialog::Rejected, dialog.result());

  // Deleting all files, yet another prefix's images stay: asked, still refused, nothing deleted.
  touch(mImages / "other.txt");
  setLocation(dialog, "bg-", "tif");
  child<QCheckBox>(dialog, "deleteAllFilesCheckbox")->setChecked(true);
  mAnswers.press(QMessageBox::Yes);
  dialog.accept();
  // The two images and other.txt are all listed for deletion, so the prefix no longer collides
  // with anything and the dialog closes. Here accept() itself removes the files, unlike the
  // conditioned clip's dialog, which leaves that to its run function.
  EXPECT_EQ(QDialog::Accepted, dialog.result()) << "all files listed count as gone";
  EXPECT_EQ(0, count());
}

TEST_F(ClipPropertiesTest, AStrayPatternIsRefusedInTheDialog) {
  OutputClipPropertiesDialog dialog(mOutput->getProperties(), mOutput.get());
  // Three ways for a prefix to fail as part of a file name pattern: a path separator, a conversion
  // that would take the frame number's place, and a length of 102400 characters.
  for (const QString& prefix : {QString("a/b"), QString("a%d"), QString(100 * 1024, 'p')}) {
    setLocation(dialog, prefix, "tif");
    mAnswers.press(QMessageBox::Ok);
    dialog.accept();
    EXPECT_EQ(QDialog::Rejected, dialog.result()) << prefix.left(8).toStdString();
    EXPECT_EQ(0, mAnswers.pending());
    EXPECT_EQ("The images file prefix can not name the rendered images.", mAnswers.texts().back());
    dialog.setResult(QDialog::Rejected);
  }
}

TEST_F(ClipPropertiesTest, ABackgroundWithAForegroundKeepsItsFiles) {
  auto foreground = std::make_shared<models::ForegroundClipNode>();
  // The foreground is attached before the dialog is built, because the boxes are checked right
  // after construction.
  mBackground->addChild(foreground);
  BackgroundClipPropertiesDialog dialog(mBackground->getProperties(), mBackground.get());
  EXPECT_EQ("Background ClipPropertiesDialog", dialog.getSettingsGroup());
  for (const char* name : {"deleteExistingImagesCheckbox", "deleteAllFilesCheckbox"}) {
    auto* box = child<QCheckBox>(dialog, name);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ("(existing images can't be removed while this Background Clip has a Foreground Clip)",
              box->toolTip());
  }
}

TEST_F(ClipPropertiesTest, TheRunFunctionHandsOnlyAnAcceptedChange) {
  using Command = models::commands::SetOutputClipPropertiesCmd<models::BackgroundClipNode>;
  auto command = marquelle::testing::clonePrototype<Command>(*mBackground);
  ASSERT_TRUE(command);
  mAnswers.add([this](QWidget* dialog) {
    setLocation(*dialog, "bg-", "tif");
    static_cast<QDialog*>(dialog)->reject();
  });
  EXPECT_FALSE(setBackgroundClipProperties(command.get()));
  // The fields were edited before the reject, so this shows that the edit did not reach the
  // command.
  EXPECT_FALSE(command->isUndoable());
  EXPECT_FALSE(QSettings().contains("Background ClipPropertiesDialog/CurrentIndex"));
  mAnswers.add([](QWidget* dialog) {
    child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
  });
  // An accepted dialog returns true here even when nothing changed, and isUndoable() tells the
  // difference. configureAnalysis() and setConditionedClipProperties() return false in that case.
  EXPECT_TRUE(setBackgroundClipProperties(command.get()));
  EXPECT_FALSE(command->isUndoable()) << "nothing changed";
  mAnswers.add([this](QWidget* dialog) {
    setLocation(*dialog, "bg-", "tif");
    child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_TRUE(setBackgroundClipProperties(command.get()));
  EXPECT_TRUE(command->isUndoable());
  EXPECT_EQ("bg-%03d.tif", command->getProperties().mImageFileSpec);
  EXPECT_TRUE(QSettings().contains("Background ClipPropertiesDialog/CurrentIndex"));
  // This fixture has no TearDown check for unexpected dialogs like the one in WriteDialogsTest, so
  // the test asks for itself.
  EXPECT_EQ(0, mAnswers.unexpected());
  EXPECT_THROW(setOutputClipProperties(nullptr), core::exception::Exception);
}

}  // namespace
}  // namespace marquelle::app::handlers
