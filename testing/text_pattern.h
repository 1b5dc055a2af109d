#pragma once

// A regular expression for the tests' checks of written text (ECMAScript grammar, as std::regex).
// std::regex is compiled into this one translation unit of the test helpers: its matcher is among
// the heaviest templates of the standard library, and every test file that used it directly paid
// for it again. Construct once and match many texts; a pattern is safe to share between threads
// for matching.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marquelle::testing {

class TextPattern {
 public:
  // Throws std::regex_error on a malformed expression.
  explicit TextPattern(const std::string& expression);
  TextPattern(TextPattern&&) noexcept;
  TextPattern& operator=(TextPattern&&) noexcept;
  ~TextPattern();

  // Where a pattern matched: the offset and the matched text (groups[0]) with each group.
  struct Match {
    std::size_t position = 0;
    std::vector<std::string> groups;

    const std::string& str() const { return groups.front(); }
    const std::string& group(std::size_t i) const { return groups.at(i); }
  };

  // The match of the whole text, if it matches as a whole.
  std::optional<Match> matchWhole(const std::string& text) const;
  bool matchesWhole(const std::string& text) const { return matchWhole(text).has_value(); }
  // The first match within the text, if any.
  std::optional<Match> find(const std::string& text) const;
  // The text with every match replaced by format ($1, $& and the rest as in std::regex_replace).
  std::string replaceAll(const std::string& text, const std::string& format) const;

 private:
  struct Impl;
  std::unique_ptr<const Impl> mImpl;
};

}  // namespace marquelle::testing
