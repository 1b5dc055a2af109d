/*
 * Splits paths into elements, compares them from the front and rebuilds relative text from what is
 * left. relativePath rests on commonRoot, and resolvedRelativePath starts from the text
 * relativePath gives and asks the file system only when both paths are absolute. The serialization
 * base is one string for the whole process, written by setSerializationBase and handed out by
 * reference.
 */
#include "core/utils/pathname.h"

#include <filesystem>
#include <ostream>

#include "core/exception/exception.h"
#include "core/utils/path_grammar.h"

namespace marquelle::core::utils {
namespace {

// A function-local static is built on first use, so the base can be used even by static
// initialisers that run early.
std::string& baseStorage() {
  static std::string base;
  return base;
}

}  // namespace

bool Pathname::setSerializationBase(const std::string& path) {
  if (path.empty()) {
    baseStorage().clear();
    return true;
  }
  const std::filesystem::path native(genericPath(path));
  if (!std::filesystem::exists(native)) return false;
  if (std::filesystem::is_directory(native)) {
    baseStorage() = path;
    return true;
  }
  // What exists but is no directory hands over to its parent: /p/a.mqp makes /p the base.
  return setSerializationBase(parentDirectory(path));
}

const std::string& Pathname::serializationBase() { return baseStorage(); }

std::string Pathname::commonRoot(std::vector<std::string>& paths) {
  std::vector<std::vector<std::string>> elements;
  elements.reserve(paths.size());
  for (const auto& path : paths) elements.push_back(pathElements(path));

  std::string root;
  // An empty list has no front element to read, so the loop must not start for it.
  for (std::size_t depth = 0; !elements.empty(); ++depth) {
    bool shared = true;
    for (const auto& list : elements) {
      // The front list is tested first, so its length is checked before its element is compared
      // with another list's.
      if (depth >= list.size() || list[depth] != elements.front()[depth]) {
        shared = false;
        break;
      }
    }
    if (!shared) break;
    root = appendPath(root, elements.front()[depth]);
  }
  if (root.empty()) return root;

  for (auto& path : paths) {
    const std::string g = genericPath(path);
    // The root is rebuilt from elements and may differ from the text, so the prefix is tested
    // before it is cut off. Entries ahead of a failing one are already shortened when this throws.
    exception::throwUnless(g.compare(0, root.size(), root) == 0,
                           "commonRoot - filename is not rooted by the result");
    path = relativePart(g.substr(root.size()));
  }
  return root;
}

std::ostream& operator<<(std::ostream& out, const Pathname& path) { return out << path.string(); }

std::string relativePath(const std::string& base, const std::string& file) {
  std::vector<std::string> pair{base, file};
  if (Pathname::commonRoot(pair).empty()) return file;
  std::string result = pair[1];
  // One ".." for each element the base has below the root: c:/proj/sub and c:/media/a.mov leave
  // proj/sub and media/a.mov, which gives ../../media/a.mov.
  for (const auto& element : pathElements(pair[0])) {
    // "." names the base itself (a trailing slash), so it climbs nothing.
    if (element != ".") result = appendPath("..", result);
  }
  return result;
}

std::string resolvedRelativePath(const std::string& base, const std::string& file) {
  const std::string lexical = relativePath(base, file);
  namespace fs = std::filesystem;
  const fs::path basePath(genericPath(base));
  const fs::path filePath(genericPath(file));
  if (lexical == file || !basePath.is_absolute() || !filePath.is_absolute()) return lexical;
  // The directories as the system reaches them, the last element kept as named: ".." climbs
  // from where a link points, not from the link's name.
  std::error_code error;
  const auto reached = [&error](const fs::path& path) {
    return fs::weakly_canonical(path.parent_path(), error) / path.filename();
  };
  // Both calls of reached share one error code, so it must be tested before the next call
  // overwrites it.
  const fs::path target = reached(filePath);
  if (error) return lexical;
  const fs::path joined = reached(fs::path(genericPath(appendPath(base, lexical))));
  // The lexical text stays when it already leads to the file. With /t/link pointing to
  // /t/real/deep/p1, "../proj/a.mov" leads to /t/real/deep/proj/a.mov instead of /t/proj/a.mov, so
  // the text is computed again from the real base as ../../../proj/a.mov.
  if (error || joined == target) return lexical;
  const fs::path realBase = fs::weakly_canonical(basePath, error);
  if (error) return lexical;
  const std::string realFile = target.generic_string();
  const std::string relative = relativePath(realBase.generic_string(), realFile);
  // Getting the file back unchanged means the real paths share no root, and an absolute path must
  // not pass for a relative one.
  return relative == realFile ? lexical : relative;
}

std::string commonDirectory(std::vector<std::string>& files) {
  if (files.empty()) return std::string();
  // Parents are generic already, so slashes and backslashes compare as the same character.
  const std::string directory = parentDirectory(files.front());
  for (const auto& file : files) {
    if (parentDirectory(file) != directory) return std::string();
  }
  // Bare names share the empty parent and are already reduced, so the list needs no change.
  if (directory.empty()) return directory;
  for (auto& file : files) file = fileName(file);
  return directory;
}

std::vector<std::string> prependDirectory(const std::string& directory,
                                          const std::vector<std::string>& names) {
  std::vector<std::string> result;
  result.reserve(names.size());
  for (const auto& name : names) result.push_back(appendPath(directory, name));
  return result;
}

std::string siblingPath(const std::string& path, const std::string& name) {
  return appendPath(parentDirectory(path), name);
}

}  // namespace marquelle::core::utils
