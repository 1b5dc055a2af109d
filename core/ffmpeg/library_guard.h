#pragma once

// FFmpeg's start-up, once per process, and the routing of its log output to the diagnostics
// logger "core.ffmpeg.ffmpeg".
//
// Every translation unit that calls FFmpeg holds one static LibraryGuard, so FFmpeg is ready
// before main runs and before any other static object of that unit can use it, whichever unit
// is initialised first. The start-up count and FFmpeg's registration are changed under the
// library mutex, which the input movie also holds while it opens a file. logCallback runs on any
// thread that runs FFmpeg code.

#include <cstdarg>
#include <mutex>
#include <string>

namespace marquelle::core::ffmpeg {

// Starts FFmpeg on the first call (quiet log level, log callback, device registration); later
// calls only count.
void initialiseLibrary();
// Undoes one count; FFmpeg stays started and the callback stays installed.
void releaseLibrary();
// Live guards plus calls of initialiseLibrary not yet matched by releaseLibrary.
int getStartupCount();

class LibraryGuard {
 public:
  LibraryGuard() { initialiseLibrary(); }
  ~LibraryGuard() { releaseLibrary(); }
  LibraryGuard(const LibraryGuard&) = delete;
  LibraryGuard& operator=(const LibraryGuard&) = delete;
};

// FFmpeg's current log level as a diagnostics level (never 0, 1 or 2).
int getLogLevel();
// Sets FFmpeg's log level from a diagnostics level and returns the previous one as a diagnostics
// level.
int setLogLevel(int diagnosticsLevel);

// The diagnostics level of a record that FFmpeg logs at the given level, and the FFmpeg level
// that a diagnostics level stands for.
int diagnosticsLevelOfFfmpegLevel(int ffmpegLevel);
int ffmpegLevelOfDiagnosticsLevel(int diagnosticsLevel);

// The text of one FFmpeg message as it is recorded: "[item @ address]" when the context has a
// class, then the message, cut to 1023 characters in all and stripped of trailing white space.
std::string formatLogMessage(void* context, const char* format, va_list arguments);

// Installed with av_log_set_callback; only FFmpeg calls it.
void logCallback(void* context, int level, const char* format, va_list arguments);

std::mutex& getLibraryMutex();

}  // namespace marquelle::core::ffmpeg
