/*
 * Installs a handler that passes the scene graph's notices to the diagnostics logger. Each message
 * gets a logger level from its severity, is dropped if that level is off, and otherwise goes out
 * as one report without its trailing line ends.
 */
#include "app/qosgutil/osg_notify_logger.h"

#include <string>

#include <osg/Notify>

#include "core/diagnostics/logger.h"

namespace marquelle::app::qosgutil {
namespace {

namespace diagnostics = core::diagnostics;

diagnostics::Level levelOf(osg::NotifySeverity severity) {
  switch (severity) {
    // ALWAYS is a severity of its own, ranked even before FATAL, so it shares the top level.
    case osg::ALWAYS:
    case osg::FATAL:
      return diagnostics::level::Severe;
    case osg::WARN:
      return diagnostics::level::Warning;
    case osg::NOTICE:
      return diagnostics::level::Detail;
    case osg::INFO:
      return diagnostics::level::FineDetail;
    default:
      return diagnostics::level::FinestDetail;
  }
}

class LoggerNotifyHandler : public osg::NotifyHandler {
 public:
  void notify(osg::NotifySeverity severity, const char* message) override {
    static diagnostics::Logger* const logger = diagnostics::getLogger("app.qosgutil.osg");
    const diagnostics::Level level = levelOf(severity);
    // Tested before the string is built, so a notice repeated on every frame costs little while
    // its level is off.
    if (!message || !logger->isActive(level)) return;
    // The scene graph ends most messages with a line end of its own, and writes blank ones.
    std::string text(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // A message made only of line ends is empty by now and would give a blank report.
    if (text.empty()) return;
    logger->beginReport(level) << text;
    logger->endReport();
  }
};

}  // namespace

void routeSceneGraphNotices() {
  // The initialiser of a local static runs once, even when calls overlap.
  static const bool installed = [] {
    osg::setNotifyHandler(new LoggerNotifyHandler);
    return true;
  }();
  (void)installed;
}

}  // namespace marquelle::app::qosgutil
