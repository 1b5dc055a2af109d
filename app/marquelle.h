#pragma once

// The application object: a QApplication that keeps one failing event handler from ending the
// program. An exception thrown out of the delivery of an event is caught, logged on the
// "app.shell" logger and dropped; the event counts as not handled and the program runs on.
// GUI thread only, one per process.

#include <QApplication>

namespace marquelle::app {

class Marquelle : public QApplication {
  Q_OBJECT

 public:
  // The application's settings are kept under the organisation "Brenwick Labs" and the
  // application name "Marquelle 1".
  Marquelle(int& argc, char** argv);
  ~Marquelle() override;

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace marquelle::app
