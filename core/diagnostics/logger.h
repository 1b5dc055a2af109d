#pragma once

// The diagnostics logger tree: named loggers arranged by their dotted names ("core.analyser" is
// the parent of "core.analyser.sampler"), each with a level from which on it reports. A logger
// without a level of its own (level 0) inherits its parent's answer and hands its records to it.
//
// Code that can produce diagnostics first asks isEnabled(), then its logger's isActive(level),
// and only then composes a report:
//
//   static Logger* const logger = getLogger("core.movie");
//   if (isEnabled() && logger->isActive(level::Info)) {
//     logger->beginReport(level::Info) << "opened " << name;
//     logger->endReport();
//   }
//
// The registry owns every logger until program exit, so the pointer from getLogger stays valid.
// All operations may be called from any thread. Lock order over the tree: a logger's report lock,
// then its ancestors' report locks from child to parent, then a handler's mutex. The registry
// lock, each logger's state lock and its handler-list lock are innermost and never nested. Code
// that holds an open report on a logger must not begin a report on one of its descendants.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "core/diagnostics/handler.h"
#include "core/diagnostics/level.h"

namespace marquelle::core::diagnostics {

class Logger {
 public:
  // Loggers are made by the registry (getLogger); the parent is fixed for life.
  Logger(const std::string& name, Logger* parent);
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  const std::string& getName() const { return mName; }
  Logger* getParent() const { return mParent; }
  // A snapshot of the handlers, in the order they were added.
  std::vector<std::shared_ptr<Handler>> getHandlers() const;

  // The logger's own level, 0 when it inherits.
  Level getLevel() const;
  // Also makes every logger that inherits from this one recompute its cached answers.
  void setLevel(Level level);
  // Whether a report at the requested level would be written; cached per level.
  bool isActive(Level requested);

  // Appends the handler unless this very handler is already attached; a null one is ignored.
  void addHandler(const std::shared_ptr<Handler>& handler);
  // Takes ownership and appends without looking for duplicates.
  void addHandler(Handler* handler);

  // One line without a line end: the name, the levels, the handlers and the parent.
  void describe(std::ostream& stream) const;

  // The report protocol: beginReport, any number of <<, endReport, all on one thread. The
  // report lock is held from beginReport to endReport (it counts nested reports on one thread).
  Logger& beginReport(Level level);
  Logger& operator<<(const std::string& text);
  Logger& operator<<(const char* text);
  Logger& operator<<(int value);
  Logger& operator<<(double value);
  template <typename T,
            typename = std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                        !std::is_same_v<T, char>>>
  Logger& operator<<(T value) {
    if constexpr (std::is_signed_v<T>) {
      appendInteger(value);
    } else {
      appendUnsigned(value);
    }
    return *this;
  }
  // Writes the record (or hands it to the parent) and releases the report lock. When text is
  // not null it receives the report text without the prefix.
  Logger& endReport(std::string* text = nullptr);

 private:
  void writeToHandlers();
  void appendInteger(long long value);
  void appendUnsigned(unsigned long long value);

  std::recursive_mutex mReportLock;
  mutable std::mutex mStateLock;
  const std::string mName;
  Logger* const mParent;
  Level mLevel = level::Null;                    // guarded by mStateLock
  std::atomic<Level> mReportLevel{level::Null};  // written under the report lock
  mutable std::mutex mHandlersLock;
  std::vector<std::shared_ptr<Handler>> mHandlers;  // guarded by mHandlersLock
  std::string mPrefix;                              // guarded by the report lock
  std::string mText;                                // guarded by the report lock
  std::map<Level, bool> mActivityCache;             // guarded by mStateLock
  std::uint64_t mCacheGeneration = 0;               // guarded by mStateLock
};

// The registered logger of that name, created with its missing ancestors when there is none.
// A name without a dot is a root logger; one whose only dot leads (".x") hangs below "default".
Logger* getLogger(const std::string& name);
// Creates and registers one logger (getLogger's helper); returns the registered one when another
// thread registered the name first.
Logger* createLogger(const std::string& name);
// Every registered logger in name order.
std::vector<Logger*> listLoggers();
// describe() of every logger in name order, one per line.
void describeAll(std::ostream& stream);

// The process-wide switch that tells the users of loggers whether to attempt diagnostics at all;
// nothing in the logger tree reads it. Off at start.
bool isEnabled();
void setEnabled(bool enabled);

// The level that a root logger starts with (6, error, at start).
Level getDefaultRootLevel();
void setDefaultRootLevel(Level level);

// A StreamHandler on standard output, made on first request.
std::shared_ptr<StreamHandler> getDefaultHandler();
// Replaces the default handler by one on the stream; loggers holding the old one keep it.
void setDefaultStream(std::ostream& stream);

}  // namespace marquelle::core::diagnostics
