/*
 * Wraps std::regex behind a private struct, so that only this source needs the regex header; both
 * match methods turn their result into a Match through one helper.
 */
#include "testing/text_pattern.h"

#include <regex>

namespace marquelle::testing {

struct TextPattern::Impl {
  std::regex expression;
};

namespace {

// The smatch holds iterators into the searched text, so the groups are copied out as strings and
// the Match can outlive that text. A group that took no part becomes an empty string, which keeps
// the later groups at their own numbers.
TextPattern::Match toMatch(const std::smatch& found) {
  TextPattern::Match match;
  match.position = static_cast<std::size_t>(found.position(0));
  for (const auto& group : found) match.groups.push_back(group.str());
  return match;
}

}  // namespace

TextPattern::TextPattern(const std::string& expression)
    : mImpl(new Impl{std::regex(expression)}) {}
TextPattern::TextPattern(TextPattern&&) noexcept = default;
TextPattern& TextPattern::operator=(TextPattern&&) noexcept = default;
TextPattern::~TextPattern() = default;

std::optional<TextPattern::Match> TextPattern::matchWhole(const std::string& text) const {
  std::smatch found;
  if (!std::regex_match(text, found, mImpl->expression)) return std::nullopt;
  return toMatch(found);
}

std::optional<TextPattern::Match> TextPattern::find(const std::string& text) const {
  std::smatch found;
  if (!std::regex_search(text, found, mImpl->expression)) return std::nullopt;
  return toMatch(found);
}

std::string TextPattern::replaceAll(const std::string& text, const std::string& format) const {
  return std::regex_replace(text, mImpl->expression, format);
}

}  // namespace marquelle::testing
