#include "core/utils/sequence_pattern.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "core/exception/exception.h"
#include "core/utils/sequence_files.h"

namespace marquelle::core::utils {
namespace {

// Case-insensitive throughout; regex_match anchors them to the whole name.
const std::regex& patternRegex() {
  static const std::regex expression(R"(([\w\-\s\$\.]*)%(0*)(\d*)d([a-z\-\s\$\.]*?)(\.?[\w]*))",
                                     std::regex::icase);
  return expression;
}

const std::regex& wildcardPatternRegex() {
  static const std::regex expression(
      R"(([\w\-\s\$\.]*)%(0*)(\d*)d([a-z\-\s\$\.]*?\*??)(\.?[\w]*))", std::regex::icase);
  return expression;
}

const std::regex& numberedNameRegex() {
  static const std::regex expression(R"(([\w\-\s\$\.]*?)(\d+)([a-z\-\s\$\.]*?)(\.?[\w]*))",
                                     std::regex::icase);
  return expression;
}

struct PatternParts {
  std::string prefix, suffix, extension;
  bool zeroFlag = false;
  int width = 0;
};

bool parse(const std::string& pattern, PatternParts& parts) {
  return parseSequencePattern(pattern, parts.prefix, parts.suffix, parts.extension, parts.zeroFlag,
                              parts.width);
}

std::string build(const PatternParts& parts) {
  return buildSequencePattern(parts.prefix, parts.zeroFlag, parts.width, parts.suffix,
                              parts.extension);
}

// The pattern rebuilt after the change of its parts; unchanged when it is no pattern.
template <class Change>
std::string rebuilt(const std::string& pattern, Change change) {
  PatternParts parts;
  if (!parse(pattern, parts)) return pattern;
  change(parts);
  return build(parts);
}

}  // namespace

std::regex compileSequencePatternRegex() { return patternRegex(); }
std::regex compileWildcardSequencePatternRegex() { return wildcardPatternRegex(); }
std::regex compileNumberedNameRegex() { return numberedNameRegex(); }

bool parseSequencePattern(const std::string& name, std::string& prefix, std::string& suffix,
                          std::string& extension, bool& zeroFlag, int& width,
                          WildcardSuffix wildcard) {
  std::smatch match;
  const std::regex& expression =
      wildcard == WildcardSuffix::Allowed ? wildcardPatternRegex() : patternRegex();
  if (!detail::matchWholeName(name, match, expression)) return false;
  int parsedWidth = 0;
  const std::string digits = match[3].str();
  if (!digits.empty()) {
    // A width beyond an int names no file that could exist.
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), parsedWidth);
    if (result.ec != std::errc()) return false;
  }
  prefix = match[1].str();
  suffix = match[4].str();
  extension = match[5].str();
  zeroFlag = match[2].str() == "0";
  width = parsedWidth;
  return true;
}

std::string buildSequencePattern(const std::string& prefix, bool zeroFlag, int width,
                                 const std::string& suffix, const std::string& extension) {
  std::string pattern = prefix + "%";
  if (width > 0) pattern += (zeroFlag ? "0" : "") + std::to_string(width);
  pattern += "d" + suffix;
  if (!extension.empty() && extension.front() != '.') pattern += '.';
  return pattern + extension;
}

std::string buildSequencePatternForMaximum(const std::string& prefix, bool zeroFlag, int maximum,
                                           const std::string& suffix,
                                           const std::string& extension) {
  return buildSequencePattern(prefix, zeroFlag, detail::decimalDigits(maximum), suffix, extension);
}

std::string sequencePatternPrefix(const std::string& pattern) {
  PatternParts parts;
  return parse(pattern, parts) ? parts.prefix : std::string();
}

std::string sequencePatternSuffix(const std::string& pattern) {
  PatternParts parts;
  return parse(pattern, parts) ? parts.suffix : std::string();
}

std::string sequencePatternExtension(const std::string& pattern) {
  PatternParts parts;
  return parse(pattern, parts) ? parts.extension : std::string();
}

std::string setSequencePatternPrefix(const std::string& pattern, const std::string& prefix) {
  return rebuilt(pattern, [&](PatternParts& parts) { parts.prefix = prefix; });
}

std::string setSequencePatternSuffix(const std::string& pattern, const std::string& suffix) {
  return rebuilt(pattern, [&](PatternParts& parts) { parts.suffix = suffix; });
}

std::string setSequencePatternWidth(const std::string& pattern, int width) {
  return rebuilt(pattern, [&](PatternParts& parts) { parts.width = width; });
}

std::string setSequencePatternExtension(const std::string& pattern, const std::string& extension) {
  return rebuilt(pattern, [&](PatternParts& parts) {
    parts.extension = extension.empty() ? "." : extension;
  });
}

std::string formatSequenceName(const std::string& pattern, int maximum) {
  return rebuilt(pattern, [&](PatternParts& parts) {
    parts.zeroFlag = true;
    parts.width = detail::decimalDigits(maximum);
  });
}

bool sameSequencePattern(const std::string& a, const std::string& b) {
  PatternParts first, second;
  return parse(a, first) && parse(b, second) && first.prefix == second.prefix &&
         first.suffix == second.suffix && first.extension == second.extension;
}

bool parseNumberedName(const std::string& name, std::string& prefix, std::string& suffix,
                       std::string& extension, int& digitCount, bool& zeroPadded) {
  std::smatch match;
  if (!detail::matchWholeName(name, match, numberedNameRegex())) return false;
  prefix = match[1].str();
  suffix = match[3].str();
  extension = match[4].str();
  digitCount = static_cast<int>(match[2].length());
  zeroPadded = match[2].str().front() == '0';
  return true;
}

bool parseFrameNumber(const std::string& name, int& number) {
  std::smatch match;
  if (!detail::matchWholeName(name, match, numberedNameRegex())) return false;
  number = detail::readFrameNumber(match[2].str(), name);
  return true;
}

bool sortByFrameNumber(std::vector<std::string>& names) {
  std::vector<std::pair<int, std::string>> numbered;
  numbered.reserve(names.size());
  for (const auto& name : names) {
    int number = 0;
    if (!parseFrameNumber(name, number)) return false;
    numbered.emplace_back(number, name);
  }
  std::stable_sort(numbered.begin(), numbered.end());
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = std::move(numbered[i].second);
  return true;
}

std::string sequencePatternOfFiles(const std::vector<std::string>& names,
                                   WildcardSuffix wildcards) {
  if (names.empty()) return std::string();
  std::string prefix, suffix, extension;
  int digits = 0;
  bool zeroPadded = false;
  if (!parseNumberedName(names.front(), prefix, suffix, extension, digits, zeroPadded)) {
    return std::string();
  }
  for (std::size_t i = 1; i < names.size(); ++i) {
    std::string otherPrefix, otherSuffix, otherExtension;
    int otherDigits = 0;
    bool otherZeroPadded = false;
    if (!parseNumberedName(names[i], otherPrefix, otherSuffix, otherExtension, otherDigits,
                           otherZeroPadded) ||
        otherPrefix != prefix) {
      return std::string();
    }
    if (wildcards == WildcardSuffix::Allowed) {
      if (suffix != "*" && otherSuffix != suffix) suffix = "*";
      if (extension != ".*" && otherExtension != extension) extension = ".*";
    }
    if (digits != 0 && otherDigits != digits) digits = 0;
    zeroPadded = zeroPadded || otherZeroPadded;
  }
  return prefix + "%" + (zeroPadded ? "0" : "") + (digits != 0 ? std::to_string(digits) : "") +
         "d" + suffix + extension;
}

std::string formatString(const std::string& pattern, int number) {
  const auto refuse = [&pattern] {
    throw exception::Exception("the file name pattern \"" + pattern +
                               "\" must hold exactly one frame number conversion such as %d "
                               "or %04d and no other '%'");
  };
  const std::size_t percent = pattern.find('%');
  if (percent == std::string::npos) refuse();
  std::size_t i = percent + 1;
  bool zeroFlag = false;
  for (; i < pattern.size() && pattern[i] == '0'; ++i) zeroFlag = true;
  const std::size_t widthStart = i;
  while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') ++i;
  int width = 0;
  if (i > widthStart) {
    const auto result = std::from_chars(pattern.data() + widthStart, pattern.data() + i, width);
    if (result.ec != std::errc() || width > kMaximumFieldWidth) refuse();
  }
  if (i >= pattern.size() || (pattern[i] != 'd' && pattern[i] != 'D')) refuse();
  if (pattern.find('%', i) != std::string::npos) refuse();

  // The directive handed to snprintf is this literal, never text from the pattern.
  char digits[80];
  std::snprintf(digits, sizeof digits, zeroFlag ? "%0*d" : "%*d", width, number);
  return pattern.substr(0, percent) + digits + pattern.substr(i + 1);
}

}  // namespace marquelle::core::utils
