#include "core/movie/image_file_plugins.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>
#include <vector>

#include <boost/thread/thread.hpp>
#include <osg/GL>
#include <osg/Notify>
#include <osgDB/FileNameUtils>
#include <osgDB/ReadFile>
#include <osgDB/ReaderWriter>
#include <osgDB/Registry>
#include <osgDB/WriteFile>
#include <png.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/movie/image_file_mutex.h"
#include "core/movie/jpeg_decode.h"
#include "core/movie/osg_image_conversion.h"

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

// Rendered and converted frames hold photographs, which the plug-in's own choice, PackBits,
// makes no smaller (a 1080p frame of detail came out larger than its pixels) at the cost of a
// pass over every byte: the frames are written as they are, a TIFF file all the same.
const osgDB::Options* tiffOptions() {
  static const osg::ref_ptr<osgDB::Options> kOptions = [] {
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options("tiff_compression=none");
    return options;
  }();
  return kOptions.get();
}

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
  int mBitDepth = 0, mColourType = 0, mInterlace = 0;
};

// The gamma libpng gives an sRGB image, and the plug-in a file without one, in 1/100000.
constexpr std::int64_t kSrgbGamma = 45455;

// What a check of a file's chunks learns beside its verdict.
struct PngScan {
  PngHeader mHeader;
  bool mTransparency = false;  // a tRNS chunk
  // The file's gamma, from its gAMA chunk (or the sRGB mark's) in units of 1/100000; 0 for none
  std::int64_t mGamma = 0;
  std::vector<std::string_view> mData;  // the data of the IDAT chunks, in order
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
  header.mInterlace = b[12];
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

bool scanPlainPng(std::string_view bytes, PngScan& scan) {
  scan = PngScan{};
  static constexpr unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
  PngHeader& header = scan.mHeader;
  int palette = -1;  // entries, once seen
  bool seenTransparency = false, seenPixelSize = false, inData = false, afterData = false;
  int renderingIntent = -1;  // of the sRGB chunk, once seen
  std::int64_t gamma = -1;   // of the gAMA chunk, once seen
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
      scan.mData.push_back(data);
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
                        : header.mColourType == 3
                            ? palette >= 0 && length >= 1 && static_cast<int>(length) <= palette
                            : false;
      if (!fits || seenTransparency || afterData) return false;
      seenTransparency = true;
      scan.mTransparency = true;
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
      scan.mGamma = gamma >= 0 ? gamma : kSrgbGamma;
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
  for (std::size_t i = 0; i < height; ++i)
    decode.mRows[height - 1 - i] = &decode.mData[rowBytes * i];
  png_read_image(png, decode.mRows.get());
  png_read_end(png, decode.mEndInfo);
  decode.mChannels = png_get_channels(png, info);
  return true;
}

GLenum pixelFormatOf(int colourType, int channels) {
  switch (colourType) {
    // A transparent grey comes out with an alpha channel beside the grey.
    case PNG_COLOR_TYPE_GRAY:
      return channels == 2 ? GL_LUMINANCE_ALPHA : GL_LUMINANCE;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return GL_LUMINANCE_ALPHA;
    // Colours with transparency come out with four channels.
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_PALETTE:
      return channels == 4 ? GL_RGBA : GL_RGB;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return GL_RGBA;
    default:
      return 0;
  }
}

#if defined(__SSE2__)
// The Paeth filter undone a pixel at a time, its channels side by side in 16-bit lanes and
// without a branch: a byte-wise loop mispredicts its choice of neighbour on every other byte of
// textured pictures (a Paeth-filtered 1920 × 1080 picture decodes in 41 ms, 73 through libpng).
template <int Channels>
void paethRowSse2(const unsigned char* in, const unsigned char* prior, unsigned char* out,
                  std::size_t rowBytes) {
  const __m128i zero = _mm_setzero_si128();
  // Four bytes a pixel move through a register; the last pixel of a row of three-byte pixels
  // moves byte by byte, as a fourth byte would lie beyond the row.
  auto load4 = [&zero](const unsigned char* from) {
    std::uint32_t value;
    std::memcpy(&value, from, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(value)), zero);
  };
  auto loadLast = [&zero](const unsigned char* from) {
    std::uint32_t value = 0;
    for (int c = 0; c < Channels; ++c) value |= std::uint32_t{from[c]} << (8 * c);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(value)), zero);
  };
  auto absolute = [&zero](__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(zero, x)); };
  auto choose = [](__m128i mask, __m128i ifSet, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
  };
  const __m128i lowBytes = _mm_set1_epi16(0xff);
  __m128i a = zero;  // left
  __m128i c = zero;  // above left
  auto next = [&](__m128i b, __m128i d) {
    const __m128i towardsB = _mm_sub_epi16(b, c);
    const __m128i towardsA = _mm_sub_epi16(a, c);
    const __m128i pa = absolute(towardsB);
    const __m128i pb = absolute(towardsA);
    const __m128i pc = absolute(_mm_add_epi16(towardsB, towardsA));
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    const __m128i nearest =
        choose(_mm_cmpeq_epi16(pa, smallest), a, choose(_mm_cmpeq_epi16(pb, smallest), b, c));
    // Bytes in 16-bit lanes: the sum wraps within the low byte as the format wants.
    a = _mm_and_si128(_mm_add_epi16(d, nearest), lowBytes);
    c = b;
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(a, a)));
  };
  const std::size_t wide = Channels == 4 ? rowBytes : rowBytes - Channels;
  std::size_t x = 0;
  for (; x < wide; x += Channels) {
    const std::uint32_t value = next(load4(prior + x), load4(in + x));
    std::memcpy(out + x, &value, 4);
  }
  for (; x < rowBytes; x += Channels) {
    const std::uint32_t value = next(loadLast(prior + x), loadLast(in + x));
    for (int k = 0; k < Channels; ++k) out[x + k] = static_cast<unsigned char>(value >> (8 * k));
  }
}
#endif

// The rows of an 8-bit image with Channels bytes a pixel, unfiltered as the format defines.
template <int Channels>
void unfilterRow(int filter, const unsigned char* in, const unsigned char* prior,
                 unsigned char* out, std::size_t rowBytes) {
  constexpr std::size_t n = Channels;
  switch (filter) {
    case 0:
      std::memcpy(out, in, rowBytes);
      break;
    case 1:
      for (std::size_t i = 0; i < n; ++i) out[i] = in[i];
      for (std::size_t i = n; i < rowBytes; ++i)
        out[i] = static_cast<unsigned char>(in[i] + out[i - n]);
      break;
    case 2:
      for (std::size_t i = 0; i < rowBytes; ++i)
        out[i] = static_cast<unsigned char>(in[i] + prior[i]);
      break;
    case 3:
      for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(in[i] + (prior[i] >> 1));
      for (std::size_t i = n; i < rowBytes; ++i)
        out[i] = static_cast<unsigned char>(in[i] + ((out[i - n] + prior[i]) >> 1));
      break;
    default:
#if defined(__SSE2__)
      if constexpr (Channels >= 3) {
        paethRowSse2<Channels>(in, prior, out, rowBytes);
        break;
      }
#endif
      // Paeth: the neighbour (left, above, above left) nearest to left + above - above left,
      // ties in that order. The channels of a pixel are independent chains, worked side by side.
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(in[i] + prior[i]);
      for (std::size_t x = n; x < rowBytes; x += n) {
        for (std::size_t c = 0; c < n; ++c) {
          const int a = out[x + c - n];
          const int b = prior[x + c];
          const int cc = prior[x + c - n];
          const int pa = std::abs(b - cc);
          const int pb = std::abs(a - cc);
          const int pc = std::abs(a + b - 2 * cc);
          const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : cc);
          out[x + c] = static_cast<unsigned char>(in[x + c] + predicted);
        }
      }
      break;
  }
}

using RowUnfilter = void (*)(int, const unsigned char*, const unsigned char*, unsigned char*,
                             std::size_t);

// The common file, 8 bits a sample without palette, transparency, interlace or a gamma that
// libpng would correct, decoded without libpng: its data inflated a row at a time and unfiltered
// straight into the image, rows bottom first, which is what libpng gives with the plug-in's
// transformations, at about twice the speed (libpng checks every chunk's checksum again, and
// unfilters a byte at a time). False for anything else, and for data that do not inflate to
// exactly the image's rows in one zlib stream (with its check): libpng then decides, with its
// own warnings and errors. With topFirst the rows come top first, and an 8-bit RGB file's go into
// the memory of `into` when it is an 8-bit RGB image of the same size (which is then the image).
bool decodeCommonPng(const PngScan& scan, osg::ref_ptr<osg::Image>& image, bool topFirst = false,
                     osg::Image* into = nullptr) {
  const PngHeader& header = scan.mHeader;
  int channels = 0;
  switch (header.mColourType) {
    case 0:
      channels = 1;
      break;
    case 2:
      channels = 3;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      return false;
  }
  // The plug-in asks libpng for a screen gamma of 2.2 over the file's, which libpng leaves alone
  // within 5% of one: a file gamma well inside that needs no correction.
  const std::int64_t gamma = scan.mGamma == 0 ? kSrgbGamma : scan.mGamma;
  const bool gammaKept = gamma >= 43500 && gamma <= 47400;
  if (header.mBitDepth != 8 || header.mInterlace != 0 || scan.mTransparency || !gammaKept ||
      scan.mData.empty())
    return false;
  static constexpr RowUnfilter kUnfilters[] = {unfilterRow<1>, unfilterRow<2>, unfilterRow<3>,
                                               unfilterRow<4>};
  const RowUnfilter unfilter = kUnfilters[channels - 1];
  const std::size_t rowBytes = static_cast<std::size_t>(header.mWidth) * channels;
  const std::size_t height = header.mHeight;
  const bool reuse = channels == 3 && holdsRgbRows(into, static_cast<int>(header.mWidth),
                                                   static_cast<int>(header.mHeight));
  std::unique_ptr<unsigned char[]> data(
      reuse ? nullptr : new (std::nothrow) unsigned char[rowBytes * height]);
  unsigned char* const rows = reuse ? into->data() : data.get();
  std::unique_ptr<unsigned char[]> filtered(new (std::nothrow) unsigned char[rowBytes + 1]);
  std::unique_ptr<unsigned char[]> zeros(new (std::nothrow) unsigned char[rowBytes]());
  if (!rows || !filtered || !zeros) return false;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  struct End {
    z_stream& mStream;
    ~End() { inflateEnd(&mStream); }
  } end{stream};
  std::size_t chunk = 0;
  enum class Inflated { Full, Ended, Failed };
  // Inflates into [into, into + size) until it is full or the stream ends.
  auto fill = [&](unsigned char* into, std::size_t size) {
    stream.next_out = into;
    stream.avail_out = static_cast<uInt>(size);
    while (stream.avail_out > 0) {
      while (stream.avail_in == 0) {
        if (chunk == scan.mData.size()) return Inflated::Failed;
        const std::string_view next = scan.mData[chunk++];
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next.data()));
        stream.avail_in = static_cast<uInt>(next.size());
      }
      const int result = inflate(&stream, Z_NO_FLUSH);
      if (result == Z_STREAM_END) return Inflated::Ended;
      if (result != Z_OK) return Inflated::Failed;
    }
    return Inflated::Full;
  };
  const unsigned char* prior = zeros.get();
  Inflated last = Inflated::Full;
  for (std::size_t row = 0; row < height; ++row) {
    last = fill(filtered.get(), rowBytes + 1);
    if (last == Inflated::Failed || stream.avail_out != 0 || filtered[0] > 4) return false;
    if (last == Inflated::Ended && row + 1 != height) return false;
    unsigned char* out = rows + (topFirst ? row : height - 1 - row) * rowBytes;
    unfilter(filtered[0], filtered.get() + 1, prior, out, rowBytes);
    prior = out;
  }
  // The stream ends (its check read and held) right after the last row, with the last chunk.
  if (last != Inflated::Ended) {
    unsigned char spare = 0;
    if (fill(&spare, 1) != Inflated::Ended || stream.avail_out != 1) return false;
  }
  if (chunk != scan.mData.size() || stream.avail_in != 0) return false;
  if (reuse) {
    into->dirty();
    image = into;
    return true;
  }
  image = new osg::Image;
  const GLenum pixelFormat = pixelFormatOf(header.mColourType, channels);
  image->setImage(static_cast<int>(header.mWidth), static_cast<int>(header.mHeight), 1,
                  static_cast<GLint>(pixelFormat), pixelFormat, GL_UNSIGNED_BYTE, data.release(),
                  osg::Image::USE_NEW_DELETE);
  return true;
}
// The decoded image as the plug-in builds it; null when libpng fails.
osg::ref_ptr<osg::Image> decodePlainPng(std::string_view bytes, const PngScan& scan) {
  osg::ref_ptr<osg::Image> image;
  if (decodeCommonPng(scan, image)) return image;
  PngDecode decode;
  decode.mBytes = bytes;
  if (!runPngDecode(decode)) return nullptr;
  const GLenum pixelFormat = pixelFormatOf(decode.mColour, decode.mChannels);
  if (pixelFormat == 0) return nullptr;
  const GLenum dataType = decode.mDepth <= 8 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT;
  image = new osg::Image;
  image->setImage(static_cast<int>(decode.mWidth), static_cast<int>(decode.mHeight), 1,
                  static_cast<GLint>(pixelFormat), pixelFormat, dataType,
                  decode.mData.release(), osg::Image::USE_NEW_DELETE);
  return image;
}

// The encoder's filter for a row: of the five, the one whose bytes, taken as signed, sum to
// the least magnitude (libpng's own choice for such images).
void filterRow(const unsigned char* row, const unsigned char* above, std::size_t rowBytes,
               unsigned char* out, std::vector<unsigned char>& trial) {
  constexpr std::size_t n = 3;
  trial.resize(rowBytes);
  auto magnitude = [&](const unsigned char* bytes) {
    std::size_t sum = 0;
    for (std::size_t i = 0; i < rowBytes; ++i) sum += bytes[i] < 128 ? bytes[i] : 256 - bytes[i];
    return sum;
  };
  std::memcpy(out + 1, row, rowBytes);
  out[0] = 0;
  std::size_t best = magnitude(row);
  auto consider = [&](int filter, auto predict) {
    for (std::size_t i = 0; i < rowBytes; ++i) {
      const int a = i >= n ? row[i - n] : 0;
      const int b = above[i];
      const int c = i >= n ? above[i - n] : 0;
      trial[i] = static_cast<unsigned char>(row[i] - predict(a, b, c));
    }
    const std::size_t sum = magnitude(trial.data());
    if (sum < best) {
      best = sum;
      out[0] = static_cast<unsigned char>(filter);
      std::memcpy(out + 1, trial.data(), rowBytes);
    }
  };
  consider(1, [](int a, int, int) { return a; });
  consider(2, [](int, int b, int) { return b; });
  consider(3, [](int a, int b, int) { return (a + b) >> 1; });
  consider(4, [](int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  });
}

// One band of rows, filtered and deflated without a zlib header: a band but the last ends on a
// byte boundary without a final block, so that the bands joined are one stream.
struct PngBand {
  std::size_t mFirst = 0, mEnd = 0;  // rows, top first
  bool mLast = false;
  std::string mDeflated;
  uLong mAdler = 0;
  uLong mLength = 0;  // the filtered bytes
  bool mDone = false;
};

void encodeBand(const osg::Image& image, PngBand& band) {
  const std::size_t rowBytes = static_cast<std::size_t>(image.s()) * 3;
  const std::size_t height = static_cast<std::size_t>(image.t());
  // PNG rows run top first; the image's bottom first.
  auto rowOf = [&](std::size_t y) {
    return image.data(0, static_cast<unsigned int>(height - 1 - y));
  };
  const std::vector<unsigned char> zeros(rowBytes, 0);
  std::vector<unsigned char> filtered((band.mEnd - band.mFirst) * (rowBytes + 1));
  std::vector<unsigned char> trial;
  for (std::size_t y = band.mFirst; y < band.mEnd; ++y)
    filterRow(rowOf(y), y == 0 ? zeros.data() : rowOf(y - 1), rowBytes,
              filtered.data() + (y - band.mFirst) * (rowBytes + 1), trial);
  band.mLength = static_cast<uLong>(filtered.size());
  band.mAdler = adler32_z(adler32_z(0, Z_NULL, 0), filtered.data(), filtered.size());
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) return;
  band.mDeflated.resize(deflateBound(&stream, static_cast<uLong>(filtered.size())) + 64);
  stream.next_in = filtered.data();
  stream.avail_in = static_cast<uInt>(filtered.size());
  stream.next_out = reinterpret_cast<Bytef*>(band.mDeflated.data());
  stream.avail_out = static_cast<uInt>(band.mDeflated.size());
  const int result = deflate(&stream, band.mLast ? Z_FINISH : Z_SYNC_FLUSH);
  const bool whole = band.mLast ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
  band.mDeflated.resize(stream.total_out);
  deflateEnd(&stream);
  band.mDone = whole;
}

void appendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void appendChunk(std::string& out, const char* type, const char* data, std::size_t length) {
  appendBigEndian(out, static_cast<std::uint32_t>(length));
  const std::size_t at = out.size();
  out.append(type, 4);
  out.append(data, length);
  appendBigEndian(out, static_cast<std::uint32_t>(
                           crc32_z(crc32_z(0, Z_NULL, 0),
                                   reinterpret_cast<const Bytef*>(out.data() + at), length + 4)));
}

// Rows a band holds at least, so that a thread's work outweighs its start.
constexpr int kLeastBandRows = 64;

// An 8-bit RGB image as a PNG file, its rows filtered and deflated in bands on up to threads
// threads at once: the same pixels as the plug-in's file, and about its size. False when the
// image is too small to share out, or memory ran short.
bool encodePngInBands(const osg::Image& image, int threads, std::ostream& encoded) {
  const int height = image.t();
  const int width = image.s();
  const int bands = std::min(threads, height / kLeastBandRows);
  if (bands < 2 || width <= 0 || image.r() != 1) return false;
  std::vector<PngBand> parts(static_cast<std::size_t>(bands));
  for (int k = 0; k < bands; ++k) {
    parts[k].mFirst = static_cast<std::size_t>(height) * k / bands;
    parts[k].mEnd = static_cast<std::size_t>(height) * (k + 1) / bands;
    parts[k].mLast = k + 1 == bands;
  }
  auto run = [&](PngBand& band) {
    try {
      encodeBand(image, band);
    } catch (const std::bad_alloc&) {
      band.mDone = false;
    }
  };
  {
    std::vector<boost::thread> helpers;
    helpers.reserve(parts.size());
    try {
      for (int k = 1; k < bands; ++k) helpers.emplace_back([&, k] { run(parts[k]); });
    } catch (const std::exception&) {
      // No thread to be had (boost::thread_resource_error, or no memory for one): the bands
      // without a thread are encoded here.
    }
    for (std::size_t k = helpers.size() + 1; k < parts.size(); ++k) run(parts[k]);
    run(parts[0]);
    for (boost::thread& helper : helpers) helper.join();
  }
  std::string file("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  appendBigEndian(header, static_cast<std::uint32_t>(width));
  appendBigEndian(header, static_cast<std::uint32_t>(height));
  header.append({'\x08', '\x02', '\0', '\0', '\0'});
  appendChunk(file, "IHDR", header.data(), header.size());
  // The zlib stream: its header (deflate, a 32 KiB window, the default level), the bands, and
  // the check of all the filtered bytes.
  std::string data("\x78\x9c", 2);
  uLong adler = adler32_z(0, Z_NULL, 0);
  for (const PngBand& band : parts) {
    if (!band.mDone) return false;
    data += band.mDeflated;
    adler = adler32_combine(adler, band.mAdler, static_cast<z_off_t>(band.mLength));
  }
  appendBigEndian(data, static_cast<std::uint32_t>(adler));
  constexpr std::size_t kChunk = 1u << 20;
  for (std::size_t at = 0; at < data.size(); at += kChunk)
    appendChunk(file, "IDAT", data.data() + at, std::min(kChunk, data.size() - at));
  appendChunk(file, "IEND", "", 0);
  encoded.write(file.data(), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(encoded);
}

}  // namespace

bool plainPngFile(std::string_view bytes) {
  PngScan scan;
  return scanPlainPng(bytes, scan);
}

namespace {

// readImageFile, or with rgbRows readImageFileOrRgbRows.
ReadImage readImageAs(const std::string& path, bool rgbRows, osg::Image* into) {
  osgDB::ReaderWriter* plugin = findPlugin(path);
  if (plugin != nullptr && isPlugin(*plugin, kPngPlugin)) {
    std::string bytes;
    PngScan scan;
    if (readWholeFile(path, bytes) && scanPlainPng(bytes, scan)) {
      if (rgbRows && scan.mHeader.mColourType == PNG_COLOR_TYPE_RGB) {
        osg::ref_ptr<osg::Image> rows;
        if (decodeCommonPng(scan, rows, true, into)) return ReadImage{rows, true};
      }
      return ReadImage{decodePlainPng(bytes, scan), false};
    }
  }
  if (plugin != nullptr && isPlugin(*plugin, kJpegPlugin)) {
    std::string bytes;
    if (readWholeFile(path, bytes)) return decodeJpeg(bytes, rgbRows, into);
  }
  std::lock_guard<std::recursive_mutex> lock(imageFileMutex());
  return ReadImage{osgDB::readImageFile(path, options()), false};
}

}  // namespace

osg::ref_ptr<osg::Image> readImageFile(const std::string& path) {
  return readImageAs(path, false, nullptr).mImage;
}

ReadImage readImageFileOrRgbRows(const std::string& path, osg::Image* into) {
  return readImageAs(path, true, into);
}

ImageEncoding encodeImageFile(const osg::Image& image, const std::string& path,
                              std::ostream& encoded, int threads) {
  osgDB::ReaderWriter* plugin = findPlugin(path);
  if (plugin == nullptr) return ImageEncoding::Failed;
  const bool plainRgb =
      image.getPixelFormat() == GL_RGB && image.getDataType() == GL_UNSIGNED_BYTE;
  if (plainRgb && threads > 1 && isPlugin(*plugin, kPngPlugin) &&
      encodePngInBands(image, threads, encoded))
    return ImageEncoding::Encoded;
  const bool anyThread = plainRgb && pluginsQuiet() &&
                         (isPlugin(*plugin, kPngPlugin) || isPlugin(*plugin, kJpegPlugin) ||
                          isPlugin(*plugin, kTiffPlugin));
  std::unique_lock<std::recursive_mutex> lock(imageFileMutex(), std::defer_lock);
  if (!anyThread) lock.lock();
  const osgDB::ReaderWriter::WriteResult result = plugin->writeImage(
      image, encoded, isPlugin(*plugin, kTiffPlugin) ? tiffOptions() : options());
  if (result.status() == osgDB::ReaderWriter::WriteResult::FILE_NOT_HANDLED ||
      result.status() == osgDB::ReaderWriter::WriteResult::NOT_IMPLEMENTED) {
    if (!lock.owns_lock()) lock.lock();
    return osgDB::writeImageFile(image, path, options()) ? ImageEncoding::WrittenByPlugin
                                                         : ImageEncoding::Failed;
  }
  return result.success() ? ImageEncoding::Encoded : ImageEncoding::Failed;
}

}  // namespace marquelle::core::movie
