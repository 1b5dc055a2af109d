/*
 * Decodes encoded test movies and checks the number, time, type and pixels of the pictures that
 * come out. SynchronousDecoder joins a movie, its reader, a Decompressor and a Converter on one
 * thread: next() fills the track's queue and converts until a picture appears. Two parameterized
 * tests run over the standard fixtures, the second comparing two such decoders that differ in
 * thread count. The others cover motion marking, type names and deinterlace(), the last on
 * hand-made frames without a movie.
 */
#include "core/ffmpeg/decompressor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "core/ffmpeg/converter.h"
#include "core/ffmpeg/input_movie.h"
#include "core/ffmpeg/sample_reader.h"
#include "testing/encoded_movies.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace marquelle::core::ffmpeg {
namespace {

using marquelle::testing::MovieFixture;

constexpr int kFrames = 120;
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The tests compare against the same constants that are passed here, so picture counts and row
// sizes follow when one is changed.
const std::string& fixturePath(const MovieFixture& fixture) {
  return marquelle::testing::encodedMovie(fixture, kFrames, kWidth, kHeight);
}

// Decodes on the calling thread: packets are read into the queue only when the decoder needs one.
struct SynchronousDecoder {
  explicit SynchronousDecoder(const std::string& path,
                              const InputMovie::Configuration& configuration =
                                  InputMovie::Configuration::getDefault())
      : movie(path, configuration),
        reader(movie),
        decompressor(*movie.getVideoTracks().at(0)),
        converter(decompressor, AV_PIX_FMT_RGB24) {}

  // The next picture as packed RGB, or null at the end.
  const Picture* next() {
    bool stopped = false;
    for (;;) {
      VideoTrack& track = *movie.getVideoTracks().at(0);
      // Converting waits for a packet when the queue is empty, and on this single thread nobody
      // else would supply one. So a packet is read first whenever the queue has run out.
      if (track.getQueueLength() > 0) {
        if (const Picture* picture = converter.convertAvailable(stopped)) return picture;
        // A null picture alone does not mean the end: the decoder may just need more packets. Only
        // a drained decoder or an interrupted wait ends the movie here.
        if (decompressor.isDrained() || stopped) return nullptr;
      } else if (!reader.readNext() && track.getQueueLength() == 0) {
        // The queue is checked again after a failed read, because whatever it still holds has to
        // reach the decoder before the movie counts as finished.
        return nullptr;
      }
    }
  }

  // The index comes from the pixels and owes nothing to time stamps, so it can confirm the number
  // that the decompressor worked out.
  int index(const Picture& picture) const {
    // The converter's rows are padded; copy them to packed rows.
    std::vector<std::uint8_t> rgb(kWidth * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(&rgb[y * kWidth * 3], picture.data[0] + y * picture.linesize[0], kWidth * 3);
    return marquelle::testing::readFrameIndex(rgb.data(), kWidth, kHeight);
  }

  // Members are built in this order and destroyed in reverse. The reader and the decompressor
  // refer to the movie and the converter to the decompressor, so each must come after what it
  // uses.
  InputMovie movie;
  SampleReader reader;
  Decompressor decompressor;
  Converter converter;
};

class DecompressorFixtures : public ::testing::TestWithParam<MovieFixture> {};

TEST_P(DecompressorFixtures, SequentialPicturesAreNumberedByTheirDisplayIndex) {
  SynchronousDecoder decoder(fixturePath(GetParam()));
  int count = 0;
  bool sawB = false;
  while (const Picture* picture = decoder.next()) {
    ++count;
    // Three counts must agree: the loop's own, the number derived from the time stamp, and the
    // index in the pixels. A dropped, repeated or reordered picture breaks at least one equality.
    ASSERT_EQ(count, decoder.decompressor.getFrameNumber()) << "picture " << count;
    ASSERT_EQ(count, decoder.index(*picture)) << "picture " << count;
    if (count == 1) {
      // The first picture's own time stamp becomes the origin, so its time is exactly zero
      // whatever stamp the stream starts with.
      EXPECT_DOUBLE_EQ(0.0, decoder.decompressor.getFrameTime());
    }
    sawB = sawB || decoder.decompressor.getFrameType() == Decompressor::BidirectionalFrame;
  }
  EXPECT_EQ(kFrames, count);
  // Equality checks both directions: a fixture declared without B pictures must not show one
  // either.
  EXPECT_EQ(GetParam().hasBFrames, sawB);
  // next() also returns null when reading ends with an empty queue; this makes sure that the
  // decoder was really drained.
  EXPECT_TRUE(decoder.decompressor.isDrained());
}

// A decoder on threads of its own gives each picture as the caller's thread alone decodes it:
// the same pixels under the same number, in the same order, to the end of the stream.
TEST_P(DecompressorFixtures, ThreadsOfTheDecoderGiveThePicturesOfOneThread) {
  const auto decodingOn = [](int threads) {
    auto configuration = InputMovie::Configuration::getDefault();
    for (TrackSettings& video : configuration.mVideoTracks) video.mDecoderThreads = threads;
    return configuration;
  };
  SynchronousDecoder alone(fixturePath(GetParam()), decodingOn(1));
  SynchronousDecoder threaded(fixturePath(GetParam()), decodingOn(4));
  int count = 0;
  for (;;) {
    const Picture* expected = alone.next();
    const Picture* got = threaded.next();
    // Both decoders must run out on the same call. Otherwise one would have lost or added a
    // picture.
    ASSERT_EQ(expected != nullptr, got != nullptr) << "after picture " << count;
    if (!expected) break;
    ++count;
    ASSERT_EQ(alone.decompressor.getFrameNumber(), threaded.decompressor.getFrameNumber());
    // Only the visible bytes of each row are compared, since the padding after them carries no
    // picture content.
    for (int y = 0; y < kHeight; ++y)
      ASSERT_EQ(0, std::memcmp(expected->data[0] + y * expected->linesize[0],
                               got->data[0] + y * got->linesize[0], kWidth * 3))
          << "picture " << count << " row " << y;
  }
  EXPECT_EQ(kFrames, count);
}

INSTANTIATE_TEST_SUITE_P(Standard, DecompressorFixtures,
                         ::testing::ValuesIn(marquelle::testing::standardMovieFixtures()),
                         marquelle::testing::FixtureTestName());

TEST(Decompressor, MotionVectorsAreMarkedOnlyWhenAsked) {
  const MovieFixture& mpeg2 = marquelle::testing::standardMovieFixture("mpg-mpeg2");
  auto marking = InputMovie::Configuration::getDefault();
  marking.mVideoTracks[0].mShowMotionP = true;
  SynchronousDecoder plain(fixturePath(mpeg2));
  SynchronousDecoder marked(fixturePath(mpeg2), marking);
  int markedPixels = 0;
  for (int frame = 1; frame <= 6; ++frame) {
    ASSERT_TRUE(plain.next());
    ASSERT_TRUE(marked.next());
    const AVFrame& a = *plain.decompressor.getPicture();
    // Both pointers lead to the decompressors' own frames, whose content is replaced by the next
    // decoding, so the comparison is finished within this pass.
    const AVFrame& b = *marked.decompressor.getPicture();
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const int before = a.data[0][y * a.linesize[0] + x];
        const int after = b.data[0][y * b.linesize[0] + x];
        // A line drawn over a pixel that is already 255 leaves no difference and is not counted.
        if (before == after) continue;
        ASSERT_EQ(255, after);
        // With only mShowMotionP set, lines belong in P pictures alone, so an intra picture must
        // come out unchanged.
        ASSERT_NE(Decompressor::IntraFrame, marked.decompressor.getFrameType());
        ++markedPixels;
      }
  }
  // Without this lower bound the test would also pass if nothing had been drawn.
  EXPECT_GT(markedPixels, 100);
}

TEST(Decompressor, FrameTypeNames) {
  EXPECT_EQ("Intra", Decompressor::getFrameTypeName(1));
  EXPECT_EQ("Bidirectional", Decompressor::getFrameTypeName(3));
  EXPECT_EQ("BI type", Decompressor::getFrameTypeName(7));
  // 0 and 8 lie just outside the named range of 1 to 7 and come back as decimal text.
  EXPECT_EQ("0", Decompressor::getFrameTypeName(0));
  EXPECT_EQ("8", Decompressor::getFrameTypeName(8));
}

TEST(Deinterlace, InnerLinesBlendWithTheirNeighboursAndOtherFormatsStay) {
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = 4;
  frame->height = 6;
  ASSERT_EQ(0, av_frame_get_buffer(frame, 0));
  // Luma lines alternate 0 and 200, as two fields of different content would.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x) frame->data[0][y * frame->linesize[0] + x] = y % 2 ? 200 : 0;
  // Chroma of a 4x6 picture in this format is 2x3, which leaves one inner line in each plane.
  for (int plane = 1; plane < 3; ++plane)
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 2; ++x) frame->data[plane][y * frame->linesize[plane] + x] = 128;
  deinterlace(*frame);
  const int expected[6] = {0, 100, 100, 100, 100, 200};
  for (int y = 0; y < 6; ++y) EXPECT_EQ(expected[y], frame->data[0][y * frame->linesize[0]]) << y;
  // A flat area keeps its value: (128 + 256 + 128 + 2) >> 2 = 128.
  EXPECT_EQ(128, frame->data[1][frame->linesize[1]]);
  av_frame_free(&frame);

  AVFrame* packed = av_frame_alloc();
  packed->format = AV_PIX_FMT_RGB24;
  packed->width = 2;
  packed->height = 4;
  ASSERT_EQ(0, av_frame_get_buffer(packed, 0));
  for (int y = 0; y < 4; ++y) packed->data[0][y * packed->linesize[0]] = y % 2 ? 200 : 0;
  deinterlace(*packed);
  // RGB24 is not planar, so the picture is left alone; blending would have turned this 200 into
  // 100.
  EXPECT_EQ(200, packed->data[0][packed->linesize[0]]);
  av_frame_free(&packed);
}

}  // namespace
}  // namespace marquelle::core::ffmpeg
