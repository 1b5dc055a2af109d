/*
 * Checks how a track fills in a stream's missing timing, converts between frame numbers and times,
 * and queues packets, all on streams built in memory, without a movie file. Each test sets the
 * stream's fields before making a track, because the constructor opens the decoder and settles the
 * timing from them, writing corrected values back into the same stream. The queue tests then call
 * the track directly, and use a background thread where a call has to block.
 */
#include "core/ffmpeg/movie_track.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

#include "core/ffmpeg/time_stamps.h"
#include "testing/background_thread.h"
#include "testing/exception_expectations.h"
#include "testing/wait.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace marquelle::core::ffmpeg {
namespace {

using marquelle::testing::expectThrowsMessage;

// A container with one raw-video stream, made in memory: its timing fields are set by each test
// before the track is made.
class StreamFixture {
 public:
  // The context has no input format, so computeTiming skips its early return for durations
  // estimated from time stamps. That matters because a zeroed estimation method reads as exactly
  // that kind. With the time base of 1/1000, the tick values in the tests are milliseconds.
  StreamFixture() : mContext(avformat_alloc_context()) {
    mStream = avformat_new_stream(mContext, nullptr);
    mStream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    mStream->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
    mStream->codecpar->format = AV_PIX_FMT_RGB24;
    mStream->codecpar->width = 16;
    mStream->codecpar->height = 8;
    mStream->time_base = {1, 1000};
  }
  // Frees the stream along with the container. A track keeps a plain pointer to the stream, so
  // each fixture is declared before its tracks and outlives them.
  ~StreamFixture() { avformat_free_context(mContext); }

  AVStream* stream() const { return mStream; }
  AVFormatContext* context() const { return mContext; }

  // The movie pointer may be null here because the track only stores it. Each call makes a new
  // track on the same stream, which therefore starts from any timing an earlier track wrote back.
  std::unique_ptr<VideoTrack> track(int queueSize = 4096, bool required = true) {
    return std::make_unique<VideoTrack>(
        nullptr, mContext, mStream,
        TrackSettings(true, queueSize, required, false, false, false, false));
  }

 private:
  AVFormatContext* mContext;
  AVStream* mStream;
};

// A packet with size bytes of zeros.
Packet packetOf(int size) {
  AVPacket* raw = av_packet_alloc();
  EXPECT_EQ(0, av_new_packet(raw, size));
  Packet packet = Packet::take(*raw);
  av_packet_free(&raw);
  return packet;
}

// Two of the three values yield the third: 250 frames at 25 fps give 10000 ticks, 250 frames in 10
// s give 25 fps, and 4 s at 25 fps give 100 frames. The average rate stays unset, so the check of
// the count against the duration plays no part.
TEST(MovieTrackTiming, MissingPartsAreWorkedOutFromTheOthers) {
  const struct {
    const char* what;
    std::int64_t frames;
    std::int64_t durationTicks;  // time base 1/1000
    AVRational rate;
    bool valid;
    // Read only where valid is true; in the other rows getFrameCount throws.
    int frameCount;
    double duration;
    double frameRate;
  } cases[] = {
      {"all stated", 250, 10000, {25, 1}, true, 250, 10.0, 25.0},
      {"no duration", 250, AV_NOPTS_VALUE, {25, 1}, true, 250, 10.0, 25.0},
      {"no rate", 250, 10000, {0, 1}, true, 250, 10.0, 25.0},
      {"no frame count", 0, 4000, {25, 1}, true, 100, 4.0, 25.0},
      {"a rate of 1000 is no rate", 0, 4000, {1000, 1}, false, -1, 4.0, 1000.0},
      {"neither count nor rate", 0, 4000, {0, 1}, false, -1, 4.0, 0.0},
      {"only a count", 250, AV_NOPTS_VALUE, {0, 1}, false, -1, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreamFixture fixture;
    fixture.stream()->nb_frames = c.frames;
    fixture.stream()->duration = c.durationTicks;
    fixture.stream()->r_frame_rate = c.rate;
    auto track = fixture.track();
    ASSERT_TRUE(track->hasCodec());
    EXPECT_EQ(c.valid, track->isTimingValid());
    EXPECT_DOUBLE_EQ(c.duration, track->getDuration());
    EXPECT_DOUBLE_EQ(c.frameRate, track->getFrameRate());
    if (c.valid) {
      EXPECT_EQ(c.frameCount, track->getFrameCount());
    } else {
      expectThrowsMessage([&] { track->getFrameCount(); },
                          "move track not valid, one or more of frame count, frame rate and "
                          "track duration are undetermined");
    }
  }
}

// With no duration on the stream, 2 s from the container become 2000 ticks and, at 25 fps, 50
// frames. The limit of 36000 s is exclusive, and 35999 s still give 35999 * 25 = 899975 frames.
TEST(MovieTrackTiming, TheContainerDurationStandsInUnlessGuessedFromTheBitRateOrPastTenHours) {
  const struct {
    const char* what;
    std::int64_t microseconds;
    AVDurationEstimationMethod method;
    bool valid;
    int frameCount;
  } cases[] = {
      {"stated", 2 * AV_TIME_BASE, AVFMT_DURATION_FROM_STREAM, true, 50},
      {"guessed from the bit rate", 2 * AV_TIME_BASE, AVFMT_DURATION_FROM_BITRATE, false, -1},
      {"just under ten hours", 35999 * std::int64_t{AV_TIME_BASE}, AVFMT_DURATION_FROM_STREAM, true,
       899975},
      // A WebM header whose duration says 1e9 ms.
      {"a million seconds", 1000000 * std::int64_t{AV_TIME_BASE}, AVFMT_DURATION_FROM_STREAM,
       false, -1},
      {"negative", -2 * AV_TIME_BASE, AVFMT_DURATION_FROM_STREAM, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreamFixture fixture;
    fixture.stream()->duration = AV_NOPTS_VALUE;
    fixture.stream()->r_frame_rate = {25, 1};
    fixture.context()->duration = c.microseconds;
    fixture.context()->duration_estimation_method = c.method;
    auto track = fixture.track();
    EXPECT_EQ(c.valid, track->isTimingValid());
    if (c.valid) {
      EXPECT_EQ(c.frameCount, track->getFrameCount());
    }
  }
}

TEST(MovieTrackTiming, AHeaderCountBeyondTheDurationFollowsTheDuration) {
  // A truncated avi keeps the frame count of the whole movie in its header.
  StreamFixture fixture;
  // 2.4 s at an average of 25 fps make 60 frames. The stated 120 is off by 60, more than the
  // tolerance of max(1, 1% of 120) = 1.2, so the count becomes 60.
  fixture.stream()->nb_frames = 120;
  fixture.stream()->duration = 2400;
  fixture.stream()->r_frame_rate = {25, 1};
  fixture.stream()->avg_frame_rate = {25, 1};
  EXPECT_EQ(60, fixture.track()->getFrameCount());
  // A variable-rate stream whose nominal rate is above its average keeps its count.
  StreamFixture variable;
  // The average rate decides: 4 s * 30 = 120 matches the header, while the nominal 60 fps would
  // have given 240.
  variable.stream()->nb_frames = 120;
  variable.stream()->duration = 4000;
  variable.stream()->r_frame_rate = {60, 1};
  variable.stream()->avg_frame_rate = {30, 1};
  EXPECT_EQ(120, variable.track()->getFrameCount());
}

TEST(MovieTrackTiming, FramesAndTimesMapBothWays) {
  StreamFixture fixture;
  fixture.stream()->nb_frames = 100;
  fixture.stream()->duration = 4000;
  fixture.stream()->r_frame_rate = {25, 1};
  auto track = fixture.track();
  EXPECT_EQ(1, track->getFrameAtTime(0.0));
  EXPECT_DOUBLE_EQ(0.0, track->getTimeOfFrame(1));
  EXPECT_DOUBLE_EQ(0.04 * 9, track->getTimeOfFrame(10));
  // A frame past the count gets the start of the last frame, 3.96 s, not a time beyond it.
  EXPECT_DOUBLE_EQ(4.0 - 0.04, track->getTimeOfFrame(101));
  EXPECT_DOUBLE_EQ(0.04 * 9 + 0.016, track->getLateTimeOfFrame(10));
  EXPECT_DOUBLE_EQ(0.04 * 9 - 0.016, track->getEarlyTimeOfFrame(10));
  // Early and late times lie 0.4 of a frame interval from the start, within the half interval
  // getFrameAtTime allows. For frame 10 the sums are 8.6 + 1.5 = 10.1 and 9.4 + 1.5 = 10.9, both
  // giving 10.
  for (int frame = 1; frame <= 100; ++frame) {
    ASSERT_EQ(frame, track->getFrameAtTime(track->getTimeOfFrame(frame)));
    ASSERT_EQ(frame, track->getFrameAtTime(track->getLateTimeOfFrame(frame)));
    ASSERT_EQ(frame, track->getFrameAtTime(track->getEarlyTimeOfFrame(frame)));
  }
  // The average rate is unset, so the new count is kept as given and not recomputed from the
  // duration.
  track->setTiming(50, 1.0);
  EXPECT_EQ(50, track->getFrameCount());
  EXPECT_DOUBLE_EQ(1.0, track->getDuration());
}

TEST(MovieTrackTiming, TimesOutsideTheMovieGiveFrameNumbersWithinTheLimit) {
  StreamFixture fixture;
  fixture.stream()->nb_frames = 100;
  fixture.stream()->duration = 4000;
  fixture.stream()->r_frame_rate = {25, 1};
  auto track = fixture.track();
  const double infinity = std::numeric_limits<double>::infinity();
  const struct {
    double seconds;
    int frame;
  } cases[] = {{1e300, kFrameNumberLimit},
               {infinity, kFrameNumberLimit},
               {-1e300, -kFrameNumberLimit},
               {-infinity, -kFrameNumberLimit},
               {std::nan(""), 0},
               {4e9, kFrameNumberLimit},
               {-0.01, 1},
               {-0.1, -1}};
  for (const auto& c : cases) EXPECT_EQ(c.frame, track->getFrameAtTime(c.seconds)) << c.seconds;
  // A stream whose duration reads as zero: every time is infinitely many frames long.
  fixture.stream()->duration = 0;
  // The duration is read from the stream on each call, so the change counts although the track
  // already exists; the frame count stays 100.
  EXPECT_EQ(kFrameNumberLimit, track->getFrameAtTime(1.0));
  EXPECT_EQ(-kFrameNumberLimit, track->getFrameAtTime(-1.0));
  EXPECT_EQ(0, track->getFrameAtTime(0.0));  // 0 / 0
}

TEST(MovieTrack, ADecoderThatCannotBeFoundFailsOnlyARequiredTrack) {
  StreamFixture fixture;
  fixture.stream()->codecpar->codec_id = AV_CODEC_ID_NONE;
  expectThrowsMessage([&] { fixture.track(4096, true); }, "failed to find decoder: 0");
  auto optional = fixture.track(4096, false);
  EXPECT_FALSE(optional->hasCodec());
  EXPECT_EQ("no codec loaded", optional->getCodecName());
  // The null check comes before loadCodec, which reads the stream's codec parameters.
  expectThrowsMessage([] { VideoTrack(nullptr, nullptr, nullptr, TrackSettings()); },
                      "No stream in MovieTrack constructor");
}

TEST(MovieTrackQueue, PacketsCostTheirSizePlus64AndAnOversizedOneGrowsTheQueue) {
  StreamFixture fixture;
  auto track = fixture.track(1000);
  EXPECT_EQ(64u, packetCost(Packet()));
  EXPECT_TRUE(track->enqueue(packetOf(436), true, false));  // 500 bytes
  EXPECT_TRUE(track->enqueue(packetOf(436), true, false));  // 1000: full
  EXPECT_FALSE(track->enqueue(packetOf(1), true, false));   // dropped
  EXPECT_EQ(2, track->getQueueLength());
  // Force takes effect only with dropWhenFull false, since enqueue tests dropWhenFull first.
  EXPECT_TRUE(track->enqueue(packetOf(1), false, true));  // forced beyond the capacity
  EXPECT_EQ(3, track->getQueueLength());
  track->flush();
  EXPECT_EQ(0, track->getQueueLength());

  // A packet of 30 MiB on a queue of 20 MiB raises the capacity to it.
  auto video = fixture.track(20971520);
  EXPECT_TRUE(video->enqueue(packetOf(31457280), false, false));
  EXPECT_EQ(31457280u + 64u, video->getQueue().maxSize());
  EXPECT_FALSE(video->queueHoldsNoData());
  // Beyond 256 MiB the queue refuses.
  try {
    video->enqueue(packetOf(268435456), false, false);
    ADD_FAILURE() << "a packet above 256 MiB was queued";
  } catch (const core::exception::Exception& e) {
    // Position 0 means that the message starts with this text.
    EXPECT_EQ(0u, std::string(e.what()).find("message too big"));
  }
}

TEST(MovieTrackQueue, TakingReportsEndOfStreamInterruptionAndTheFirstPacketAfterAFlush) {
  StreamFixture fixture;
  auto track = fixture.track();
  Packet packet;
  // Both flags start opposite to the values expected of them, so a call that left them untouched
  // would fail the test.
  bool stopped = true;
  bool first = false;
  track->enqueue(packetOf(10), false, false);
  track->pushEndOfStream();
  EXPECT_TRUE(track->queueHoldsNoData() == false);
  EXPECT_TRUE(track->getNextPacket(packet, stopped, first));
  EXPECT_TRUE(first);
  EXPECT_EQ(10, packet.size());
  // The end-of-stream packet is still queued, but it carries no data and does not count here.
  EXPECT_TRUE(track->queueHoldsNoData());
  EXPECT_FALSE(track->getNextPacket(packet, stopped, first));
  // This flag tells the end of the stream from an interrupted wait, as getNextPacket returns false
  // for both.
  EXPECT_FALSE(stopped);
  EXPECT_FALSE(first);
  EXPECT_TRUE(packet.isEndOfStream());

  // A taker waiting on the empty queue is released by interrupt.
  std::atomic<bool> result{true};
  std::atomic<bool> wasStopped{false};
  marquelle::testing::BackgroundThread taker([&] {
    Packet p;
    bool s = false;
    bool f = false;
    result = track->getNextPacket(p, s, f);
    wasStopped = s;
  });
  // Interrupt wakes only threads already waiting, so one sent before the taker blocks would be
  // lost and the taker would wait on.
  ASSERT_TRUE(marquelle::testing::waitUntil(
      [&] { return track->getQueue().poppersWaiting() == 1; }));
  track->interrupt();
  ASSERT_TRUE(taker.joinWithin());
  EXPECT_FALSE(result);
  EXPECT_TRUE(wasStopped);
}

TEST(MovieTrackQueue, AReaderWaitingOnAFullQueueQueuesAfterTheFlush) {
  StreamFixture fixture;
  auto track = fixture.track(1000);
  // 936 + 64 fills the capacity of 1000 exactly, so the reader's packet, costing 564, has to wait.
  ASSERT_TRUE(track->enqueue(packetOf(936), false, false));
  std::atomic<bool> queued{false};
  marquelle::testing::BackgroundThread reader([&] {
    queued = track->enqueue(packetOf(500), false, false);
  });
  ASSERT_TRUE(marquelle::testing::waitUntil(
      [&] { return track->getQueue().pushersWaiting() == 1; }));
  EXPECT_FALSE(queued);
  // Flush holds pushes back until it has found the queue empty. Without that, the woken reader
  // could queue its packet before the check, and flush would throw.
  track->flush();
  ASSERT_TRUE(reader.joinWithin());
  EXPECT_TRUE(queued);
  EXPECT_EQ(1, track->getQueueLength());
  Packet packet;
  bool stopped = false;
  bool first = false;
  ASSERT_TRUE(track->getNextPacket(packet, stopped, first));
  EXPECT_TRUE(first);
  EXPECT_EQ(500, packet.size());
}

}  // namespace
}  // namespace marquelle::core::ffmpeg
