#include "core/movie/output_movie.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <osg/GL>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/exception/exception.h"
#include "core/movie/osg_image_conversion.h"
#include "core/ffmpeg/output_movie.h"
#include "core/movie/image_file_plugins.h"
#include "core/utils/file_system.h"
#include "core/utils/path_grammar.h"
#include "core/utils/sequence_pattern.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace marquelle::core::movie {
namespace {

ffmpeg::OutputMovie::Configuration encoderConfiguration(
    const OutputMovie::Configuration& configuration) {
  ffmpeg::OutputMovie::Configuration encoder;
  encoder.mFrameRate = configuration.mFrameRate;
  encoder.mFrameWidth = configuration.mFrameWidth;
  encoder.mFrameHeight = configuration.mFrameHeight;
  encoder.mFrameAspectRatio =
      static_cast<double>(configuration.mFrameWidth) / configuration.mFrameHeight;
  encoder.mBitRate = configuration.mBitRate;
  encoder.mGroupOfPicturesSize = configuration.mGroupOfPicturesSize;
  encoder.mMaxBFrames = configuration.mMaxBFrames;
  encoder.mPixelFormat = AV_PIX_FMT_RGB24;
  return encoder;
}

// A packed RGB picture over rows that lie lineSize bytes apart, top row first.
ffmpeg::Picture rgbPicture(const unsigned char* data, int lineSize) {
  ffmpeg::Picture picture;
  // The encoder's converter only reads the source picture.
  picture.data[0] = const_cast<unsigned char*>(data);
  picture.linesize[0] = lineSize;
  return picture;
}

osg::ref_ptr<osg::Image> flippedCopy(const osg::Image& image, osg::Image::Origin origin) {
  osg::ref_ptr<osg::Image> copy = new osg::Image(image, osg::CopyOp::DEEP_COPY_ALL);
  copy->flipVertical();
  copy->setOrigin(origin);
  return copy;
}

bool isPackedRgb(const osg::Image& image) {
  return image.getPixelFormat() == GL_RGB && image.getDataType() == GL_UNSIGNED_BYTE &&
         image.data() != nullptr;
}

// Clamped first: the conversion of a float outside the byte's range is undefined. max (0, v)
// in this order also turns NaN into 0. Branch-free, so the row loops vectorise.
inline unsigned char clampedByte(float value) {
  const float clamped = std::min(1.0f, std::max(0.0f, value));
  return static_cast<unsigned char>(static_cast<int>(clamped * 255.0f + 0.5f));
}

}  // namespace

unsigned char toByte(float value) { return clampedByte(value); }

OutputMovie::OutputMovie(const std::string& fileName, const Configuration& configuration)
    : mFileName(fileName), mConfiguration(configuration) {
  exception::throwUnless(mConfiguration.mFrameWidth > 0 && mConfiguration.mFrameHeight > 0,
                         "frame width and height not specified in output movie config");
  const int width = mConfiguration.mFrameWidth;
  const int height = mConfiguration.mFrameHeight;
  // The frame buffers are allocated with osg's 32-bit sizes: a size beyond them would wrap.
  exception::throwUnless(isImageSizeAllowed(width, height, 3),
                         "output frame of " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels too large for output movie \"" +
                             mFileName + "\"");
  if (mConfiguration.mFileSpec.empty()) {
    mRgbBuffer.resize(static_cast<std::size_t>(width) * height * 3);
    mMovie = std::make_unique<ffmpeg::OutputMovie>(mFileName, encoderConfiguration(mConfiguration));
    return;
  }
  // Every missing level is made, so that output may go into a new nested folder.
  const std::filesystem::path directory(mFileName);
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (!std::filesystem::is_directory(directory)) {
    throw exception::Exception("failed to create output clip directory \"" + mFileName + "\"" +
                               (error ? ": " + error.message() : std::string()));
  }
  mImage = new osg::Image;
  mImage->allocateImage(width, height, 1, GL_RGB, GL_UNSIGNED_BYTE, 1);
  mImage->setOrigin(osg::Image::BOTTOM_LEFT);
}

OutputMovie::~OutputMovie() = default;

std::string OutputMovie::imageFilePath(int number) const {
  return utils::appendPath(mFileName, utils::formatString(mConfiguration.mFileSpec, number));
}

void OutputMovie::requireFrameSize(int width, int height, const char* what) const {
  if (width != mConfiguration.mFrameWidth || height != mConfiguration.mFrameHeight) {
    throw exception::Exception(std::string(what) + " of " + std::to_string(width) + "x" +
                               std::to_string(height) + " does not match the output frame size " +
                               std::to_string(mConfiguration.mFrameWidth) + "x" +
                               std::to_string(mConfiguration.mFrameHeight));
  }
}

void OutputMovie::writeImageFile(const osg::Image& image, int frameNumber) {
  const utils::FileSizeSignalHeldBack heldBack;
  const int count = ++mFramesWritten;
  const std::string path = imageFilePath(frameNumber >= 1 ? frameNumber : count);
  const std::string failure = "failed to write image file \"" + path + "\"";
  // The plug-ins do not check their own writes: on a full disk they leave a short file and
  // report success. So the file is encoded in memory and written here, where a failed write is
  // seen; a plug-in that cannot encode to memory writes the file itself.
  std::ostringstream encoded(std::ios::out | std::ios::binary);
  switch (encodeImageFile(image, path, encoded, mConfiguration.mEncodingThreads)) {
    case ImageEncoding::Encoded: break;
    case ImageEncoding::WrittenByPlugin: return;
    case ImageEncoding::Failed: throw exception::Exception(failure);
  }
  const std::string bytes = encoded.str();
  std::ofstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (file.fail()) {
    // A short file would pass for a written frame, and a render would never write it again.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    throw exception::Exception(failure);
  }
}

void OutputMovie::writeFrame(const osg::Image* image, int frameNumber) {
  exception::throwUnless(image != nullptr, "no image given to the output movie");
  if (!mMovie) {
    // The plug-ins take the rows bottom first.
    if (image->getOrigin() == osg::Image::TOP_LEFT) {
      writeImageFile(*flippedCopy(*image, osg::Image::BOTTOM_LEFT), frameNumber);
    } else {
      writeImageFile(*image, frameNumber);
    }
    return;
  }
  // The encoder reads exactly width × height packed pixels: anything else would be read past
  // its end.
  exception::throwUnless(isPackedRgb(*image), "output movie frames must be 8-bit RGB images");
  requireFrameSize(image->s(), image->t(), "frame");
  // The encoder takes the top row first; rows may carry the image's padding.
  const int lineSize = static_cast<int>(image->getRowStepInBytes());
  if (image->getOrigin() == osg::Image::BOTTOM_LEFT) {
    osg::ref_ptr<osg::Image> flipped = flippedCopy(*image, osg::Image::TOP_LEFT);
    const ffmpeg::Picture picture = rgbPicture(flipped->data(), lineSize);
    mMovie->writeFrame(&picture);
  } else {
    const ffmpeg::Picture picture = rgbPicture(image->data(), lineSize);
    mMovie->writeFrame(&picture);
  }
}

namespace {

// The view's values as bytes, rows from the bottom when asked. Each plane's run of a row is
// converted on its own, sixteen values at a time, and the bytes are interleaved after: converted
// one by one and stored three apart, the values took a writer of 1080p frames a fifth of its
// time.
void toRgbRows(const OutputMovie::View& view, unsigned char* buffer, bool bottomFirst) {
  constexpr int kRun = 256;
  const int width = view.width();
  const int height = view.height();
  unsigned char bytes[3][kRun];
  for (int y = 0; y < height; ++y) {
    const std::ptrdiff_t in = static_cast<std::ptrdiff_t>(y) * view.stride();
    unsigned char* out =
        buffer + static_cast<std::ptrdiff_t>(bottomFirst ? height - 1 - y : y) * width * 3;
    for (int first = 0; first < width; first += kRun) {
      const int run = std::min(kRun, width - first);
      for (int c = 0; c < 3; ++c) {
        const float* values = view.plane(c) + in + first;
        int x = 0;
#if defined(__SSE2__)
        // clampedByte four values at a time, in its operations: max (v, 0) gives 0 for NaN as
        // max (0, v) does, min (v, 1) and the truncating conversion as the scalar ones.
        const __m128 zero = _mm_setzero_ps();
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 scale = _mm_set1_ps(255.0f);
        const __m128 half = _mm_set1_ps(0.5f);
        for (; x + 16 <= run; x += 16) {
          __m128i words[4];
          for (int k = 0; k < 4; ++k) {
            const __m128 v = _mm_loadu_ps(values + x + 4 * k);
            const __m128 clamped = _mm_min_ps(_mm_max_ps(v, zero), one);
            words[k] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, scale), half));
          }
          const __m128i low = _mm_packs_epi32(words[0], words[1]);
          const __m128i high = _mm_packs_epi32(words[2], words[3]);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes[c] + x), _mm_packus_epi16(low, high));
        }
#endif
        for (; x < run; ++x) bytes[c][x] = clampedByte(values[x]);
      }
      unsigned char* pixel = out + static_cast<std::ptrdiff_t>(first) * 3;
      for (int x = 0; x < run; ++x) {
        pixel[3 * x] = bytes[0][x];
        pixel[3 * x + 1] = bytes[1][x];
        pixel[3 * x + 2] = bytes[2][x];
      }
    }
  }
}

}  // namespace

void OutputMovie::writeImageView(const View& view, int frameNumber) {
  requireFrameSize(view.width(), view.height(), "image view");
  // An image sequence's buffer holds the rows bottom first, so the flip happens on the way in.
  toRgbRows(view, mMovie ? mRgbBuffer.data() : mImage->data(), !mMovie);
  if (mMovie) {
    const ffmpeg::Picture picture = rgbPicture(mRgbBuffer.data(), view.width() * 3);
    mMovie->writeFrame(&picture);
  } else {
    mImage->dirty();
    writeImageFile(*mImage, frameNumber);
  }
}

void OutputMovie::writeImageViewFile(const View& view, int frameNumber) {
  exception::throwUnless(!mMovie, "a movie file takes its frames in order, on one thread");
  exception::throwUnless(frameNumber >= 1, "image files written at once need their numbers");
  requireFrameSize(view.width(), view.height(), "image view");
  const osg::ref_ptr<osg::Image> image = new osg::Image;
  image->allocateImage(view.width(), view.height(), 1, GL_RGB, GL_UNSIGNED_BYTE, 1);
  image->setOrigin(osg::Image::BOTTOM_LEFT);
  toRgbRows(view, image->data(), true);
  writeImageFile(*image, frameNumber);
}

std::ostream& operator<<(std::ostream& out, const OutputMovie::Configuration& configuration) {
  return out << "OutputMovie::Configuration(" << configuration.mFrameWidth << "x"
             << configuration.mFrameHeight << ", " << configuration.mFrameRate << " fps, bit rate "
             << configuration.mBitRate << ", GOP " << configuration.mGroupOfPicturesSize
             << ", max B " << configuration.mMaxBFrames << ", spec \"" << configuration.mFileSpec
             << "\")";
}

namespace {

OutputMovie& held(const OutputMoviePtr& movie) {
  exception::throwUnless(movie != nullptr, "no output movie");
  return *movie;
}

}  // namespace

void createOutputMovie(OutputMoviePtr& movie, const std::string& fileName,
                       const OutputMovie::Configuration& configuration) {
  movie = std::make_unique<OutputMovie>(fileName, configuration);
}

void destroyOutputMovie(OutputMoviePtr& movie) { movie.reset(); }

std::string getFileName(const OutputMoviePtr& movie) { return held(movie).getFileName(); }

std::string getFileSpec(const OutputMoviePtr& movie) { return held(movie).getFileSpec(); }

void writeFrame(const OutputMoviePtr& movie, const osg::Image* image, int frameNumber) {
  held(movie).writeFrame(image, frameNumber);
}

void writeImageView(const OutputMoviePtr& movie, const OutputMovie::View& view, int frameNumber) {
  held(movie).writeImageView(view, frameNumber);
}

}  // namespace marquelle::core::movie
