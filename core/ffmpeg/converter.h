#pragma once

// Converts pictures from one FFmpeg pixel format to another at the same size through libswscale,
// into one destination picture that the converter owns and reuses: a converted picture stays valid
// until the next conversion. Used by one thread at a time.

#include <cstdint>

#include "core/ffmpeg/picture.h"

extern "C" {
struct SwsContext;
}

namespace marquelle::core::ffmpeg {

class Converter {
 public:
  // Throws core::exception::Exception when libswscale refuses the formats or the destination
  // cannot be allocated; nothing stays allocated then.
  Converter(int sourceFormat, int destinationFormat, int width, int height);
  virtual ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts the whole height of the source into the destination picture.
  const Picture& convert(const Picture& source);

  const Picture& getPicture() const { return mPicture; }
  int getWidth() const { return mWidth; }
  int getHeight() const { return mHeight; }

  // The start of the plane's lowest row in memory, so that a bottom-up plane reads forwards.
  const std::uint8_t* getPlaneData(unsigned plane) const;
  // The absolute line size of the plane.
  int getPlaneStride(unsigned plane) const;

 private:
  int mWidth;
  int mHeight;
  SwsContext* mContext;
  Picture mPicture;
};

}  // namespace marquelle::core::ffmpeg
