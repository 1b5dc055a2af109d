/*
 * Applies a map of logger names and levels to the process-wide loggers and keeps a second map for
 * the way back. The first execution fills that second map from the live loggers; after that, undo
 * and redo both run through doUndo, which swaps the two maps and applies the one now requested.
 * Each entry passes the same validity test in canExecute and again when it is applied.
 */
#include "app/models/commands/configure_loggers_cmd.h"

#include <iostream>

#include "core/diagnostics/level.h"
#include "core/diagnostics/logger.h"
#include "core/diagnostics/logger_configuration.h"
#include "core/exception/exception.h"
#include "core/ffmpeg/library_guard.h"

namespace marquelle::app::models::commands {
namespace {

namespace diagnostics = core::diagnostics;

// Names cross between QString and std::string as Latin-1; below 128 that conversion loses nothing,
// so a name finds the same logger both ways.
bool isAscii(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() > 127) return false;
  }
  return true;
}

bool isValid(const ConfigureLoggersCmd::Levels::value_type& entry) {
  return !entry.first.isEmpty() && isAscii(entry.first) &&
         entry.second >= diagnostics::level::Null && entry.second <= diagnostics::level::Nothing;
}

}  // namespace

bool ConfigureLoggersCmd::canExecute() {
  for (const auto& entry : mRequested) {
    if (!isValid(entry)) return false;
  }
  return true;
}

// The copy constructor is private, so std::make_shared could not call it; new inside a member can.
framework::CommandPtr ConfigureLoggersCmd::clone() const {
  return std::shared_ptr<ConfigureLoggersCmd>(new ConfigureLoggersCmd(*this));
}

QString ConfigureLoggersCmd::name() const { return QObject::tr("Configure Diagnostics..."); }

ConfigureLoggersCmd::Levels ConfigureLoggersCmd::getCurrentLevels() {
  Levels levels;
  for (const diagnostics::Logger* logger : diagnostics::listLoggers())
    levels[QString::fromLatin1(logger->getName().c_str())] = logger->getLevel();
  return levels;
}

void ConfigureLoggersCmd::applyLoggerLevel(const Levels::value_type& entry) {
  // The apply button comes here without the controller's check.
  if (!isValid(entry)) throw core::exception::Exception("invalid logger name or level");
  const std::string name = entry.first.toLatin1().toStdString();
  diagnostics::Logger* logger = diagnostics::getLogger(name);
  // Returning here keeps the existing handler as well as the level, and writes no report.
  if (logger->getLevel() == entry.second) return;
  diagnostics::setLoggerLevel(name, entry.second, diagnostics::getDefaultHandler());
  logger->describe(std::cerr);
  std::cerr << std::endl;
  if (name == "core.ffmpeg.ffmpeg") core::ffmpeg::setLogLevel(entry.second);
}

void ConfigureLoggersCmd::applyLoggerLevels() const {
  for (const auto& entry : mRequested) applyLoggerLevel(entry);
}

int ConfigureLoggersCmd::doExecute() {
  // A redo exchanges back what the undo exchanged.
  if (!mSnapshot.empty()) {
    doUndo();
    return Executed;
  }
  // The snapshot must be taken before the levels are applied, or undo would restore the new ones.
  mSnapshot = getCurrentLevels();
  // A logger the request creates goes back to inheriting on undo, as if it had never been set.
  for (const auto& entry : mRequested) mSnapshot.try_emplace(entry.first, diagnostics::level::Null);
  applyLoggerLevels();
  return Executed;
}

int ConfigureLoggersCmd::doUndo() {
  if (mSnapshot.empty()) throw core::exception::Exception("can't undo configure loggers");
  // With a request of {a: 5} and a snapshot of {a: 2, b: 3}, undo applies a: 2 and b: 3 and keeps
  // {a: 5}; the swap on redo brings a: 5 back.
  mRequested.swap(mSnapshot);
  applyLoggerLevels();
  return Undone;
}

}  // namespace marquelle::app::models::commands
