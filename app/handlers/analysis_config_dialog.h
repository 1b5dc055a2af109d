#pragma once

// The "Camera Analysis Properties" dialog: the tool set of an analysis node, edited on a copy
// before the node is analysed, and configureAnalysis, which runs it for the main command
// handler's configure-analysis command. Sliders stand for the density, the point strategies and
// the minimiser's perseverance, precision and breadth; a slider's 100 positions cannot hold every
// value, so a control the user leaves where it was loaded gives back the exact value it was
// loaded with, and only a moved one the value of its new position. GUI thread only.

#include <memory>

#include <QDialog>
#include <QRect>
#include <QString>

#include "core/clip/camera_geometry_analyser.h"

class QSlider;

namespace Ui {
class AnalysisConfigDialog;
}

namespace marquelle::app::models::commands {
class ConfigureAnalysisCmd;
}

namespace marquelle::app::handlers {

class AnalysisConfigDialog : public QDialog {
  Q_OBJECT

 public:
  using ToolSet = core::clip::CameraGeometryAnalyser::ToolSet;

  explicit AnalysisConfigDialog(const ToolSet& toolSet);
  ~AnalysisConfigDialog() override;

  // Every field the dialog shows, from the widgets; the other fields are left as they are.
  void getToolSet(ToolSet& toolSet) const;
  void setToolSet(const ToolSet& toolSet);

  // The page of the tool box and the two "advanced" boxes, in the group "AnalysisConfigDialog".
  void saveSettings() const;
  void restoreSettings();

 public slots:
  void samplingReset();
  void settingsReset();
  void resetAll();
  void setDefaults();
  void textureLowValueChanged(int value);
  void textureHighValueChanged(int value);

 private:
  // A slider's loaded value and the position it gave; exact only for a value inside the
  // slider's range (one outside comes back clamped, as the slider shows it).
  struct Loaded {
    double value = 0.0;
    int position = -1;
    bool exact = false;
  };
  void loadSlider(QSlider* slider, Loaded& loaded, double value, double fraction);
  double readSlider(const QSlider* slider, const Loaded& loaded, double fromFraction(double)) const;
  void loadSampling(const ToolSet& toolSet);
  void loadAnalyserControl(const ToolSet& toolSet);
  void loadTexture(const ToolSet& toolSet);
  void loadFlags(const ToolSet& toolSet);
  int checkedMethodButton() const;

  std::unique_ptr<Ui::AnalysisConfigDialog> mUi;
  ToolSet mInitialToolSet;
  ToolSet mDefaultToolSet;
  Loaded mDensity, mRandom, mTexture, mEdges, mPerseverance, mPrecision, mBreadth;
  // The sampling method as loaded, kept while the buttons stay as loading left them.
  int mLoadedMethod = 2;
  int mLoadedMethodButton = 0;
};

// "This computer has %1 cores.", or the sentence for a count that cannot be told (0).
QString coreCountText(unsigned processorCount);

// Fixes the widget's size at its minimum size within the available screen area: at most the
// area's width and its height less 60 pixels. The first uses the primary screen; without one it
// does nothing.
void fitToScreen(QWidget* widget);
void fitToScreen(QWidget* widget, const QRect& available);

// Runs the dialog on a copy of the command's analysis tool set. True when the user accepted a
// tool set that differs from the node's, which the command then holds; an accepted dialog
// without a change leaves the command without one, so that nothing needs to run.
bool configureAnalysis(models::commands::ConfigureAnalysisCmd* command);

}  // namespace marquelle::app::handlers
