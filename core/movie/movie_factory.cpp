/*
 * Decides from what a name is on disk which kind of movie to build, and turns failures into
 * exceptions or texts. makeMovie sends a directory to makeMovieFromFiles, which sends a single
 * plain file back; both test for a directory before handing a name on, so the calls do not circle.
 * Files go through an ffmpeg::InputMovie into a MovieImpl, directories and lists into an
 * ImageSequenceMovie. checkMovieFiles and isMovieFile open the source, keep the answer and drop
 * the movie.
 */
#include "core/movie/movie_factory.h"

#include <algorithm>
#include <filesystem>

#include "core/exception/exception.h"
#include "core/ffmpeg/input_movie.h"
#include "core/movie/image_sequence_movie.h"
#include "core/movie/image_sequence_track.h"
#include "core/movie/movie_impl.h"
#include "core/utils/path_grammar.h"
#include "core/utils/sequence_files.h"
#include "core/utils/sequence_pattern.h"

namespace marquelle::core::movie {
namespace {

using core::exception::Exception;

bool isDirectory(const std::string& name) {
  std::error_code error;
  // The error_code overload does not throw: a name that is missing or cannot be examined counts as
  // no directory.
  return std::filesystem::is_directory(name, error);
}

void report(const std::string& message, std::string* errorText) {
  if (errorText) *errorText = message;
}

// Every listed name follows the one pattern.
bool isFileSequence(const std::vector<std::string>& names, const std::string& spec) {
  std::regex expression;
  // An empty list needs its own refusal, because all_of is true for it.
  if (names.empty() || !utils::makeSequenceRegex(spec, expression)) return false;
  int number = 0;
  return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
    return utils::matchFrameNumber(name, expression, number);
  });
}

}  // namespace

std::unique_ptr<Movie> makeMovie(const std::string& name,
                                 std::unique_ptr<TrackConfiguration> videoConfiguration,
                                 std::unique_ptr<TrackConfiguration> audioConfiguration,
                                 std::string* errorText) {
  if (isDirectory(name)) return makeMovieFromFiles({name}, true, nullptr);
  ffmpeg::InputMovie::Configuration settings;
  // The video entry is added even without a configuration, whereas audio gets an entry only when
  // the caller configures it.
  settings.mVideoTracks.push_back(toTrackSettings(videoConfiguration.get()));
  if (audioConfiguration) settings.mAudioTracks.push_back(toTrackSettings(audioConfiguration.get()));
  videoConfiguration.reset();
  audioConfiguration.reset();
  auto input = std::make_unique<ffmpeg::InputMovie>(name, settings);
  if (!input->getVideoTracks().empty()) return std::make_unique<MovieImpl>(std::move(input));
  input.reset();
  const std::string message = "no decodable video track in movie file \"" + name + "\"";
  if (!errorText) throw Exception(message);
  *errorText = message;
  return nullptr;
}

std::unique_ptr<Movie> makeMovie(const std::string& name, std::string* errorText) {
  return makeMovie(name, nullptr, nullptr, errorText);
}

std::unique_ptr<Movie> makeMovieFromFiles(const std::vector<std::string>& files, bool throwOnError,
                                          std::string* errorText) {
  if (files.empty()) {
    report("no movie files specified", errorText);
    if (throwOnError) throw Exception("no files specified");
    return nullptr;
  }
  if (files.size() == 1 && isDirectory(files.front())) {
    const std::string& directory = files.front();
    const std::vector<std::string> images = findImageFiles(directory);
    const std::string spec = utils::sequencePatternOfFiles(images);
    if (!spec.empty() && isFileSequence(images, spec))
      return makeImageSequenceMovie(directory, spec, errorText);
    report("not a valid list of image files", errorText);
    if (throwOnError) throw Exception("list of files is not a valid sequence of images");
    return nullptr;
  }
  // For a single file errorText alone decides how missing video is reported: given, the result is
  // null even when throwOnError is true; null, makeMovie throws.
  if (files.size() == 1) return makeMovie(files.front(), errorText);
  return std::make_unique<ImageSequenceMovie>(files);
}

std::unique_ptr<Movie> makeImageSequenceMovie(const std::string& directory,
                                              const std::string& fileSpec,
                                              std::string* errorText) {
  const std::string path = utils::genericPath(directory);
  std::error_code error;
  // A check that fails gives false as well, so it ends in the same exception as a missing
  // directory.
  if (std::filesystem::exists(path, error))
    return std::make_unique<ImageSequenceMovie>(path, fileSpec);
  const std::string message =
      "image sequence movie directory \"" + utils::fileName(path) + "\" does not exist";
  report(message, errorText);
  throw Exception(message);
}

std::string checkMovieFiles(const std::vector<std::string>& files) {
  std::string result;
  try {
    // A failure arrives either as stored text or as an exception, as when the container cannot be
    // opened; the exception's words replace whatever was stored.
    makeMovieFromFiles(files, false, &result);
  } catch (const std::exception& e) {
    result = e.what();
  }
  return result;
}

bool isMovieFile(const std::string& name, std::string* codecDescription) {
  try {
    // Opens the container without building a MovieImpl, so the checks made when that sets up its
    // track play no part in the answer.
    ffmpeg::InputMovie movie(name);
    if (movie.getVideoTracks().empty()) return false;
    if (codecDescription) *codecDescription = movie.getVideoTracks().front()->getCodecLongName();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool isDirectoryPath(const std::string& name) { return isDirectory(utils::genericPath(name)); }

}  // namespace marquelle::core::movie
