#include "core/movie/jpeg_decode.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include <osg/GL>

#include "core/movie/osg_image_conversion.h"

// libjpeg's header wants FILE and size_t declared before it.
extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace marquelle::core::movie {
namespace {

// A progressive file may hold any number of scans, each a pass over the whole picture: past this
// many it is taken for a hostile one (the limit libjpeg-turbo's own simple interface offers).
constexpr int kMostScans = 500;

// libjpeg's error manager with what the decode needs beside it. libjpeg hands the manager's
// address back to the handlers, so it comes first.
struct JpegErrors {
  jpeg_error_mgr mManager;
  std::jmp_buf mJump;
};

[[noreturn]] void jpegFailed(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->mJump, 1);
}

// A warning (level -1) that the picture's data are damaged (cut short, a marker or a code where
// data should be, a progression that does not add up) ends the decode as an error would. Those
// that leave the picture whole are dropped, as is every trace: marks libjpeg does not know, and
// bytes left over after a segment's data were all decoded (which some cameras write).
void jpegMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  switch (info->err->msg_code) {
    case JWRN_ADOBE_XFORM:
    case JWRN_JFIF_MAJOR:
    case JWRN_BOGUS_ICC:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_NOT_SEQUENTIAL:
      return;
    default:
      jpegFailed(info);
  }
}

void jpegSilent(j_common_ptr) {}

void jpegProgress(j_common_ptr info) {
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMostScans) jpegFailed(info);
}

// Everything a decode makes, outside the frame that libjpeg's error jumps back to, so that the
// jump leaves nothing unknown behind: the destructor frees it however the decode ended.
struct JpegDecode {
  jpeg_decompress_struct mInfo{};
  JpegErrors mErrors{};
  jpeg_progress_mgr mProgress{};
  std::unique_ptr<unsigned char[]> mPixels;   // the picture, when not in the given image
  std::unique_ptr<unsigned char[]> mUpright;  // the picture as coded, before it is turned
  int mWidth = 0, mHeight = 0, mChannels = 0;
  int mOrientation = 1;
  bool mInto = false;  // the picture is in the given image

  // Safe on a structure libjpeg never set up: it frees only what it allocated.
  ~JpegDecode() { jpeg_destroy_decompress(&mInfo); }
};

std::uint32_t exifNumber(std::string_view bytes, std::size_t at, int size, bool littleEndian) {
  std::uint32_t value = 0;
  for (int k = 0; k < size; ++k) {
    const auto byte = static_cast<unsigned char>(bytes[at + (littleEndian ? size - 1 - k : k)]);
    value = (value << 8) | byte;
  }
  return value;
}

// The orientation (1 to 8) that the Exif block among the saved markers gives the picture: the
// orientation entry of its first directory; 1 where there is none or it is out of range.
int exifOrientation(const jpeg_decompress_struct& info) {
  static constexpr std::string_view kExif("Exif\0\0", 6);
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
    const std::string_view data(reinterpret_cast<const char*>(marker->data), marker->data_length);
    if (marker->marker != JPEG_APP0 + 1 || data.substr(0, kExif.size()) != kExif) continue;
    const std::string_view tiff = data.substr(kExif.size());
    if (tiff.size() < 8) continue;
    const bool little = tiff.substr(0, 2) == "II";
    if ((!little && tiff.substr(0, 2) != "MM") || exifNumber(tiff, 2, 2, little) != 42) continue;
    const std::uint32_t directory = exifNumber(tiff, 4, 4, little);
    if (directory > tiff.size() - 2) continue;
    const std::uint32_t entries = exifNumber(tiff, directory, 2, little);
    for (std::uint32_t k = 0; k < entries; ++k) {
      const std::size_t at = directory + 2 + std::size_t{12} * k;
      if (at + 12 > tiff.size()) break;
      if (exifNumber(tiff, at, 2, little) != 0x0112) continue;
      const std::uint32_t orientation = exifNumber(tiff, at + 8, 2, little);
      return orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : 1;
    }
  }
  return 1;
}

// The picture turned as the orientation says: the upright one is width × height, rows top first;
// the turned one goes into out with its rows top first or bottom first.
void turn(const JpegDecode& decode, unsigned char* out, bool topFirst) {
  const int width = decode.mWidth, height = decode.mHeight, channels = decode.mChannels;
  const int orientation = decode.mOrientation;
  const bool across = orientation >= 5;  // rows become columns
  const int outWidth = across ? height : width, outHeight = across ? width : height;
  const std::size_t outRow = static_cast<std::size_t>(outWidth) * channels;
  for (int v = 0; v < outHeight; ++v) {
    unsigned char* row = out + static_cast<std::size_t>(topFirst ? v : outHeight - 1 - v) * outRow;
    for (int u = 0; u < outWidth; ++u) {
      int x = u, y = v;
      switch (orientation) {
        case 2: x = width - 1 - u; break;                       // mirrored left to right
        case 3: x = width - 1 - u; y = height - 1 - v; break;   // turned half round
        case 4: y = height - 1 - v; break;                      // mirrored top to bottom
        case 5: x = v; y = u; break;                            // mirrored about the diagonal
        case 6: x = v; y = height - 1 - u; break;               // turned a quarter clockwise
        case 7: x = width - 1 - v; y = height - 1 - u; break;   // the other diagonal
        case 8: x = width - 1 - v; y = u; break;                // a quarter anticlockwise
        default: break;
      }
      std::memcpy(row + static_cast<std::size_t>(u) * channels,
                  decode.mUpright.get() + (static_cast<std::size_t>(y) * width + x) * channels,
                  static_cast<std::size_t>(channels));
    }
  }
}

// Runs libjpeg over the bytes; false when it fails or finds the data damaged.
bool runJpegDecode(JpegDecode& decode, std::string_view bytes, bool rgbRows, osg::Image* into) {
  jpeg_decompress_struct& info = decode.mInfo;
  info.err = jpeg_std_error(&decode.mErrors.mManager);
  decode.mErrors.mManager.error_exit = jpegFailed;
  decode.mErrors.mManager.emit_message = jpegMessage;
  decode.mErrors.mManager.output_message = jpegSilent;
  if (setjmp(decode.mErrors.mJump)) return false;
  jpeg_create_decompress(&info);
  decode.mProgress.progress_monitor = jpegProgress;
  info.progress = &decode.mProgress;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  // The plug-in's choice: grey stays grey, everything else becomes RGB.
  info.out_color_space = info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
  decode.mChannels = info.out_color_space == JCS_GRAYSCALE ? 1 : 3;
  if (!isImageSizeAllowed(info.image_width, info.image_height, decode.mChannels)) return false;
  decode.mOrientation = exifOrientation(info);
  jpeg_start_decompress(&info);
  decode.mWidth = static_cast<int>(info.output_width);
  decode.mHeight = static_cast<int>(info.output_height);
  if (info.output_components != decode.mChannels ||
      !isImageSizeAllowed(decode.mWidth, decode.mHeight, decode.mChannels))
    return false;
  const bool turned = decode.mOrientation != 1;
  const bool across = decode.mOrientation >= 5;
  const int outWidth = across ? decode.mHeight : decode.mWidth;
  const int outHeight = across ? decode.mWidth : decode.mHeight;
  const bool topFirst = rgbRows && decode.mChannels == 3;
  const std::size_t count = static_cast<std::size_t>(decode.mWidth) * decode.mHeight;
  decode.mInto = topFirst && holdsRgbRows(into, outWidth, outHeight);
  unsigned char* pixels = nullptr;
  if (decode.mInto) {
    pixels = into->data();
  } else {
    decode.mPixels.reset(new (std::nothrow) unsigned char[count * decode.mChannels]);
    pixels = decode.mPixels.get();
  }
  if (turned) decode.mUpright.reset(new (std::nothrow) unsigned char[count * decode.mChannels]);
  if (pixels == nullptr || (turned && !decode.mUpright)) return false;
  // Coded rows come top first; they go straight to their place unless the picture is turned.
  const std::size_t rowBytes = static_cast<std::size_t>(decode.mWidth) * decode.mChannels;
  const int height = decode.mHeight;
  while (info.output_scanline < info.output_height) {
    const int y = static_cast<int>(info.output_scanline);
    const int place = turned || topFirst ? y : height - 1 - y;
    JSAMPROW row = (turned ? decode.mUpright.get() : pixels) + static_cast<std::size_t>(place) * rowBytes;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(&info);
  if (turned) turn(decode, pixels, topFirst);
  if (across) std::swap(decode.mWidth, decode.mHeight);
  return true;
}

}  // namespace

ReadImage decodeJpeg(std::string_view bytes, bool rgbRows, osg::Image* into) {
  JpegDecode decode;
  if (!runJpegDecode(decode, bytes, rgbRows, into)) return ReadImage{};
  const bool rgbRowsRead = rgbRows && decode.mChannels == 3;
  if (decode.mInto) {
    into->dirty();
    return ReadImage{into, true};
  }
  const GLenum pixelFormat = decode.mChannels == 1 ? GL_LUMINANCE : GL_RGB;
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->setImage(decode.mWidth, decode.mHeight, 1, static_cast<GLint>(pixelFormat), pixelFormat,
                  GL_UNSIGNED_BYTE, decode.mPixels.release(), osg::Image::USE_NEW_DELETE);
  return ReadImage{image, rgbRowsRead};
}

}  // namespace marquelle::core::movie
