#pragma once

// The synthetic nodal clip on which the camera analysis of compressed footage is measured, and the
// recipes by which Debian's ffmpeg encodes its PNG files as users' footage mostly comes:
// compressed, the colour subsampled. Shared by the analyser's movie test and the clip pipeline
// benchmark; header-only, with no helper of the tests' media library, as run.sh builds none.

#include <string>
#include <vector>

#include "testing/nodal_clip.h"

namespace marquelle::testing {

// 30 frames of 640 × 480, a 40° field turning by 1°, 0.3° and 0.1° a frame.
inline NodalClipSpec footageClip() {
  constexpr double degree = 3.141592653589793 / 180.0;
  NodalPose start;
  start.focalLength = focalLengthForFieldOfView(40.0);
  return makeSteadyClip(640, 480, 30, start, 1.0 * degree, 0.3 * degree, 0.1 * degree);
}

struct FootageEncoding {
  std::string mName;                // e.g. "H.264 4:2:0 crf 20"
  std::string mFileName;            // e.g. "h264-420.mp4"
  std::vector<std::string> mCodec;  // ffmpeg's output options
};

inline std::vector<FootageEncoding> footageEncodings() {
  return {
      {"H.264 4:2:0 crf 20",
       "h264-420.mp4",
       {"-c:v", "libx264", "-crf", "20", "-pix_fmt", "yuv420p"}},
      {"MPEG-2 4:2:0", "mpeg2-420.mpg", {"-c:v", "mpeg2video", "-q:v", "2", "-pix_fmt", "yuv420p"}},
      {"H.264 4:2:2 crf 20",
       "h264-422.mp4",
       {"-c:v", "libx264", "-crf", "20", "-pix_fmt", "yuv422p"}},
      {"H.264 4:4:4 crf 20",
       "h264-444.mp4",
       {"-c:v", "libx264", "-crf", "20", "-pix_fmt", "yuv444p"}},
  };
}

// The ffmpeg command (program and arguments) that encodes <directory>/frame0001.png… at 25 fps
// into <directory>/<file name>, on one encoder thread so that the pictures do not depend on the
// machine's cores.
inline std::vector<std::string> footageEncodingCommand(const FootageEncoding& encoding,
                                                       const std::string& directory) {
  std::vector<std::string> command{"ffmpeg",   "-nostdin", "-loglevel",
                                   "error",    "-y",       "-framerate",
                                   "25",       "-i",       directory + "/frame%04d.png",
                                   "-threads", "1"};
  command.insert(command.end(), encoding.mCodec.begin(), encoding.mCodec.end());
  command.push_back(directory + "/" + encoding.mFileName);
  return command;
}

}  // namespace marquelle::testing
