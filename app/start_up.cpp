/*
 * Decides whether the program can start and turns escaped exceptions into text, an exit status or
 * a log entry. runReported takes its text from describeCurrentException, which throws the current
 * exception again to sort it by type. logDroppedException only adds a prefix and hands over to
 * logShellError.
 */
#include "app/start_up.h"

#include <QMessageBox>
#include <QObject>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>

#include <exception>

#include "app/qosgutil/opengl_support.h"
#include "core/diagnostics/logger.h"

namespace marquelle::app {

bool checkOpenGL() {
  if (qosgutil::isOpenGLUsable()) return true;
  QMessageBox::critical(
      nullptr, QObject::tr("Marquelle"),
      QObject::tr("We are sorry. Marquelle will not run on this computer because this computer's "
                  "graphics adapter does not support OpenGL.\n\n"
                  "The graphics adapter is a piece of hardware in your computer that manages the "
                  "display. OpenGL is an industry standard graphics system. Most graphics adapters "
                  "support OpenGL.\n\n"
                  "It may be possible to correct this problem by making sure you have the correct "
                  "up to date driver for your graphics adapter. The driver is software that runs "
                  "on the graphics adapter. Drivers are usually available for free from the "
                  "manufacturer's web site.\n"),
      QMessageBox::Ok, QMessageBox::NoButton);
  return false;
}

std::string describeCurrentException() {
  try {
    // Throws the handled exception again. With none being handled, this would end the program
    // through std::terminate.
    throw;
  } catch (const boost::exception& e) {
    // Comes before std::exception because an exception may have both bases, and what() alone would
    // lose the attached Boost details.
    return boost::diagnostic_information(e);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

int runReported(const std::function<int()>& body, std::ostream& errors) {
  try {
    return body();
  } catch (...) {
    errors << describeCurrentException() << std::endl;
    return 1;
  }
}

void logShellError(const std::string& message) {
  namespace diagnostics = core::diagnostics;
  // Looked up once, at the first message, and kept for later calls.
  static diagnostics::Logger* const logger = diagnostics::getLogger("app.shell");
  // Without an active logger the message is dropped silently.
  if (diagnostics::isEnabled() && logger->isActive(diagnostics::level::Error)) {
    logger->beginReport(diagnostics::level::Error) << message;
    logger->endReport();
  }
}

void logDroppedException(const std::string& text) {
  logShellError("an event handler let out an exception, dropped: " + text);
}

}  // namespace marquelle::app
