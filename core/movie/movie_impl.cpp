#include "core/movie/movie_impl.h"

#include <algorithm>
#include <sstream>

#include "core/exception/exception.h"
#include "core/utils/path_grammar.h"

namespace marquelle::core::movie {
namespace {

// The track of the movie's first video stream. Its conversion into RGB needs the pictures' size
// and pixel format, which damaged stream parameters leave unknown: such a movie is refused in
// words that name the file and say what cannot be done, not in the converter's.
std::unique_ptr<VideoTrackImpl> makeVideoTrack(Movie& movie, ffmpeg::InputMovie& input) {
  ffmpeg::VideoTrack& track = *input.getVideoTracks().front();
  try {
    return std::make_unique<VideoTrackImpl>(movie, track);
  } catch (const core::exception::Exception& e) {
    std::string why = e.getMessage();
    if (track.getWidth() <= 0 || track.getHeight() <= 0) {
      why = "its video stream gives no picture size (the file may be damaged)";
    } else if (track.getPixelFormat() < 0) {
      why = "its video stream gives no picture format (the file may be damaged)";
    }
    throw core::exception::Exception("the frames of movie file \"" + input.getFileName() +
                                     "\" cannot be decoded: " + why);
  }
}

}  // namespace

MovieImpl::MovieImpl(std::unique_ptr<ffmpeg::InputMovie> movie)
    : mInputMovie(std::move(movie)), mReader(*mInputMovie), mReaderThread(mReader) {
  core::exception::throwUnless(!mInputMovie->getVideoTracks().empty(),
                               "no decodable video track in movie file \"" +
                                   mInputMovie->getFileName() + "\"");
  mVideoTrack = makeVideoTrack(*this, *mInputMovie);
  mVideoTrack->calibrate();
  mReaderThread.flushQueues();
  mVideoTrack->resetDecoder();
  mCalibration = mVideoTrack->getCalibration();
}

MovieImpl::MovieImpl(std::unique_ptr<ffmpeg::InputMovie> movie,
                     const VideoTrackImpl::Calibration& calibration)
    : mInputMovie(std::move(movie)), mReader(*mInputMovie), mReaderThread(mReader) {
  core::exception::throwUnless(!mInputMovie->getVideoTracks().empty(),
                               "no decodable video track in movie file \"" +
                                   mInputMovie->getFileName() + "\"");
  mVideoTrack = makeVideoTrack(*this, *mInputMovie);
  mVideoTrack->adoptCalibration(calibration);
  mVideoTrack->resetDecoder();
  mCalibration = mVideoTrack->getCalibration();
}

MovieImpl::~MovieImpl() {
  // The reader thread goes before the track whose queue it fills.
  mReaderThread.stop();
}

std::unique_ptr<Movie> MovieImpl::clone() const {
  std::lock_guard<std::mutex> lock(mCloneMutex);
  // The same file calibrates alike: decoding a dozen frames again would only find the same.
  return std::make_unique<MovieImpl>(std::make_unique<ffmpeg::InputMovie>(*mInputMovie),
                                     mCalibration);
}

std::string MovieImpl::getFileName() const { return mInputMovie->getFileName(); }

std::string MovieImpl::getDirectory() const {
  const std::string path = utils::genericPath(getFileName());
  const auto separator = path.rfind('/');
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

std::string MovieImpl::getDisplayName() const {
  const std::string path = utils::genericPath(getFileName());
  const auto separator = path.rfind('/');
  if (separator == std::string::npos) return path;
  if (separator + 1 == path.size()) return ".";
  return path.substr(separator + 1);
}

double MovieImpl::getDuration() { return mInputMovie->getDuration(); }

void MovieImpl::refuseWhileReading() {
  core::exception::throwUnless(!mReading && !mReaderThread.isRunning(),
                               "movie video track queue contention");
}

bool MovieImpl::seekToTime(double seconds, bool flushTracks) {
  refuseWhileReading();
  ++mSeekCount;
  const bool sought = mReader.seek(mVideoTrack->getTrackIndex(), seconds, flushTracks);
  // Streams numbered by counting start counting again at the position sought.
  if (sought) mVideoTrack->resetDecoder();
  return sought;
}

bool MovieImpl::seekToFrame(int frame, bool exact) {
  refuseWhileReading();
  try {
    if (exact) return gotoFrame(frame);
    seekToTime(mVideoTrack->getSeekTimeOfFrame(frame), true);
    decodeNextFrame();
    return mVideoTrack->getFrameNumber() == frame;
  } catch (const core::exception::Exception&) {
    return false;
  }
}

bool MovieImpl::advanceToFrame(int frame) {
  refuseWhileReading();
  while (mVideoTrack->getFrameNumber() < frame) {
    if (!decodeNextFrame()) break;
  }
  return mVideoTrack->getFrameNumber() == frame;
}

bool MovieImpl::gotoFrame(int frame) {
  refuseWhileReading();
  const int current = mVideoTrack->getFrameNumber();
  // Every picture of an intra-only stream with time stamps decodes on its own, so a seek reaches
  // any frame past the next one for the cost of decoding that frame alone.
  const bool intraOnly = mInputMovie->getVideoTracks().front()->isIntraOnly() &&
                         mVideoTrack->getFfmpegTrack().hasTimestamps();
  const int forward = intraOnly ? 1 : 30;
  if (current > 0 && frame - current >= 0 &&
      (frame - current <= forward || reachedFromSameKeyframe(current, frame))) {
    if (frame == current || advanceToFrame(frame)) return true;
  } else if (mVideoTrack->seekToTime(mVideoTrack->getSeekTimeOfFrame(frame), true)) {
    core::exception::throwUnless(mVideoTrack->isQueueEmpty(),
                                 "movie track queue not empty after seek");
    if (advanceToFrame(frame)) return true;
  }
  // Decoding overshot, or decoded nothing (the seek landed after the last keyframe before the
  // frame): start two keyframe intervals earlier.
  const int reached = mVideoTrack->getFrameNumber();
  if (reached > 0 && frame >= reached) return false;
  const double earlier =
      std::max(0.0, mVideoTrack->getTimeOfFrame(frame) - 2 * getKeyframeInterval());
  mVideoTrack->seekToTime(earlier, false);
  return advanceToFrame(frame);
}

bool MovieImpl::reachedFromSameKeyframe(int current, int frame) const {
  // A seek to the frame would decode from the keyframe before it; where the container's index
  // puts that keyframe where the present frame's own seek lands, the present frame lies between
  // the two, and decoding on from it is the shorter way (250 frames to a group of pictures, as
  // cameras write them, made every frame of a group read alone cost half the group).
  const int track = mVideoTrack->getTrackIndex();
  const int target = mReader.keyframeEntryAt(track, mVideoTrack->getSeekTimeOfFrame(frame));
  return target >= 0 &&
         target == mReader.keyframeEntryAt(track, mVideoTrack->getSeekTimeOfFrame(current));
}

bool MovieImpl::readFrame() {
  refuseWhileReading();
  try {
    ffmpeg::VideoTrack& track = mVideoTrack->getFfmpegTrack();
    for (;;) {
      if (track.getQueueLength() > 0) {
        if (mVideoTrack->decodeQueued()) return true;
        if (mVideoTrack->isDrained()) return false;
        continue;
      }
      const bool more = mReader.readNext();
      // Nobody takes the packets of the other tracks while reading synchronously; left queued
      // they would fill their queues and stop the reader.
      for (auto& audio : mInputMovie->getAudioTracks()) audio->getQueue().clear();
      for (auto& text : mInputMovie->getTextTracks()) text->getQueue().clear();
      if (!more && track.getQueueLength() == 0) return false;
    }
  } catch (...) {
    return false;
  }
}

bool MovieImpl::decodeNextFrame() {
  const int previous = mVideoTrack->getFrameNumber();
  bool decoded = readFrame();
  if (decoded || previous > 0) return decoded;
  for (int retry = 0; retry < mVideoTrack->getDecodeDelay() && !decoded; ++retry)
    decoded = readFrame();
  return decoded;
}

std::string MovieImpl::describe() {
  std::ostringstream text;
  mInputMovie->describe(text);
  return text.str();
}

VideoDescriptor MovieImpl::getVideoDescriptor() const {
  const ffmpeg::VideoParameters parameters = mInputMovie->getVideoParameters();
  VideoDescriptor descriptor;
  descriptor.mFrameRate = parameters.mFrameRate;
  descriptor.mFrameWidth = parameters.mFrameWidth;
  descriptor.mFrameHeight = parameters.mFrameHeight;
  descriptor.mPixelAspectRatio = parameters.mPixelAspectRatio;
  descriptor.mFrameAspectRatio = parameters.mFrameAspectRatio;
  // The video track's own bit rate, not the container's.
  descriptor.mBitRate = mVideoTrack->getBitRate();
  descriptor.mGroupOfPicturesSize = parameters.mGroupOfPicturesSize;
  descriptor.mPixelFormat = parameters.mPixelFormat;
  descriptor.mQuality = parameters.mQuality;
  return descriptor;
}

double MovieImpl::getKeyframeInterval() {
  const int gop = mInputMovie->getVideoTracks().front()->getGopSize();
  const double rate = mVideoTrack->getFrameRate();
  return (gop > 0 ? gop : 30) / (rate > 0 ? rate : 25.0);
}

void MovieImpl::startReading() {
  mReaderThread.start();
  mReading = true;
}

void MovieImpl::stopReading() {
  mReaderThread.stop();
  mReading = false;
}

bool MovieImpl::isReading() { return mReading; }

void MovieImpl::flush() {
  mReaderThread.flushQueues();
  mVideoTrack->resetDecoder();
}

}  // namespace marquelle::core::movie
