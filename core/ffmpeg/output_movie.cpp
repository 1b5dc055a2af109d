#include "core/ffmpeg/output_movie.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <system_error>

#include "core/diagnostics/logger.h"
#include "core/exception/exception.h"
#include "core/ffmpeg/converter.h"
#include "core/ffmpeg/library_guard.h"
#include "core/ffmpeg/movie_track.h"
#include "core/utils/file_system.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace marquelle::core::ffmpeg {
namespace {

const LibraryGuard outputMovieLibraryGuard;

using exception::throwUnless;

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

std::string formatName(const AVOutputFormat* format) {
  return format && format->long_name ? format->long_name : (format ? format->name : "");
}

// The container's creation time as the muxers read it: ISO 8601 in UTC.
std::string creationTimeText(std::int64_t microseconds) {
  const std::time_t seconds = static_cast<std::time_t>(microseconds / 1000000);
  std::tm utc{};
  if (!gmtime_r(&seconds, &utc)) return {};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(microseconds % 1000000));
  return text;
}

bool openEncoder(AVCodecContext* context, const AVCodec* encoder) {
  std::lock_guard<std::mutex> lock(getCodecMutex());
  return avcodec_open2(context, encoder, nullptr) == 0;
}

void report(const std::string& text) {
  static diagnostics::Logger* const logger = diagnostics::getLogger("core.movie");
  if (diagnostics::isEnabled() && logger->isActive(diagnostics::level::Error)) {
    logger->beginReport(diagnostics::level::Error) << text;
    logger->endReport();
  }
}

}  // namespace

std::string OutputMovie::Configuration::toString() const {
  std::ostringstream text;
  text << VideoParameters::toString() << " MAXBF: " << mMaxBFrames
       << " PFHINT: " << mPixelFormatHint;
  return text.str();
}

std::ostream& operator<<(std::ostream& out, const OutputMovie::Configuration& configuration) {
  return out << configuration.toString();
}

bool takesConstantRateFactor(const AVCodec& encoder) {
  const std::string name = encoder.name ? encoder.name : "";
  return name == "libx264" || name == "libx264rgb" || name == "libx265";
}

int globalQualityOf(double quality) {
  const float q = static_cast<float>(quality);
  return static_cast<int>((1.0f - q) * 32766.0f + 1.0f);
}

OutputMovie::OutputMovie(const std::string& path, const Configuration& configuration)
    : mPath(path), mConfiguration(configuration) {
  open();
}

OutputMovie::~OutputMovie() {
  finish();
  release();
}

void OutputMovie::open() {
  const utils::FileSizeSignalHeldBack heldBack;
  mHeaderWritten = false;
  throwUnless(mConfiguration.mFrameWidth > 0,
              "invalid frame width in configuration for " + inQuotes(mPath));
  throwUnless(mConfiguration.mFrameHeight > 0,
              "invalid frame height in configuration for " + inQuotes(mPath));
  // Time stamps divide by the rate: a zero, negative or non-finite one would make them
  // meaningless.
  throwUnless(std::isfinite(mConfiguration.mFrameRate) && mConfiguration.mFrameRate > 0.0,
              "invalid frame rate in configuration for " + inQuotes(mPath));
  try {
    const AVOutputFormat* format = av_guess_format(nullptr, mPath.c_str(), nullptr);
    throwUnless(format != nullptr, "unable to determine output format for " + inQuotes(mPath));
    throwUnless(format->video_codec != AV_CODEC_ID_NONE,
                "movie output file format contains no video encoder");
    // Also sets up the muxer's private options, which a bare context would lack.
    throwUnless(
        avformat_alloc_output_context2(&mFormatContext, format, nullptr, mPath.c_str()) >= 0 &&
            mFormatContext != nullptr,
        "unable to determine output format for " + inQuotes(mPath));
    const std::string created = creationTimeText(mConfiguration.mCreationTime.getMicroseconds());
    if (!created.empty())
      av_dict_set(&mFormatContext->metadata, "creation_time", created.c_str(), 0);
    // Written like input is read: the "file:" prefix keeps a name that looks like a protocol or
    // an address ("pipe:1", "tcp://host:1") a local path, and the white list keeps a muxer that
    // opens its own outputs to local files.
    mFormatContext->protocol_whitelist = av_strdup("file");
    throwUnless(mFormatContext->protocol_whitelist != nullptr,
                "failed to open ouput movie file " + inQuotes(mPath));
    if (!(format->flags & AVFMT_NOFILE)) {
      AVDictionary* options = nullptr;
      av_dict_set(&options, "protocol_whitelist", "file", 0);
      const std::string url = "file:" + mPath;
      const int opened =
          avio_open2(&mFormatContext->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
      av_dict_free(&options);
      throwUnless(opened >= 0, "failed to open ouput movie file " + inQuotes(mPath));
      mFileOpened = true;
    }
    mFormatContext->max_delay = 700000;  // 0.7 s in microseconds
    addVideoStream();
    throwUnless(avcodec_parameters_from_context(mStream->codecpar, mCodecContext) >= 0,
                "invalid encoding parameters in output movie " + inQuotes(mPath));
    mFrame = av_frame_alloc();
    mPacket = av_packet_alloc();
    throwUnless(mFrame != nullptr && mPacket != nullptr,
                "failed to encode video frame for output movie " + inQuotes(mPath));
    mConverter =
        std::make_unique<Converter>(mConfiguration.mPixelFormat, mCodecContext->pix_fmt,
                                    mConfiguration.mFrameWidth, mConfiguration.mFrameHeight);
    // The muxer may choose another stream time base here; packets are rescaled to it.
    throwUnless(avformat_write_header(mFormatContext, nullptr) >= 0,
                "failed to write output movie header for " + inQuotes(mPath));
    mHeaderWritten = true;
  } catch (...) {
    const bool created = mFileOpened;
    release();
    // A file without its header is of no use to anyone: leave none behind.
    if (created) {
      std::error_code ignored;
      std::filesystem::remove(mPath, ignored);
    }
    throw;
  }
}

void OutputMovie::addVideoStream() {
  mStream = avformat_new_stream(mFormatContext, nullptr);
  throwUnless(mStream != nullptr, "failed to allocate a video stream for " + inQuotes(mPath));
  mStream->id = static_cast<int>(mFormatContext->nb_streams) - 1;
  const AVOutputFormat* format = mFormatContext->oformat;
  const AVCodec* encoder = avcodec_find_encoder(
      av_guess_codec(format, nullptr, mPath.c_str(), nullptr, AVMEDIA_TYPE_VIDEO));
  throwUnless(encoder != nullptr, "failed to find encoder for " + inQuotes(formatName(format)));
  mCodecContext = avcodec_alloc_context3(encoder);
  throwUnless(mCodecContext != nullptr, "failed to open codec " + inQuotes(formatName(format)));
  mCodecContext->thread_count = 1;
  if (format->flags & AVFMT_GLOBALHEADER) mCodecContext->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  configureCodec(*encoder);
  throwUnless(openEncoder(mCodecContext, encoder),
              "failed to open codec " + inQuotes(formatName(format)));
}

void OutputMovie::configureCodec(const AVCodec& encoder) {
  AVRational rate = av_d2q(mConfiguration.mFrameRate, 255);
  if (encoder.supported_framerates) {
    rate = encoder.supported_framerates[av_find_nearest_q_idx(rate, encoder.supported_framerates)];
  }
  mCodecContext->time_base = AVRational{rate.den, rate.num};
  mCodecContext->framerate = rate;
  mStream->time_base = mCodecContext->time_base;
  mStream->avg_frame_rate = rate;
  mCodecContext->width = mConfiguration.mFrameWidth;
  mCodecContext->height = mConfiguration.mFrameHeight;
  mCodecContext->bit_rate = mConfiguration.mBitRate;
  mCodecContext->gop_size = mConfiguration.mGroupOfPicturesSize;
  mCodecContext->max_b_frames = mConfiguration.mMaxBFrames;
  const AVRational aspect = av_d2q(
      mConfiguration.mFrameHeight * mConfiguration.mFrameAspectRatio / mConfiguration.mFrameWidth,
      255);
  mCodecContext->sample_aspect_ratio = aspect;
  mStream->sample_aspect_ratio = aspect;
  mCodecContext->global_quality = globalQualityOf(mConfiguration.mQuality);
  mCodecContext->flags |= AV_CODEC_FLAG_QSCALE;
  if (takesConstantRateFactor(encoder)) {
    // These encoders pass the fixed-quality flag by and would hold the stream to the bit rate
    // instead: the default 40000 is 40 kbit/s, a smear at any frame size. Their own constant
    // quality stands in, from the same value: 1.0 gives 18, visually lossless, 0.0 their worst.
    mCodecContext->bit_rate = 0;
    const double quality = std::clamp(mConfiguration.mQuality, 0.0, 1.0);
    av_opt_set_double(mCodecContext->priv_data, "crf", 18.0 + 33.0 * (1.0 - quality), 0);
  }
  mCodecContext->pix_fmt = encoder.pix_fmts ? encoder.pix_fmts[0] : AV_PIX_FMT_NONE;
}

int OutputMovie::getPixelFormat() const {
  if (!mFormatContext || !mCodecContext) return -1;
  return mCodecContext->pix_fmt;
}

std::int64_t OutputMovie::frameToPts(int frameIndex) const {
  const AVRational base = mStream ? mStream->time_base : AVRational{1, 1};
  return static_cast<std::int64_t>(frameIndex / av_q2d(base) / mConfiguration.mFrameRate);
}

void OutputMovie::writeFrame(const Picture* picture) {
  const utils::FileSizeSignalHeldBack heldBack;
  if (picture) {
    throwUnless(picture->data[0] != nullptr,
                "failed to convert frame for output movie " + inQuotes(mPath));
    encodeFrame(mConverter->convert(*picture));
  } else {
    startDraining();
    receivePackets(false);
  }
  ++mFrameCount;
}

void OutputMovie::startDraining() {
  if (mDraining) return;
  // Only the end of the input: a refusal leaves nothing to drain and is no error.
  avcodec_send_frame(mCodecContext, nullptr);
  mDraining = true;
}

void OutputMovie::encodeFrame(const Picture& converted) {
  // The frame only points at the converter's picture; the encoder copies what it keeps.
  mFrame->format = mCodecContext->pix_fmt;
  mFrame->width = mConfiguration.mFrameWidth;
  mFrame->height = mConfiguration.mFrameHeight;
  for (int plane = 0; plane < 4; ++plane) {
    mFrame->data[plane] = converted.data[plane];
    mFrame->linesize[plane] = converted.linesize[plane];
  }
  mFrame->interlaced_frame = 0;
  if (++mGopPosition >= mConfiguration.mGroupOfPicturesSize) {
    mGopPosition = 0;
    mFrame->key_frame = 1;
    mFrame->pict_type = AV_PICTURE_TYPE_I;
  } else {
    // The encoder chooses P or B: a type forced on every frame would rule out B-frames.
    mFrame->key_frame = 0;
    mFrame->pict_type = AV_PICTURE_TYPE_NONE;
  }
  // In the encoder's time base, one tick per frame; packets are rescaled to the stream's.
  mFrame->pts = mNextPts;
  mFrame->quality = mCodecContext->global_quality;
  throwUnless(avcodec_send_frame(mCodecContext, mFrame) >= 0,
              "failed to encode video frame for output movie " + inQuotes(mPath));
  ++mNextPts;
  receivePackets(true);
}

void OutputMovie::receivePackets(bool all) {
  for (;;) {
    const int result = avcodec_receive_packet(mCodecContext, mPacket);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    throwUnless(result >= 0, "failed to encode video frame for output movie " + inQuotes(mPath));
    writePacket();
    if (!all) return;
  }
}

void OutputMovie::writePacket() {
  mPacket->stream_index = mStream->index;
  // The encoder's own stamps: with B-frames, packets leave in decoding order.
  av_packet_rescale_ts(mPacket, mCodecContext->time_base, mStream->time_base);
  const int size = mPacket->size;
  const int result = av_interleaved_write_frame(mFormatContext, mPacket);
  av_packet_unref(mPacket);
  throwUnless(result >= 0,
              "failed to write encoded video packet for output movie " + inQuotes(mPath));
  mLastPacketSize = size;
  mBytesWritten += size;
}

void OutputMovie::finish() {
  const utils::FileSizeSignalHeldBack heldBack;
  if (!mFormatContext || !mHeaderWritten) return;
  try {
    startDraining();
    // Encoders with a look-ahead hold several pictures back: drain until the encoder says end.
    receivePackets(true);
  } catch (const std::exception& error) {
    report(std::string("closing output movie: ") + error.what());
  }
  if (av_write_trailer(mFormatContext) < 0) {
    report("failed to write the trailer of output movie " + inQuotes(mPath));
  }
  mHeaderWritten = false;
}

void OutputMovie::release() {
  const utils::FileSizeSignalHeldBack heldBack;
  av_frame_free(&mFrame);
  av_packet_free(&mPacket);
  avcodec_free_context(&mCodecContext);
  if (mFormatContext) {
    if (mFileOpened && avio_closep(&mFormatContext->pb) < 0) {
      report("failed to close output movie file " + inQuotes(mPath));
    }
    avformat_free_context(mFormatContext);
    mFormatContext = nullptr;
  }
  mFileOpened = false;
  mStream = nullptr;
  mConverter.reset();
}

}  // namespace marquelle::core::ffmpeg
