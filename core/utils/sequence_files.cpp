/*
 * Finds, checks, renumbers and copies files whose names carry a frame number. A pattern is split
 * into its parts, these become one case-insensitive expression, and each directory entry must
 * match it as a whole name, with the first group holding the number. Searches return bare names
 * ordered by number. Renumbering works on text alone, and copySequenceFiles uses it to settle the
 * target names before it copies.
 */
#include "core/utils/sequence_files.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "core/exception/exception.h"
#include "core/utils/file_system.h"
#include "core/utils/path_grammar.h"
#include "core/utils/sequence_pattern.h"

namespace marquelle::core::utils {
namespace {

// The dot is left out, so a wildcard suffix cannot run over the dot in front of the extension.
const char* const kWildcard = R"([\w\-\s\$]*)";

// File names may hold '.', '$', '(' and the like; they must match only themselves.
std::string escaped(const std::string& literal) {
  static const std::string special = R"(\^$.|?*+()[]{}/)";
  std::string result;
  for (char c : literal) {
    if (special.find(c) != std::string::npos) result += '\\';
    result += c;
  }
  return result;
}

// A part given as "*", or as literal text ending in the '*' that a wildcard pattern produces.
std::string partExpression(const std::string& part) {
  // Only a final '*' is a wildcard; one further forward is escaped and stands for itself. "_v*"
  // becomes the literal _v and the wildcard, and "*" alone leaves an empty literal.
  if (!part.empty() && part.back() == '*') {
    return escaped(part.substr(0, part.size() - 1)) + kWildcard;
  }
  return escaped(part);
}

// Width is a minimum: 7 at width 3 gives 007, and 1234 stays whole. The clamp keeps the text and
// its terminator within the 80 bytes, and turns a negative width into 0, which printf would
// otherwise read as left adjustment.
std::string zeroPadded(int number, int width) {
  char digits[80];
  std::snprintf(digits, sizeof digits, "%0*d", std::clamp(width, 0, 63), number);
  return digits;
}

}  // namespace

namespace detail {

// Counts by dividing: 120, 12, 1, then 0 gives 3. Zero and negative values give 0.
int decimalDigits(long long maximum) {
  int digits = 0;
  for (; maximum >= 1; maximum /= 10) ++digits;
  return digits;
}

// The length is tested first, so an overlong name counts as no match and is never handed to
// regex_match, whose cost grows with the text. The match keeps iterators into name, so name must
// outlive it.
bool matchWholeName(const std::string& name, std::smatch& match, const std::regex& expression) {
  return name.size() <= kMaximumMatchedName && std::regex_match(name, match, expression);
}

int readFrameNumber(const std::string& digits, const std::string& name) {
  int number = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // from_chars reports overflow instead of wrapping round, and the pointer test makes sure that
  // every character was used. Empty text fails as well.
  exception::throwUnless(result.ec == std::errc() && result.ptr == digits.data() + digits.size(),
                         "the frame number of \"" + name + "\" is too large");
  return number;
}

}  // namespace detail

std::regex buildSequenceRegex(const std::string& prefix, const std::string& suffix,
                              const std::string& extension, bool /*zeroFlag*/, int width) {
  // Tested before the width becomes a repeat count in the expression.
  exception::throwUnless(width <= kMaximumFieldWidth,
                         "the frame number field of a file name pattern may be at most " +
                             std::to_string(kMaximumFieldWidth) + " digits wide, not " +
                             std::to_string(width));
  std::string text = escaped(prefix) + "(\\d";
  // Width 4 gives (\d{4,4}), which takes exactly four digits; a width below 1 gives (\d+), one or
  // more.
  text += width < 1 ? std::string("+") : "{" + std::to_string(width) + "," + std::to_string(width) + "}";
  text += ")" + partExpression(suffix) + partExpression(extension);
  return std::regex(text, std::regex::icase);
}

bool makeSequenceRegex(const std::string& pattern, std::regex& expression) {
  std::string prefix, suffix, extension;
  bool zeroFlag = false;
  int width = 0;
  // A pattern that cannot be parsed leaves expression as it was.
  if (!parseSequencePattern(pattern, prefix, suffix, extension, zeroFlag, width)) return false;
  expression = buildSequenceRegex(prefix, suffix, extension, zeroFlag, width);
  return true;
}

bool matchFrameNumber(const std::string& name, const std::regex& expression, int& number) {
  std::smatch match;
  if (!detail::matchWholeName(name, match, expression)) return false;
  // number is written only on a match. A matching name whose number does not fit an int throws
  // instead of returning false.
  number = detail::readFrameNumber(match[1].str(), name);
  return true;
}

std::vector<std::string> findNumberedFiles(const std::string& directory,
                                           const std::regex& expression, int first, int last) {
  std::vector<std::pair<int, std::string>> found;
  for (auto& name : listDirectory(directory)) {
    int number = 0;
    // number is compared only after a match has set it. A negative last means no upper limit.
    if (matchFrameNumber(name, expression, number) && first <= number &&
        (last < 0 || number <= last)) {
      found.emplace_back(number, std::move(name));
    }
  }
  // Pairs sort by number first, so 9 comes before 10 even without padding; names with equal
  // numbers follow in text order.
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  names.reserve(found.size());
  for (auto& entry : found) names.push_back(std::move(entry.second));
  return names;
}

std::vector<std::string> findFiles(const std::string& directory, const std::string& pattern,
                                   int first, int last) {
  std::regex expression;
  // An unusable pattern gives the same empty result as a directory without matches.
  if (!makeSequenceRegex(pattern, expression)) return {};
  return findNumberedFiles(directory, expression, first, last);
}

std::vector<std::string> findFiles(const std::filesystem::path& directory,
                                   const std::string& pattern, int first, int last) {
  return findFiles(directory.string(), pattern, first, last);
}

// A string literal converts equally well to std::string and to a file system path, so without this
// overload such a call would be ambiguous. directory must not be null.
std::vector<std::string> findFiles(const char* directory, const std::string& pattern, int first,
                                   int last) {
  return findFiles(std::string(directory), pattern, first, last);
}

std::vector<std::string> findSequenceFiles(const std::string& directory, const std::string& prefix,
                                           int width, const std::string& suffix,
                                           const std::string& extension, int first, int last) {
  return findNumberedFiles(directory, buildSequenceRegex(prefix, suffix, extension, width != 0, width),
                           first, last);
}

// Formats the one name and asks the file system for it, so no expression is involved and letter
// case counts as the file system treats it.
bool sequenceFileExists(const std::string& directory, const std::string& pattern, int number) {
  return std::filesystem::exists(
      genericPath(appendPath(directory, formatString(pattern, number))));
}

std::string renumberFileName(const std::string& file, int number, int width) {
  const std::string name = fileName(file);
  const std::string digits = zeroPadded(number, width);
  std::string prefix, suffix, extension;
  int digitCount = 0;
  bool padded = false;
  std::string renamed;
  if (parseNumberedName(name, prefix, suffix, extension, digitCount, padded)) {
    // The old digits are dropped together with their padding; the new width alone decides the
    // zeros.
    renamed = prefix + digits + suffix + extension;
  } else {
    // A name without a number gets one before its last dot. With no dot, rfind gives npos and
    // substr keeps the whole name in front of the digits.
    const std::size_t dot = name.rfind('.');
    renamed = name.substr(0, dot) + digits + fileExtension(name);
  }
  return appendPath(parentDirectory(file), renamed);
}

void renumberFiles(std::vector<std::string>& files, int first) {
  // The width follows from how many files there are and not from the highest number: 12 files
  // starting at 1 become 01 to 12.
  const int width = detail::decimalDigits(static_cast<long long>(files.size()));
  for (std::size_t i = 0; i < files.size(); ++i) {
    files[i] = renumberFileName(files[i], first + static_cast<int>(i), width);
  }
}

std::vector<std::string> copySequenceFiles(const std::vector<std::string>& files,
                                           const std::string& directory, int first) {
  std::filesystem::create_directories(genericPath(directory));
  std::vector<std::string> targets;
  targets.reserve(files.size());
  for (const auto& file : files) targets.push_back(appendPath(directory, fileName(file)));
  // Renumbering keeps the order, so targets[i] still belongs to files[i] in the loop below.
  renumberFiles(targets, first);
  for (std::size_t i = 0; i < files.size(); ++i) {
    // copy_file without options throws if the target exists, so nothing is overwritten; copies
    // made before a failure stay in place.
    std::filesystem::copy_file(genericPath(files[i]), genericPath(targets[i]));
  }
  return targets;
}

}  // namespace marquelle::core::utils
