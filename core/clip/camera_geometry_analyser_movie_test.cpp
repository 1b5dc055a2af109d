// The analyser on movie files: the synthetic nodal clip written as PNG files, encoded from them by
// Debian's ffmpeg as users' footage mostly comes (compressed, the colour subsampled), and measured
// through the movie file's decoder and converter. The movies must be measured about as well as
// the same frames as PNG files.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/analyser/frame_pair_driver.h"
#include "core/clip/camera_geometry_analyser.h"
#include "core/movie/movie_factory.h"
#include "testing/footage_encodings.h"
#include "testing/indexed_movies.h"
#include "testing/nodal_accuracy.h"
#include "testing/temporary_directory.h"
#include "testing/wait.h"

namespace marquelle::core::clip {
namespace {

using Analyser = CameraGeometryAnalyser;

// The clip's fitted focal length against the truth, relative.
constexpr double kFocalLengthTolerance = 0.003;
// The reprojection RMS against that of the PNG files. Compression alone (H.264 at crf 20 without
// subsampled colour, 4:4:4) measures at 3.6 times the PNG files' 0.008 px, and the subsampled
// movies at 2.2 to 3.6 times: their colour costs nothing beyond their compression.
constexpr double kRmsAgainstPng = 5.0;

// The clip's figures as measured from the movie; every pair must be measured.
testing::ClipAccuracy measure(movie::Movie& movie) {
  const testing::NodalClipSpec spec = testing::footageClip();
  const int frameCount = static_cast<int>(spec.poses.size());
  Analyser::ToolSet tools;
  tools.mNumberOfThreads = 4;
  tools.mPairPause = 0.0;
  std::vector<int> frames;
  for (int f = 1; f <= frameCount; ++f) frames.push_back(f);
  Analyser analyser(movie, sequence::Sequence(0, frameCount - 1),
                    analyser::makeFrameRegions(movie, frames), tools);
  std::mutex mutex;
  bool ended = false;
  analyser.start([&](const analyser::RotationProgress& progress) {
    if (progress.mState < 4) return;
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
  });
  EXPECT_TRUE(testing::waitUntil(
      [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return ended;
      },
      900.0));
  analyser.wait();
  const AnalysisResults& results = analyser.getResults();
  EXPECT_EQ(5, analyser.getState()) << results.getFailuresText();
  EXPECT_EQ(static_cast<std::size_t>(frameCount - 1), results.getInterFrameRotations().size());
  return testing::measureClip(spec, results.getInterFrameRotations(), true);
}

TEST(CameraGeometryAnalyserOnMovies, MeasuresCompressedSubsampledFootageAsItsFrames) {
  const testing::TemporaryDirectory directory;
  const std::string folder = directory.path().string();
  testing::writeClip(testing::footageClip(), folder, "frame");
  const std::unique_ptr<movie::Movie> png =
      movie::makeImageSequenceMovie(folder, "frame%04d.png", nullptr);
  ASSERT_NE(nullptr, png);
  // The fit's error is negative when the pairs gave no valid fit.
  const testing::ClipAccuracy reference = measure(*png);
  EXPECT_GE(reference.mFittedFocalLengthError, 0.0);
  EXPECT_LE(reference.mFittedFocalLengthError, kFocalLengthTolerance);

  for (const testing::FootageEncoding& encoding : testing::footageEncodings()) {
    SCOPED_TRACE(encoding.mName);
    const testing::ProgramRun run =
        testing::runProgram(testing::footageEncodingCommand(encoding, folder));
    ASSERT_EQ(0, run.exitCode) << run.errors;
    const std::unique_ptr<movie::Movie> movie = movie::makeMovie(folder + "/" + encoding.mFileName);
    ASSERT_NE(nullptr, movie);
    const testing::ClipAccuracy accuracy = measure(*movie);
    EXPECT_GE(accuracy.mFittedFocalLengthError, 0.0);
    EXPECT_LE(accuracy.mFittedFocalLengthError, kFocalLengthTolerance);
    EXPECT_LE(accuracy.mReprojection.rms(), kRmsAgainstPng * reference.mReprojection.rms())
        << "PNG files: " << reference.mReprojection.rms() << " px";
  }
}

}  // namespace
}  // namespace marquelle::core::clip
