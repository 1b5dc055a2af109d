#include "core/movie/image_file_plugins.h"

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>

#include <osg/GL>
#include <osg/Notify>
#include <osgDB/FileNameUtils>
#include <osgDB/ReadFile>
#include <osgDB/ReaderWriter>
#include <osgDB/Registry>
#include <osgDB/WriteFile>
#include <png.h>
#include <zlib.h>

#include "core/movie/image_file_mutex.h"

namespace marquelle::core::movie {
namespace {

// The plug-ins by their class names, which tell them apart whatever extension found them.
constexpr const char* kPngPlugin = "PNG Image Reader/Writer";
constexpr const char* kJpegPlugin = "JPEG Image Reader/Writer";
constexpr const char* kTiffPlugin = "TIFF Image Reader";

bool isPlugin(const osgDB::ReaderWriter& plugin, const char* name) {
  return std::strcmp(plugin.className(), name) == 0;
}

// Finding a plug-in may load its library and adds it to the registry's list.
osgDB::ReaderWriter* findPlugin(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(imageFileMutex());
  return osgDB::Registry::instance()->getReaderWriterForExtension(
      osgDB::getLowerCaseFileExtension(path));
}

const osgDB::Options* options() { return osgDB::Registry::instance()->getOptions(); }

// At INFO the plug-ins describe every image they read into the shared message stream.
bool pluginsQuiet() { return !osg::isNotifyEnabled(osg::INFO); }

// Larger files are read from the file by the plug-in, under the lock, rather than held whole.
constexpr std::uintmax_t kLargestFileHeld = 256u << 20;

bool readWholeFile(const std::string& path, std::string& bytes) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kLargestFileHeld) return false;
  std::ifstream file(path, std::ios::in | std::ios::binary);
  if (!file) return false;
  bytes.resize(static_cast<std::size_t>(size));
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<std::uintmax_t>(file.gcount()) == size;
}

std::uint32_t bigEndian(std::string_view bytes, std::size_t at) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
         std::uint32_t{b[3]};
}

// The header's fields as libpng accepts them without a word.
struct PngHeader {
  std::uint32_t mWidth = 0, mHeight = 0;
  int mBitDepth = 0, mColourType = 0;
};

bool plainHeader(std::string_view data, PngHeader& header) {
  if (data.size() != 13) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(data.data());
  header.mWidth = bigEndian(data, 0);
  header.mHeight = bigEndian(data, 4);
  header.mBitDepth = b[8];
  header.mColourType = b[9];
  // libpng's own limits on a read: at most a million pixels either way.
  if (header.mWidth == 0 || header.mHeight == 0 || header.mWidth > 1000000u ||
      header.mHeight > 1000000u)
    return false;
  const int depth = header.mBitDepth;
  bool depthFits = false;
  switch (header.mColourType) {
    case 0: depthFits = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; break;
    case 3: depthFits = depth == 1 || depth == 2 || depth == 4 || depth == 8; break;
    case 2: case 4: case 6: depthFits = depth == 8 || depth == 16; break;
    default: break;
  }
  // Compression and filter method 0; no interlace or Adam7.
  return depthFits && b[10] == 0 && b[11] == 0 && b[12] <= 1;
}

// Ancillary chunks libpng reads and checks, and may warn about; any other ancillary chunk it
// passes over without a word.
bool knownAncillary(std::string_view type) {
  static constexpr std::array<const char*, 14> kKnown = {
      "bKGD", "cHRM", "eXIf", "hIST", "iCCP", "iTXt", "oFFs",
      "pCAL", "sCAL", "sBIT", "sPLT", "tEXt", "tIME", "zTXt"};
  for (const char* known : kKnown)
    if (type == known) return true;
  return false;
}

// A plain PNG file decoded with libpng as the scene graph's PNG plug-in decodes it (the same
// transformations, the rows bottom first, the same pixel format), but with handlers of our own:
// libpng's warnings are dropped and its errors end the decode, so that nothing reaches the scene
// graph's message stream, which has no lock, when a file whose chunks check out still holds
// compressed data that do not inflate.
struct PngDecode {
  std::string_view mBytes;
  std::size_t mAt = 0;
  png_structp mPng = nullptr;
  png_infop mInfo = nullptr;
  png_infop mEndInfo = nullptr;
  std::unique_ptr<unsigned char[]> mData;
  std::unique_ptr<png_bytep[]> mRows;
  png_uint_32 mWidth = 0, mHeight = 0;
  int mDepth = 0, mColour = 0, mChannels = 0;

  ~PngDecode() {
    if (mPng != nullptr) png_destroy_read_struct(&mPng, &mInfo, &mEndInfo);
  }
};

[[noreturn]] void pngFailed(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void pngWarned(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep into, png_size_t size) {
  auto* decode = static_cast<PngDecode*>(png_get_io_ptr(png));
  if (decode->mBytes.size() - decode->mAt < size) png_error(png, "the file ends early");
  std::memcpy(into, decode->mBytes.data() + decode->mAt, size);
  decode->mAt += size;
}

// Runs libpng over the file; false when it fails. Everything the decode makes lives in decode,
// outside this frame, so that libpng's jump back from an error leaves nothing behind unknown.
bool runPngDecode(PngDecode& decode) {
  decode.mPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned);
  if (decode.mPng == nullptr) return false;
  png_structp png = decode.mPng;
  if (setjmp(png_jmpbuf(png))) return false;
  decode.mInfo = png_create_info_struct(png);
  decode.mEndInfo = png_create_info_struct(png);
  if (decode.mInfo == nullptr || decode.mEndInfo == nullptr) return false;
  png_set_read_fn(png, &decode, pngRead);
  decode.mAt = 8;
  png_set_sig_bytes(png, 8);
  png_infop info = decode.mInfo;
  png_read_info(png, info);
  png_get_IHDR(png, info, &decode.mWidth, &decode.mHeight, &decode.mDepth, &decode.mColour,
               nullptr, nullptr, nullptr);
  const int depth = decode.mDepth;
  const int colour = decode.mColour;
  // The plug-in's transformations, in its order: samples in the machine's byte order, palettes
  // and transparency expanded to channels, small depths expanded to bytes, and its gamma.
  if (depth > 8) png_set_swap(png);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth < 8) png_set_packing(png);
  constexpr double kScreenGamma = 2.2;
  double fileGamma = 0.0;
  if (png_get_gAMA(png, info, &fileGamma))
    png_set_gamma(png, kScreenGamma, fileGamma);
  else
    png_set_gamma(png, kScreenGamma, 1.0 / 2.2);
  png_read_update_info(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  const std::size_t height = decode.mHeight;
  // A header may claim far more pixels than memory holds: such a file is refused, not thrown.
  decode.mData.reset(new (std::nothrow) unsigned char[rowBytes * height]);
  decode.mRows.reset(new (std::nothrow) png_bytep[height]);
  if (!decode.mData || !decode.mRows) return false;
  for (std::size_t i = 0; i < height; ++i) decode.mRows[height - 1 - i] = &decode.mData[rowBytes * i];
  png_read_image(png, decode.mRows.get());
  png_read_end(png, decode.mEndInfo);
  decode.mChannels = png_get_channels(png, info);
  return true;
}

// The decoded image as the plug-in builds it; null when libpng fails.
osg::ref_ptr<osg::Image> decodePlainPng(std::string_view bytes) {
  PngDecode decode;
  decode.mBytes = bytes;
  if (!runPngDecode(decode)) return nullptr;
  GLenum pixelFormat = 0;
  switch (decode.mColour) {
    case PNG_COLOR_TYPE_GRAY: pixelFormat = GL_LUMINANCE; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: pixelFormat = GL_LUMINANCE_ALPHA; break;
    case PNG_COLOR_TYPE_RGB: pixelFormat = GL_RGB; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: pixelFormat = GL_RGBA; break;
    case PNG_COLOR_TYPE_PALETTE: pixelFormat = GL_RGB; break;
    default: return nullptr;
  }
  // A palette with transparency comes out with four channels.
  if (pixelFormat == GL_RGB && decode.mChannels == 4) pixelFormat = GL_RGBA;
  const GLenum dataType = decode.mDepth <= 8 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT;
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->setImage(static_cast<int>(decode.mWidth), static_cast<int>(decode.mHeight), 1,
                  static_cast<GLint>(pixelFormat), pixelFormat, dataType,
                  decode.mData.release(), osg::Image::USE_NEW_DELETE);
  return image;
}

}  // namespace

bool plainPngFile(std::string_view bytes) {
  static constexpr unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
  PngHeader header;
  int palette = -1;  // entries, once seen
  bool seenTransparency = false, seenPixelSize = false, inData = false, afterData = false;
  int renderingIntent = -1;       // of the sRGB chunk, once seen
  std::int64_t gamma = -1;        // of the gAMA chunk, once seen
  for (std::size_t at = 8; bytes.size() - at >= 12;) {
    const std::uint32_t length = bigEndian(bytes, at);
    if (length > 0x7fffffffu || length > bytes.size() - at - 12) return false;
    const std::string_view type = bytes.substr(at + 4, 4);
    const std::string_view data = bytes.substr(at + 8, length);
    const auto* checked = reinterpret_cast<const Bytef*>(bytes.data() + at + 4);
    if (crc32_z(crc32_z(0, Z_NULL, 0), checked, length + 4) != bigEndian(bytes, at + 8 + length))
      return false;
    const bool first = at == 8;
    at += 12 + length;
    if (first != (type == "IHDR")) return false;
    if (type == "IDAT") {
      // The data come in one run, after the palette that a palette image needs.
      if (afterData || (header.mColourType == 3 && palette < 0)) return false;
      inData = true;
      continue;
    }
    if (inData) afterData = true;
    if (type == "IHDR") {
      if (!plainHeader(data, header)) return false;
    } else if (type == "PLTE") {
      // Every index the depth can hold has an entry, so no pixel names one that is missing.
      if (header.mColourType != 3 || palette >= 0 || afterData ||
          length != 3u * (1u << header.mBitDepth))
        return false;
      palette = static_cast<int>(length / 3);
    } else if (type == "tRNS") {
      const bool fits = header.mColourType == 0   ? length == 2
                        : header.mColourType == 2 ? length == 6
                        : header.mColourType == 3 ? palette >= 0 && length >= 1 &&
                                                        static_cast<int>(length) <= palette
                                                  : false;
      if (!fits || seenTransparency || afterData) return false;
      seenTransparency = true;
    } else if (type == "pHYs") {
      if (length != 9 || seenPixelSize || afterData || data[8] > 1) return false;
      seenPixelSize = true;
    } else if (type == "sRGB" || type == "gAMA") {
      // Before the palette and the data, once each; libpng checks the one against the other.
      if (afterData || palette >= 0) return false;
      if (type == "sRGB") {
        if (length != 1 || renderingIntent >= 0 || static_cast<unsigned char>(data[0]) > 3)
          return false;
        renderingIntent = static_cast<unsigned char>(data[0]);
      } else {
        if (length != 4 || gamma >= 0) return false;
        gamma = bigEndian(data, 0);
        if (gamma < 16 || gamma > 625000000) return false;
      }
      // The gamma of sRGB itself, as those who write both write it.
      if (renderingIntent >= 0 && gamma >= 0 && gamma != 45455) return false;
    } else if (type == "IEND") {
      return afterData && length == 0;
    } else {
      // Critical chunks libpng does not know stop it; the known ancillary ones it checks.
      const bool ancillary = (type[0] & 0x20) != 0;
      if (!ancillary || knownAncillary(type)) return false;
    }
  }
  return false;
}

osg::ref_ptr<osg::Image> readImageFile(const std::string& path) {
  osgDB::ReaderWriter* plugin = findPlugin(path);
  if (plugin != nullptr && isPlugin(*plugin, kPngPlugin)) {
    std::string bytes;
    if (readWholeFile(path, bytes) && plainPngFile(bytes)) return decodePlainPng(bytes);
  }
  std::lock_guard<std::recursive_mutex> lock(imageFileMutex());
  return osgDB::readImageFile(path, options());
}

ImageEncoding encodeImageFile(const osg::Image& image, const std::string& path,
                              std::ostream& encoded) {
  osgDB::ReaderWriter* plugin = findPlugin(path);
  if (plugin == nullptr) return ImageEncoding::Failed;
  const bool plainRgb =
      image.getPixelFormat() == GL_RGB && image.getDataType() == GL_UNSIGNED_BYTE;
  const bool anyThread = plainRgb && pluginsQuiet() &&
                         (isPlugin(*plugin, kPngPlugin) || isPlugin(*plugin, kJpegPlugin) ||
                          isPlugin(*plugin, kTiffPlugin));
  std::unique_lock<std::recursive_mutex> lock(imageFileMutex(), std::defer_lock);
  if (!anyThread) lock.lock();
  const osgDB::ReaderWriter::WriteResult result = plugin->writeImage(image, encoded, options());
  if (result.status() == osgDB::ReaderWriter::WriteResult::FILE_NOT_HANDLED ||
      result.status() == osgDB::ReaderWriter::WriteResult::NOT_IMPLEMENTED) {
    if (!lock.owns_lock()) lock.lock();
    return osgDB::writeImageFile(image, path, options()) ? ImageEncoding::WrittenByPlugin
                                                         : ImageEncoding::Failed;
  }
  return result.success() ? ImageEncoding::Encoded : ImageEncoding::Failed;
}

}  // namespace marquelle::core::movie
