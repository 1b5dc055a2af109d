#include "app/marquelle.h"

#include <exception>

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

}  // namespace marquelle::app
