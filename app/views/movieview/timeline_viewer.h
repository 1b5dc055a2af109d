#pragma once

// The strip under the frame view (the main window's "videoClipPosition"): a position slider, a
// time edit and the four player buttons of its form. It follows the selection to the clip's
// player (movie_selection_handler.h), shows the current frame on the slider and its time in the
// time edit, seeks while the slider is dragged (each position at once, the exact frame at the
// release) and when a time is typed, and enables the buttons by whether the selected node's
// player commands can run; the buttons trigger the main window's actions themselves. The view
// has no timer: the pace is the player's.
//
// Children are found by type (the first QSlider and QTimeEdit; a form without either makes
// setVisible, updateView and handleFrameChange throw std::domain_error) and the buttons by object
// name ("playpauseButton", "rewindButton", "fastForwardButton", "lastFrameButton"; a missing one
// is skipped). Ownership: the children are the form's. Threads: GUI thread only.

#include <QTime>

#include "app/views/movie_selection_handler.h"

class QSlider;
class QTimeEdit;

namespace marquelle::app::views {

// Seconds as a time of day: hours, minutes, seconds, and the fraction's milliseconds truncated.
QTime toTime(double seconds);
double toSeconds(const QTime& time);

class TimelineViewer : public MovieSelectionHandler {
  Q_OBJECT

 public:
  explicit TimelineViewer(QWidget* parent = nullptr);
  ~TimelineViewer() override;

  void setVisible(bool visible) override;
  void handleFrameChange() override;
  QSlider* getSlider() const;
  QTimeEdit* getTimeEdit() const;

 public slots:
  void sliderPressed();
  void sliderReleased();
  void sliderChanged(int value);
  void actionOccured(int action);
  void valueChanged(int value);
  void handleAboutToQuit();
  void timeChanged(QTime time);

 protected:
  void updateView() override;

 private:
  void connectChildren();
  void updateButtons();
  // The slider's value or the time edit's time, set without seeking.
  void showIndex(QSlider& slider, int index);
  void showTime(QTimeEdit& edit, double seconds);

  bool mConnected = false;
  bool mUpdating = false;
  bool mQuitting = false;
};

}  // namespace marquelle::app::views
