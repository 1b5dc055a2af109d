/*
 * Moves FFmpeg packets into shared handles and gives the cost a queue counts for each.
 */
#include "core/ffmpeg/packet.h"

#include <new>

extern "C" {
#include <libavcodec/packet.h>
}

namespace marquelle::core::ffmpeg {

Packet Packet::take(AVPacket& source) {
  AVPacket* packet = av_packet_alloc();
  if (!packet) throw std::bad_alloc();
  av_packet_move_ref(packet, &source);
  Packet result;
  // av_packet_free takes the address of a pointer and nulls it, so the deleter passes its own
  // copy.
  result.mPacket.reset(packet, [](AVPacket* p) { av_packet_free(&p); });
  return result;
}

bool Packet::hasData() const { return mPacket && mPacket->data && mPacket->size > 0; }

int Packet::size() const { return mPacket ? mPacket->size : 0; }

std::uint64_t packetCost(const Packet& packet) {
  const int size = packet.size();
  // An end-of-stream packet costs 64, one with 1000 bytes 1064.
  return 64 + static_cast<std::uint64_t>(size > 0 ? size : 0);
}

}  // namespace marquelle::core::ffmpeg
