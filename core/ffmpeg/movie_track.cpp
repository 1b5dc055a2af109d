#include "core/ffmpeg/movie_track.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/exception/exception.h"
#include "core/ffmpeg/input_movie.h"
#include "core/ffmpeg/library_guard.h"
#include "core/ffmpeg/time_stamps.h"
#include "core/utils/rounded_value.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace marquelle::core::ffmpeg {
namespace {

const LibraryGuard movieTrackLibraryGuard;

using core::exception::Exception;
using core::exception::throwUnless;
using core::threads::PushMode;
using core::threads::QueueResult;

double toDouble(AVRational r) { return r.den == 0 ? 0.0 : static_cast<double>(r.num) / r.den; }

const core::utils::RoundedValueFormat kTimeBaseFormat{6, 1e-10, 8, std::ios_base::fixed,
                                                      std::ios_base::dec};

// The longest movie a duration may state, in seconds (ten hours): a longer one, from the stream
// or from the container, belongs to a damaged or hostile header, and the frames are counted from
// the file instead.
constexpr double kLongestDuration = 36000.0;

bool plausibleDuration(double seconds) { return seconds > 0 && seconds < kLongestDuration; }

}  // namespace

// libavcodec is built without ThreadSanitizer, which then sees its decoder threads hand a picture
// over (through atomic progress flags it cannot see) without order: every test that decoded a
// movie reported races inside FFmpeg's buffers. Under ThreadSanitizer the decoder runs on the
// caller's thread alone; the pictures are the same either way
// (DecompressorFixtures.ThreadsOfTheDecoderGiveThePicturesOfOneThread).
#if defined(__SANITIZE_THREAD__)
constexpr bool kDecoderThreadsAllowed = false;
#else
constexpr bool kDecoderThreadsAllowed = true;
#endif

std::mutex& getCodecMutex() {
  static std::mutex mutex;
  return mutex;
}

std::ostream& operator<<(std::ostream& stream, const TrackSettings& s) {
  return stream << "TrackSettings(enabled " << s.mEnabled << ", queue " << s.mQueueSize
                << ", required " << s.mRequired << ", drop when full " << s.mDropWhenFull
                << ", motion " << s.mShowMotionP << s.mShowMotionBForward
                << s.mShowMotionBBackward << ", debug " << s.mDebug << ")";
}

MovieTrack::MovieTrack(InputMovie* movie, AVFormatContext* container, AVStream* stream,
                       const TrackSettings& settings)
    : mSettings(settings),
      mMovie(movie),
      mStream(stream),
      mQueue(static_cast<std::uint64_t>(settings.mQueueSize > 64 ? settings.mQueueSize : 64)) {
  throwUnless(stream != nullptr, "No stream in MovieTrack constructor");
  loadCodec();
  computeTiming(container);
}

MovieTrack::~MovieTrack() {
  try {
    MovieTrack::flush();
  } catch (...) {
    // A destructor has nobody to report to; the queue frees what is left.
  }
  closeCodec();
}

void MovieTrack::closeCodec() { avcodec_free_context(&mCodecContext); }

void MovieTrack::loadCodec() {
  const AVCodecParameters* parameters = mStream->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  std::string failure;
  if (!codec) {
    failure = "failed to find decoder: " + std::to_string(parameters->codec_id);
  } else {
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) throw std::bad_alloc();
    int result = avcodec_parameters_to_context(context, parameters);
    if (result >= 0) {
      context->pkt_timebase = mStream->time_base;
      if (mSettings.showsMotion()) context->export_side_data |= AV_CODEC_EXPORT_DATA_MVS;
      context->debug = mSettings.mDebug;
      if (kDecoderThreadsAllowed && parameters->codec_type == AVMEDIA_TYPE_VIDEO &&
          mSettings.mDecoderThreads != 1) {
        context->thread_count = std::max(mSettings.mDecoderThreads, 0);
        context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
      }
      std::lock_guard<std::mutex> lock(getCodecMutex());
      result = avcodec_open2(context, codec, nullptr);
    }
    if (result < 0) {
      avcodec_free_context(&context);
      failure = "Failed to open codec type " + std::to_string(parameters->codec_id);
    } else {
      mCodecContext = context;
    }
  }
  if (!failure.empty() && mSettings.mRequired) throw Exception(failure);
}

void MovieTrack::reopenCodec() {
  closeCodec();
  loadCodec();
}

void MovieTrack::computeTiming(AVFormatContext* container) {
  const std::int64_t frames = mStream->nb_frames;
  mFrameCountSource = frames > 0 ? 1 : 0;
  mTimingValid = false;
  const double rate = getFrameRate();
  const double timeBase = getTimeBase();
  const bool rateValid = rate > 0 && rate < 1000;
  const double duration = getDuration();
  bool durationValid = mStream->duration != AV_NOPTS_VALUE && plausibleDuration(duration);
  // A duration that FFmpeg estimated from the last time stamps it found (MPEG program and
  // transport streams) falls a frame or more short whenever the last packets carry none, and
  // which do depends on how the encoder cut its pictures into packets (its thread count, for
  // one): without a frame count in the header it gives none, and the end scan of the video track
  // counts the frames instead.
  // (The method reads "from time stamps" also where no estimate was made: an input was read.)
  if (frames <= 0 && container && container->iformat &&
      container->duration_estimation_method == AVFMT_DURATION_FROM_PTS) {
    mFrameCountSource = 2;
    return;
  }
  // A container duration guessed from the bit rate is no measurement: raw elementary streams get
  // one that can be off by any amount.
  if (!durationValid && container && container->duration != AV_NOPTS_VALUE &&
      plausibleDuration(static_cast<double>(container->duration) / AV_TIME_BASE) &&
      container->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
    mStream->duration = av_rescale_q(container->duration, AV_TIME_BASE_Q, mStream->time_base);
    durationValid = true;
  }
  if (frames > 0) {
    if (durationValid) {
      mTimingValid = true;
      // A header's frame count that disagrees with the stream's duration at its average rate
      // belongs to more of the file than there is (a truncated avi keeps the count of the whole
      // movie): frames are numbered at count / duration, so the count follows the duration.
      const double average = toDouble(mStream->avg_frame_rate);
      const double counted = getDuration() * average;
      if (average > 0 && average < 1000 &&
          std::abs(frames - counted) > std::max(1.0, 0.01 * static_cast<double>(frames)))
        mStream->nb_frames = static_cast<std::int64_t>(std::floor(counted + 0.5));
      if (!rateValid)
        mStream->r_frame_rate = av_d2q(mStream->nb_frames / getDuration(), 2147483647);
    } else if (rateValid) {
      mStream->duration = static_cast<std::int64_t>(std::floor(frames / rate / timeBase));
      mTimingValid = true;
    }
  } else if (durationValid && rateValid) {
    const auto count = static_cast<std::int32_t>(std::floor(getDuration() * rate));
    mStream->nb_frames = count;
    if (count != 0) computeTiming(nullptr);
    return;
  }
  if (!mTimingValid) mFrameCountSource = 2;
}

int MovieTrack::getFrameCount() const {
  if (mFrameCountSource == 1) return static_cast<std::int32_t>(mStream->nb_frames);
  if (mFrameCountSource == 0) return static_cast<int>(getFrameRate() * getDuration());
  throw Exception(
      "move track not valid, one or more of frame count, frame rate and track duration are "
      "undetermined");
}

void MovieTrack::setFrameRate(double rate) { mStream->r_frame_rate = av_d2q(rate, 2147483647); }

void MovieTrack::setDuration(double seconds) {
  mStream->duration = static_cast<std::int64_t>(std::floor(seconds / getTimeBase()));
  mStream->start_time = 0;
}

void MovieTrack::setTiming(int frameCount, double seconds) {
  setDuration(seconds);
  mStream->nb_frames = frameCount;
  mFrameCountSource = 2;
  computeTiming(nullptr);
}

// Queue

void MovieTrack::pushEndOfStream() { enqueue(Packet(), false, true); }

bool MovieTrack::enqueue(const Packet& packet, bool dropWhenFull, bool force) {
  const PushMode mode = dropWhenFull ? PushMode::NoWait : force ? PushMode::Force : PushMode::Wait;
  return mQueue.push(packet, mode) == QueueResult::Done;
}

bool MovieTrack::getNextPacket(Packet& packet, bool& stopped, bool& firstAfterFlush) {
  firstAfterFlush = mFlushed;
  Packet taken;
  if (mQueue.pop(taken) != QueueResult::Done) {
    stopped = true;
    return false;
  }
  mFlushed = false;
  stopped = false;
  packet = taken;
  return !packet.isEndOfStream() && (packet.hasData() || packet.size() != 0);
}

int MovieTrack::getQueueLength() const { return static_cast<int>(mQueue.count()); }

bool MovieTrack::queueHoldsNoData() const {
  return !mQueue.anyQueued([](const Packet& packet) { return packet.hasData(); });
}

void MovieTrack::interruptConsumer() { mQueue.abortPop(); }

void MovieTrack::interruptProducer() { mQueue.abortPush(); }

void MovieTrack::interrupt() {
  interruptConsumer();
  interruptProducer();
}

void MovieTrack::flush() {
  // A pusher that arrives meanwhile waits until the queue is empty and pushes resume.
  mQueue.holdPushes();
  mQueue.clear();
  flushCodecBuffers();
  mFlushed = true;
  const bool emptyBytes = mQueue.size() == 0;
  const bool emptyCount = mQueue.count() == 0;
  mQueue.releasePushes();
  throwUnless(emptyBytes, "track packet queue not empty after flush");
  throwUnless(emptyCount, "track packet queue not empty of elements after flush");
}

void MovieTrack::seek(double) { flush(); }

void MovieTrack::flushCodecBuffers() {
  if (hasCodec()) avcodec_flush_buffers(mCodecContext);
}

// Accessors

int MovieTrack::getStreamIndex() const { return mStream->index; }

bool MovieTrack::hasCodec() const { return mCodecContext && avcodec_is_open(mCodecContext); }

std::string MovieTrack::getCodecName() const {
  return hasCodec() && mCodecContext->codec->name ? mCodecContext->codec->name
                                                  : "no codec loaded";
}

std::string MovieTrack::getCodecLongName() const {
  return hasCodec() && mCodecContext->codec->long_name ? mCodecContext->codec->long_name
                                                       : "no codec loaded";
}

std::string MovieTrack::getCodecDescription() const {
  if (!mCodecContext) return "no codec loaded";
  char buffer[512] = {};
  avcodec_string(buffer, sizeof buffer, mCodecContext, 0);
  return buffer;
}

int MovieTrack::getWidth() const { return mCodecContext ? mCodecContext->width : 0; }
int MovieTrack::getHeight() const { return mCodecContext ? mCodecContext->height : 0; }
int MovieTrack::getPixelFormat() const { return mCodecContext ? mCodecContext->pix_fmt : -1; }
int MovieTrack::getGopSize() const { return mCodecContext ? mCodecContext->gop_size : 0; }
bool MovieTrack::isIntraOnly() const {
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(mStream->codecpar->codec_id);
  return descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
}
int MovieTrack::getCodecDelay() const { return mCodecContext ? mCodecContext->delay : 0; }
int MovieTrack::getTicksPerFrame() const {
  return mCodecContext ? mCodecContext->ticks_per_frame : 1;
}
std::int64_t MovieTrack::getBitRate() const {
  return mCodecContext ? mCodecContext->bit_rate : mStream->codecpar->bit_rate;
}

double MovieTrack::getPixelAspectRatio() const {
  const AVRational ratio =
      mCodecContext ? mCodecContext->sample_aspect_ratio : mStream->codecpar->sample_aspect_ratio;
  const double value = toDouble(ratio);
  return value > 0 ? value : 1.0;
}

// FFmpeg no longer carries a stream quality for decoded streams; a decoded stream counts as of
// the best quality the output mapping knows (quality 1).
double MovieTrack::getQuality() const { return 1.0; }

double MovieTrack::getTimeBase() const { return toDouble(mStream->time_base); }
double MovieTrack::getFrameRate() const { return toDouble(mStream->r_frame_rate); }
double MovieTrack::getDuration() const {
  if (mStream->duration == AV_NOPTS_VALUE) return 0.0;
  return ticksToSeconds(mStream->duration);
}
double MovieTrack::ticksToSeconds(std::int64_t ticks) const { return ticks * getTimeBase(); }

// Frame times

double MovieTrack::getTimeOfFrame(int frame) const { return getTimeOfFrame(frame, 0.0); }

double MovieTrack::getTimeOfFrame(int frame, double fraction) const {
  const int count = getFrameCount();
  const double duration = getDuration();
  if (frame > count) return duration - duration / count;
  return duration * (frame - 1) / count + fraction * duration / count;
}

double MovieTrack::getLateTimeOfFrame(int frame) const { return getTimeOfFrame(frame, 0.4); }

double MovieTrack::getEarlyTimeOfFrame(int frame) const { return getTimeOfFrame(frame, -0.4); }

int MovieTrack::getFrameAtTime(double seconds) const {
  // Frame n lies from n - 1.5 to n - 0.5 frame intervals, so that a time a little early or
  // late still names its frame.
  return toFrameNumber(seconds * getFrameCount() / getDuration() + 1.5);
}

// Descriptions

std::ostream& MovieTrack::describeBase(std::ostream& stream) {
  return stream << "codec: " << getCodecDescription() << ", duration " << getDuration()
                << " secs, bit-rate " << getBitRate();
}

std::ostream& MovieTrack::describe(std::ostream& stream) { return describeBase(stream); }

std::ostream& VideoTrack::describe(std::ostream& stream) {
  std::ostringstream text;
  describeBase(text);
  text << ", " << getFrameRate() << " fps"
       << ", " << getTicksPerFrame() << " ticks per frame"
       << ", " << getFrameCount() << " frames "
       << (isFrameCountFromStream() ? "(from stream)" : "(calculated)") << ", time base "
       << core::utils::RoundedValue(kTimeBaseFormat, getTimeBase()) << ", q: " << getQuality()
       << " gop: " << getGopSize() << ", delay: " << getCodecDelay()
       << ", start: " << getStream()->start_time;
  return stream << text.str();
}

std::ostream& AudioTrack::describe(std::ostream& stream) {
  stream << "Audio track ";
  return describeBase(stream);
}

std::ostream& TextTrack::describe(std::ostream& stream) {
  stream << "Text track ";
  return describeBase(stream);
}

}  // namespace marquelle::core::ffmpeg
