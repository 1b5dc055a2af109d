#include "core/ffmpeg/input_movie.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/exception/exception.h"
#include "core/ffmpeg/ffmpeg_error.h"
#include "core/ffmpeg/library_guard.h"
#include "core/ffmpeg/sample_reader.h"
#include "core/utils/string_utils.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace marquelle::core::ffmpeg {
namespace {

const LibraryGuard inputMovieLibraryGuard;

using core::exception::Exception;

constexpr int kVideoQueueSize = 20971520;
constexpr std::size_t kFirstProbeSize = 4096;
constexpr std::size_t kLastProbeSize = 1048576;

std::string openFailure(const std::string& name) {
  return "Failed to open movie file \"" + name + "\"";
}

bool isRefused(const AVInputFormat* format) {
  // Formats that read no bytes of the file through FFmpeg's I/O open what they name themselves.
  if (format->flags & AVFMT_NOFILE) return true;
  const std::vector<std::string>& refused = InputMovie::getRefusedFormats();
  for (const std::string& name : core::utils::split(format->name ? format->name : "", ","))
    if (std::find(refused.begin(), refused.end(), name) != refused.end()) return true;
  return false;
}

}  // namespace

const std::vector<std::string>& InputMovie::getRefusedFormats() {
  static const std::vector<std::string> formats{"hls", "applehttp", "dash", "concat", "sdp",
                                                "rtsp", "rtp",       "imf",  "mpjpeg"};
  return formats;
}

InputMovie::Configuration InputMovie::Configuration::getDefault() {
  Configuration configuration;
  configuration.mVideoTracks.assign(
      10, TrackSettings(true, kVideoQueueSize, false, false, false, false, false));
  return configuration;
}

InputMovie::Configuration InputMovie::Configuration::create(int videoCount, int audioCount,
                                                            int textCount) {
  Configuration configuration;
  configuration.mVideoTracks.assign(
      std::max(videoCount, 0),
      TrackSettings(true, kVideoQueueSize, true, false, false, false, false));
  configuration.mAudioTracks.assign(
      std::max(audioCount, 0), TrackSettings(true, 2097152, false, false, false, false, false));
  configuration.mTextTracks.assign(
      std::max(textCount, 0), TrackSettings(true, 209715, false, false, false, false, false));
  return configuration;
}

InputMovie::InputMovie(const std::string& fileName)
    : InputMovie(fileName, Configuration::getDefault()) {}

InputMovie::InputMovie(const std::string& fileName, const Configuration& configuration)
    : Movie(fileName), mPath(fileName), mConfiguration(configuration) {
  checkExists();
  open();
}

InputMovie::InputMovie(const InputMovie& other)
    : Movie(other.mFileName), mPath(other.mPath), mConfiguration(other.mConfiguration) {
  open();
}

InputMovie::~InputMovie() { close(); }

void InputMovie::checkExists() const {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(mPath, error);
  if (!std::filesystem::exists(status))
    throw Exception(openFailure(mFileName) + ": file not found");
  // A named pipe or a device would block the probe's read, or never end.
  if (!std::filesystem::is_regular_file(status))
    throw Exception(openFailure(mFileName) + ": not a regular file");
}

void InputMovie::open() {
  std::lock_guard<std::mutex> lock(getLibraryMutex());
  try {
    probe();
    // The "file:" prefix keeps a name that looks like a protocol or an address a local path,
    // and the white list stops the demuxer from opening anything but local files.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + mPath;
    const int opened = avformat_open_input(&mFormatContext, url.c_str(), mInputFormat, &options);
    av_dict_free(&options);
    if (opened != 0) {
      mFormatContext = nullptr;
      throw FfmpegError(openFailure(mFileName), opened);
    }
    const int found = avformat_find_stream_info(mFormatContext, nullptr);
    if (found < 0)
      throw FfmpegError("Failed to get track information from movie file \"" + mFileName + "\"",
                        found);
    av_dump_format(mFormatContext, 0, mPath.c_str(), 0);
    makeTracks();
  } catch (...) {
    close();
    throw;
  }
}

void InputMovie::probe() {
  std::ifstream file(mPath, std::ios::binary);
  if (!file) throw Exception(openFailure(mFileName) + ": file not found");
  // FFmpeg's probes may read AVPROBE_PADDING_SIZE bytes past the data, which must be zero.
  std::vector<unsigned char> buffer(kLastProbeSize + AVPROBE_PADDING_SIZE, 0);
  std::size_t filled = 0;
  bool atEnd = false;
  for (std::size_t size = kFirstProbeSize; size <= kLastProbeSize && !mInputFormat; size *= 2) {
    if (!atEnd) {
      file.read(reinterpret_cast<char*>(buffer.data() + filled),
                static_cast<std::streamsize>(size - filled));
      filled += static_cast<std::size_t>(file.gcount());
      atEnd = filled < size;
    }
    AVProbeData data{};
    data.filename = "";
    data.buf = buffer.data();
    data.buf_size = static_cast<int>(filled);
    // Scores below FFmpeg's retry level are guesses from a few bytes (random data reads as MP3
    // with score 1); only a confident match counts.
    int score = AVPROBE_SCORE_RETRY - 1;
    mInputFormat = av_probe_input_format2(&data, 1, &score);
    if (atEnd) break;
  }
  if (!mInputFormat) throw Exception(openFailure(mFileName) + ": unrecognised input file format");
  if (isRefused(mInputFormat)) {
    const std::string name = mInputFormat->name;
    mInputFormat = nullptr;
    throw Exception(openFailure(mFileName) + ": format \"" + name +
                    "\" reads other files or addresses and is not accepted");
  }
}

namespace {

// Makes the track of a stream when the configuration has an enabled record for the next track of
// its kind and the stream's decoder opens; a required track whose decoder does not open throws.
template <typename TrackType>
MovieTrack* makeTrack(std::vector<std::unique_ptr<TrackType>>& list,
                      const std::vector<TrackSettings>& records, InputMovie* movie,
                      AVFormatContext* container, AVStream* stream) {
  const std::size_t k = list.size();
  if (k >= records.size() || !records[k].mEnabled) return nullptr;
  auto track = std::make_unique<TrackType>(movie, container, stream, records[k]);
  if (!track->hasCodec()) return nullptr;
  list.push_back(std::move(track));
  return list.back().get();
}

}  // namespace

void InputMovie::makeTracks() {
  const unsigned count = mFormatContext->nb_streams;
  mStreamTracks.assign(count, nullptr);
  for (unsigned i = 0; i < count; ++i) {
    AVStream* stream = mFormatContext->streams[i];
    switch (stream->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        // Only video tracks fall back on the container's duration.
        mStreamTracks[i] = makeTrack(mVideoTrackList, mConfiguration.mVideoTracks, this,
                                     mFormatContext, stream);
        break;
      case AVMEDIA_TYPE_AUDIO:
        mStreamTracks[i] =
            makeTrack(mAudioTrackList, mConfiguration.mAudioTracks, this, nullptr, stream);
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        mStreamTracks[i] =
            makeTrack(mTextTrackList, mConfiguration.mTextTracks, this, nullptr, stream);
        break;
      default:
        break;
    }
  }
}

void InputMovie::close() {
  // Tracks first: each frees its own decoder before the container that holds its stream goes.
  deleteTracks();
  if (mFormatContext) avformat_close_input(&mFormatContext);
  mFormatContext = nullptr;
}

bool InputMovie::rewind() {
  if (mVideoTrackList.empty()) return false;
  VideoTrack& track = *mVideoTrackList.front();
  SampleReader reader(*this);
  while (track.queueHoldsNoData() && reader.readNext()) {
  }
  return reader.seek(track.getStreamIndex(), 0.0, true);
}

}  // namespace marquelle::core::ffmpeg
