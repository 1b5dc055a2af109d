/*
 * Trims, cuts, shortens and formats text, with each function working from its arguments alone.
 * ensureExtension leaves the reading of paths to genericPath and fileExtension, and
 * getProcessorCount asks the system instead of handling text.
 */
#include "core/utils/string_utils.h"

#include <boost/thread/thread.hpp>

#include "core/utils/path_grammar.h"

namespace marquelle::core::utils {

void trimRight(std::string& text) {
  // npos means the text is empty or all white space, so everything is erased.
  const std::string::size_type last = text.find_last_not_of(" \n\t\r");
  text.erase(last == std::string::npos ? 0 : last + 1);
}

std::vector<std::string> split(const std::string& text, const char* separators) {
  std::vector<std::string> pieces;
  std::string::size_type start = text.find_first_not_of(separators);
  while (start != std::string::npos) {
    const std::string::size_type end = text.find_first_of(separators, start);
    pieces.push_back(
        text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    // Skipping the whole run of separators keeps empty pieces out: in ",a,,b," the search goes on
    // from index 2 to 4.
    start = end == std::string::npos ? end : text.find_first_not_of(separators, end);
  }
  return pieces;
}

std::string abbreviate(const std::string& text, int position, int maximumLength,
                       const std::string& marker) {
  const long length = static_cast<long>(text.size());
  if (length <= maximumLength) return text;
  // Signed arithmetic lets a marker longer than the limit give a negative n; the marker then comes
  // back whole.
  const long n = static_cast<long>(maximumLength) - static_cast<long>(marker.size());
  if (n <= 0) return marker;
  switch (position) {
    case AbbreviateStart:
      return marker + text.substr(length - n);
    case AbbreviateMiddle: {
      // An odd character goes to the head: limit 10 and a marker of 3 give n 7, tail 3, head 4.
      const long tail = n / 2;
      return text.substr(0, n - tail) + marker + text.substr(length - tail);
    }
    case AbbreviateEnd:
      return text.substr(0, n) + marker;
    default:
      return text;
  }
}

std::string ensureExtension(const std::string& path, const std::string& extension, bool force) {
  std::string result = genericPath(path);
  const std::string current = fileExtension(result);
  if (force || current.empty() || current == ".") {
    // Erases the old extension, or a lone dot, only when result really ends with it.
    if (!current.empty() && result.size() >= current.size() &&
        result.compare(result.size() - current.size(), current.size(), current) == 0) {
      result.erase(result.size() - current.size());
    }
    if (!extension.empty() && extension[0] != '.') result += '.';
    result += extension;
  }
  return result;
}

std::string toString(std::uint64_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  // Runs at least once, so that 0 still yields a digit.
  do {
    hex.insert(hex.begin(), digits[value & 0xf]);
    value >>= 4;
  } while (value != 0);
  return "0x" + hex;
}

std::string formatCount(const std::string& noun, int count) {
  std::string text = std::to_string(count) + " " + noun;
  if (count != 1) text += 's';
  return text;
}

unsigned getProcessorCount() { return boost::thread::hardware_concurrency(); }

}  // namespace marquelle::core::utils
