#include "core/movie/video_track_impl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <vector>

#include "core/exception/exception.h"
#include "core/ffmpeg/picture.h"
#include "core/ffmpeg/time_stamps.h"
#include "core/movie/movie.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace marquelle::core::movie {
namespace {

constexpr float kFailureRed = 0.6f;
constexpr float kFailureGreen = 0.2f;
constexpr float kFailureBlue = 0.5f;

// Byte value to float, a table so that the conversion of a frame costs one load per component.
const std::array<float, 256>& byteToFloat() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> values{};
    for (int i = 0; i < 256; ++i) values[i] = static_cast<float>(i / 255.0);
    return values;
  }();
  return table;
}

// Planar RGB (green, blue and red planes, as libswscale writes them) into float planes.
void planarToFloat(const ffmpeg::Picture& planar, const image::ImageView<float, 3>& view) {
  const int width = view.width();
  const int height = view.height();
  const auto& table = byteToFloat();
  float* red = view.plane(0);
  float* green = view.plane(1);
  float* blue = view.plane(2);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* g = planar.data[0] + static_cast<std::ptrdiff_t>(y) * planar.linesize[0];
    const std::uint8_t* b = planar.data[1] + static_cast<std::ptrdiff_t>(y) * planar.linesize[1];
    const std::uint8_t* r = planar.data[2] + static_cast<std::ptrdiff_t>(y) * planar.linesize[2];
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * view.stride();
    for (int x = 0; x < width; ++x) {
      red[row + x] = table[r[x]];
      green[row + x] = table[g[x]];
      blue[row + x] = table[b[x]];
    }
  }
}

// The converter of held pictures for the calling thread: each thread that converts them keeps
// one, made with the track's flags into the track's planar stage, so that a held picture
// converts to the planes the track makes, and a thread converting picture after picture reuses
// its context and its planes.
ffmpeg::Converter& heldPictureConverter(int format, int width, int height) {
  thread_local std::unique_ptr<ffmpeg::Converter> converter;
  if (!converter || converter->getWidth() != width || converter->getHeight() != height)
    converter = std::make_unique<ffmpeg::Converter>(format, AV_PIX_FMT_GBRP, width, height);
  return *converter;
}

}  // namespace

VideoTrackImpl::VideoTrackImpl(Movie& movie, ffmpeg::VideoTrack& track)
    : TrackImpl(movie, track),
      mFfmpegTrack(track),
      mDecompressor(track),
      mConverter(mDecompressor, AV_PIX_FMT_RGB24) {}

void VideoTrackImpl::calibrate() {
  mMovie.decodeNextFrame();
  if (!mFfmpegTrack.isTimingValid()) measureFrameCount();
  detectBidirectionalFrames();
  mMovie.seekToTime(0.0, true);
}

void VideoTrackImpl::adoptCalibration(const Calibration& calibration) {
  if (calibration.mTimingMeasured) {
    mFfmpegTrack.setFrameRate(calibration.mFrameRate);
    mFfmpegTrack.setTiming(calibration.mFrameCount, calibration.mDuration);
    mTimingMeasured = true;
  }
  mFfmpegTrack.setHasTimestamps(calibration.mHasTimestamps);
  mDecompressor.setStartPts(calibration.mStartPts);
  mDecodeDelay = calibration.mDecodeDelay;
}

VideoTrackImpl::Calibration VideoTrackImpl::getCalibration() const {
  Calibration calibration;
  calibration.mTimingMeasured = mTimingMeasured;
  if (mTimingMeasured) {
    calibration.mFrameCount = mFfmpegTrack.getFrameCount();
    calibration.mFrameRate = mFfmpegTrack.getFrameRate();
    calibration.mDuration = calibration.mFrameCount / calibration.mFrameRate;
  }
  calibration.mHasTimestamps = mFfmpegTrack.hasTimestamps();
  calibration.mStartPts = mDecompressor.getStartPts();
  calibration.mDecodeDelay = mDecodeDelay;
  return calibration;
}

void VideoTrackImpl::measureFrameCount() {
  const double rate = mFfmpegTrack.getFrameRate();
  const bool rateValid = rate > 0 && rate < 1000;
  if (!mFfmpegTrack.hasTimestamps()) {
    // Nothing but decoding tells how many frames a stream without time stamps holds: count them
    // from the first, which is current.
    int count = getFrameNumber() > 0 ? 1 : 0;
    while (mMovie.decodeNextFrame()) ++count;
    if (count <= 0) return;
    if (!rateValid) mFfmpegTrack.setFrameRate(25.0);
    mFfmpegTrack.setTiming(count, count / mFfmpegTrack.getFrameRate());
    mTimingMeasured = true;
    return;
  }
  const std::int64_t start = mDecompressor.getStartPts();
  // From a keyframe near the end to the end; the latest display time stamp is that of the last
  // stamped frame. The pictures that the decoder holds back give theirs up when it is drained at
  // the end of the stream, without a time stamp; how many it holds back depends on the decoder
  // (its threads, for one), so each one after the last stamped picture counts as the next frame.
  std::int64_t last = mDecompressor.getTimestamp();
  int unstamped = 0;
  // Where the scan starts: a little before the end that FFmpeg estimated, when it did (demuxers
  // that search by time stamps land on the last packet for a time past the end, after the last
  // keyframe), else past any end; earlier, up to the start, when that decodes nothing.
  std::vector<double> starts;
  const double estimate = mFfmpegTrack.getDuration();
  if (estimate > 0 && std::isfinite(estimate)) {
    for (const double margin : {5.0, 60.0})
      if (estimate > margin) starts.push_back(estimate - margin);
  } else {
    starts.push_back(mFfmpegTrack.getTimeBase() * 4611686018427387904.0);  // 2^62 ticks
  }
  starts.push_back(0.0);
  for (const double from : starts) {
    bool stamped = false;
    mMovie.seekToTime(from, true);
    while (mMovie.decodeNextFrame()) {
      const std::int64_t stamp = mDecompressor.getTimestamp();
      if (!ffmpeg::hasTimestamp(stamp)) {
        ++unstamped;
        continue;
      }
      stamped = true;
      if (!ffmpeg::hasTimestamp(last) || stamp >= last) {
        last = stamp;
        unstamped = 0;
      }
    }
    if (stamped) break;
    unstamped = 0;
  }
  const double lastTime = mFfmpegTrack.ticksToSeconds(last - start);
  int count = 0;
  if (rateValid) {
    count = ffmpeg::toFrameNumber(rate * lastTime + 1.5) + unstamped;
  } else {
    // The step between the first two frames' time stamps is one frame.
    std::int64_t step = 0;
    mMovie.seekToTime(0.0, true);
    if (mMovie.decodeNextFrame()) {
      const std::int64_t first = mDecompressor.getTimestamp();
      step = mMovie.decodeNextFrame() ? mDecompressor.getTimestamp() - first : first;
    }
    if (step != 0) {
      count = static_cast<int>((last - start) / step) + 1 + unstamped;
      mFfmpegTrack.setFrameRate(1.0 / (step * mFfmpegTrack.getTimeBase()));
    }
  }
  if (count > 0) {
    mFfmpegTrack.setTiming(count, count / mFfmpegTrack.getFrameRate());
    mTimingMeasured = true;
  }
}

void VideoTrackImpl::detectBidirectionalFrames() {
  mDecodeDelay = 0;
  mMovie.seekToTime(0.0, true);
  for (int i = 0; i < 11 && mMovie.decodeNextFrame(); ++i) {
    if (mDecompressor.getFrameType() == ffmpeg::Decompressor::BidirectionalFrame) {
      mDecodeDelay = 1;
      break;
    }
  }
}

void VideoTrackImpl::frameChanged() {
  mRgbConverted = false;
  mPlanarConverted = false;
  mImageConverted = false;
  mSquarePixelImage.reset();
}

void VideoTrackImpl::showFailure() {
  mSquarePixelImage.reset();
  if (mFrameImage.width() == 0) return;
  const auto& view = mFrameImage.view();
  const std::size_t count = static_cast<std::size_t>(view.width()) * view.height();
  std::fill(view.plane(0), view.plane(0) + count, kFailureRed);
  std::fill(view.plane(1), view.plane(1) + count, kFailureGreen);
  std::fill(view.plane(2), view.plane(2) + count, kFailureBlue);
  mImageConverted = true;
}

// Pictures are converted to RGB only when asked for: exact frame access decodes many that
// nobody looks at.
bool VideoTrackImpl::decodeQueued() {
  bool stopped = false;
  if (!mDecompressor.decodeAvailable(stopped) || stopped) return false;
  frameChanged();
  return true;
}

const std::uint8_t* VideoTrackImpl::rgb() {
  if (!mRgbConverted) {
    // A picture whose size is not the converter's leaves the last one converted, as planes and
    // packed alike.
    if (mConverter.hasPlanarStage()) {
      planarRgb();
      mConverter.interleave();
    } else {
      mConverter.convertCurrent();
    }
    mRgbConverted = true;
  }
  return mConverter.getPlaneData(0);
}

const ffmpeg::Picture& VideoTrackImpl::planarRgb() {
  if (!mPlanarConverted) {
    mConverter.scaleCurrent();
    mPlanarConverted = true;
  }
  return mConverter.getPlanarPicture();
}

void VideoTrackImpl::resetDecoder() { mDecompressor.reset(); }

int VideoTrackImpl::getFrameCount() { return mFfmpegTrack.getFrameCount(); }

int VideoTrackImpl::getNextFrame() {
  bool stopped = false;
  if (!mDecompressor.decodeNext(stopped) || stopped) {
    showFailure();
    return -1;
  }
  frameChanged();
  return getFrameNumber();
}

void VideoTrackImpl::interrupt() { mFfmpegTrack.interruptConsumer(); }

int VideoTrackImpl::getFrameNumber() { return mDecompressor.getFrameNumber(); }

double VideoTrackImpl::getFrameTime() { return mDecompressor.getFrameTime(); }

double VideoTrackImpl::getTimeOfFrame(int frame) { return mFfmpegTrack.getTimeOfFrame(frame); }

double VideoTrackImpl::getSeekTimeOfFrame(int frame) {
  return getTimeOfFrame(std::max(frame - getDecodeDelay(), 1));
}

int VideoTrackImpl::getFrameAtTime(double seconds) { return mFfmpegTrack.getFrameAtTime(seconds); }

int VideoTrackImpl::getWidth() const { return mFfmpegTrack.getWidth(); }

int VideoTrackImpl::getHeight() const { return mFfmpegTrack.getHeight(); }

double VideoTrackImpl::getPixelAspectRatio() const { return mFfmpegTrack.getPixelAspectRatio(); }

double VideoTrackImpl::getFrameRate() const { return mFfmpegTrack.getFrameRate(); }

int VideoTrackImpl::getBitRate() const { return static_cast<int>(mFfmpegTrack.getBitRate()); }

int VideoTrackImpl::getPixelFormat() const { return mFfmpegTrack.getPixelFormat(); }

double VideoTrackImpl::getQuality() const { return mFfmpegTrack.getQuality(); }

FrameInfo VideoTrackImpl::getFrameInfo() {
  return FrameInfo(getFrameNumber(), mDecompressor.isKeyFrame(), mDecompressor.isInterlaced(),
                   mDecompressor.isTopFieldFirst(), getPixelAspectRatio(), getFrameTime(),
                   mDecompressor.getPts(), mDecompressor.getDts(), mDecompressor.getFrameType(),
                   mDecompressor.getRepeatCount());
}

bool VideoTrackImpl::seekToFrame(int frame, bool flushTracks) {
  return seekToTime(getTimeOfFrame(frame), flushTracks);
}

bool VideoTrackImpl::seekToTime(double seconds, bool flushTracks) {
  return mMovie.seekToTime(getStartTime() + seconds, flushTracks);
}

const unsigned char* VideoTrackImpl::getRgbData() { return rgb(); }

void VideoTrackImpl::convertPlanes(const image::ImageView<float, 3>& view) {
  planarToFloat(planarRgb(), view);
}

const image::ImageView<float, 3>& VideoTrackImpl::planes() {
  const int width = getWidth();
  const int height = getHeight();
  if (mFrameImage.width() == 0 && width > 0 && height > 0)
    mFrameImage = image::Image<float, 3>(width, height);
  const auto& view = mFrameImage.view();
  if (!mImageConverted && !view.isEmpty()) {
    convertPlanes(view);
    mImageConverted = true;
  }
  return view;
}

void VideoTrackImpl::copyFramePlanesTo(image::Image<float, 3>& picture) {
  // Planes made already (or the failure colours) are copied; otherwise the decoded picture is
  // converted straight into the target, and the track's own planes wait for a view to ask.
  const int width = getWidth();
  const int height = getHeight();
  if (mImageConverted || width <= 0 || height <= 0) {
    VideoTrack::copyFramePlanesTo(picture);
    return;
  }
  if (picture.width() != width || picture.height() != height)
    picture = image::Image<float, 3>(width, height);
  convertPlanes(picture.view());
}

VideoTrack::PlanesWriter VideoTrackImpl::writeFramePlanes() {
  // As copyFramePlanesTo: planes made already (or the failure colours) are copied.
  const int width = getWidth();
  const int height = getHeight();
  if (mImageConverted || width <= 0 || height <= 0) return VideoTrack::writeFramePlanes();
  return {width, height, [this](const image::ImageView<float, 3>& into) { convertPlanes(into); }};
}

VideoTrack::HeldPlanes VideoTrackImpl::holdFramePlanes() {
  const int width = getWidth();
  const int height = getHeight();
  const AVFrame* decoded = mDecompressor.getPicture();
  // Planes made already, the failure colours, and a picture the converter would not take (whose
  // planes are the last ones converted) are copied now.
  if (mImageConverted || width <= 0 || height <= 0 || decoded == nullptr ||
      decoded->width != width || decoded->height != height)
    return VideoTrack::holdFramePlanes();
  // A new reference to the decoder's buffers, which the decoder does not write again while held.
  std::shared_ptr<AVFrame> held(av_frame_clone(decoded), [](AVFrame* frame) { av_frame_free(&frame); });
  if (!held) return VideoTrack::holdFramePlanes();
  return [held, width, height](image::Image<float, 3>& picture) {
    if (picture.width() != width || picture.height() != height)
      picture = image::Image<float, 3>(width, height);
    const ffmpeg::Picture* planar =
        heldPictureConverter(held->format, width, height).convertFrame(*held);
    core::exception::throwUnless(planar != nullptr, "held picture not converted");
    planarToFloat(*planar, picture.view());
  };
}

float* VideoTrackImpl::getRedPlane() { return planes().plane(0); }

float* VideoTrackImpl::getGreenPlane() { return planes().plane(1); }

float* VideoTrackImpl::getBluePlane() { return planes().plane(2); }

VideoTrack::FrameView VideoTrackImpl::getFrameView() { return planes(); }

VideoTrack::FrameView VideoTrackImpl::getSquarePixelFrameView() {
  const double aspect = getPixelAspectRatio();
  if (std::abs(aspect - 1.0) <= 0.01) return getFrameView();
  if (!mSquarePixelImage) {
    const int width = static_cast<int>(std::floor(aspect * getWidth() + 0.5));
    auto image = std::make_unique<image::Image<float, 3>>(width, getHeight());
    copyFrameTo(*image);
    mSquarePixelImage = std::move(image);
  }
  return mSquarePixelImage->view();
}

std::string VideoTrackImpl::describe() {
  std::ostringstream text;
  mFfmpegTrack.describe(text);
  return text.str();
}

bool VideoTrackImpl::isQueueEmpty() { return mFfmpegTrack.queueHoldsNoData(); }

}  // namespace marquelle::core::movie
