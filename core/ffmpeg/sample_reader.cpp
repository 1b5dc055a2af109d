#include "core/ffmpeg/sample_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include <boost/thread/exceptions.hpp>

#include "core/ffmpeg/input_movie.h"
#include "core/ffmpeg/library_guard.h"
#include "core/ffmpeg/time_stamps.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace marquelle::core::ffmpeg {
namespace {

const LibraryGuard sampleReaderLibraryGuard;

}  // namespace

SampleReader::SampleReader(InputMovie& movie) : mMovie(movie), mPacket(av_packet_alloc()) {
  if (!mPacket) throw std::bad_alloc();
}

SampleReader::~SampleReader() { av_packet_free(&mPacket); }

int SampleReader::queuePacket(AVPacket& packet) {
  MovieTrack* track = mMovie.getTrackForStream(packet.stream_index);
  if (!track) {
    av_packet_unref(&packet);
    return 0;
  }
  // The packet moves into the queue; a refused one is freed with the handle.
  const Packet queued = Packet::take(packet);
  return track->enqueue(queued, track->getSettings().mDropWhenFull, false) ? 1 : -1;
}

bool SampleReader::readNext() {
  av_packet_unref(mPacket);
  if (av_read_frame(mMovie.getFormatContext(), mPacket) < 0) {
    endOfStream();
    return false;
  }
  try {
    return queuePacket(*mPacket) >= 0;
  } catch (const boost::thread_interrupted&) {
    av_packet_unref(mPacket);
    return false;
  } catch (...) {
    // The exception goes on with its own message.
    av_packet_unref(mPacket);
    throw;
  }
}

bool SampleReader::dispatchPacket(AVPacket& packet) { return queuePacket(packet) < 0; }

bool SampleReader::seek(int streamIndex, double seconds, bool notifyTracks) {
  AVFormatContext* container = mMovie.getFormatContext();
  std::int64_t target = 0;
  int flags = 0;
  const MovieTrack* track = streamIndex >= 0 ? mMovie.getTrackForStream(streamIndex) : nullptr;
  if (streamIndex < 0) {
    target = static_cast<std::int64_t>(secondsToMicroseconds(seconds < 0 ? 0 : seconds));
  } else if (track && !track->hasTimestamps()) {
    // Without time stamps no time can be found in the stream: every seek returns to its start,
    // from which the frames are counted.
    target = 0;
    flags = AVSEEK_FLAG_BYTE;
    streamIndex = -1;
  } else {
    target = seekTimestamp(*container->streams[streamIndex], seconds);
  }
  mMovie.flushAllTracks();
  const auto seekTo = [&](std::int64_t timestamp) {
    return avformat_seek_file(container, streamIndex, std::numeric_limits<std::int64_t>::min(),
                              timestamp, timestamp, flags);
  };
  int result = -1;
  if (streamIndex >= 0 && seconds <= 0) {
    // The start: demuxers that search by decode time stamps (MPEG program streams) would land
    // on the packet whose decode time equals the first display time, past the first keyframe.
    // A time before every packet lands on the first; demuxers that refuse one (avi) get the
    // start itself.
    const AVStream* stream = container->streams[streamIndex];
    const std::int64_t second = av_rescale_q(1, AVRational{1, 1}, stream->time_base);
    result = seekTo(target - (second > 0 ? second : 1));
  }
  if (result < 0) result = seekTo(target);
  if (result >= 0 && notifyTracks) mMovie.seekAllTracks(seconds);
  return result >= 0;
}

std::int64_t SampleReader::seekTimestamp(const AVStream& stream, double seconds) {
  const double timeBase = av_q2d(stream.time_base);
  // A small allowance keeps a time computed as an exact frame boundary from rounding down to the
  // tick before it.
  std::int64_t target = static_cast<std::int64_t>(std::floor(seconds / timeBase + 1e-6));
  // Frame times count from the stream's start; the container's time stamps do not.
  if (hasTimestamp(stream.start_time)) target += stream.start_time;
  return target;
}

int SampleReader::keyframeEntryAt(int streamIndex, double seconds) const {
  const AVFormatContext* container = mMovie.getFormatContext();
  if (streamIndex < 0 || streamIndex >= static_cast<int>(container->nb_streams)) return -1;
  const MovieTrack* track = mMovie.getTrackForStream(streamIndex);
  if (!track || !track->hasTimestamps()) return -1;
  AVStream* stream = container->streams[streamIndex];
  return av_index_search_timestamp(stream, seekTimestamp(*stream, std::max(seconds, 0.0)),
                                   AVSEEK_FLAG_BACKWARD);
}

void SampleReader::endOfStream() { mMovie.endAllTracks(); }

void SampleReader::interruptTracks() { mMovie.interruptAllTracks(); }

}  // namespace marquelle::core::ffmpeg
