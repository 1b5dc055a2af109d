/*
 * Builds the logger tree on demand, decides which requested levels pass, and turns a report into a
 * record for the handlers of the nearest logger with a level of its own. A report runs from
 * beginReport, which takes the report lock, through the << operators, which append only while the
 * level is active, to endReport, which writes the text or passes it to the parent and gives the
 * lock back. Activity answers are cached per logger and dropped once the global count of level
 * changes has moved on.
 */
#include "core/diagnostics/logger.h"

#include <algorithm>
#include <iostream>
#include <sstream>

#include "core/diagnostics/record_format.h"

namespace marquelle::core::diagnostics {

namespace {

struct Registry {
  std::mutex mLock;
  std::map<std::string, std::shared_ptr<Logger>> mLoggers;
};

// Never destroyed: loggers are used by other static objects up to the very end of the program.
Registry& registry() {
  static Registry* const instance = new Registry;
  return *instance;
}

// Counts level changes anywhere in the tree. An activity cache filled under an older count is
// stale, because an inheriting logger's answer depends on the levels of all its ancestors.
std::atomic<std::uint64_t> gLevelGeneration{1};

std::atomic<bool> gEnabled{false};
std::atomic<Level> gDefaultRootLevel{level::Error};

// Never destroyed, like the registry, so it can still be locked while static objects are torn
// down.
std::mutex& defaultHandlerLock() {
  static std::mutex* const lock = new std::mutex;
  return *lock;
}

// Callers hold defaultHandlerLock while they use the reference; the pointer is null until the
// first request.
std::shared_ptr<StreamHandler>& defaultHandler() {
  static auto* const handler = new std::shared_ptr<StreamHandler>;
  return *handler;
}

// Releases one level of a recursive lock when the scope ends, also by an exception.
class Unlocker {
 public:
  explicit Unlocker(std::recursive_mutex& lock) : mLock(lock) {}
  ~Unlocker() { mLock.unlock(); }

 private:
  std::recursive_mutex& mLock;
};

}  // namespace

Logger::Logger(const std::string& name, Logger* parent) : mName(name), mParent(parent) {}

std::vector<std::shared_ptr<Handler>> Logger::getHandlers() const {
  std::lock_guard<std::mutex> guard(mHandlersLock);
  return mHandlers;
}

Level Logger::getLevel() const {
  std::lock_guard<std::mutex> guard(mStateLock);
  return mLevel;
}

void Logger::setLevel(Level level) {
  {
    std::lock_guard<std::mutex> guard(mStateLock);
    mLevel = level;
    mActivityCache.clear();
  }
  // After the store, so that a test that sees the new count also sees the new level.
  gLevelGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// A logger at level 5 answers true for 6 and false for 4; one at 0 asks its parent, and a root at
// 0 answers false. The answer is cached under the generation read at the start.
bool Logger::isActive(Level requested) {
  const std::uint64_t generation = gLevelGeneration.load(std::memory_order_acquire);
  Level own;
  {
    std::lock_guard<std::mutex> guard(mStateLock);
    // A new logger holds generation 0 while the count starts at 1, so its first query takes this
    // branch.
    if (mCacheGeneration != generation) {
      mActivityCache.clear();
      mCacheGeneration = generation;
    } else {
      const auto hit = mActivityCache.find(requested);
      if (hit != mActivityCache.end()) return hit->second;
    }
    own = mLevel;
  }
  bool answer = false;
  if (own != level::Null) {
    answer = requested >= own;
  } else if (mParent) {
    // Asked after the state lock is released, so the state locks of child and parent are not held
    // together.
    answer = mParent->isActive(requested);
  }
  {
    std::lock_guard<std::mutex> guard(mStateLock);
    // An answer computed before a level change elsewhere must not enter a newer cache.
    if (mCacheGeneration == generation) mActivityCache[requested] = answer;
  }
  return answer;
}

void Logger::addHandler(const std::shared_ptr<Handler>& handler) {
  if (!handler) return;
  std::lock_guard<std::mutex> guard(mHandlersLock);
  if (std::find(mHandlers.begin(), mHandlers.end(), handler) == mHandlers.end()) {
    mHandlers.push_back(handler);
  }
}

void Logger::addHandler(Handler* handler) {
  if (!handler) return;
  // Owned before the append, so a push_back that throws still deletes the handler. The pointer
  // must not already belong to another shared pointer.
  std::shared_ptr<Handler> owned(handler);
  std::lock_guard<std::mutex> guard(mHandlersLock);
  mHandlers.push_back(std::move(owned));
}

void Logger::describe(std::ostream& stream) const {
  const std::vector<std::shared_ptr<Handler>> handlers = getHandlers();
  stream << "Logger \"" << mName << "\" reporting " << getLevel() << " at level "
         << mReportLevel.load() << " with " << handlers.size() << " handlers:";
  for (const auto& handler : handlers) stream << ' ' << static_cast<const void*>(handler.get());
  if (mParent) stream << " parent \"" << mParent->getName() << '"';
}

Logger& Logger::beginReport(Level level) {
  // Stays locked after the return, even for an inactive level, so every beginReport needs its
  // endReport.
  mReportLock.lock();
  mReportLevel = level;
  mPrefix.clear();
  mText.clear();
  // The prefix costs a clock reading and string building: only for a record this logger writes.
  if (!isActive(level) || getLevel() == level::Null) return *this;
  std::ostringstream prefix;
  prefix << '[' << mName << " : ";
  prefix.width(10);
  prefix << threadIdentity() << " : " << formatElapsedTime() << " ] : " << levelName(level)
         << " : ";
  mPrefix = prefix.str();
  return *this;
}

Logger& Logger::operator<<(const std::string& text) {
  if (isActive(mReportLevel)) mText += text;
  return *this;
}

Logger& Logger::operator<<(const char* text) {
  if (text && isActive(mReportLevel)) mText += text;
  return *this;
}

// The numbers are turned into text only for an active report: an inactive one must stay cheap.
Logger& Logger::operator<<(int value) {
  if (isActive(mReportLevel)) mText += std::to_string(value);
  return *this;
}

Logger& Logger::operator<<(double value) {
  if (isActive(mReportLevel)) {
    std::ostringstream text;
    // Seventeen significant digits let a double be read back exactly; 0.1 is written as
    // 0.10000000000000001.
    text.precision(17);
    text << value;
    mText += text.str();
  }
  return *this;
}

void Logger::appendInteger(long long value) {
  if (isActive(mReportLevel)) mText += std::to_string(value);
}

void Logger::appendUnsigned(unsigned long long value) {
  if (isActive(mReportLevel)) mText += std::to_string(value);
}

Logger& Logger::endReport(std::string* text) {
  // Takes over the lock from beginReport, so it is released also when passing the record on
  // throws.
  Unlocker unlocker(mReportLock);
  // An inactive report has neither prefix nor text and writes nothing; an active one without text
  // still has its prefix if this logger has its own level.
  if (!mPrefix.empty() || !mText.empty()) {
    const Level own = getLevel();
    if (own == level::Null) {
      if (mParent) {
        // The parent builds its own prefix, so the record carries the parent's name; a parent at
        // level 0 passes it further up in the same way.
        mParent->beginReport(mReportLevel);
        *mParent << mText;
        mParent->endReport();
      }
    } else if (own != level::Nothing) {
      writeToHandlers();
    }
  }
  if (text) *text = mText;
  return *this;
}

// Works on a snapshot, so the handler-list lock is not held during output. The first exception is
// reported on standard error and ends the loop: handlers later in the list do not get this record.
void Logger::writeToHandlers() {
  for (const std::shared_ptr<Handler>& handler : getHandlers()) {
    try {
      std::lock_guard<std::mutex> guard(handler->getMutex());
      handler->write(mPrefix).write(mText);
      handler->endRecord();
    } catch (const std::exception& error) {
      std::cerr << "exception in diagnostics logger end report: " << error.what() << std::endl;
      return;
    } catch (...) {
      std::cerr << "exception in diagnostics logger end report" << std::endl;
      return;
    }
  }
}

Logger* createLogger(const std::string& name) {
  const std::string::size_type dot = name.rfind('.');
  std::shared_ptr<Logger> logger;
  if (dot == std::string::npos) {
    logger = std::make_shared<Logger>(name, nullptr);
    logger->setLevel(getDefaultRootLevel());
  } else {
    // Fetched before the registry lock is taken, because getLogger locks the same non-recursive
    // mutex. For "a.b.c" this asks for "a.b", which in turn asks for "a".
    Logger* const parent = getLogger(dot == 0 ? std::string("default") : name.substr(0, dot));
    logger = std::make_shared<Logger>(name, parent);
  }
  Registry& loggers = registry();
  std::lock_guard<std::mutex> guard(loggers.mLock);
  return loggers.mLoggers.emplace(name, std::move(logger)).first->second.get();
}

Logger* getLogger(const std::string& name) {
  {
    Registry& loggers = registry();
    std::lock_guard<std::mutex> guard(loggers.mLock);
    const auto found = loggers.mLoggers.find(name);
    if (found != loggers.mLoggers.end()) return found->second.get();
  }
  return createLogger(name);
}

std::vector<Logger*> listLoggers() {
  Registry& loggers = registry();
  std::lock_guard<std::mutex> guard(loggers.mLock);
  std::vector<Logger*> list;
  list.reserve(loggers.mLoggers.size());
  for (const auto& entry : loggers.mLoggers) list.push_back(entry.second.get());
  return list;
}

// Goes through a copied list, so the registry lock is free while the stream is written.
void describeAll(std::ostream& stream) {
  for (const Logger* logger : listLoggers()) {
    logger->describe(stream);
    stream << std::endl;
  }
}

// Relaxed order is enough, because the flag publishes no other data.
bool isEnabled() { return gEnabled.load(std::memory_order_relaxed); }
void setEnabled(bool enabled) { gEnabled.store(enabled, std::memory_order_relaxed); }

Level getDefaultRootLevel() { return gDefaultRootLevel.load(std::memory_order_relaxed); }
// Reaches only root loggers created afterwards, since createLogger copies the value once.
void setDefaultRootLevel(Level level) { gDefaultRootLevel.store(level, std::memory_order_relaxed); }

std::shared_ptr<StreamHandler> getDefaultHandler() {
  std::lock_guard<std::mutex> guard(defaultHandlerLock());
  std::shared_ptr<StreamHandler>& handler = defaultHandler();
  if (!handler) handler = std::make_shared<StreamHandler>(std::cout);
  return handler;
}

void setDefaultStream(std::ostream& stream) {
  auto handler = std::make_shared<StreamHandler>(stream);
  std::lock_guard<std::mutex> guard(defaultHandlerLock());
  defaultHandler() = std::move(handler);
}

}  // namespace marquelle::core::diagnostics
