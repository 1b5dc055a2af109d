#include "core/ffmpeg/decompressor.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/diagnostics/logger.h"
#include "core/exception/exception.h"
#include "core/ffmpeg/library_guard.h"
#include "core/ffmpeg/movie_track.h"
#include "core/ffmpeg/packet.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/motion_vector.h>
#include <libavutil/pixdesc.h>
}

namespace marquelle::core::ffmpeg {
namespace {

const LibraryGuard decompressorLibraryGuard;

// A stream that marks no keyframes is decoded from wherever a seek lands after this many packets.
constexpr int kMaxPacketsSkipped = 600;

core::diagnostics::Logger& ffmpegLogger() {
  static core::diagnostics::Logger* logger = core::diagnostics::getLogger("core.ffmpeg.ffmpeg");
  return *logger;
}

// The logging context through which packets are dumped: FFmpeg prints "[packet @ 0x...]".
const char* packetItemName(void*) { return "packet"; }
const AVClass kPacketClass = {"Decompressor", packetItemName, nullptr, LIBAVUTIL_VERSION_INT};
struct PacketLogContext {
  const AVClass* avClass = &kPacketClass;
};

void dumpPacket(const AVPacket& packet, const AVStream& stream) {
  if (ffmpegLogger().getLevel() != core::diagnostics::level::FineDetail) return;
  PacketLogContext context;
  av_pkt_dump_log2(&context, AV_LOG_DEBUG, &packet, 0, const_cast<AVStream*>(&stream));
}

// Marks the decoder's motion vectors in the luma plane, as the codec view of the player shows
// them: a white line from where each block comes from to where it lands.
void drawMotionVectors(AVFrame& picture, const TrackSettings& settings) {
  const AVFrameSideData* data = av_frame_get_side_data(&picture, AV_FRAME_DATA_MOTION_VECTORS);
  if (!data || !picture.data[0]) return;
  const bool predicted = picture.pict_type == AV_PICTURE_TYPE_P;
  const bool bidirectional = picture.pict_type == AV_PICTURE_TYPE_B;
  const auto* vectors = reinterpret_cast<const AVMotionVector*>(data->data);
  const std::size_t count = data->size / sizeof(AVMotionVector);
  for (std::size_t i = 0; i < count; ++i) {
    const AVMotionVector& vector = vectors[i];
    const bool forward = vector.source < 0;
    const bool shown = (predicted && forward && settings.mShowMotionP) ||
                       (bidirectional && forward && settings.mShowMotionBForward) ||
                       (bidirectional && !forward && settings.mShowMotionBBackward);
    if (!shown) continue;
    // A line by steps along its longer axis, clipped to the picture.
    const int x0 = vector.src_x, y0 = vector.src_y, x1 = vector.dst_x, y1 = vector.dst_y;
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int s = 0; s <= steps; ++s) {
      const int x = steps ? x0 + (x1 - x0) * s / steps : x0;
      const int y = steps ? y0 + (y1 - y0) * s / steps : y0;
      if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) continue;
      picture.data[0][static_cast<std::ptrdiff_t>(y) * picture.linesize[0] + x] = 255;
    }
  }
}

// The error of a decoder that refused a packet or failed to give a picture.
core::exception::Exception decodeFailure(const MovieTrack& track) {
  return core::exception::Exception("Decode failure from codec \"" + track.getCodecName() + "\"");
}

}  // namespace

Decompressor::Decompressor(MovieTrack& track)
    : mTrack(track),
      mStartPts(AV_NOPTS_VALUE),
      mTimestamp(AV_NOPTS_VALUE),
      mLastPacketDts(AV_NOPTS_VALUE),
      mPicture(av_frame_alloc()) {
  if (!mPicture) throw std::bad_alloc();
}

Decompressor::~Decompressor() { av_frame_free(&mPicture); }

void Decompressor::reset() {
  mFrameNumber = -1;
  mDrained = false;
  mAwaitKeyFrame = true;
  mPacketsSkipped = 0;
}

Decompressor::Received Decompressor::receive() {
  AVCodecContext* context = mTrack.getCodecContext();
  if (!context) return Received::End;
  const int result = avcodec_receive_frame(context, mPicture);
  if (result == 0) {
    numberPicture();
    return Received::Picture;
  }
  if (result == AVERROR(EAGAIN)) return Received::NeedPacket;
  if (result == AVERROR_EOF) {
    mDrained = true;
    return Received::End;
  }
  throw decodeFailure(mTrack);
}

void Decompressor::send(const Packet& packet, bool endOfStream) {
  AVCodecContext* context = mTrack.getCodecContext();
  int result = 0;
  if (endOfStream) {
    result = avcodec_send_packet(context, nullptr);
  } else {
    mLastPacketDts = packet.get()->dts;
    dumpPacket(*packet.get(), *mTrack.getStream());
    result = avcodec_send_packet(context, packet.get());
  }
  // EOF: the decoder was drained already and takes nothing before the next flush.
  if (result < 0 && result != AVERROR_EOF && result != AVERROR(EAGAIN))
    throw decodeFailure(mTrack);
}

bool Decompressor::takePacket(bool& stopped) {
  Packet packet;
  bool firstAfterFlush = false;
  const bool hasContent = mTrack.getNextPacket(packet, stopped, firstAfterFlush);
  if (stopped) return false;
  // After a flush the decoder takes packets again even when it had been drained.
  if (firstAfterFlush) mDrained = false;
  if (mDrained) return false;
  if (!hasContent && !packet.isEndOfStream()) return true;  // an empty packet: nothing to decode
  if (hasContent && mAwaitKeyFrame) {
    // After a seek decoding starts at a keyframe: some demuxers land on any packet, and the
    // pictures predicted from what came before it would be garbage with plausible numbers.
    const bool key = (packet.get()->flags & AV_PKT_FLAG_KEY) != 0;
    if (!key && ++mPacketsSkipped <= kMaxPacketsSkipped) return true;
    mAwaitKeyFrame = false;
  }
  send(packet, !hasContent);
  return true;
}

bool Decompressor::decodeNext(bool& stopped, int* frameNumber, double* frameTime) {
  stopped = false;
  for (;;) {
    const Received received = receive();
    if (received == Received::End) return false;
    if (received == Received::Picture) break;
    if (!takePacket(stopped)) return false;
  }
  if (frameNumber) *frameNumber = mFrameNumber;
  if (frameTime) *frameTime = mFrameTime;
  return true;
}

bool Decompressor::decodeAvailable(bool& stopped, int* frameNumber, double* frameTime) {
  stopped = false;
  Received received = receive();
  if (received == Received::NeedPacket) {
    if (!takePacket(stopped)) return false;
    received = receive();
  }
  if (received != Received::Picture) return false;
  if (frameNumber) *frameNumber = mFrameNumber;
  if (frameTime) *frameTime = mFrameTime;
  return true;
}

void Decompressor::numberPicture() {
  const TrackSettings& settings = mTrack.getSettings();
  const bool showMotion = settings.showsMotion();
  if ((mPicture->interlaced_frame || showMotion) && av_frame_make_writable(mPicture) >= 0) {
    if (mPicture->interlaced_frame) deinterlace(*mPicture);
    if (showMotion) drawMotionVectors(*mPicture, settings);
  }
  mPts = mPicture->pts;
  mDts = mPicture->pkt_dts;
  mTimestamp = mPicture->best_effort_timestamp;
  // A stream whose first picture has no time stamp is numbered by counting from then on.
  if (mTimestamp == AV_NOPTS_VALUE && mStartPts == AV_NOPTS_VALUE) mTrack.setHasTimestamps(false);
  const bool stamped = mTimestamp != AV_NOPTS_VALUE && mTrack.hasTimestamps();
  if (stamped && mStartPts == AV_NOPTS_VALUE) mStartPts = mTimestamp;
  if (stamped) {
    mFrameTime = mTrack.ticksToSeconds(mTimestamp - mStartPts);
    if (mTrack.isTimingValid()) {
      mFrameNumber = mTrack.getFrameAtTime(mFrameTime);
      return;
    }
  }
  if (mTrack.hasTimestamps() && mTrack.isTimingValid() && mFrameNumber <= 0 &&
      mLastPacketDts != AV_NOPTS_VALUE && mStartPts != AV_NOPTS_VALUE) {
    // A picture without time stamp right after a seek: a held-back picture drained at the end
    // of a stream whose packets carry decode times only (avi). Reordering shows a picture as
    // many frames after its decode time as the decoder holds back.
    const int reorder = std::max(mTrack.getCodecContext()->has_b_frames, 0);
    mFrameNumber = mTrack.getFrameAtTime(mTrack.ticksToSeconds(mLastPacketDts - mStartPts)) +
                   reorder;
    mFrameTime = mTrack.getTimeOfFrame(mFrameNumber);
    return;
  }
  // Counted from the last reset: for streams without time stamps every seek returns to the
  // start, and a stream whose timing is still being measured is read from its start.
  mFrameNumber = mFrameNumber > 0 ? mFrameNumber + 1 : 1;
  if (!stamped) {
    const double rate = mTrack.getFrameRate();
    mFrameTime = rate > 0 ? (mFrameNumber - 1) / rate : 0.0;
  }
}

bool Decompressor::isKeyFrame() const { return mPicture->key_frame != 0; }

Decompressor::FrameType Decompressor::getFrameType() const {
  const int type = mPicture->pict_type;
  return type >= IntraFrame && type <= BiFrame ? static_cast<FrameType>(type) : NoFrameType;
}

int Decompressor::getRepeatCount() const { return mPicture->repeat_pict; }

bool Decompressor::isInterlaced() const { return mPicture->interlaced_frame != 0; }

bool Decompressor::isTopFieldFirst() const { return mPicture->top_field_first != 0; }

std::string Decompressor::getFrameTypeName(int type) {
  static const char* const names[] = {"Intra",           "Predicted",           "Bidirectional",
                                      "Sprite with GMC", "Switching Intra",     "Switching Predicted",
                                      "BI type"};
  if (type >= 1 && type <= 7) return names[type - 1];
  return std::to_string(type);
}

void deinterlace(AVFrame& picture) {
  const AVPixFmtDescriptor* descriptor =
      av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
  if (!descriptor || !(descriptor->flags & AV_PIX_FMT_FLAG_PLANAR) ||
      (descriptor->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) ||
      descriptor->comp[0].depth != 8)
    return;
  std::vector<std::uint8_t> previous;
  std::vector<std::uint8_t> current;
  for (int plane = 0; plane < 4 && picture.data[plane]; ++plane) {
    const bool chroma = plane == 1 || plane == 2;
    const int width = chroma ? AV_CEIL_RSHIFT(picture.width, descriptor->log2_chroma_w)
                             : picture.width;
    const int height = chroma ? AV_CEIL_RSHIFT(picture.height, descriptor->log2_chroma_h)
                              : picture.height;
    if (height < 3) continue;
    const int stride = picture.linesize[plane];
    std::uint8_t* data = picture.data[plane];
    // Each inner line becomes a quarter of each neighbour and half of itself, read from the
    // lines as they were.
    previous.assign(data, data + width);
    for (int y = 1; y + 1 < height; ++y) {
      std::uint8_t* line = data + static_cast<std::ptrdiff_t>(y) * stride;
      const std::uint8_t* next = line + stride;
      current.assign(line, line + width);
      for (int x = 0; x < width; ++x)
        line[x] = static_cast<std::uint8_t>((previous[x] + 2 * current[x] + next[x] + 2) >> 2);
      previous.swap(current);
    }
  }
}

}  // namespace marquelle::core::ffmpeg
