#include "core/movie/movie_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/thread/thread.hpp>

#include "core/image/image.h"
#include "core/movie/frame_info_text.h"
#include "core/movie/movie_factory.h"
#include "core/movie/video_track.h"
#include "core/movie/video_track_impl.h"
#include "testing/background_thread.h"
#include "testing/exception_expectations.h"
#include "testing/encoded_movies.h"
#include "testing/indexed_movies.h"
#include "testing/temporary_directory.h"
#include "testing/wait.h"

namespace marquelle::core::movie {
namespace {

using marquelle::testing::expectThrowsMessage;
using marquelle::testing::MovieFixture;

constexpr int kFrames = 120;

// The movies of this program, each made once.
const std::string& movieNamed(const std::string& name) {
  using namespace marquelle::testing;
  if (name == parMovieFixture().name) return encodedMovie(parMovieFixture(), 30);
  if (name != "raw.h264" && name != "raw.m4v")
    return encodedMovie(standardMovieFixture(name), kFrames);
  static TemporaryDirectory directory;
  static std::map<std::string, std::string> streams;
  auto found = streams.find(name);
  if (found == streams.end())
    found = streams.emplace(name, writeRawStream(directory.path().string(), name.substr(3))).first;
  return found->second;
}

MovieImpl& asImpl(Movie& movie) { return dynamic_cast<MovieImpl&>(movie); }

int currentIndex(VideoTrack& track) {
  return marquelle::testing::readFrameIndex(track.getRedPlane(), track.getGreenPlane(),
                                            track.getBluePlane(), track.getWidth(),
                                            track.getHeight());
}

// One step of a walk through a movie: the frame gone to, and whether reaching it took a seek.
struct SeekStep {
  int frame;
  bool seeks;
};

// Goes to each step's frame in turn from frame 10: every step must show its frame, seeking only
// where the step says; a frame past the end is refused.
void walkMovie(const std::string& path, const std::vector<SeekStep>& steps) {
  auto movie = makeMovie(path);
  MovieImpl& impl = asImpl(*movie);
  ASSERT_TRUE(movie->gotoFrame(10));
  for (const auto& step : steps) {
    const int before = impl.getSeekCount();
    ASSERT_TRUE(movie->gotoFrame(step.frame)) << step.frame;
    EXPECT_EQ(step.frame, currentIndex(movie->getVideoTrack()));
    EXPECT_EQ(step.seeks, impl.getSeekCount() > before) << "to frame " << step.frame;
  }
  EXPECT_FALSE(movie->gotoFrame(kFrames + 1));
}

TEST(MovieImpl, GotoFrameDecodesForwardWithinThirtyFramesAndSeeksOtherwise) {
  walkMovie(movieNamed("mp4-h264"),
            {{10, false}, {40, false}, {71, true}, {50, true}, {51, false}, {49, true},
             {79, false}, {110, true}, {1, true}, {31, false}});
}

// H.264 with a key frame every 60 frames (1, 61): a frame further on in the group of pictures of
// the present one is reached by decoding forward, however far, since a seek would decode from the
// same key frame again; a frame past the group's end is sought.
TEST(MovieImpl, GotoFrameDecodesForwardToAnyFrameOfThePresentGroupOfPictures) {
  static const MovieFixture longGroups{"mp4-h264-gop60",
                                       "clip-gop60.mp4",
                                       {"-c:v", "libx264", "-preset", "veryfast", "-g", "60",
                                        "-keyint_min", "60", "-sc_threshold", "0", "-pix_fmt",
                                        "yuv420p"},
                                       true,
                                       60};
  walkMovie(marquelle::testing::encodedMovie(longGroups, kFrames),
            {{55, false}, {58, false}, {100, true}, {62, true}, {110, false}, {20, true},
             {59, false}});
}

// A Motion JPEG movie of the indexed frames: every picture decodes on its own.
const std::string& motionJpegMovie() {
  static const marquelle::testing::MovieFixture fixture{
      "avi-mjpeg", "clip.avi", {"-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj420p"}, false, 1};
  return marquelle::testing::encodedMovie(fixture, kFrames);
}

TEST(MovieImpl, IntraOnlyMoviesSeekToEveryFrameButTheNext) {
  walkMovie(motionJpegMovie(), {{10, false}, {11, false}, {13, true}, {40, true}, {39, true},
                                {40, false}, {1, true}, {2, false}, {120, true}});
}

// A clone takes its movie's calibration instead of measuring again: it must count, time and
// reach every frame as a movie opened afresh does, also where the calibration measured the frame
// count (elementary streams) or found bidirectional pictures.
TEST(MovieImpl, ClonesCountTimeAndReachFramesAsTheirMovie) {
  for (const std::string name :
       {"raw.h264", "raw.m4v", "avi-mpeg4-bframes", "mp4-h264", "mpg-mpeg2"}) {
    SCOPED_TRACE(name);
    auto movie = makeMovie(movieNamed(name));
    // The original has moved since it opened: the clone starts from the file, as it did.
    ASSERT_TRUE(movie->gotoFrame(50));
    const std::unique_ptr<Movie> clone = movie->clone();
    VideoTrack& original = movie->getVideoTrack();
    VideoTrack& track = clone->getVideoTrack();
    EXPECT_EQ(original.getFrameCount(), track.getFrameCount());
    EXPECT_EQ(original.getFrameRate(), track.getFrameRate());
    EXPECT_EQ(original.getDecodeDelay(), track.getDecodeDelay());
    EXPECT_EQ(original.getTimeOfFrame(77), track.getTimeOfFrame(77));
    for (int frame : {5, 100, 3, 60, 61, 1, kFrames}) {
      ASSERT_TRUE(clone->gotoFrame(frame)) << frame;
      EXPECT_EQ(frame, currentIndex(track)) << frame;
      EXPECT_EQ(frame, track.getFrameNumber()) << frame;
    }
    // An inexact seek lands where the movie's own lands (its keyframe, for most of them).
    EXPECT_EQ(movie->seekToFrame(20, false), clone->seekToFrame(20, false));
    EXPECT_EQ(original.getFrameNumber(), track.getFrameNumber());
    EXPECT_EQ(currentIndex(original), currentIndex(track));
  }
}

// The planes copied or written straight from the decoded picture are the frame view's, whether
// the view was made before or not, into a picture of the frame's size or of another.
TEST(MovieImpl, FramePlanesCopiedAreTheFrameViewsPlanes) {
  const auto expectSame = [](const image::ImageView<const float, 3>& expected,
                             const image::Image<float, 3>& copied) {
    ASSERT_EQ(expected.width(), copied.width());
    ASSERT_EQ(expected.height(), copied.height());
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
          ASSERT_EQ(expected.at(x, y)[p], copied.view().at(x, y)[p])
              << "pixel " << x << ", " << y << " plane " << p;
  };
  for (const std::string& path : {motionJpegMovie(), movieNamed("mp4-h264")}) {
    SCOPED_TRACE(path);
    auto movie = makeMovie(path);
    VideoTrack& track = movie->getVideoTrack();
    image::Image<float, 3> before;
    image::Image<float, 3> after(3, 2);
    image::Image<float, 3> written;
    image::Image<float, 3> writtenAfter(3, 2);
    const auto write = [&track](image::Image<float, 3>& picture) {
      const VideoTrack::PlanesWriter writer = track.writeFramePlanes();
      ASSERT_TRUE(writer.mWrite);
      picture.assign(writer.mWidth, writer.mHeight, writer.mWrite);
    };
    for (const int frame : {7, 8, 40}) {
      ASSERT_TRUE(movie->gotoFrame(frame));
      track.copyFramePlanesTo(before);
      write(written);
      const image::ImageView<const float, 3> view = track.getFrameView();
      track.copyFramePlanesTo(after);
      write(writtenAfter);
      expectSame(view, before);
      expectSame(view, after);
      expectSame(view, written);
      expectSame(view, writtenAfter);
      EXPECT_EQ(frame, marquelle::testing::readFrameIndex(before.view().plane(0),
                                                           before.view().plane(1),
                                                           before.view().plane(2),
                                                           before.width(), before.height()));
    }
  }
}

// A frame's held planes, converted on another thread once the track has decoded further or
// sought back, are the planes the frame had: the held picture is not the decoder's to overwrite.
TEST(MovieImpl, HeldPlanesAreTheFramesPlanesAfterTheTrackMovedOn) {
  for (const std::string& path : {motionJpegMovie(), movieNamed("mp4-h264")}) {
    SCOPED_TRACE(path);
    auto movie = makeMovie(path);
    VideoTrack& track = movie->getVideoTrack();
    // Planes made already are held as well as a decoded picture not yet converted.
    for (const bool viewed : {false, true}) {
      for (const auto& [frame, next] :
           std::vector<std::pair<int, int>>{{7, 8}, {40, 52}, {60, 3}}) {
        ASSERT_TRUE(movie->gotoFrame(frame));
        image::Image<float, 3> expected;
        track.copyFramePlanesTo(expected);
        if (viewed) track.getFrameView();
        const VideoTrack::HeldPlanes held = track.holdFramePlanes();
        ASSERT_TRUE(movie->gotoFrame(next));
        image::Image<float, 3> planes(3, 2);
        boost::thread converter([&] { held(planes); });
        converter.join();
        ASSERT_EQ(expected.width(), planes.width());
        ASSERT_EQ(expected.height(), planes.height());
        for (int p = 0; p < 3; ++p)
          for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
              ASSERT_EQ(expected.view().at(x, y)[p], planes.view().at(x, y)[p])
                  << "frame " << frame << " pixel " << x << ", " << y << " plane " << p;
        EXPECT_EQ(frame, marquelle::testing::readFrameIndex(planes.view().plane(0),
                                                            planes.view().plane(1),
                                                            planes.view().plane(2),
                                                            planes.width(), planes.height()));
      }
    }
  }
}

TEST(MovieImpl, ElementaryStreamsAreMeasuredAtOpen) {
  for (const std::string name : {"raw.h264", "raw.m4v"}) {
    SCOPED_TRACE(name);
    auto movie = makeMovie(movieNamed(name));
    VideoTrack& track = movie->getVideoTrack();
    EXPECT_NEAR(kFrames, track.getFrameCount(), 1);
    for (int frame : {5, 100, 3, 60}) {
      ASSERT_TRUE(movie->gotoFrame(frame)) << frame;
      EXPECT_EQ(frame, currentIndex(track)) << frame;
    }
  }
}

TEST(MovieImpl, DecodeDelayIsOneWithBidirectionalFramesOnly) {
  EXPECT_EQ(1, makeMovie(movieNamed("avi-mpeg4-bframes"))->getVideoTrack().getDecodeDelay());
  EXPECT_EQ(0, makeMovie(movieNamed("mpg-mpeg2"))->getVideoTrack().getDecodeDelay());
}

// Releases the track's packet wait again and again once the limit has passed, so that a fault
// that would leave getNextFrame waiting fails the test instead of hanging it.
class Watchdog {
 public:
  Watchdog(VideoTrack& track, double limitSeconds)
      : mThread([&track, limitSeconds] {
          boost::this_thread::sleep(boost::posix_time::milliseconds(
              static_cast<long>(limitSeconds * 1000)));
          for (;;) {
            track.interrupt();
            boost::this_thread::sleep(boost::posix_time::milliseconds(100));
          }
        }) {}

 private:
  marquelle::testing::BackgroundThread mThread;
};

TEST(MovieImpl, ReadingModeHandsFramesOutAndRefusesSeeks) {
  // A queue of a few frames keeps the reader waiting for room: with room for the whole file it
  // could reach the end, and stop running, before the seek below.
  auto movie = makeMovie(movieNamed("mpg-mpeg2"),
                         TrackConfiguration::create(32768, true, true, false, false, false),
                         nullptr, nullptr);
  VideoTrack& track = movie->getVideoTrack();
  const Watchdog watchdog(track, 60);
  movie->startReading();
  EXPECT_TRUE(movie->isReading());
  expectThrowsMessage([&] { movie->seekToFrame(5, true); }, "movie video track queue contention");
  expectThrowsMessage([&] { movie->decodeNextFrame(); }, "movie video track queue contention");
  for (int frame = 1; frame <= 20; ++frame) {
    ASSERT_EQ(frame, track.getNextFrame());
    ASSERT_EQ(frame, currentIndex(track));
  }
  movie->stopReading();
  EXPECT_FALSE(movie->isReading());
  movie->flush();
  ASSERT_TRUE(movie->seekToFrame(90, true));
  EXPECT_EQ(90, currentIndex(track));

  // Read to the end: frames up to the last, then the failure colour and -1.
  ASSERT_TRUE(movie->seekToFrame(110, true));
  movie->startReading();
  for (int frame = 111; frame <= kFrames; ++frame) ASSERT_EQ(frame, track.getNextFrame());
  EXPECT_EQ(-1, track.getNextFrame());
  EXPECT_FLOAT_EQ(0.6f, track.getRedPlane()[0]);
  EXPECT_FLOAT_EQ(0.2f, track.getGreenPlane()[0]);
  EXPECT_FLOAT_EQ(0.5f, track.getBluePlane()[0]);
  movie->stopReading();
}

TEST(MovieImpl, ReadingModeLastsAfterTheReaderHasReadTheWholeFile) {
  // With room for the whole file the reader thread reaches its end and ends; the movie is still
  // in reading mode until stopReading, and the frames it queued are still handed out.
  auto movie = makeMovie(movieNamed("mpg-mpeg2"));
  auto& track = dynamic_cast<VideoTrackImpl&>(movie->getVideoTrack());
  const Watchdog watchdog(track, 60);
  movie->startReading();
  ASSERT_TRUE(marquelle::testing::waitUntil(
      [&] { return track.getFfmpegTrack().getQueueLength() >= kFrames; }, 60.0));
  marquelle::testing::pause(0.3);  // the reader meets the end of the file and ends
  EXPECT_TRUE(movie->isReading());
  expectThrowsMessage([&] { movie->seekToFrame(5, true); }, "movie video track queue contention");
  for (int frame = 1; frame <= kFrames; ++frame) ASSERT_EQ(frame, track.getNextFrame());
  EXPECT_EQ(-1, track.getNextFrame());
  EXPECT_TRUE(movie->isReading());
  movie->stopReading();
  EXPECT_FALSE(movie->isReading());
  movie->flush();
  EXPECT_TRUE(movie->seekToFrame(5, true));
}

TEST(MovieImpl, ReadingStartsAgainAtAnyMomentAfterTheReaderHasReachedTheEnd) {
  // At the end of the file every run of the reader ends at once by itself, and on its way from
  // the end of the run to its wait for the next start it passes a state that refuses a start.
  // The cycles meet the reader at varying moments; a stop must leave it stopped and the next
  // start must start it wherever it was.
  auto movie = makeMovie(movieNamed("mpg-mpeg2"));
  ASSERT_TRUE(movie->seekToFrame(kFrames, true));
  for (int cycle = 0; cycle < 3000; ++cycle) {
    ASSERT_NO_THROW(movie->startReading()) << "cycle " << cycle;
    ASSERT_TRUE(movie->isReading());
    // From no wait up to a few dozen microseconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(cycle % 40);
    while (std::chrono::steady_clock::now() < until) {
    }
    ASSERT_NO_THROW(movie->stopReading()) << "cycle " << cycle;
    ASSERT_FALSE(movie->isReading());
  }
  // A seek is not refused afterwards: the reader has stopped.
  movie->flush();
  EXPECT_TRUE(movie->seekToFrame(5, true));
  EXPECT_EQ(5, currentIndex(movie->getVideoTrack()));
}

TEST(MovieImpl, AStoppedReaderCanBeInterrupted) {
  auto movie = makeMovie(movieNamed("mpg-mpeg2"));
  movie->startReading();
  movie->stopReading();
  movie->flush();
  // Nothing is queued any more: without a reader the track would wait; the interrupt ends it.
  movie->getVideoTrack().interrupt();
  EXPECT_TRUE(movie->gotoFrame(2));
}

TEST(MovieImpl, ATruncatedMovieReadsWhatItHasAndEnds) {
  const std::string truncated =
      marquelle::testing::writeTruncatedCopy(movieNamed("avi-mpeg4-bframes"), 0.5);
  auto movie = makeMovie(truncated);
  int frames = 0;
  while (movie->decodeNextFrame() && frames < 1000) {
    ++frames;
    ASSERT_EQ(frames, movie->getVideoTrack().getFrameNumber());
  }
  EXPECT_GT(frames, 20);
  EXPECT_LT(frames, kFrames);
  EXPECT_FALSE(movie->gotoFrame(kFrames));
  EXPECT_TRUE(movie->gotoFrame(10));
}

TEST(MovieImpl, DescriptionsAndFrameInfo) {
  auto movie = makeMovie(movieNamed("mp4-h264-aac"));
  EXPECT_NE(std::string::npos, movie->describe().find("2 tracks in file, 1 track decodable"));
  EXPECT_EQ(std::filesystem::path(movieNamed("mp4-h264-aac")).filename().string(),
            movie->getDisplayName());
  EXPECT_EQ(std::filesystem::path(movieNamed("mp4-h264-aac")).parent_path().string(),
            movie->getDirectory());
  const VideoDescriptor descriptor = movie->getVideoDescriptor();
  EXPECT_EQ(320, descriptor.mFrameWidth);
  EXPECT_EQ(240, descriptor.mFrameHeight);
  EXPECT_DOUBLE_EQ(25.0, descriptor.mFrameRate);
  EXPECT_DOUBLE_EQ(320.0 / 240.0, descriptor.mFrameAspectRatio);
  EXPECT_FALSE(movie->setVideoDescriptor(descriptor));

  ASSERT_TRUE(movie->gotoFrame(1));
  const FrameInfo info = movie->getVideoTrack().getFrameInfo();
  EXPECT_EQ(1, info.mFrameNumber);
  EXPECT_TRUE(info.mKeyframe);
  EXPECT_EQ(ffmpeg::Decompressor::IntraFrame, info.mFrameType);
  const std::string text = formatFrameInfo(info);
  EXPECT_EQ(0u, text.find("Frame number:      1\nFrame time: 0\nPTS: ")) << text;
  EXPECT_NE(std::string::npos,
            text.find("\nKeyframe: yes\nFrame type: Intra\nInterlaced: no, pixel aspect ratio: 1"
                      "\nframe rpt: 0"))
      << text;
  EXPECT_EQ('0', text.back());
}

TEST(FrameInfoText, SevenLinesWithTheTopFieldOnlyWhenInterlaced) {
  const FrameInfo info(12, false, true, true, 1.1, 0.44, 15000, 12000,
                       ffmpeg::Decompressor::BidirectionalFrame, 1);
  EXPECT_EQ(
      "Frame number:     12\nFrame time: 0.44\nPTS: 15000 DTS: 12000\nKeyframe: no\n"
      "Frame type: Bidirectional\nInterlaced: yes, top field 1st: yes, pixel aspect ratio: 1.1\n"
      "frame rpt: 1",
      formatFrameInfo(info));
}

TEST(MovieImpl, WidePixelsAreWidenedToSquarePixels) {
  auto movie = makeMovie(movieNamed(marquelle::testing::parMovieFixture().name));
  VideoTrack& track = movie->getVideoTrack();
  EXPECT_NEAR(1.1, track.getPixelAspectRatio(), 1e-9);
  ASSERT_TRUE(movie->gotoFrame(7));
  const auto square = track.getSquarePixelFrameView();
  EXPECT_EQ(352, square.width());  // floor(1.1 × 320 + 0.5)
  EXPECT_EQ(240, square.height());
  EXPECT_EQ(square.plane(0), track.getSquarePixelFrameView().plane(0));  // made once per frame
  std::vector<float> red(square.plane(0), square.plane(0) + 352 * 240);
  std::vector<float> green(square.plane(1), square.plane(1) + 352 * 240);
  std::vector<float> blue(square.plane(2), square.plane(2) + 352 * 240);
  EXPECT_EQ(7, marquelle::testing::readFrameIndex(red.data(), green.data(), blue.data(), 352, 240));
  EXPECT_EQ(320, track.getFrameView().width());
}

// The float planes and the packed RGB picture of a frame carry the same levels whichever is asked
// for first, also when frames go by whose packed picture nobody asked for; and the packed picture
// of a frame is the same byte for byte however the frames before it were read.
TEST(MovieImpl, FloatPlanesAndPackedRgbAgreeWhicheverIsAskedFirst) {
  const std::string& path = movieNamed("mp4-h264");
  auto planesFirst = makeMovie(path);
  auto rgbOnly = makeMovie(path);
  VideoTrack& track = planesFirst->getVideoTrack();
  const std::size_t pixels = static_cast<std::size_t>(track.getWidth()) * track.getHeight();
  // Frames 1 to 3 as planes alone, 4 packed first, 5 planes first, 6 packed alone.
  for (int frame = 1; frame <= 6; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(planesFirst->gotoFrame(frame));
    ASSERT_TRUE(rgbOnly->gotoFrame(frame));
    const unsigned char* reference = rgbOnly->getVideoTrack().getRgbData();
    std::vector<float> planes;
    const auto copyPlanes = [&] {
      for (float* plane : {track.getRedPlane(), track.getGreenPlane(), track.getBluePlane()})
        planes.insert(planes.end(), plane, plane + pixels);
    };
    if (frame == 4) {
      const std::vector<unsigned char> rgb(track.getRgbData(), track.getRgbData() + 3 * pixels);
      EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), reference));
    }
    if (frame != 6) copyPlanes();
    if (frame < 4) continue;
    const unsigned char* rgb = track.getRgbData();
    ASSERT_TRUE(std::equal(rgb, rgb + 3 * pixels, reference));
    if (frame == 6) continue;
    int differing = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
      for (std::size_t c = 0; c < 3; ++c) {
        if (planes[c * pixels + i] != static_cast<float>(rgb[3 * i + c] / 255.0)) ++differing;
      }
    }
    EXPECT_EQ(0, differing);
    EXPECT_EQ(frame, currentIndex(track));
  }
}

TEST(MovieImpl, ACloneReadsOnItsOwn) {
  auto movie = makeMovie(movieNamed("mpg-mpeg2"));
  ASSERT_TRUE(movie->gotoFrame(50));
  auto clone = movie->clone();
  EXPECT_EQ(movie->getFileName(), clone->getFileName());
  ASSERT_TRUE(clone->gotoFrame(3));
  EXPECT_EQ(3, currentIndex(clone->getVideoTrack()));
  EXPECT_EQ(50, currentIndex(movie->getVideoTrack()));
  clone.reset();
  ASSERT_TRUE(movie->decodeNextFrame());
  EXPECT_EQ(51, currentIndex(movie->getVideoTrack()));
}

}  // namespace
}  // namespace marquelle::core::movie
