// The dialogs of the main command handler, offscreen: what each shows for a record, what it
// gives back untouched and edited, its resets, what Cancel leaves and what OK hands the command.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include <QApplication>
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
#include "app/models/commands/analysis_settings_commands.h"
#include "testing/clip_project.h"
#include "testing/modal_answer.h"
#include "testing/prototype_names.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::handlers {
namespace {

using marquelle::testing::ModalAnswers;
using ToolSet = AnalysisConfigDialog::ToolSet;

template <class Widget>
Widget* child(QWidget& parent, const char* name) {
  auto* widget = parent.findChild<Widget*>(name);
  EXPECT_NE(nullptr, widget) << name;
  return widget;
}

// The application's settings in a fresh directory for each test.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QCoreApplication::setOrganizationName("Brenwick Labs");
    QCoreApplication::setApplicationName("dialogs test");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(mSettingsDirectory.path().string()));
    QSettings().clear();
  }
  void TearDown() override { QSettings().clear(); }

  marquelle::testing::TemporaryDirectory mSettingsDirectory;
};

using AnalysisConfigDialogTest = SettingsTest;

TEST_F(AnalysisConfigDialogTest, OpensOnTheStoredPageWithTheAdvancedGroupsAsStored) {
  {
    AnalysisConfigDialog dialog{ToolSet()};
    EXPECT_EQ(0, child<QToolBox>(dialog, "toolBox")->currentIndex());
    EXPECT_EQ("Sample Points", child<QToolBox>(dialog, "toolBox")->itemText(0));
    EXPECT_FALSE(child<QCheckBox>(dialog, "advancedSamplingCheckBox")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(dialog, "advancedAnalysisCheckBox")->isChecked());
    EXPECT_TRUE(child<QGroupBox>(dialog, "strategiesGroupBox")->isHidden());
    EXPECT_TRUE(child<QGroupBox>(dialog, "analyserControlGroupBox")->isHidden());
    EXPECT_EQ("Defaults",
              child<QDialogButtonBox>(dialog, "buttonBox")
                  ->button(QDialogButtonBox::RestoreDefaults)->text());
    child<QCheckBox>(dialog, "advancedSamplingCheckBox")->setChecked(true);
    EXPECT_FALSE(child<QGroupBox>(dialog, "strategiesGroupBox")->isHidden());
  }
  // Page indices outside the tool box and garbage leave the form's page, "Sampling Method".
  for (const QVariant stored : {QVariant(7), QVariant(-3), QVariant("garbage")}) {
    QSettings().setValue("AnalysisConfigDialog/CurrentIndex", stored);
    AnalysisConfigDialog dialog{ToolSet()};
    auto* toolBox = child<QToolBox>(dialog, "toolBox");
    EXPECT_EQ(stored.typeId() == QMetaType::Int ? "Sampling Method" : "Sample Points",
              toolBox->itemText(toolBox->currentIndex()))
        << stored.toString().toStdString();
  }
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
  ToolSet original;
  original.mSamplingStrategy.mMethod = 3;
  original.mRotationAnalyserStrategy.mMinimisationConvergenceTolerance = 3.3e-9;
  original.mNumberOfThreads = 1;
  AnalysisConfigDialog dialog(original);
  EXPECT_TRUE(child<QRadioButton>(dialog, "nearestRadioButton")->isChecked());
  EXPECT_EQ(31, child<QSlider>(dialog, "sampleDensitySlider")->value());
  EXPECT_EQ(28, child<QSlider>(dialog, "settingsTabPerseveranceSlider")->value());
  ToolSet back;
  dialog.getToolSet(back);
  EXPECT_EQ(original, back);
  EXPECT_EQ(500.0, back.mSampleDensity);
  EXPECT_EQ(10000, back.mRotationAnalyserStrategy.mMinimisationIterationLimit);
  EXPECT_EQ(3, back.mSamplingStrategy.mMethod);
  // A method button the user picks counts.
  child<QRadioButton>(dialog, "resamplingRadioButton")->setChecked(true);
  dialog.getToolSet(back);
  EXPECT_EQ(4, back.mSamplingStrategy.mMethod);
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
  density->setValue(density->maximum());
  perseverance->setValue(perseverance->maximum());
  precision->setValue(precision->minimum());
  breadth->setValue(breadth->maximum());
  random->setValue(random->minimum());
  dialog.getToolSet(read);
  EXPECT_DOUBLE_EQ(10000.0, read.mSampleDensity);
  EXPECT_EQ(30000, read.mRotationAnalyserStrategy.mMinimisationIterationLimit);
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
  EXPECT_NEAR(9600 * std::pow(30.0 / 99, 4) + 400, read.mSampleDensity, 1e-9);
}

TEST_F(AnalysisConfigDialogTest, OutOfRangeValuesComeBackClampedAndTextureStaysOrdered) {
  ToolSet original;
  original.mTextureStrategy.mLo = 20;
  original.mTextureStrategy.mHi = 16;
  original.mNumberOfThreads = 24;
  original.mRotationAnalyserStrategy.mMinimisationConvergenceTolerance = 1e-12;
  original.mTextureStrategy.mSectionSize = 1000;
  AnalysisConfigDialog dialog(original);
  ToolSet read;
  dialog.getToolSet(read);
  EXPECT_EQ(16, read.mTextureStrategy.mLo);
  EXPECT_EQ(16, read.mTextureStrategy.mHi);
  EXPECT_EQ(16, read.mNumberOfThreads);
  EXPECT_EQ(128, read.mTextureStrategy.mSectionSize);
  EXPECT_NEAR(1e-10, read.mRotationAnalyserStrategy.mMinimisationConvergenceTolerance, 1e-22);
  auto* low = child<QSpinBox>(dialog, "textureLowSpinBox");
  auto* high = child<QSpinBox>(dialog, "textureHighSpinBox");
  low->setValue(25);
  EXPECT_EQ(25, high->value());
  high->setValue(5);
  EXPECT_EQ(5, low->value());
}

TEST_F(AnalysisConfigDialogTest, ResetsReturnToTheOpenedOrTheDefaultValues) {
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
  density->setValue(0);
  breadth->setValue(0);
  threads->setValue(9);
  report->setChecked(false);
  child<QRadioButton>(dialog, "nearestRadioButton")->setChecked(true);

  // The sample points page's Reset leaves the report box alone.
  dialog.samplingReset();
  ToolSet read;
  dialog.getToolSet(read);
  EXPECT_EQ(4000.0, read.mSampleDensity);
  EXPECT_EQ(4, read.mSamplingStrategy.mMethod);
  EXPECT_FALSE(read.mSamplingStrategy.mReportSampleDiagnostics);
  EXPECT_EQ(9, read.mNumberOfThreads);
  // The analyser control Reset brings the thread count back too.
  dialog.settingsReset();
  dialog.getToolSet(read);
  EXPECT_EQ(3.0, read.mRotationAnalyserStrategy.mStepFactor);
  EXPECT_EQ(3, read.mNumberOfThreads);

  zoom->setChecked(false);
  child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::RestoreDefaults)->click();
  dialog.getToolSet(read);
  ToolSet defaults;
  EXPECT_EQ(defaults, read);
  child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Reset)->click();
  dialog.getToolSet(read);
  EXPECT_EQ(opened, read);
}

TEST(AnalysisConfigDialogText, CoreCountAndScreenFit) {
  EXPECT_EQ("This computer has 24 cores.", coreCountText(24));
  EXPECT_EQ("Unable to determine the number of cores this computer has.", coreCountText(0));
  QWidget widget;
  widget.setMinimumSize(1200, 800);
  fitToScreen(&widget, QRect(0, 0, 1024, 768));
  EXPECT_EQ(QSize(1024, 708), widget.size());
  EXPECT_EQ(QSize(1024, 708), widget.maximumSize());
  QWidget small;
  small.setMinimumSize(400, 300);
  fitToScreen(&small, QRect(0, 0, 1024, 768));
  EXPECT_EQ(QSize(400, 300), small.size());
}

class ConfigureAnalysisTest : public SettingsTest {
 protected:
  marquelle::testing::TemporaryDirectory mDirectory;
  marquelle::testing::ClipProject mClip{mDirectory.path(), 4, 64, 64};
};

TEST_F(ConfigureAnalysisTest, CancelStoresNothingAndOkHandsOnlyAChange) {
  using models::commands::ConfigureAnalysisCmd;
  const ToolSet before = mClip.mAnalysis->getToolSet().mToolSet;
  ModalAnswers answers;
  auto command = marquelle::testing::clonePrototype<ConfigureAnalysisCmd>(*mClip.mAnalysis);
  ASSERT_TRUE(command);
  answers.add([](QWidget* dialog) {
    child<QCheckBox>(*dialog, "advancedSamplingCheckBox")->setChecked(true);
    child<QSlider>(*dialog, "sampleDensitySlider")->setValue(0);
    static_cast<QDialog*>(dialog)->reject();
  });
  EXPECT_FALSE(configureAnalysis(command.get()));
  EXPECT_FALSE(command->canExecute());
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
  ASSERT_TRUE(configureAnalysis(command.get()));
  EXPECT_EQ(0, answers.pending());
  EXPECT_EQ(before, mClip.mAnalysis->getToolSet().mToolSet);
  mClip.mController.execute(command);
  ToolSet expected = before;
  expected.mSampleDensity = 10000.0;
  EXPECT_EQ(expected, mClip.mAnalysis->getToolSet().mToolSet);
}

}  // namespace
}  // namespace marquelle::app::handlers
