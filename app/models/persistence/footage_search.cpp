#include "app/models/persistence/footage_search.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "core/exception/exception.h"
#include "core/utils/path_grammar.h"

namespace marquelle::app::models::persistence {

namespace {

namespace fs = std::filesystem;
namespace utils = core::utils;

thread_local FootageSearch* tSearch = nullptr;
thread_local bool tReadingWrittenClip = false;

// A list of image files may name a folder alone (the folder's images).
bool isThere(const std::string& path, FootageKind kind) {
  std::error_code error;
  const fs::path place(utils::genericPath(path));
  switch (kind) {
    case FootageKind::MovieFile:
      return fs::is_regular_file(place, error);
    case FootageKind::ImageFolder:
      return fs::is_directory(place, error);
    default:
      return fs::is_regular_file(place, error) || fs::is_directory(place, error);
  }
}

// The path made absolute against the working folder, without "." and ".." where its text allows:
// the form a user reads and the replacements are kept under.
std::string plainPath(const std::string& path) {
  std::error_code error;
  const fs::path generic(utils::genericPath(path));
  const fs::path absolute = fs::absolute(generic, error);
  return (error ? generic : absolute).lexically_normal().generic_string();
}

// An element that names a file or folder: no root, no "." or "..".
bool isName(const std::string& element) {
  return !element.empty() && element != "." && element != ".." && element.front() != '/' &&
         element.back() != ':';
}

// No root name and no root directory: a name written against some working folder.
bool isRelative(const std::string& path) {
  const std::vector<std::string> elements = utils::pathElements(path);
  if (elements.empty() || elements.front().empty()) return false;
  const std::string& first = elements.front();
  return first.front() != '/' && first.back() != ':';
}

}  // namespace

WrittenClipRead::WrittenClipRead() : mOuter(tReadingWrittenClip) { tReadingWrittenClip = true; }

WrittenClipRead::~WrittenClipRead() { tReadingWrittenClip = mOuter; }

bool isReadingWrittenClip() { return tReadingWrittenClip; }

FootageSearch::FootageSearch(std::string projectFile, FootageReplacements replacements)
    : mProjectFile(std::move(projectFile)), mReplacements(std::move(replacements)), mOuter(tSearch) {
  tSearch = this;
}

FootageSearch::~FootageSearch() { tSearch = mOuter; }

std::optional<std::string> FootageSearch::find(const std::string& named, FootageKind kind) const {
  std::vector<std::string> candidates;
  const std::string folder = utils::parentDirectory(mProjectFile);
  std::vector<std::string> elements = utils::pathElements(named);
  if (!elements.empty() && elements.back() == ".") elements.pop_back();
  // A name relative to some working folder, as the project file's folder reads it.
  if (isRelative(named)) candidates.push_back(utils::appendPath(folder, named));
  // The last elements under the project file's folder, the most of them first.
  std::size_t first = elements.size();
  while (first > 0 && isName(elements[first - 1])) --first;
  for (std::size_t from = first; from < elements.size(); ++from) {
    std::string tail;
    for (std::size_t i = from; i < elements.size(); ++i) tail = utils::appendPath(tail, elements[i]);
    candidates.push_back(utils::appendPath(folder, tail));
  }
  // The places the user named: for this footage, then beside or inside what was replaced.
  const std::string plain = plainPath(named);
  if (const auto replaced = mReplacements.find(plain); replaced != mReplacements.end())
    candidates.push_back(replaced->second);
  for (const auto& [from, to] : mReplacements) {
    if (plain.size() > from.size() && plain.compare(0, from.size(), from) == 0 &&
        plain[from.size()] == '/')
      candidates.push_back(to + plain.substr(from.size()));
    if (utils::parentDirectory(from) == utils::parentDirectory(plain))
      candidates.push_back(utils::appendPath(utils::parentDirectory(to), utils::fileName(plain)));
  }
  for (const std::string& candidate : candidates)
    if (isThere(candidate, kind)) return candidate;
  return std::nullopt;
}

std::string findFootage(const std::string& named, FootageKind kind) {
  FootageSearch* const search = tSearch;
  if (search == nullptr || named.empty()) return named;
  // A relative name is the project folder's before the working folder's.
  if (!isRelative(named) && isThere(named, kind)) return named;
  if (const std::optional<std::string> found = search->find(named, kind)) {
    search->mChanged = true;
    return *found;
  }
  if (isThere(named, kind)) return plainPath(named);
  // An image "file" without an extension is a folder the user is asked for as one.
  const FootageKind asked = kind == FootageKind::ImageFile && utils::fileExtension(named).empty()
                                ? FootageKind::ImageFolder
                                : kind;
  search->mMissing = MissingFootage{plainPath(named), asked, search->mProjectFile};
  throw core::exception::Exception(missingFootageMessage(*search->mMissing));
}

std::string missingFootageMessage(const MissingFootage& missing) {
  return "The movie " + missing.path + " used by " + missing.projectFile + " was not found";
}

}  // namespace marquelle::app::models::persistence
