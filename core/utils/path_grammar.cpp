#include "core/utils/path_grammar.h"

namespace marquelle::core::utils {
namespace {

// Where the parts of a generic path text lie.
struct PathLayout {
  std::size_t rootNameEnd = 0;     // [0, rootNameEnd) is the root name, possibly empty
  bool hasRootDirectory = false;   // a slash right after the root name
  std::size_t relativeStart = 0;   // first character after the root and its run of slashes
  struct Name {
    std::size_t start;
    std::string text;
  };
  std::vector<Name> names;  // the names, and "." (starting at the end) for a trailing slash
};

PathLayout layoutOf(const std::string& g) {
  PathLayout layout;
  const std::size_t size = g.size();
  if (size >= 3 && g[0] == '/' && g[1] == '/' && g[2] != '/') {
    const std::size_t slash = g.find('/', 2);
    layout.rootNameEnd = slash == std::string::npos ? size : slash;
  } else {
    const std::size_t colon = g.find(':');
    const std::size_t slash = g.find('/');
    if (colon != std::string::npos && colon < slash) layout.rootNameEnd = colon + 1;
  }
  std::size_t i = layout.rootNameEnd;
  if (i < size && g[i] == '/') {
    layout.hasRootDirectory = true;
    while (i < size && g[i] == '/') ++i;
  }
  layout.relativeStart = i;
  while (i < size) {
    std::size_t end = g.find('/', i);
    if (end == std::string::npos) end = size;
    layout.names.push_back({i, g.substr(i, end - i)});
    i = end;
    while (i < size && g[i] == '/') ++i;
    if (end < size && i == size) layout.names.push_back({size, "."});
  }
  return layout;
}

}  // namespace

std::string genericPath(const std::string& path) {
  std::string g = path;
  for (char& c : g) {
    if (c == '\\') c = '/';
  }
  if (g.compare(0, 3, "//:") == 0) g.erase(0, 3);
  return g;
}

std::vector<std::string> pathElements(const std::string& path) {
  const std::string g = genericPath(path);
  const PathLayout layout = layoutOf(g);
  std::vector<std::string> elements;
  if (layout.rootNameEnd > 0) elements.push_back(g.substr(0, layout.rootNameEnd));
  if (layout.hasRootDirectory) elements.emplace_back("/");
  for (const auto& name : layout.names) elements.push_back(name.text);
  return elements;
}

std::string appendPath(const std::string& path, const std::string& text) {
  std::string result = genericPath(path);
  const std::string t = genericPath(text);
  if (t.empty()) return result;
  if (!result.empty() && t.front() != '/' && result.back() != '/' && result.back() != ':') {
    result += '/';
  }
  return result + t;
}

std::string parentDirectory(const std::string& path) {
  const std::string g = genericPath(path);
  const PathLayout layout = layoutOf(g);
  if (layout.names.empty()) {
    // Only a root is left: a root directory gives its root name, a root name gives nothing.
    return layout.hasRootDirectory ? g.substr(0, layout.rootNameEnd) : std::string();
  }
  const std::size_t keep = layout.rootNameEnd + (layout.hasRootDirectory ? 1 : 0);
  std::size_t cut = layout.names.back().start;
  while (cut > keep && g[cut - 1] == '/') --cut;
  return g.substr(0, cut);
}

std::string fileName(const std::string& path) {
  const std::vector<std::string> elements = pathElements(path);
  return elements.empty() ? std::string() : elements.back();
}

std::string fileExtension(const std::string& path) {
  const std::string name = fileName(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string relativePart(const std::string& path) {
  const std::string g = genericPath(path);
  return g.substr(layoutOf(g).relativeStart);
}

}  // namespace marquelle::core::utils
