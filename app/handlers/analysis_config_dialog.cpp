/*
 * Turns a camera analysis tool set into slider, button and check box positions and back again.
 * setToolSet fills the widgets through the load functions and getToolSet reads them; loadSlider
 * and readSlider share one Loaded record per slider, so an untouched slider returns its original
 * value, not one rebuilt from its position. The formula that turns a value into a fraction when
 * loading has its inverse in a helper used when reading, and the two must change together.
 * configureAnalysis drives the sequence: construct, size, run, save the page choices, then hand
 * over a tool set that differs.
 */
#include "app/handlers/analysis_config_dialog.h"

#include <cmath>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>

#include "ui_analysis_config_dialog.h"
#include "app/models/commands/analysis_settings_commands.h"
#include "app/models/nodes/analysis_node.h"
#include "core/utils/string_utils.h"

namespace marquelle::app::handlers {

namespace {

const char* const kSettingsGroup = "AnalysisConfigDialog";

// The iteration limit runs over 2000 to 30000, the tolerance over 1e-10 to 1e-7 on a log scale
// (ln 10^10 and ln 1000), the step factor over 1.4 to 3.4.
constexpr double kLowestIterations = 2000.0;
constexpr double kIterationSpan = 28000.0;
constexpr double kLnTenPowTen = 23.025850929940457;
constexpr double kLnThousand = 6.907755278982137;
constexpr double kLowestStep = 1.4;

// The cast comes before the division, which would otherwise be an integer one giving 0 everywhere
// but at the right end. The slider's maximum must be above its minimum.
double sliderFraction(const QSlider* slider) {
  return double(slider->value() - slider->minimum()) / (slider->maximum() - slider->minimum());
}

// Undoes the fourth root taken in loadSampling: halfway along, 0.5 becomes a density fraction of
// 0.0625, which leaves most of the travel for low densities. The scratch tool set does the
// conversion from fraction to density, so that formula is not repeated here.
double densityFromFraction(double p) {
  core::analyser::ToolSet scratch;
  scratch.setSampleDensityFraction(p * p * p * p);
  return scratch.mSampleDensity;
}
double identity(double p) { return p; }
double iterationsFromFraction(double p) { return std::trunc(kIterationSpan * p + kLowestIterations); }
// The left end gives 1e-10 and the right end 1e-7, so equal slider steps multiply the tolerance by
// equal factors. A tolerance of 1e-8 sits two thirds of the way along.
double toleranceFromFraction(double p) { return std::exp(kLnThousand * p - kLnTenPowTen); }
double stepFromFraction(double p) { return 2.0 * p + kLowestStep; }

}  // namespace

QString coreCountText(unsigned processorCount) {
  if (processorCount == 0) {
    return AnalysisConfigDialog::tr("Unable to determine the number of cores this computer has.");
  }
  return AnalysisConfigDialog::tr("This computer has %1 cores.").arg(processorCount);
}

AnalysisConfigDialog::AnalysisConfigDialog(const ToolSet& toolSet)
    : QDialog(nullptr), mUi(new Ui::AnalysisConfigDialog), mInitialToolSet(toolSet) {
  mUi->setupUi(this);
  for (QWidget* hidden :
       {static_cast<QWidget*>(mUi->textureHighLabel), static_cast<QWidget*>(mUi->textureHighSpinBox),
        static_cast<QWidget*>(mUi->textureLowLabel), static_cast<QWidget*>(mUi->textureLowSpinBox),
        static_cast<QWidget*>(mUi->textureSectionSizeLabel),
        static_cast<QWidget*>(mUi->textureSectionSizeSpinBox),
        static_cast<QWidget*>(mUi->preliminaryFlowAnalysisLabel),
        static_cast<QWidget*>(mUi->preliminaryFlowAnalysisCheckBox)}) {
    // Hidden widgets are still loaded and read back by getToolSet, so their settings travel
    // through the dialog without the user seeing them.
    hidden->hide();
  }
  restoreSettings();
  // The toggled connections are made further down, so the restored check boxes cannot show or hide
  // their group boxes yet; the first visibility is set by hand.
  mUi->strategiesGroupBox->setVisible(mUi->advancedSamplingCheckBox->isChecked());
  mUi->analyserControlGroupBox->setVisible(mUi->advancedAnalysisCheckBox->isChecked());
  mUi->buttonBox->button(QDialogButtonBox::RestoreDefaults)->setText(tr("Defaults"));

  // Each only when the one before it was made: a form without a button leaves the rest unmade.
  QPushButton* reset = mUi->buttonBox->button(QDialogButtonBox::Reset);
  QPushButton* defaults = mUi->buttonBox->button(QDialogButtonBox::RestoreDefaults);
  QPushButton* settingsResetButton = mUi->settingsTabButtonBox->button(QDialogButtonBox::Reset);
  QPushButton* samplingResetButton = mUi->samplingTabButtonBox->button(QDialogButtonBox::Reset);
  (void)(reset && connect(reset, &QPushButton::clicked, this, &AnalysisConfigDialog::resetAll) &&
         defaults &&
         connect(defaults, &QPushButton::clicked, this, &AnalysisConfigDialog::setDefaults) &&
         settingsResetButton &&
         connect(settingsResetButton, &QPushButton::clicked, this,
                 &AnalysisConfigDialog::settingsReset) &&
         samplingResetButton &&
         connect(samplingResetButton, &QPushButton::clicked, this,
                 &AnalysisConfigDialog::samplingReset) &&
         connect(mUi->textureLowSpinBox, qOverload<int>(&QSpinBox::valueChanged), this,
                 &AnalysisConfigDialog::textureLowValueChanged) &&
         connect(mUi->textureHighSpinBox, qOverload<int>(&QSpinBox::valueChanged), this,
                 &AnalysisConfigDialog::textureHighValueChanged) &&
         connect(mUi->advancedSamplingCheckBox, &QCheckBox::toggled, mUi->strategiesGroupBox,
                 &QWidget::setVisible) &&
         connect(mUi->advancedAnalysisCheckBox, &QCheckBox::toggled, mUi->analyserControlGroupBox,
                 &QWidget::setVisible));
  // Loading comes after the connections, so the texture handlers are already at work while
  // loadTexture sets the spin boxes.
  setToolSet(mInitialToolSet);
}

// Defined here, where the Ui class is complete, because the unique_ptr must be able to delete it.
AnalysisConfigDialog::~AnalysisConfigDialog() = default;

// Places the slider at the fraction of its range and records what readSlider needs to give the
// value back. On a slider from 0 to 99, 16000 iterations make the fraction 0.5 and the position
// 49; rebuilding from 49 would give 15858, which is why the value itself is kept.
void AnalysisConfigDialog::loadSlider(QSlider* slider, Loaded& loaded, double value,
                                      double fraction) {
  const int span = slider->maximum() - slider->minimum();
  // Truncated toward zero; a NaN fraction goes to the left end.
  const double wanted = std::isfinite(fraction) ? slider->minimum() + fraction * span : 0.0;
  // Clamping happens while the number is still a double, since converting one beyond the range of
  // int is undefined.
  const double clamped = std::fmax(slider->minimum(), std::fmin(slider->maximum(), wanted));
  slider->setValue(int(std::trunc(clamped)));
  loaded.value = value;
  loaded.position = slider->value();
  // A NaN fails both comparisons, so it counts as outside the range too. Such a value is not given
  // back: 1000 iterations show at the left end and read as 2000 even if the slider is never
  // touched.
  loaded.exact = fraction >= 0.0 && fraction <= 1.0;
}

double AnalysisConfigDialog::readSlider(const QSlider* slider, const Loaded& loaded,
                                        double fromFraction(double)) const {
  // Only the position is compared, so a slider moved away and then returned also gives the loaded
  // value.
  if (loaded.exact && slider->value() == loaded.position) return loaded.value;
  return fromFraction(sliderFraction(slider));
}

// The results are the method numbers the buttons stand for. Method 3 has no button, and 0 means
// that none is checked.
int AnalysisConfigDialog::checkedMethodButton() const {
  if (mUi->nearestRadioButton->isChecked()) return 1;
  if (mUi->bilinearRadioButton->isChecked()) return 2;
  if (mUi->resamplingRadioButton->isChecked()) return 4;
  return 0;
}

void AnalysisConfigDialog::loadSampling(const ToolSet& toolSet) {
  // The fourth root spreads out the low densities; densityFromFraction raises to the fourth power
  // to match.
  loadSlider(mUi->sampleDensitySlider, mDensity, toolSet.mSampleDensity,
             std::pow(toolSet.getSampleDensityFraction(), 0.25));
  loadSlider(mUi->randomSamplingStrategySlider, mRandom, toolSet.mRandomSamplingFactor,
             toolSet.mRandomSamplingFactor);
  loadSlider(mUi->textureSamplingStrategySlider, mTexture, toolSet.mTextureSamplingFactor,
             toolSet.mTextureSamplingFactor);
  loadSlider(mUi->edgesSamplingStrategySlider, mEdges, toolSet.mEdgesSamplingFactor,
             toolSet.mEdgesSamplingFactor);
  const int method = toolSet.mSamplingStrategy.mMethod;
  if (method == 1) {
    mUi->nearestRadioButton->setChecked(true);
  } else if (method == 4) {
    mUi->resamplingRadioButton->setChecked(true);
  } else if (method != 3) {
    // Method 3 leaves the buttons as they were, while an unknown number shows as bilinear. In both
    // cases the number itself survives through mLoadedMethod.
    mUi->bilinearRadioButton->setChecked(true);
  }
  mLoadedMethod = method;
  // Read back from the buttons after they are set, because for method 3 the checked one depends on
  // what was there before.
  mLoadedMethodButton = checkedMethodButton();
}

// Also serves settingsReset, so whatever is loaded here is what the settings tab's own reset
// button restores. Texture and the flags are left to resetAll.
void AnalysisConfigDialog::loadAnalyserControl(const ToolSet& toolSet) {
  const auto& rotation = toolSet.mRotationAnalyserStrategy;
  mUi->preliminaryFlowAnalysisCheckBox->setChecked(toolSet.mPreliminaryFlowAnalysis);
  loadSlider(mUi->settingsTabPerseveranceSlider, mPerseverance,
             rotation.mMinimisationIterationLimit,
             (rotation.mMinimisationIterationLimit - kLowestIterations) / kIterationSpan);
  // The logarithm needs a tolerance above zero: zero gives an infinite fraction and a negative
  // number a NaN, and loadSlider sends both to the left end as inexact.
  loadSlider(mUi->settingsTabPrecisionSlider, mPrecision,
             rotation.mMinimisationConvergenceTolerance,
             (std::log(rotation.mMinimisationConvergenceTolerance) + kLnTenPowTen) / kLnThousand);
  loadSlider(mUi->settingsTabBreadthSlider, mBreadth, rotation.mStepFactor,
             (rotation.mStepFactor - kLowestStep) * 0.5);
  mUi->thisComputerHasLabel->setText(coreCountText(core::utils::getProcessorCount()));
  mUi->numberOfThreadsSpinBox->setValue(toolSet.mNumberOfThreads);
}

void AnalysisConfigDialog::loadTexture(const ToolSet& toolSet) {
  mUi->textureSectionSizeSpinBox->setValue(toolSet.mTextureStrategy.mSectionSize);
  // Low goes first and the handlers keep the pair ordered, so the high value wins when they
  // conflict: low 40 with high 20 raises high to 40, then setting high to 20 pulls low down to 20.
  mUi->textureLowSpinBox->setValue(toolSet.mTextureStrategy.mLo);
  mUi->textureHighSpinBox->setValue(toolSet.mTextureStrategy.mHi);
}

void AnalysisConfigDialog::loadFlags(const ToolSet& toolSet) {
  mUi->analyseFocalLengthCheckBox->setChecked(toolSet.mRotationAnalyserStrategy.mIncludeFocalLength);
  mUi->focalLengthFixedCheckBox->setChecked(toolSet.mRotationAnalyserStrategy.mIncludeZoom);
  mUi->progressSamplesCheckBox->setChecked(toolSet.mSamplingStrategy.mReportSampleDiagnostics);
}

void AnalysisConfigDialog::setToolSet(const ToolSet& toolSet) {
  loadSampling(toolSet);
  loadAnalyserControl(toolSet);
  loadTexture(toolSet);
  loadFlags(toolSet);
}

// Writes only what the dialog shows, so the caller should pass a copy of the original tool set to
// keep its other fields.
void AnalysisConfigDialog::getToolSet(ToolSet& toolSet) const {
  toolSet.mSampleDensity = readSlider(mUi->sampleDensitySlider, mDensity, densityFromFraction);
  toolSet.mRandomSamplingFactor = readSlider(mUi->randomSamplingStrategySlider, mRandom, identity);
  toolSet.mTextureSamplingFactor =
      readSlider(mUi->textureSamplingStrategySlider, mTexture, identity);
  toolSet.mEdgesSamplingFactor = readSlider(mUi->edgesSamplingStrategySlider, mEdges, identity);
  const int button = checkedMethodButton();
  // An unchanged button returns the loaded number, even one without a button of its own: loaded as
  // 3 with nothing checked, it stays 3. A changed button gives its own number, and 4 stands in
  // when none is checked any more.
  toolSet.mSamplingStrategy.mMethod =
      button == mLoadedMethodButton ? mLoadedMethod : (button == 0 ? 4 : button);

  auto& rotation = toolSet.mRotationAnalyserStrategy;
  toolSet.mPreliminaryFlowAnalysis = mUi->preliminaryFlowAnalysisCheckBox->isChecked();
  rotation.mMinimisationIterationLimit =
      int(readSlider(mUi->settingsTabPerseveranceSlider, mPerseverance, iterationsFromFraction));
  rotation.mMinimisationConvergenceTolerance =
      readSlider(mUi->settingsTabPrecisionSlider, mPrecision, toleranceFromFraction);
  rotation.mStepFactor = readSlider(mUi->settingsTabBreadthSlider, mBreadth, stepFromFraction);
  toolSet.mNumberOfThreads = mUi->numberOfThreadsSpinBox->value();

  toolSet.mTextureStrategy.mSectionSize = mUi->textureSectionSizeSpinBox->value();
  toolSet.mTextureStrategy.mLo = mUi->textureLowSpinBox->value();
  toolSet.mTextureStrategy.mHi = mUi->textureHighSpinBox->value();

  rotation.mIncludeFocalLength = mUi->analyseFocalLengthCheckBox->isChecked();
  rotation.mIncludeZoom = mUi->focalLengthFixedCheckBox->isChecked();
  toolSet.mSamplingStrategy.mReportSampleDiagnostics = mUi->progressSamplesCheckBox->isChecked();
}

void AnalysisConfigDialog::saveSettings() const {
  QSettings settings;
  settings.beginGroup(kSettingsGroup);
  settings.setValue("CurrentIndex", mUi->toolBox->currentIndex());
  // The keys must match those in restoreSettings letter for letter, and renaming one loses the
  // choice already stored under it.
  settings.setValue("AdvancedSamping", mUi->advancedSamplingCheckBox->isChecked());
  settings.setValue("AdvancedAnalysis", mUi->advancedAnalysisCheckBox->isChecked());
}

// Missing entries give the first page and both advanced boxes unchecked. The constructor relies on
// this running before it sets the group boxes' visibility.
void AnalysisConfigDialog::restoreSettings() {
  QSettings settings;
  settings.beginGroup(kSettingsGroup);
  // QToolBox ignores a page that does not exist: the form's page stays.
  mUi->toolBox->setCurrentIndex(settings.value("CurrentIndex", 0).toInt());
  mUi->advancedSamplingCheckBox->setChecked(settings.value("AdvancedSamping", false).toBool());
  mUi->advancedAnalysisCheckBox->setChecked(settings.value("AdvancedAnalysis", false).toBool());
}

// Reloading also renews the Loaded records, so the exact opening values come back, not
// approximations from slider positions.
void AnalysisConfigDialog::samplingReset() { loadSampling(mInitialToolSet); }

void AnalysisConfigDialog::settingsReset() { loadAnalyserControl(mInitialToolSet); }

void AnalysisConfigDialog::resetAll() { setToolSet(mInitialToolSet); }

// Loads a default-constructed tool set. mInitialToolSet is not touched, so a later reset still
// returns to the values the dialog opened with.
void AnalysisConfigDialog::setDefaults() { setToolSet(mDefaultToolSet); }

// Pushes high up when low passes it. With high at 20, setting low to 30 raises high to 30; that
// calls textureHighValueChanged, which finds low no greater and stops the exchange.
void AnalysisConfigDialog::textureLowValueChanged(int value) {
  if (mUi->textureHighSpinBox->value() < value) mUi->textureHighSpinBox->setValue(value);
}

void AnalysisConfigDialog::textureHighValueChanged(int value) {
  if (mUi->textureLowSpinBox->value() > value) mUi->textureLowSpinBox->setValue(value);
}

// Works from the minimum size, not the size hint, so a widget without a minimum would be fixed at
// zero by zero. A minimum of 900 by 1000 on an area of 1920 by 1040 becomes 900 by 980.
void fitToScreen(QWidget* widget, const QRect& available) {
  QSize size = widget->minimumSize();
  size.setHeight(std::min(size.height(), available.height() - 60));
  size.setWidth(std::min(size.width(), available.width()));
  widget->setFixedSize(size);
}

void fitToScreen(QWidget* widget) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  fitToScreen(widget, screen->availableGeometry());
}

bool configureAnalysis(models::commands::ConfigureAnalysisCmd* command) {
  const AnalysisConfigDialog::ToolSet current = command->getAnalysis().getToolSet().mToolSet;
  AnalysisConfigDialog dialog(current);
  fitToScreen(&dialog);
  const int result = dialog.exec();
  if (result == QDialog::Rejected) return false;
  // Page and box choices are kept for any result but Rejected, before the test for acceptance, so
  // they persist even when the tool set is unchanged.
  dialog.saveSettings();
  if (result != QDialog::Accepted) return false;
  // Starting from the current tool set carries over the fields the dialog does not show, which
  // would otherwise count as differences below.
  AnalysisConfigDialog::ToolSet edited = current;
  dialog.getToolSet(edited);
  // This comparison depends on readSlider returning exact values; rounding to slider positions
  // would make an untouched dialog look edited.
  if (edited == current) return false;
  command->setToolSet(edited);
  return true;
}

}  // namespace marquelle::app::handlers
