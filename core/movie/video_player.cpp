/*
 * Creates the player and does the arithmetic on frame ranges, where findNextFrame uses Range::next
 * inside a range and crosses to the following range itself.
 */
#include "core/movie/video_player.h"

#include <sstream>

#include "core/movie/video_player_impl.h"

namespace marquelle::core::movie {

std::unique_ptr<VideoPlayer> VideoPlayer::create(Movie& movie, Callback callback) {
  return std::make_unique<VideoPlayerImpl>(movie, std::move(callback));
}

bool VideoPlayer::Range::next(int frame, int& nextFrame) const {
  // nextFrame is left untouched when the answer is false.
  if (frame == last) return false;
  nextFrame = frame + 1;
  return true;
}

bool VideoPlayer::findNextFrame(const Ranges& ranges, int frame, int& nextFrame) {
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (!ranges[i].contains(frame)) continue;
    // With [1, 3] and [7, 9], frame 2 leads to 3, frame 3 to 7, and frame 9 to false.
    if (ranges[i].next(frame, nextFrame)) return true;
    if (i + 1 == ranges.size()) return false;
    nextFrame = ranges[i + 1].first;
    return true;
  }
  return false;
}

int VideoPlayer::countFrames(const Ranges& ranges) {
  int count = 0;
  // Both ends count, so [1, 3] adds 3; a frame held by two ranges counts twice.
  for (const Range& range : ranges) count += range.last - range.first + 1;
  return count;
}

std::string VideoPlayer::formatRanges(const Ranges& ranges) {
  std::ostringstream text;
  for (const Range& range : ranges) text << range << ' ';
  return text.str();
}

VideoPlayer::Ranges VideoPlayer::rangesFromSequence(const sequence::Sequence& sequence,
                                                    int offset) {
  Ranges ranges;
  for (const auto& [first, last] : sequence.getRanges(offset)) ranges.push_back({first, last});
  return ranges;
}

std::ostream& operator<<(std::ostream& out, const VideoPlayer::Range& range) {
  return out << '[' << range.first << ", " << range.last << ']';
}

}  // namespace marquelle::core::movie
