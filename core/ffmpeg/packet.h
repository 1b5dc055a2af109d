#pragma once

// One compressed packet of a stream, as it travels from the packet reader through a track's queue
// to the decoder. A Packet is a shared handle: copies refer to the same FFmpeg packet, whose data
// is freed when the last copy goes, so a queue that discards packets frees them too. The
// end-of-stream packet has no data.

#include <cstdint>
#include <memory>

#include "core/threads/message_queue.h"

extern "C" {
struct AVPacket;
}

namespace marquelle::core::ffmpeg {

class Packet {
 public:
  // The end-of-stream packet.
  Packet() = default;
  // Takes over the content of the packet, which is left blank (av_packet_move_ref).
  static Packet take(AVPacket& source);

  AVPacket* get() const { return mPacket.get(); }
  // Data pointer not null and size positive.
  bool hasData() const;
  bool isEndOfStream() const { return !mPacket; }
  int size() const;

 private:
  std::shared_ptr<AVPacket> mPacket;
};

// Queue bytes of one packet: 64 plus its data size.
std::uint64_t packetCost(const Packet& packet);

// A queue grows to take one packet larger than its capacity up to this cost.
constexpr std::uint64_t kPacketGrowthLimit = 268435456;  // 256 MiB

}  // namespace marquelle::core::ffmpeg

namespace marquelle::core::threads {

template <>
struct MessageTraits<ffmpeg::Packet> {
  static std::uint64_t messageSize(const ffmpeg::Packet& packet) {
    return ffmpeg::packetCost(packet);
  }
  static constexpr std::uint64_t growthLimit = ffmpeg::kPacketGrowthLimit;
};

}  // namespace marquelle::core::threads
