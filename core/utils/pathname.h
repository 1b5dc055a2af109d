#pragma once

// The path type in which the project keeps the names of movies, images and directories, and the
// computation of the relative texts under which a project stores them, so that a project moved
// together with its media still finds them. Paths are read in the grammar of path_grammar.h.
//
// Pathname values are plain and may be copied between threads. The serialization base is
// process-wide and unguarded: it is set and read only on the thread that saves or loads a project.

#include <iosfwd>
#include <string>
#include <vector>

namespace marquelle::core::utils {

class Pathname {
 public:
  Pathname() = default;
  explicit Pathname(std::string text) : mText(std::move(text)) {}

  // Persistence fills path names from the plain strings of older project files.
  Pathname& operator=(const std::string& text) {
    mText = text;
    return *this;
  }

  bool operator==(const Pathname& other) const { return mText == other.mText; }
  bool operator!=(const Pathname& other) const { return mText != other.mText; }

  // The text exactly as it was given: a Pathname never normalises.
  std::string string() const { return mText; }

  // Sets the directory against which stored paths are made relative. The empty text clears it;
  // a directory becomes the base as given; an existing file sets its directory. A path that does
  // not exist leaves the previous base in place and returns false, so a caller that ignores the
  // result would store paths relative to an older project: check it.
  [[nodiscard]] static bool setSerializationBase(const std::string& path);
  static const std::string& serializationBase();

  // The longest chain of leading elements that all paths share, rebuilt as a path. When it is not
  // empty, every entry is reduced to its relative part below that root. Throws
  // core::exception::Exception when an entry's text does not begin with the rebuilt root (a
  // doubled separator inside the shared part, or all entries ending in the same slash).
  static std::string commonRoot(std::vector<std::string>& paths);

 private:
  std::string mText;
};

std::ostream& operator<<(std::ostream& out, const Pathname& path);

// The text of file relative to the directory base ("../media/a.mov"), or file exactly as passed
// when the two share no root (other drive, other case, one relative and one absolute).
std::string relativePath(const std::string& base, const std::string& file);

// relativePath, unless the text it gives, joined to base as given, would not reach file because
// base or a directory on the way is a symbolic link (the system takes ".." from where the link
// points): then the text between the folders the links lead to, with file's own last element
// kept as named. Paths that are not both absolute go to relativePath alone; throws as it does.
std::string resolvedRelativePath(const std::string& base, const std::string& file);

// The one directory that holds every file, with each entry reduced to its file name; the empty
// text, list unchanged, when the files lie in different directories or have no directory.
std::string commonDirectory(std::vector<std::string>& files);

// directory / name for each name, in order.
std::vector<std::string> prependDirectory(const std::string& directory,
                                          const std::vector<std::string>& names);

// The name placed in the directory of path.
std::string siblingPath(const std::string& path, const std::string& name);

}  // namespace marquelle::core::utils
