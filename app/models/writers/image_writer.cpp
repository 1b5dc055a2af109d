#include "app/models/writers/image_writer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

#include <QCoreApplication>

#include "app/models/clips/frame.h"
#include "app/models/clips/video_clip_model.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"
#include "core/movie/osg_image_conversion.h"
#include "core/movie/video_descriptor.h"
#include "core/sequence/sequence.h"
#include "core/utils/sequence_pattern.h"

namespace marquelle::app::models {
namespace {

// The failed-frame list is shown elided to this many characters.
constexpr int kFailedFramesTextLength = 24;

// A bilinear copy of the image at width × height, 8-bit RGB. Source pixel positions run from the
// first to the last pixel in both directions.
osg::ref_ptr<osg::Image> resampled(const osg::Image& image, int width, int height) {
  core::movie::ConvertedImage converted;
  std::string why;
  if (!core::movie::convertImage(image, converted, why))
    throw core::exception::Exception("image writer cannot read a frame: " + why);
  const osg::Image& source = *converted.rgb;
  const int sourceWidth = source.s();
  const int sourceHeight = source.t();
  const unsigned char* in = source.data();
  const std::size_t inStride = static_cast<std::size_t>(sourceWidth) * 3;

  osg::ref_ptr<osg::Image> result = core::movie::makeRgbImage(width, height, 0);
  if (result->data() == nullptr)
    throw core::exception::Exception("image writer frame size too large");
  // convertImage reverses the rows whatever the origin says, and the sampling is the same read
  // either way up: the copy takes the reversed origin.
  result->setOrigin(image.getOrigin() == osg::Image::TOP_LEFT ? osg::Image::BOTTOM_LEFT
                                                               : osg::Image::TOP_LEFT);
  unsigned char* out = result->data();
  const double xScale = static_cast<double>(std::max(sourceWidth - 1, 1)) / std::max(width - 1, 1);
  const double yScale =
      static_cast<double>(std::max(sourceHeight - 1, 1)) / std::max(height - 1, 1);
  for (int y = 0; y < height; ++y) {
    const double sy = std::min(y * yScale, static_cast<double>(sourceHeight - 1));
    const int y0 = static_cast<int>(sy);
    const int y1 = std::min(y0 + 1, sourceHeight - 1);
    const double fy = sy - y0;
    for (int x = 0; x < width; ++x) {
      const double sx = std::min(x * xScale, static_cast<double>(sourceWidth - 1));
      const int x0 = static_cast<int>(sx);
      const int x1 = std::min(x0 + 1, sourceWidth - 1);
      const double fx = sx - x0;
      for (int c = 0; c < 3; ++c) {
        const double top = in[y0 * inStride + x0 * 3 + c] * (1.0 - fx) +
                           in[y0 * inStride + x1 * 3 + c] * fx;
        const double bottom = in[y1 * inStride + x0 * 3 + c] * (1.0 - fx) +
                              in[y1 * inStride + x1 * 3 + c] * fx;
        out[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
            static_cast<unsigned char>(std::lround(top * (1.0 - fy) + bottom * fy));
      }
    }
  }
  return result;
}

QString failedFramesText(const core::sequence::Sequence& failed, int frameCount,
                         const QString& clipName) {
  QString text;
  if (failed.size() == 1) {
    text = QStringLiteral("Failed to read frame %1 from \"%2\"").arg(failed.valueAt(0)).arg(clipName);
  } else {
    text = QStringLiteral("Failed to read frames %1 from \"%2\"")
               .arg(QString::fromStdString(failed.toString(kFailedFramesTextLength, 0)), clipName);
  }
  const int written = frameCount - failed.size();
  if (written == 0)
    text += QCoreApplication::translate("ImageWriter", "\nNo frames were written.");
  else if (written == 1)
    text += QCoreApplication::translate("ImageWriter", "\nOne frame was written.");
  else
    text += QCoreApplication::translate("ImageWriter", "\n%1 frames were written.").arg(written);
  return text;
}

}  // namespace

ImageWriter::ImageWriter(VideoClipModel* clip, const ImageWriterParameters& parameters)
    : mParameters(parameters), mClip(clip->clone()) {}

ImageWriter::~ImageWriter() {
  // The worker reads the clip copy until it has reported its end.
  if (mThread) mThread->join();
}

void ImageWriter::start(const ProgressCallback& progress) {
  mFrameCount = mClip->getFrameCount();
  mProgress = progress;
  mClipName = mClip->getName();
  if (mParameters.getFirstNumber() < 1)
    throw core::exception::Exception("image writer first number below 1");
  mDirectory = mParameters.getDirectory().toStdString();
  std::error_code error;
  const std::filesystem::path directory(mDirectory);
  if (!std::filesystem::is_directory(directory, error)) {
    error.clear();
    std::filesystem::create_directories(directory, error);
    if (error || !std::filesystem::is_directory(directory, error))
      throw core::exception::Exception("failed to create images directory");
  }
  if (mProgress) mProgress(ImageWriterProgress(0, mFrameCount, ImageWriterProgress::kWriting));
  mThread = std::make_unique<boost::thread>([this] { writeFrames(); });
}

core::movie::OutputMovie::Configuration ImageWriter::makeOutputConfiguration() {
  core::movie::OutputMovie::Configuration configuration;
  const core::movie::Movie* movie = mClip->getMovie();
  if (movie == nullptr)
    throw core::exception::Exception("failed to get source movie for image writer");
  const core::movie::VideoDescriptor descriptor = movie->getVideoDescriptor();
  configuration.mFrameRate = descriptor.mFrameRate;
  // Non-square pixels are written square at the same height.
  configuration.mFrameWidth =
      static_cast<int>(descriptor.mFrameWidth * descriptor.mPixelAspectRatio + 0.5);
  configuration.mFrameHeight = descriptor.mFrameHeight;
  configuration.mBitRate = descriptor.mBitRate;
  configuration.mGroupOfPicturesSize = descriptor.mGroupOfPicturesSize;
  std::string spec = core::utils::setSequencePatternPrefix(
      "file%d.ext", mParameters.getPrefix().toStdString());
  spec = core::utils::setSequencePatternExtension(spec, mParameters.getExtension().toStdString());
  configuration.mFileSpec = core::utils::formatSequenceName(spec, mFrameCount);
  return configuration;
}

QString ImageWriter::writeAllFrames() {
  core::sequence::Sequence failed;
  core::movie::OutputMoviePtr output;
  try {
    const core::movie::OutputMovie::Configuration configuration = makeOutputConfiguration();
    core::movie::createOutputMovie(output, mDirectory, configuration);
    const core::sequence::Sequence frames = mClip->getFrameSequence();
    int nextNumber = mParameters.getFirstNumber();
    const bool sourceNumbers = mParameters.getUseFrameNumbers() && nextNumber == 1;
    int framesDone = 1;
    for (int row = 0; row < mFrameCount; ++row) {
      const int frameNumber = frames.valueAt(row) + 1;
      Frame* frame = mClip->getFrame(row);
      osg::ref_ptr<osg::Image> image = frame == nullptr ? nullptr : frame->getImage();
      if (!image || image->data() == nullptr) {
        // Unreadable frames take no file number.
        failed.merge(frameNumber, frameNumber);
        continue;
      }
      if (image->s() != configuration.mFrameWidth || image->t() != configuration.mFrameHeight)
        image = resampled(*image, configuration.mFrameWidth, configuration.mFrameHeight);
      core::movie::writeFrame(output, image.get(), sourceNumbers ? frameNumber : nextNumber);
      if (mProgress)
        mProgress(ImageWriterProgress(framesDone, mFrameCount, ImageWriterProgress::kWriting));
      ++nextNumber;
      ++framesDone;
    }
    core::movie::destroyOutputMovie(output);
  } catch (const std::exception& error) {
    output.reset();
    const QString message = QString::fromStdString(error.what());
    return message.isEmpty() ? QStringLiteral("image writer failed") : message;
  } catch (...) {
    output.reset();
    return QStringLiteral("image writer failed");
  }
  if (failed.size() > 0) return failedFramesText(failed, mFrameCount, mClipName);
  return QString();
}

void ImageWriter::writeFrames() { announceEnd(writeAllFrames()); }

void ImageWriter::announceEnd(const QString& text) {
  // What the GUI thread gets of the text is a copy made here, not the buffer the worker built it
  // in: the queued signal and the record share this copy only, so that what hands them over is
  // all in this function (see qt_queued_calls.supp), whatever made the text.
  const QString message(text.constData(), text.size());
  // The final signal goes first: the owner frees itself of the writer in its slot, and the
  // record after it ends the command, whose end refreshes the actions. In the other order the
  // command would end while its node still held the writer, and nothing would ask again. The
  // owner's delete of the writer waits for this worker, so the record may still be sent after it.
  if (message.isEmpty()) {
    emit imagesWritten(mParameters.getDirectory());
    if (mProgress)
      mProgress(ImageWriterProgress(mFrameCount, mFrameCount, ImageWriterProgress::kComplete));
  } else {
    emit imagesWriteFailed(mClipName, message);
    ImageWriterProgress record(mFrameCount, mFrameCount, ImageWriterProgress::kFailed);
    record.setMessage(message);
    if (mProgress) mProgress(record);
  }
}

}  // namespace marquelle::app::models
