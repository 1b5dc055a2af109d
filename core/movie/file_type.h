#pragma once

// The file types the program offers: a fixed table of image types read and written through the
// scene-graph image plug-ins, and the movie container formats of the FFmpeg build. Every call
// builds its list anew; all functions are safe on any thread.

#include <ostream>
#include <string>
#include <vector>

namespace marquelle::core::movie {

class FileType {
 public:
  FileType() = default;
  // A null name, description or extension array leaves that field empty; the array ends with a
  // null pointer.
  FileType(const char* name, const char* description, const char* const* extensions);
  FileType(std::string name, std::string description, std::vector<std::string> extensions);

  // Whether the extension of the file name's last path component (slash or back slash) belongs to
  // the type, compared in lower case; a name without an extension, or ending in a dot, matches
  // nothing.
  bool matches(const std::string& fileName) const;
  // "name: description: ext1 ext2 " (every extension followed by a blank).
  std::string describe() const;

  std::string name;
  std::string description;
  std::vector<std::string> extensions;  // lower case, without the dot, in table order
};

std::ostream& operator<<(std::ostream& stream, const FileType& type);

// The readable image types, in table order. JPEG 2000 is not offered: Debian's scene-graph
// library has no plug-in for it.
std::vector<FileType> getSupportedImageTypes();
// The readable image types that can also be written (without gif, pic and tga).
std::vector<FileType> getWritableImageTypes();
// Every extension of the writable types once, in order of first appearance.
std::vector<std::string> getSupportedImageExtensions();
// The writable extensions offered in output dialogs: without rgba, inta, pgm, pbm, ppm and bw.
std::vector<std::string> getImageFileFilters();

// The movie container formats offered for movie files, and every input and output format of the
// FFmpeg build (name, long name and extensions of each).
std::vector<FileType> getSupportedMovieTypes();
std::vector<FileType> getMovieInputTypes();
std::vector<FileType> getMovieOutputTypes();

}  // namespace marquelle::core::movie
