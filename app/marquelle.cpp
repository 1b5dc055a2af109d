/*
 * Events reach event() through notify(), so the try block there also covers a project opening that
 * throws.
 */
#include "app/marquelle.h"

#include <exception>

#include <QFileOpenEvent>

#include "app/main_window.h"
#include "app/start_up.h"

namespace marquelle::app {

Marquelle::Marquelle(int& argc, char** argv) : QApplication(argc, argv) {
  setOrganizationName("Brenwick Labs");
  setApplicationName("Marquelle 1");
}

Marquelle::~Marquelle() = default;

bool Marquelle::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    logDroppedException(describeCurrentException());
    return false;
  }
}

bool Marquelle::event(QEvent* event) {
  // The type check is what makes the downcast valid; openProject()'s result becomes the answer to
  // whether the event was handled.
  if (event->type() == QEvent::FileOpen && mMainWindow)
    return mMainWindow->openProject(static_cast<QFileOpenEvent*>(event)->file());
  return QApplication::event(event);
}

}  // namespace marquelle::app
