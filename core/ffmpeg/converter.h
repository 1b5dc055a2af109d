#pragma once

// Converts pictures from one FFmpeg pixel format to another at the same size through libswscale,
// into one destination picture that the converter owns and reuses: a converted picture stays valid
// until the next conversion. Used by one thread at a time.

#include <cstdint>
#include <memory>

#include "core/ffmpeg/picture.h"

extern "C" {
struct AVFrame;
struct SwsContext;
}

namespace marquelle::core::ffmpeg {

class Decompressor;

class Converter {
 public:
  // Throws core::exception::Exception when libswscale refuses the formats or the destination
  // cannot be allocated; nothing stays allocated then.
  Converter(int sourceFormat, int destinationFormat, int width, int height);
  // Bound to a decompressor: converts its pictures from the format and size of its decoder.
  Converter(Decompressor& decompressor, int destinationFormat);
  virtual ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts the whole height of the source into the destination picture.
  const Picture& convert(const Picture& source);

  // Bound form: decodes the next picture (waiting for packets) and converts it; null when none
  // was produced, stopped set when the packet wait was interrupted.
  const Picture* nextFrame(bool& stopped);
  // Bound form: the same from the packets already queued (at most one more packet is taken);
  // null and frame number -1 when none was produced.
  const Picture* convertAvailable(bool& stopped);
  // Bound form: converts the decompressor's current picture, for callers that decode first and
  // convert only the pictures they show. Null when its size is not the converter's.
  const Picture* convertCurrent();
  // Converts a decoded picture of the converter's size, following a change of its pixel format.
  // Null when its size is not the converter's; throws core::exception::Exception for a format
  // that cannot be converted, keeping the converter as it was for the pictures that follow.
  const Picture* convertFrame(const AVFrame& picture);

  // Into packed RGB, the conversion runs in two stages: libswscale writes planar RGB (green, blue
  // and red planes), which is then interleaved. A caller that wants planes anyway takes the first
  // stage alone and interleaves only when the packed picture is asked for too.
  bool hasPlanarStage() const { return mScaled.data[0] != nullptr; }
  // Bound form, with a planar stage: converts the decompressor's current picture into planar RGB
  // only, as convertCurrent would before interleaving; the packed picture keeps the previous
  // one until interleave. Null when its size is not the converter's.
  const Picture* scaleCurrent();
  // With a planar stage: packs the planar picture that the last conversion wrote.
  const Picture& interleave();
  // The planar RGB picture of the last conversion; empty without a planar stage.
  const Picture& getPlanarPicture() const { return mScaled; }
  // The frame number of the picture converted last; -1 after a pull that produced none.
  int getFrameNumber() const { return mFrameNumber; }

  const Picture& getPicture() const { return mPicture; }
  int getWidth() const { return mWidth; }
  int getHeight() const { return mHeight; }

  // The start of the plane's lowest row in memory, so that a bottom-up plane reads forwards.
  const std::uint8_t* getPlaneData(unsigned plane) const;
  // The absolute line size of the plane.
  int getPlaneStride(unsigned plane) const;

 private:
  void checkBound() const;
  // Follows a change of the picture's pixel format; false when its size is not the converter's.
  bool prepareFor(const AVFrame& picture);
  // Writes the source into the picture libswscale fills: the planar stage, when there is one.
  void scale(const Picture& source);
  // Converts after a pull that decoded a picture, and keeps its frame number (-1 without one).
  const Picture* afterPull(bool decoded);

  int mWidth;
  int mHeight;
  int mSourceFormat;
  int mDestinationFormat;
  struct ContextDeleter {
    void operator()(SwsContext* context) const;
  };
  // Replaced only by a context made for the new format, so that it never dangles.
  std::unique_ptr<SwsContext, ContextDeleter> mContext;
  Picture mPicture;
  // Into packed RGB, the planar RGB picture that libswscale writes first; empty otherwise.
  Picture mScaled;
  int mFrameNumber = 0;
  Decompressor* mDecompressor = nullptr;
};

}  // namespace marquelle::core::ffmpeg
