/*
 * Checks the start-up count, the translation between the two level scales, and the path of an
 * FFmpeg message from av_log to the diagnostics logger. The formatting tests call formatLogMessage
 * directly through a small variadic helper and a made-up context, while the last test goes through
 * av_log itself. FFmpeg's log level is global to the process, so tests that change it put it back
 * for the ones that follow.
 */
#include "core/ffmpeg/library_guard.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "core/diagnostics/handler.h"
#include "core/diagnostics/logger.h"
#include "core/diagnostics/logger_configuration.h"

extern "C" {
#include <libavutil/log.h>
}

namespace marquelle::core::ffmpeg {
namespace {

// Calls the callback the way av_log does, with a variable argument list.
std::string format(void* context, const char* pattern, ...) {
  va_list arguments;
  va_start(arguments, pattern);
  std::string text = formatLogMessage(context, pattern, arguments);
  va_end(arguments);
  return text;
}

// Imitates an FFmpeg object: the class pointer must stay the first member, because
// formatLogMessage reads it from the start of the context.
struct FakeContext {
  const AVClass* avClass;
};

const char* itemName(void*) { return "decoder"; }

AVClass makeFakeClass() {
  AVClass made{};
  made.class_name = "Fake";
  made.item_name = &itemName;
  made.version = LIBAVUTIL_VERSION_INT;
  return made;
}

// Needs static lifetime because contexts hold only its address.
const AVClass fakeClass = makeFakeClass();

TEST(LibraryGuard, CountsLiveGuardsAndStartsOnce) {
  const int before = getStartupCount();
  EXPECT_GE(before, 1);  // the static guards of the library's own units
  {
    LibraryGuard a;
    LibraryGuard b;
    EXPECT_EQ(before + 2, getStartupCount());
    // A bare call counts like a guard but has no destructor to undo it, hence the matching
    // releaseLibrary. The count goes from before + 2 to before + 3 and back, and the two guards
    // then return it to before.
    initialiseLibrary();
    EXPECT_EQ(before + 3, getStartupCount());
    releaseLibrary();
  }
  EXPECT_EQ(before, getStartupCount());
  // The logger exists from start-up on, so it can be configured like any other.
  bool listed = false;
  for (const auto* logger : diagnostics::listLoggers())
    listed |= logger->getName() == "core.ffmpeg.ffmpeg";
  EXPECT_TRUE(listed);
}

TEST(LibraryGuard, LevelsMapBothWays) {
  // Saved as FFmpeg's own number, since a round trip through the diagnostics levels can lose
  // detail.
  const int original = av_log_get_level();
  struct Case {
    int diagnostics, ffmpeg, readBack;
  } cases[] = {
      {1, AV_LOG_DEBUG, 3},   {2, AV_LOG_DEBUG, 3}, {3, AV_LOG_VERBOSE, 3}, {4, AV_LOG_INFO, 4},
      {5, AV_LOG_WARNING, 5}, {6, AV_LOG_ERROR, 6}, {7, AV_LOG_FATAL, 7},   {8, AV_LOG_QUIET, 8},
      {0, AV_LOG_QUIET, 8},   {9, AV_LOG_QUIET, 8}, {-1, AV_LOG_QUIET, 8},
  };
  for (const auto& c : cases) {
    setLogLevel(c.diagnostics);
    EXPECT_EQ(c.ffmpeg, av_log_get_level()) << c.diagnostics;
    EXPECT_EQ(c.readBack, getLogLevel()) << c.diagnostics;
  }
  // The values sit on both sides of each band's edge, such as 8 and 9, where the result changes
  // from 7 to 6.
  struct Back {
    int ffmpeg, diagnostics;
  } backs[] = {{-8, 8}, {-1, 8}, {0, 7},  {8, 7},  {9, 6},  {16, 6},
               {17, 5}, {24, 5}, {25, 4}, {32, 4}, {33, 3}, {56, 3}};
  for (const auto& b : backs)
    EXPECT_EQ(b.diagnostics, diagnosticsLevelOfFfmpegLevel(b.ffmpeg)) << b.ffmpeg;
  av_log_set_level(original);
}

// Depends on the other tests restoring the level they found. A test that leaves FFmpeg louder
// makes this one fail.
TEST(LibraryGuard, FirstSetLogLevelReportsQuiet) {
  // Start-up left FFmpeg quiet, and nothing before this test changed it.
  EXPECT_EQ(AV_LOG_QUIET, av_log_get_level());
  EXPECT_EQ(8, setLogLevel(4));
  EXPECT_EQ(4, setLogLevel(8));
}

TEST(LogMessage, PrefixesTheContextTrimsAndCuts) {
  FakeContext context{&fakeClass};
  char address[64];
  std::snprintf(address, sizeof address, "%p", static_cast<void*>(&context));
  EXPECT_EQ(std::string("[decoder @ ") + address + "]frame 7 broken",
            format(&context, "frame %d broken\n", 7));
  // The context itself is not null here, only its class pointer, and the prefix must be left out
  // just the same.
  FakeContext classless{nullptr};
  EXPECT_EQ("plain", format(&classless, "plain \t\r\n"));
  EXPECT_EQ("plain", format(nullptr, "%s", "plain"));
  EXPECT_EQ("", format(nullptr, " \n\t "));
  // The prefix counts towards the limit, so a long message loses its tail and never its origin.
  const std::string longText(5000, 'x');
  const std::string cut = format(&context, "%s", longText.c_str());
  EXPECT_EQ(1023u, cut.size());
  EXPECT_EQ(0u, cut.find("[decoder @ "));
}

TEST(LogMessage, ReachesTheLoggerAtItsLevel) {
  auto out = std::make_shared<std::ostringstream>();
  auto handler = std::make_shared<diagnostics::StreamHandler>(*out);
  // The logger is opened to level 1 so that FFmpeg's own level alone decides what is dropped
  // below.
  diagnostics::setLoggerLevel("core.ffmpeg.ffmpeg", 1, handler);
  const int original = av_log_get_level();
  av_log_set_level(AV_LOG_INFO);
  av_log(nullptr, AV_LOG_DEBUG, "dropped %d\n", 1);
  av_log(nullptr, AV_LOG_INFO, "kept %d\n", 2);
  av_log(nullptr, AV_LOG_ERROR, "failure %s\n", "three");
  av_log_set_level(original);
  diagnostics::setLoggerLevel("core.ffmpeg.ffmpeg", 8, handler);
  const std::string text = out->str();
  EXPECT_EQ(std::string::npos, text.find("dropped"));
  EXPECT_NE(std::string::npos, text.find("core.ffmpeg.ffmpeg"));
  // The newline in the message was trimmed by formatLogMessage, so the one found here was added
  // when the record was written.
  EXPECT_NE(std::string::npos, text.find("kept 2\n"));
  EXPECT_NE(std::string::npos, text.find("failure three\n"));
  EXPECT_NE(std::string::npos, text.find("info"));
  EXPECT_NE(std::string::npos, text.find("error"));
}

}  // namespace
}  // namespace marquelle::core::ffmpeg
