/*
 * Copies plane pointers and line sizes only, so the pixels stay in the frame's buffers, which must
 * outlive the picture.
 */
#include "core/ffmpeg/picture.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace marquelle::core::ffmpeg {

Picture pictureOf(const AVFrame& frame) {
  Picture picture;
  for (int i = 0; i < 4; ++i) {
    picture.data[i] = frame.data[i];
    picture.linesize[i] = frame.linesize[i];
  }
  return picture;
}

}  // namespace marquelle::core::ffmpeg
