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

const LibraryGuard converterLibraryGuard;

// Into RGB, the colour of every pixel is interpolated from the chroma samples around it. With
// SWS_BICUBIC alone libswscale takes its fast path from 4:2:0 and 4:2:2 pictures into packed RGB,
// which repeats each chroma sample over the two or four pixels it covers: the colours then change
// in steps fixed to the pixel grid (5.8/255 RMS chroma error on a 4:2:0 movie of the synthetic
// clip against 2.8/255 interpolated), and the camera analysis, which compares colours between
// pixels, matched those steps instead of the scene and measured focal lengths a third too long.
// The chroma siting stays libswscale's (centred), the one Debian's ffmpeg encodes 4:2:0 with
// whatever the stream is labelled.
int scalingFlags(AVPixelFormat destination) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(destination);
  const bool rgb = descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB);
  return rgb ? SWS_BICUBIC | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND : SWS_BICUBIC;
}

// Packed RGB is made from planar RGB, which libswscale always interpolates fully and five times
// faster than it interpolates into packed RGB (8 ms against 31 ms for 1280 × 720 4:2:0, alike to
// the level), and then interleaved.
AVPixelFormat scaledFormat(AVPixelFormat destination) {
  return destination == AV_PIX_FMT_RGB24 ? AV_PIX_FMT_GBRP : destination;
}

// libswscale aborts the process on a format it does not know instead of failing; ask it first.
SwsContext* makeContext(int sourceFormat, int destinationFormat, int width, int height) {
  const auto source = static_cast<AVPixelFormat>(sourceFormat);
  const auto destination = scaledFormat(static_cast<AVPixelFormat>(destinationFormat));
  if (width <= 0 || height <= 0 || !sws_isSupportedInput(source) ||
      !sws_isSupportedOutput(destination))
    return nullptr;
  return sws_getContext(width, height, source, width, height, destination,
                        scalingFlags(destination), nullptr, nullptr, nullptr);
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
  const AVPixelFormat scaled = scaledFormat(static_cast<AVPixelFormat>(destinationFormat));
  if (scaled != destinationFormat &&
      (av_image_alloc(mScaled.data, mScaled.linesize, width, height, scaled, 32) < 0 ||
       !mScaled.data[0])) {
    av_freep(&mPicture.data[0]);
    throw core::exception::Exception("Failed to allocate a frame for image conversion");
  }
}

Converter::Converter(Decompressor& decompressor, int destinationFormat)
    : Converter(decompressor.getTrack().getPixelFormat(), destinationFormat,
                decompressor.getTrack().getWidth(), decompressor.getTrack().getHeight()) {
  mDecompressor = &decompressor;
}

void Converter::ContextDeleter::operator()(SwsContext* context) const { sws_freeContext(context); }

Converter::~Converter() {
  av_freep(&mPicture.data[0]);
  av_freep(&mScaled.data[0]);
}

void Converter::scale(const Picture& source) {
  Picture& target = mScaled.data[0] ? mScaled : mPicture;
  sws_scale(mContext.get(), source.data, source.linesize, 0, mHeight, target.data,
            target.linesize);
}

const Picture& Converter::convert(const Picture& source) {
  scale(source);
  return mScaled.data[0] ? interleave() : mPicture;
}

const Picture& Converter::interleave() {
  core::exception::throwUnless(hasPlanarStage(), "Converter: no planar stage to interleave");
  // Planar RGB holds green, blue and red in that order.
  for (int y = 0; y < mHeight; ++y) {
    const std::uint8_t* green =
        mScaled.data[0] + static_cast<std::ptrdiff_t>(y) * mScaled.linesize[0];
    const std::uint8_t* blue =
        mScaled.data[1] + static_cast<std::ptrdiff_t>(y) * mScaled.linesize[1];
    const std::uint8_t* red =
        mScaled.data[2] + static_cast<std::ptrdiff_t>(y) * mScaled.linesize[2];
    std::uint8_t* packed = mPicture.data[0] + static_cast<std::ptrdiff_t>(y) * mPicture.linesize[0];
    for (int x = 0; x < mWidth; ++x, packed += 3) {
      packed[0] = red[x];
      packed[1] = green[x];
      packed[2] = blue[x];
    }
  }
  return mPicture;
}

const Picture* Converter::convertCurrent() {
  checkBound();
  return convertFrame(*mDecompressor->getPicture());
}

const Picture* Converter::scaleCurrent() {
  checkBound();
  core::exception::throwUnless(hasPlanarStage(), "Converter: no planar stage");
  const AVFrame& picture = *mDecompressor->getPicture();
  if (!prepareFor(picture)) return nullptr;
  scale(pictureOf(picture));
  return &mScaled;
}

bool Converter::prepareFor(const AVFrame& picture) {
  if (picture.width != mWidth || picture.height != mHeight) return false;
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
  return true;
}

const Picture* Converter::convertFrame(const AVFrame& picture) {
  if (!prepareFor(picture)) return nullptr;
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
