/*
 * Presents a list of image files as the frames of a video track. The constructors list the files
 * and take the frame size from the first image that reads, or for a clone from its source without
 * reading. A seek notes a pending index; getNextFrame takes it up or steps on by one, and loads
 * that file into an RGB image, with a float image beside it for deeper sources. getPlane splits
 * the current image into float planes on demand, and a grey picture stands in for a file that does
 * not read. The mutex covers the file list and image loading, and the thread check ties
 * positioning and plane access to one thread.
 */
#include "core/movie/image_sequence_track.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <osg/GL>
#include <set>

#include "core/diagnostics/logger.h"
#include "core/exception/exception.h"
#include "core/ffmpeg/time_stamps.h"
#include "core/movie/image_file_plugins.h"
#include "core/movie/osg_image_conversion.h"
#include "core/utils/file_system.h"
#include "core/utils/path_grammar.h"
#include "core/utils/sequence_files.h"
#include "core/utils/sequence_pattern.h"

namespace marquelle::core::movie {
namespace {

diagnostics::Logger& movieLogger() {
  // Looked up on first use and kept, so later reports skip the search by name.
  static diagnostics::Logger* logger = diagnostics::getLogger("core.movie");
  return *logger;
}

void reportUnreadable(const std::string& path, const std::string& why) {
  diagnostics::Logger& logger = movieLogger();
  // Left before beginReport, because a report once begun has to be closed by endReport.
  if (!logger.isActive(diagnostics::level::Error)) return;
  logger.beginReport(diagnostics::level::Error)
      << "image sequence track: " << why << " \"" << path << "\", showing a grey frame";
  logger.endReport();
}

}  // namespace

// Keeps the order of the names and takes one file per frame number. With f1.png and f1.jpg both of
// a known type, the one listed first is frame 1 and the other is dropped.
std::vector<std::string> selectImageFiles(const std::vector<std::string>& names,
                                          const std::vector<FileType>& imageTypes, int first,
                                          int last) {
  if (last < 0) last = INT_MAX;
  std::vector<std::string> selected;
  std::set<int> numbers;
  for (const auto& name : names) {
    // Only the last path component is parsed, so digits in a directory's name do not count as a
    // frame number.
    int number = 0;
    try {
      if (!utils::parseFrameNumber(utils::fileName(name), number)) continue;
    } catch (const exception::Exception&) {
      continue;  // digits beyond an int are no frame number of ours
    }
    if (number < first || number > last || numbers.count(number)) continue;
    if (std::none_of(imageTypes.begin(), imageTypes.end(),
                     [&](const FileType& t) { return t.matches(name); }))
      continue;
    // Noted only once the type has matched: a text file numbered 1 listed before f1.png does not
    // take the number away from it.
    numbers.insert(number);
    selected.push_back(name);
  }
  return selected;
}

std::vector<std::string> findImageSequenceFiles(const std::string& directory,
                                                const std::string& spec, int first, int last) {
  // Resolved here as well, because findFiles is given the same bound.
  if (last < 0) last = INT_MAX;
  return selectImageFiles(utils::findFiles(directory, spec, first, last), getSupportedImageTypes(),
                          first, last);
}

std::vector<std::string> findImageFiles(const std::string& directory) {
  // The range starts at 1, so an image numbered 0 is left out.
  return selectImageFiles(utils::listDirectory(directory), getSupportedImageTypes(), 1, -1);
}

ImageSequenceTrack::ImageSequenceTrack(Movie& movie, const std::vector<std::string>& fileNames)
    : mMovie(movie), mFileNames(fileNames) {
  refresh();
}

ImageSequenceTrack::ImageSequenceTrack(Movie& movie, const std::string& directory,
                                       const std::string& fileSpec)
    : mMovie(movie), mDirectory(directory), mFileSpec(fileSpec) {
  refresh();
}

ImageSequenceTrack::ImageSequenceTrack(Movie& movie, const std::string& directory,
                                       const std::string& fileSpec,
                                       const VideoDescriptor& descriptor)
    : mMovie(movie), mDirectory(directory), mFileSpec(fileSpec), mVideoDescriptor(descriptor) {
  // Listing with the descriptor in place and then reading the first image for the frame size is
  // what refresh and setVideoDescriptor together end in, with one read of the image.
  std::lock_guard<std::mutex> lock(mMutex);
  mFileNames = findImageSequenceFiles(mDirectory, mFileSpec, 1, -1);
  takeFirstImage(nullptr);
}

ImageSequenceTrack::ImageSequenceTrack(Movie& movie, const std::vector<std::string>& fileNames,
                                       const FirstImage& first)
    : mMovie(movie), mFileNames(fileNames) {
  std::lock_guard<std::mutex> lock(mMutex);
  takeFirstImage(&first);
}

ImageSequenceTrack::ImageSequenceTrack(Movie& movie, const std::string& directory,
                                       const std::string& fileSpec,
                                       const VideoDescriptor& descriptor, const FirstImage& first)
    : mMovie(movie), mDirectory(directory), mFileSpec(fileSpec), mVideoDescriptor(descriptor) {
  std::lock_guard<std::mutex> lock(mMutex);
  mFileNames = findImageSequenceFiles(mDirectory, mFileSpec, 1, -1);
  takeFirstImage(&first);
}

// Called with mMutex held and the list in place. Without a source, or when the source's image is
// no longer listed, files are read until one gives a size. Otherwise name and size are copied and
// the reading is put off: a clone of a 3 by 2 movie knows its size without opening a file.
void ImageSequenceTrack::takeFirstImage(const FirstImage* source) {
  if (mFileNames.empty()) return;
  // The source's first image that read, where the list still holds it: the files before it did
  // not read for the source either.
  if (source && !source->mName.empty() &&
      std::find(mFileNames.begin(), mFileNames.end(), source->mName) != mFileNames.end()) {
    mFirstImage = *source;
    mFirstImagePending = true;
    // When the stored size already fits, the descriptor is left as it is, its aspect ratio
    // included.
    if (source->mWidth != mVideoDescriptor.mFrameWidth ||
        source->mHeight != mVideoDescriptor.mFrameHeight) {
      setDimensions(source->mWidth, source->mHeight);
    }
    return;
  }
  loadFirstReadableImage();
}

// Tries the files in list order and reports each that fails. When none reads, there is no current
// image, and the size in the descriptor stands. Needs mMutex held.
bool ImageSequenceTrack::loadFirstReadableImage() {
  for (const std::string& name : mFileNames) {
    if (loadImage(name)) {
      // loadImage notes the file at the front of the list by itself; this covers a later file,
      // reached because those before it failed.
      mFirstImage = FirstImage{name, mImage->s(), mImage->t()};
      return true;
    }
  }
  return false;
}

// Needs mMutex held. The flag is cleared before the read, so a file that fails is not tried again
// at each request; the callers then find no image and deal with that themselves.
void ImageSequenceTrack::readPendingFirstImage() {
  if (!mFirstImagePending) return;
  mFirstImagePending = false;
  if (loadImage(mFirstImage.mName)) mPlanesValid = false;
}

ImageSequenceTrack::~ImageSequenceTrack() = default;

void ImageSequenceTrack::refresh() {
  std::lock_guard<std::mutex> lock(mMutex);
  if (!mFileSpec.empty()) mFileNames = findImageSequenceFiles(mDirectory, mFileSpec, 1, -1);
  // With a size already known, refreshing only lists the files and opens none.
  if (mVideoDescriptor.mFrameWidth == 0) loadFirstReadableImage();
  mCurrentIndex = -1;
  mPlanesValid = false;
}

// The size given is replaced by that of the first readable image: a width of 99 over 3 by 2 images
// ends as 3 by 2 with aspect 1.5. Where no listed image reads, the size given stays.
void ImageSequenceTrack::setVideoDescriptor(const VideoDescriptor& descriptor) {
  mVideoDescriptor = descriptor;
  std::lock_guard<std::mutex> lock(mMutex);
  if (mFileNames.empty()) {
    // No image gives the size (a render before its first frame): the given one stands, with the
    // frame aspect it makes.
    if (descriptor.mFrameWidth > 0 && descriptor.mFrameHeight > 0)
      setDimensions(descriptor.mFrameWidth, descriptor.mFrameHeight);
    return;
  }
  // The first image is read for its size only: a current frame of that size stays the picture.
  // A clone's first image is read here anyway.
  mFirstImagePending = false;
  // These references do more than remember the frame: with a second holder, loadImage does not
  // reuse the image's memory for the file it reads next.
  const osg::ref_ptr<osg::Image> image = mImage;
  const osg::ref_ptr<osg::Image> source = mSource;
  loadFirstReadableImage();
  // The descriptor now holds the first image's size. On a match mPlanesValid is left alone: the
  // planes either still belong to this frame or were dropped by loadImage, and getPlane fills new
  // ones.
  if (image && image->s() == mVideoDescriptor.mFrameWidth &&
      image->t() == mVideoDescriptor.mFrameHeight) {
    mImage = image;
    mSource = source;
  } else {
    mPlanesValid = false;
  }
}

VideoDescriptor ImageSequenceTrack::getVideoDescriptor() const { return mVideoDescriptor; }

std::vector<std::string> ImageSequenceTrack::getFileNames() {
  std::lock_guard<std::mutex> lock(mMutex);
  return mFileNames;
}

ImageSequenceTrack::FirstImage ImageSequenceTrack::getFirstImage() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mFirstImage;
}

double ImageSequenceTrack::getDuration() const {
  std::size_t count;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    count = mFileNames.size();
  }
  // For example 5 files at 25 frames a second last 0.2 seconds.
  return static_cast<double>(count) / mVideoDescriptor.mFrameRate;
}

int ImageSequenceTrack::getFrameCount() {
  std::lock_guard<std::mutex> lock(mMutex);
  return static_cast<int>(mFileNames.size());
}

// The first thread to make a checked call becomes the owner, and calls from another thread then
// throw.
void ImageSequenceTrack::checkThread() {
  if (!mCheckThreads) return;
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id owner{};
  // Succeeds only while no owner is stored. On failure it puts the stored owner into the local
  // variable, which the next line compares.
  if (mOwnerThread.compare_exchange_strong(owner, self)) return;
  exception::throwUnless(owner == self, "image movie accessed by competing threads ");
}

// An index of -1 means that no seek is waiting; the position then stays as it is.
void ImageSequenceTrack::consumePendingSeek() {
  if (mPendingIndex < 0) return;
  mCurrentIndex = mPendingIndex;
  mPendingIndex = -1;
}

// After a seek to frame 4 the pending index is 3, so this call returns 4 and the next one 5. Past
// the last file loadCurrentFrame sets the index to -1 and the result is 0. A listed file that does
// not read still returns its number, and mCurrentReadable tells the difference.
int ImageSequenceTrack::getNextFrame() {
  checkThread();
  if (mPendingIndex >= 0)
    consumePendingSeek();
  else
    ++mCurrentIndex;
  mCurrentReadable = loadCurrentFrame();
  return mCurrentIndex + 1;
}

int ImageSequenceTrack::getFrameNumber() {
  // Makes the sought frame the current one before its image is read, so a getNextFrame after this
  // moves on to the frame behind it.
  consumePendingSeek();
  return mCurrentIndex + 1;
}

double ImageSequenceTrack::getFrameTime() {
  consumePendingSeek();
  return mCurrentIndex / mVideoDescriptor.mFrameRate;
}

double ImageSequenceTrack::getTimeOfFrame(int frame) {
  // Frames count from 1, so frame 1 is at 0 seconds and frame 3 at 25 frames a second is at 0.08.
  return (frame - 1) / mVideoDescriptor.mFrameRate;
}

double ImageSequenceTrack::getSeekTimeOfFrame(int frame) {
  // Every image is reached directly, so the seek time is the frame's own time.
  return getTimeOfFrame(std::max(frame - getDecodeDelay(), 1));
}

int ImageSequenceTrack::getFrameAtTime(double seconds) {
  // The inverse of getTimeOfFrame: 0.08 seconds at 25 frames a second gives 0.08 * 25 + 1 = 3.
  return ffmpeg::toFrameNumber(seconds * mVideoDescriptor.mFrameRate + 1.0);
}

int ImageSequenceTrack::getPixelFormat() const {
  // Every image read is converted to RGB; so is a clone's first image, not read yet.
  if (mFirstImagePending) return GL_RGB;
  return mImage ? static_cast<int>(mImage->getPixelFormat()) : 0;
}

FrameInfo ImageSequenceTrack::getFrameInfo() {
  // Called ahead of the return because it takes up a pending seek, and the frame number below is
  // read from the index that this sets.
  const double time = getFrameTime();
  return FrameInfo(mCurrentIndex + 1, true, false, false, mVideoDescriptor.mPixelAspectRatio, time,
                   0, 0, ffmpeg::Decompressor::NoFrameType, 0);
}

// Checks the range and notes the position without opening the file, so true does not mean that the
// image reads. A refused seek leaves position and pending seek as they were. getFrameCount locks
// mMutex, so the caller must not hold it.
bool ImageSequenceTrack::seekToFrame(int frame, bool /*flushTracks*/) {
  checkThread();
  if (frame < 1 || frame > getFrameCount()) return false;
  mPendingIndex = frame - 1;
  return true;
}

bool ImageSequenceTrack::seekToTime(double seconds, bool /*flushTracks*/) {
  return seekToFrame(getFrameAtTime(seconds), false);
}

// The bytes belong to the current image; loading another frame frees or overwrites them. Unlike
// getPlane it makes no grey picture when there is no image, but throws.
const unsigned char* ImageSequenceTrack::getRgbData() {
  if (mFirstImagePending) {
    std::lock_guard<std::mutex> lock(mMutex);
    readPendingFirstImage();
  }
  exception::throwUnless(
      mImage.valid(),
      "image video track: request for rgb frame with no preceding call to getNextFrame");
  return mImage->data();
}

ImageSequenceTrack::FrameView ImageSequenceTrack::getFrameView() {
  // The planes come before the size, because getPlane creates mPlanes or replaces it when the
  // image size has changed.
  float* red = getPlane(0);
  float* green = getPlane(1);
  float* blue = getPlane(2);
  const int width = mPlanes ? mPlanes->width() : 0;
  const int height = mPlanes ? mPlanes->height() : 0;
  return FrameView(width, height, width, {red, green, blue});
}

// Names in a list movie are complete paths and are used as they are; those of a directory movie
// are bare and need the directory in front.
std::string ImageSequenceTrack::pathOf(const std::string& name) const {
  return mDirectory.empty() ? name : utils::appendPath(mDirectory, name);
}

// Needs mMutex held. On success the image and the descriptor's size are those of this file; on
// failure there is no image, and the size is unchanged. The caller has to clear mPlanesValid,
// since the planes may still hold the previous frame.
bool ImageSequenceTrack::loadImage(const std::string& name) {
  const std::string path = pathOf(name);
  // The last frame's RGB image, when nothing else holds it, takes the next one's rows.
  osg::ref_ptr<osg::Image> spare;
  if (mImage.valid() && mImage->referenceCount() == 1) spare = mImage;
  // Cleared before reading, so that a failed read cannot leave the previous frame showing under
  // the new position.
  mImage = nullptr;
  mSource = nullptr;
  const ReadImage read = readImageFileOrRgbRows(path, spare.get());
  spare = nullptr;
  if (!read.mImage) {
    reportUnreadable(path, "cannot read image file");
    return false;
  }
  ConvertedImage converted;
  if (read.mRgbRows) {
    converted.rgb = read.mImage;
  } else {
    std::string why;
    if (!convertImage(*read.mImage, converted, why)) {
      reportUnreadable(path, why);
      return false;
    }
  }
  mImage = converted.rgb;
  mSource = converted.deep;
  // Keeps the size handed to clones up to date when the first file has changed on disk or reads
  // only now.
  if (!mFileNames.empty() && name == mFileNames.front()) {
    mFirstImage = FirstImage{name, mImage->s(), mImage->t()};
  }
  if (mImage->s() != mVideoDescriptor.mFrameWidth || mImage->t() != mVideoDescriptor.mFrameHeight) {
    // getPlane makes new planes when there are none and fills them, whatever mPlanesValid says.
    mPlanes.reset();
    setDimensions(mImage->s(), mImage->t());
  }
  return true;
}

// The height must not be 0. The product with the pixel aspect is formed first, so the two integers
// are not divided by each other: 3 by 2 gives 1.5.
void ImageSequenceTrack::setDimensions(int width, int height) {
  mVideoDescriptor.mFrameWidth = width;
  mVideoDescriptor.mFrameHeight = height;
  // Width over height, as for movie files, so that both kinds of movie agree.
  mVideoDescriptor.mFrameAspectRatio = mVideoDescriptor.mPixelAspectRatio * width / height;
}

bool ImageSequenceTrack::loadCurrentFrame() {
  std::unique_lock<std::mutex> lock(mMutex);
  // A frame is being loaded now, so a clone's postponed first image must not replace it later.
  mFirstImagePending = false;
  if (mCurrentIndex >= 0 && mCurrentIndex < static_cast<int>(mFileNames.size())) {
    if (loadImage(mFileNames[mCurrentIndex])) {
      mPlanesValid = false;
      return true;
    }
    lock.unlock();
    makePlaceholder();
    return false;
  }
  lock.unlock();
  makePlaceholder();
  // Back before the first frame: getNextFrame returns 0 for this call, and a further call starts
  // again at frame 1.
  mCurrentIndex = -1;
  return false;
}

// Fills the frame size from the descriptor with grey 127, reusing the current image when its size
// fits. It does not lock, because getPlane calls it with mMutex held and loadCurrentFrame without.
void ImageSequenceTrack::makePlaceholder() {
  const int width = mVideoDescriptor.mFrameWidth, height = mVideoDescriptor.mFrameHeight;
  if (!mImage || mImage->s() != width || mImage->t() != height)
    mImage = makeRgbImage(width, height, 127);
  else if (mImage->data())
    std::memset(mImage->data(), 127, mImage->getTotalSizeInBytes());
  // Otherwise getPlane would fill the planes from the previous frame's float samples instead of
  // the grey bytes.
  mSource = nullptr;
  mPlanesValid = false;
}

// Fills all three planes on the first request after a load, so requests for the others return at
// once. Before any frame is read it shows a clone's first image, or grey when there is none.
float* ImageSequenceTrack::getPlane(int index) {
  checkThread();
  if (!mImage) {
    std::lock_guard<std::mutex> lock(mMutex);
    readPendingFirstImage();
    if (!mImage) makePlaceholder();
  }
  exception::throwUnless(mImage->data() != nullptr, "no frame in image sequence track");
  const int width = mImage->s(), height = mImage->t();
  if (!mPlanes || mPlanes->width() != width || mPlanes->height() != height) {
    mPlanes = std::make_unique<image::Image<float, 3>>(width, height);
    mPlanesValid = false;
  }
  const image::ImageView<float, 3>& planes = mPlanes->view();
  if (!mPlanesValid) {
    // Widened before multiplying, so the product is not formed in an int.
    const std::size_t count = static_cast<std::size_t>(width) * height;
    float* red = planes.plane(0);
    float* green = planes.plane(1);
    float* blue = planes.plane(2);
    // Deep images give their float samples directly, which avoids the loss of going through 8
    // bits.
    if (mSource) {
      const float* in = reinterpret_cast<const float*>(mSource->data());
      for (std::size_t i = 0; i < count; ++i, in += 3) {
        red[i] = in[0];
        green[i] = in[1];
        blue[i] = in[2];
      }
    } else {
      // Each byte's quotient by 255, divided once: a division per sample took several times a
      // table's read.
      static const std::array<float, 256> kValues = [] {
        std::array<float, 256> values{};
        for (int v = 0; v < 256; ++v) values[v] = static_cast<unsigned char>(v) / 255.0f;
        return values;
      }();
      // The pixels are walked as one run, so rows must follow each other without padding: a 3
      // pixel row is 9 bytes, and padding it to 12 would shift the second row by a whole pixel.
      const unsigned char* in = mImage->data();
      for (std::size_t i = 0; i < count; ++i, in += 3) {
        red[i] = kValues[in[0]];
        green[i] = kValues[in[1]];
        blue[i] = kValues[in[2]];
      }
    }
    mPlanesValid = true;
  }
  return planes.getPlane(index);
}

}  // namespace marquelle::core::movie
