/*
 * Holds what movies have in common once a container is attached: queries on the container, a
 * summary for people to read, and operations applied to all tracks. The three typed lists own the
 * tracks, while mStreamTracks maps a stream index to a bare pointer into them, null for a stream
 * without a track. Operations on all tracks go through doAllTracks and so follow stream order. The
 * container queries answer with zero when there is no container.
 */
#include "core/ffmpeg/movie.h"

#include <cmath>
#include <limits>

#include "core/exception/exception.h"
#include "core/ffmpeg/library_guard.h"
#include "core/ffmpeg/time_stamps.h"
#include "core/utils/string_utils.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/parseutils.h>
}

namespace marquelle::core::ffmpeg {
namespace {

const LibraryGuard movieLibraryGuard;

// The last component of the name, back slashes counting as separators too.
std::string lastComponent(const std::string& name) {
  const auto separator = name.find_last_of("/\\");
  if (separator == std::string::npos) return name;
  if (separator + 1 == name.size()) return ".";
  return name.substr(separator + 1);
}

}  // namespace

// An InputMovie has already emptied the lists in its own destructor, before the container was
// closed, so this finds nothing left to do there.
Movie::~Movie() { deleteTracks(); }

// The index of bare pointers is cleared first, so it never refers to a track that has been
// destroyed. Calling this again on empty lists is harmless.
void Movie::deleteTracks() {
  mStreamTracks.clear();
  mTextTrackList.clear();
  mAudioTrackList.clear();
  mVideoTrackList.clear();
}

double Movie::getDuration() const {
  // FFmpeg states the duration in microseconds, so 1200000 becomes 1.2 seconds.
  return mFormatContext ? mFormatContext->duration / 1000000.0 : 0.0;
}

int Movie::getBitRate() const {
  return mFormatContext ? static_cast<int>(mFormatContext->bit_rate) : 0;
}

double Movie::getStartTime() const {
  if (!mFormatContext || !hasTimestamp(mFormatContext->start_time)) return 0.0;
  return microsecondsToSeconds(static_cast<std::uint64_t>(mFormatContext->start_time));
}

// Looks at stream 0 only. The result is empty when that stream has no track, no codec, or a codec
// that publishes no format list.
std::vector<int> Movie::getSupportedPixelFormats() const {
  std::vector<int> formats;
  if (mStreamTracks.empty() || !mStreamTracks[0] || !mStreamTracks[0]->hasCodec()) return formats;
  const AVCodec* codec = mStreamTracks[0]->getCodecContext()->codec;
  if (!codec->pix_fmts) return formats;
  for (const AVPixelFormat* format = codec->pix_fmts; *format != AV_PIX_FMT_NONE; ++format)
    formats.push_back(*format);
  return formats;
}

VideoParameters Movie::getVideoParameters() const {
  VideoParameters parameters;
  parameters.mBitRate = getBitRate();
  if (mVideoTrackList.empty()) {
    parameters.mFrameRate = 0;
    parameters.mCreationTime = core::utils::MicroTime(getCreationTime());
    parameters.mFrameWidth = 0;
    parameters.mFrameHeight = 0;
    parameters.mPixelAspectRatio = 1.0;
    // There is no meaningful ratio without a picture. NaN compares unequal even to itself, so
    // callers have to test for it with std::isnan.
    parameters.mFrameAspectRatio = std::numeric_limits<double>::quiet_NaN();
    parameters.mGroupOfPicturesSize = 1;
    parameters.mPixelFormat = -1;
    parameters.mQuality = 0;
    return parameters;
  }
  const VideoTrack& track = *mVideoTrackList.front();
  parameters.mFrameRate = track.getFrameRate();
  parameters.mCreationTime = core::utils::MicroTime(getCreationTime());
  parameters.mFrameWidth = track.getWidth();
  parameters.mFrameHeight = track.getHeight();
  parameters.mPixelAspectRatio = track.getPixelAspectRatio();
  // The shape of the pixels matters as well as their number: 720 by 576 with a pixel aspect of
  // 16/15 gives 768 / 576, or 4:3.
  parameters.mFrameAspectRatio = parameters.mPixelAspectRatio * parameters.mFrameWidth /
                                 static_cast<double>(parameters.mFrameHeight);
  parameters.mGroupOfPicturesSize = track.getGopSize();
  parameters.mPixelFormat = track.getPixelFormat();
  parameters.mQuality = track.getQuality();
  return parameters;
}

// The result is in microseconds since the Unix epoch. Missing or unreadable metadata also gives 0,
// which cannot be told apart from the epoch itself.
std::int64_t Movie::getCreationTime() const {
  if (!mFormatContext) return 0;
  // FFmpeg keeps the container's creation time as ISO 8601 metadata text.
  const AVDictionaryEntry* entry = av_dict_get(mFormatContext->metadata, "creation_time", nullptr, 0);
  std::int64_t microseconds = 0;
  if (!entry || av_parse_time(&microseconds, entry->value, 0) < 0) return 0;
  return microseconds;
}

// A negative index throws, but one past the last stream returns null, just like a stream without a
// track. The movie keeps ownership, so the pointer is valid only until its tracks are deleted.
MovieTrack* Movie::getTrackForStream(int streamIndex) const {
  core::exception::throwUnless(streamIndex >= 0,
                               "Invalid track index " + std::to_string(streamIndex));
  if (streamIndex < static_cast<int>(mStreamTracks.size())) return mStreamTracks[streamIndex];
  return nullptr;
}

// The empty function is rejected up front, so the error appears even for a movie without tracks.
// An exception from the function leaves the remaining tracks unvisited.
void Movie::doAllTracks(const std::function<void(MovieTrack&)>& function) {
  if (!function) throw core::exception::Exception("empty function passed to doAllTracks");
  for (std::size_t i = 0; i < mStreamTracks.size(); ++i)
    if (mStreamTracks[i]) function(*mStreamTracks[i]);
}

void Movie::reopenAllCodecs() {
  doAllTracks([](MovieTrack& track) { track.reopenCodec(); });
}

void Movie::flushAllTracks() {
  doAllTracks([](MovieTrack& track) { track.flush(); });
}

// Hands the time to the tracks and does not itself reposition the container.
void Movie::seekAllTracks(double seconds) {
  doAllTracks([seconds](MovieTrack& track) { track.seek(seconds); });
}

void Movie::interruptAllTracks() {
  doAllTracks([](MovieTrack& track) { track.interrupt(); });
}

// Each track gets its own end marker, so whoever drains one queue learns of the end without
// looking at the others.
void Movie::endAllTracks() {
  doAllTracks([](MovieTrack& track) { track.pushEndOfStream(); });
}

std::ostream& Movie::describe(std::ostream& stream) {
  stream << "Movie: \"" << lastComponent(mFileName) << "\" duration " << getDuration()
         << ", start " << getStartTime() << " bit rate ";
  // The rate is divided by 1024, so 2048000 bits per second prints as 2000. Zero, which stands for
  // an unknown rate, prints as N/A.
  if (mFormatContext && mFormatContext->bit_rate != 0)
    stream << static_cast<long long>(mFormatContext->bit_rate * (1.0 / 1024)) << " kbs\n";
  else
    stream << "N/A\n";
  // Counts the streams that got a track, which can be fewer than the file holds: a clip with sound
  // opened for video only reports 2 tracks in file and 1 decodable.
  int decodable = 0;
  for (const MovieTrack* track : mStreamTracks)
    if (track) ++decodable;
  stream << core::utils::formatCount("track", getStreamCount()) << " in file, "
         << core::utils::formatCount("track", decodable) << " decodable";
  // Each track starts its own line, so the text ends without a newline and the caller adds one if
  // needed.
  for (auto& track : mVideoTrackList) track->describe(stream << '\n');
  for (auto& track : mAudioTrackList) track->describe(stream << '\n');
  for (auto& track : mTextTrackList) track->describe(stream << '\n');
  return stream;
}

}  // namespace marquelle::core::ffmpeg
