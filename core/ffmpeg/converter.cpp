#include "core/ffmpeg/converter.h"

#include <cstdlib>
#include <string>

#include "core/exception/exception.h"
#include "core/ffmpeg/decompressor.h"
#include "core/ffmpeg/library_guard.h"
#include "core/ffmpeg/movie_track.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace marquelle::core::ffmpeg {
namespace {

const LibraryGuard libraryGuard;

// libswscale aborts the process on a format it does not know instead of failing; ask it first.
SwsContext* makeContext(int sourceFormat, int destinationFormat, int width, int height) {
  const auto source = static_cast<AVPixelFormat>(sourceFormat);
  const auto destination = static_cast<AVPixelFormat>(destinationFormat);
  if (width <= 0 || height <= 0 || !sws_isSupportedInput(source) ||
      !sws_isSupportedOutput(destination))
    return nullptr;
  return sws_getContext(width, height, source, width, height, destination, SWS_BICUBIC, nullptr,
                        nullptr, nullptr);
}

std::string formatName(int format) {
  const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
  return name ? std::string(name) : std::to_string(format);
}

void checkPlane(unsigned plane) {
  core::exception::throwUnless(plane <= 3, "planeIndex out of valid range [0, 3]");
}

}  // namespace

Converter::Converter(int sourceFormat, int destinationFormat, int width, int height)
    : mWidth(width),
      mHeight(height),
      mSourceFormat(sourceFormat),
      mDestinationFormat(destinationFormat),
      mContext(makeContext(sourceFormat, destinationFormat, width, height)) {
  if (!mContext)
    throw core::exception::Exception("Converter: failed to allocate an image converter context");
  const int size = av_image_alloc(mPicture.data, mPicture.linesize, width, height,
                                  static_cast<AVPixelFormat>(destinationFormat), 32);
  if (size < 0 || !mPicture.data[0] || mPicture.linesize[0] == 0) {
    if (size >= 0) av_freep(&mPicture.data[0]);
    throw core::exception::Exception("Failed to allocate a frame for image conversion");
  }
}

Converter::Converter(Decompressor& decompressor, int destinationFormat)
    : Converter(decompressor.getTrack().getPixelFormat(), destinationFormat,
                decompressor.getTrack().getWidth(), decompressor.getTrack().getHeight()) {
  mDecompressor = &decompressor;
}

void Converter::ContextDeleter::operator()(SwsContext* context) const { sws_freeContext(context); }

Converter::~Converter() { av_freep(&mPicture.data[0]); }

const Picture& Converter::convert(const Picture& source) {
  sws_scale(mContext.get(), source.data, source.linesize, 0, mHeight, mPicture.data,
            mPicture.linesize);
  return mPicture;
}

const Picture* Converter::convertCurrent() {
  checkBound();
  return convertFrame(*mDecompressor->getPicture());
}

const Picture* Converter::convertFrame(const AVFrame& picture) {
  if (picture.width != mWidth || picture.height != mHeight) return nullptr;
  if (picture.format != mSourceFormat) {
    // A new context for the new format; the old one stays until the new one exists.
    if (!sws_isSupportedInput(static_cast<AVPixelFormat>(picture.format)))
      throw core::exception::Exception("Converter: unsupported pixel format " +
                                       formatName(picture.format) + " in decoded picture");
    SwsContext* context = makeContext(picture.format, mDestinationFormat, mWidth, mHeight);
    if (!context)
      throw core::exception::Exception("Converter: failed to allocate an image converter context");
    mContext.reset(context);
    mSourceFormat = picture.format;
  }
  return &convert(pictureOf(picture));
}

const Picture* Converter::nextFrame(bool& stopped) {
  checkBound();
  return afterPull(mDecompressor->decodeNext(stopped));
}

const Picture* Converter::convertAvailable(bool& stopped) {
  checkBound();
  return afterPull(mDecompressor->decodeAvailable(stopped));
}

void Converter::checkBound() const {
  core::exception::throwUnless(mDecompressor != nullptr, "Converter: not bound to a decoder");
}

const Picture* Converter::afterPull(bool decoded) {
  const Picture* converted = decoded ? convertCurrent() : nullptr;
  mFrameNumber = converted ? mDecompressor->getFrameNumber() : -1;
  return converted;
}

const std::uint8_t* Converter::getPlaneData(unsigned plane) const {
  checkPlane(plane);
  const int stride = mPicture.linesize[plane];
  if (stride >= 0) return mPicture.data[plane];
  return mPicture.data[plane] + static_cast<std::ptrdiff_t>(stride) * (mHeight - 1);
}

int Converter::getPlaneStride(unsigned plane) const {
  checkPlane(plane);
  return std::abs(mPicture.linesize[plane]);
}

}  // namespace marquelle::core::ffmpeg
