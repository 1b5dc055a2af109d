#pragma once

// A failed FFmpeg call: the engine's message followed by FFmpeg's own text for its result code.

#include <string>

#include "core/exception/exception.h"

namespace marquelle::core::ffmpeg {

class FfmpegError : public core::exception::SystemError {
 public:
  FfmpegError(const std::string& message, int result);

  // "message: FFmpeg's text for the result"
  std::string getMessage() const override;
  int getResult() const { return mResult; }

 private:
  int mResult;
};

// FFmpeg's text for a result code (av_strerror).
std::string errorText(int result);

}  // namespace marquelle::core::ffmpeg
