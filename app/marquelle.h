#pragma once

// The application object: a QApplication that keeps one failing event handler from ending the
// program and opens the project of a file-open event in the main window. An exception thrown out
// of the delivery of an event is caught, logged on the "app.shell" logger and dropped; the event
// counts as not handled and the program runs on. GUI thread only, one per process.

#include <QApplication>

namespace marquelle::app {

class MainWindow;

class Marquelle : public QApplication {
  Q_OBJECT

 public:
  // The application's settings are kept under the organisation "Brenwick Labs" and the
  // application name "Marquelle 1".
  Marquelle(int& argc, char** argv);
  ~Marquelle() override;

  bool notify(QObject* receiver, QEvent* event) override;
  // Not owned; a file-open event before it is set is left to QApplication.
  void setMainWindow(MainWindow* window) { mMainWindow = window; }

 protected:
  bool event(QEvent* event) override;

 private:
  MainWindow* mMainWindow = nullptr;
};

}  // namespace marquelle::app
