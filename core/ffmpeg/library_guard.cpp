/*
 * Starts FFmpeg under a counted guard and turns its log messages into records of one diagnostics
 * logger. Guards in other units may run before this unit's own statics are set up, so the count,
 * the logger and the mutex are function-local statics made on first use. After start-up, FFmpeg
 * calls logCallback, which filters by level, formats the text and passes it on.
 */
#include "core/ffmpeg/library_guard.h"

#include <cstdio>

#include "core/diagnostics/logger.h"
#include "core/utils/string_utils.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/log.h>
}

namespace marquelle::core::ffmpeg {
namespace {

// Callers must hold the library mutex, since the count is a plain int.
int& startupCount() {
  static int count = 0;
  return count;
}

diagnostics::Logger& libraryLogger() {
  static diagnostics::Logger* logger = diagnostics::getLogger("core.ffmpeg.ffmpeg");
  return *logger;
}

const LibraryGuard ownLibraryGuard;

}  // namespace

std::mutex& getLibraryMutex() {
  static std::mutex mutex;
  return mutex;
}

void initialiseLibrary() {
  std::lock_guard<std::mutex> lock(getLibraryMutex());
  // Only the step from 0 to 1 does the work below. ownLibraryGuard keeps the count above zero
  // while it lives.
  if (startupCount()++ != 0) return;
  // Quiet until the logger is configured, so nothing is printed before a level is chosen.
  av_log_set_level(AV_LOG_QUIET);
  av_log_set_callback(&logCallback);
  avdevice_register_all();
  // Called for its side effect: the logger then exists and can be configured before FFmpeg's first
  // message.
  libraryLogger();
}

void releaseLibrary() {
  std::lock_guard<std::mutex> lock(getLibraryMutex());
  --startupCount();
}

int getStartupCount() {
  std::lock_guard<std::mutex> lock(getLibraryMutex());
  return startupCount();
}

// Levels 1 and 2 share one FFmpeg level, so the mapping cannot be reversed exactly: 1 becomes
// AV_LOG_DEBUG, which reads back as 3.
int ffmpegLevelOfDiagnosticsLevel(int diagnosticsLevel) {
  switch (diagnosticsLevel) {
    case 1:
    case 2:
      return AV_LOG_DEBUG;
    case 3:
      return AV_LOG_VERBOSE;
    case 4:
      return AV_LOG_INFO;
    case 5:
      return AV_LOG_WARNING;
    case 6:
      return AV_LOG_ERROR;
    case 7:
      return AV_LOG_FATAL;
    default:
      return AV_LOG_QUIET;
  }
}

// Each band includes its upper bound: 16 gives 6, while 17 gives 5.
int diagnosticsLevelOfFfmpegLevel(int ffmpegLevel) {
  if (ffmpegLevel < 0) return 8;
  if (ffmpegLevel <= 8) return 7;
  if (ffmpegLevel <= 16) return 6;
  if (ffmpegLevel <= 24) return 5;
  if (ffmpegLevel <= 32) return 4;
  return 3;
}

int getLogLevel() { return diagnosticsLevelOfFfmpegLevel(av_log_get_level()); }

int setLogLevel(int diagnosticsLevel) {
  const int previous = getLogLevel();
  av_log_set_level(ffmpegLevelOfDiagnosticsLevel(diagnosticsLevel));
  return previous;
}

std::string formatLogMessage(void* context, const char* format, va_list arguments) {
  char buffer[1024];
  buffer[0] = '\0';
  int used = 0;
  // By FFmpeg's convention, a context that can log has a pointer to its AVClass as its first
  // member.
  const AVClass* avClass = context ? *static_cast<const AVClass**>(context) : nullptr;
  if (avClass) {
    const char* item = avClass->item_name ? avClass->item_name(context) : nullptr;
    used = std::snprintf(buffer, sizeof buffer, "[%s @ %p]", item ? item : "", context);
    if (used < 0) used = 0;
    // snprintf returns the length it wanted, not the length written. Clamping to 1023 leaves one
    // byte for the message call, enough for its terminating zero.
    if (used >= static_cast<int>(sizeof buffer)) used = sizeof buffer - 1;
  }
  if (format) {
    va_list copy;
    va_copy(copy, arguments);
    std::vsnprintf(buffer + used, sizeof buffer - used, format, copy);
    va_end(copy);
  }
  std::string text(buffer);
  utils::trimRight(text);
  return text;
}

// Must not take the library mutex: InputMovie::open holds it while FFmpeg logs on the same thread,
// and the mutex is not recursive.
void logCallback(void* context, int level, const char* format, va_list arguments) {
  // Higher FFmpeg levels are less severe. An installed callback has to apply the level itself, as
  // FFmpeg does so only in its default callback.
  if (level > av_log_get_level()) return;
  const int recordLevel = diagnosticsLevelOfFfmpegLevel(level);
  diagnostics::Logger& logger = libraryLogger();
  if (!logger.isActive(recordLevel)) return;
  const std::string text = formatLogMessage(context, format, arguments);
  logger.beginReport(recordLevel) << text;
  logger.endReport();
}

}  // namespace marquelle::core::ffmpeg
