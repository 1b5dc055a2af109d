#pragma once

// Opening footage: from a name or a list of names, decide whether the source is a movie file, a
// directory of numbered images or a list of image files, and make the matching Movie. Failures
// are exceptions, or messages for the caller to show where a function takes an error text.
// Every function may run on any thread; each movie it returns belongs to the caller.

#include <memory>
#include <string>
#include <vector>

#include "core/movie/movie.h"
#include "core/movie/track_configuration.h"

namespace marquelle::core::movie {

// A movie file, or the image sequence of a directory. The configurations are used and dropped.
// A file without decodable video throws "no decodable video track in movie file \"name\"", or
// stores that text in errorText and returns null when one is given; the container's own open
// failures always throw.
std::unique_ptr<Movie> makeMovie(const std::string& name,
                                 std::unique_ptr<TrackConfiguration> videoConfiguration,
                                 std::unique_ptr<TrackConfiguration> audioConfiguration,
                                 std::string* errorText);
std::unique_ptr<Movie> makeMovie(const std::string& name, std::string* errorText = nullptr);

// No names, a directory without a numbered image sequence: a message in errorText (when given)
// and an exception when throwOnError, else null. One name opens as makeMovie does; two or more
// are a list of image files.
std::unique_ptr<Movie> makeMovieFromFiles(const std::vector<std::string>& files, bool throwOnError,
                                          std::string* errorText);

// Throws "image sequence movie directory \"name\" does not exist" (also stored in errorText).
std::unique_ptr<Movie> makeImageSequenceMovie(const std::string& directory,
                                              const std::string& fileSpec,
                                              std::string* errorText);

// Empty when the files make a movie, else the reason.
std::string checkMovieFiles(const std::vector<std::string>& files);

// Whether the file opens with a decodable video track; its codec's long name goes to
// codecDescription when given.
bool isMovieFile(const std::string& name, std::string* codecDescription = nullptr);

bool isDirectoryPath(const std::string& name);

}  // namespace marquelle::core::movie
