#include "core/ffmpeg/ffmpeg_error.h"

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

namespace marquelle::core::ffmpeg {
namespace {

// The system error number carried by the base: FFmpeg's codes for system errors are the negated
// numbers, its own codes have none.
int systemErrorOf(int result) {
  errno = (result < 0 && result > -4096) ? -result : 0;
  return result;
}

}  // namespace

FfmpegError::FfmpegError(const std::string& message, int result)
    : SystemError((systemErrorOf(result), message)), mResult(result) {}

std::string FfmpegError::getMessage() const { return message() + ": " + errorText(mResult); }

std::string errorText(int result) {
  char buffer[AV_ERROR_MAX_STRING_SIZE * 2] = {};
  if (av_strerror(result, buffer, sizeof buffer) < 0)
    return "FFmpeg error " + std::to_string(result);
  return buffer;
}

}  // namespace marquelle::core::ffmpeg
