#include "core/archive/archive_text.h"

#include <cmath>
#include <locale>
#include <vector>

#include "core/exception/exception.h"

namespace marquelle::core::archive {

namespace {

// What the number formatting throws for a number that is not finite: the stream takes it as a
// failed output and goes bad, so that the archive's next output stops the save.
struct NotFinite {};

// The stream's number formatting with the refusal, noting the number refused: the archive
// library formats every float and double through the stream's locale, which keeps this facet.
class FiniteNumbers : public std::num_put<char> {
 public:
  explicit FiniteNumbers(std::string& refused) : mRefused(&refused) {}

 protected:
  iter_type do_put(iter_type out, std::ios_base& stream, char fill, double v) const override {
    if (!std::isfinite(v)) refuse(std::to_string(v));
    return std::num_put<char>::do_put(out, stream, fill, v);
  }
  iter_type do_put(iter_type out, std::ios_base& stream, char fill,
                   long double v) const override {
    if (!std::isfinite(v)) refuse(std::to_string(v));
    return std::num_put<char>::do_put(out, stream, fill, v);
  }

 private:
  void refuse(const std::string& shown) const {
    if (mRefused->empty()) *mRefused = shown;
    throw NotFinite{};
  }

  std::string* mRefused;
};

// The elements open at the end of the archive text, outermost first, without the library's root
// element. The library writes no '<' inside attribute values or escaped text, so every '<' opens
// a tag.
std::vector<std::string> openElements(const std::string& text) {
  std::vector<std::string> open;
  for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    const std::size_t close = text.find('>', at);
    if (at + 1 >= text.size() || text[at + 1] == '?' || text[at + 1] == '!') continue;
    if (text[at + 1] == '/') {
      if (!open.empty()) open.pop_back();
      continue;
    }
    const std::size_t end = text.find_first_of(" \t\n/>", at + 1);
    const bool selfClosing = close != std::string::npos && close > at && text[close - 1] == '/';
    if (!selfClosing) open.push_back(text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
  }
  if (!open.empty() && open.front() == "boost_serialization") open.erase(open.begin());
  return open;
}

}  // namespace

std::string writeArchiveText(const std::function<void(std::ostringstream&)>& write) {
  std::string refused;
  std::ostringstream text;
  text.imbue(std::locale(text.getloc(), new FiniteNumbers(refused)));
  const auto refuse = [&text, &refused] {
    // Nothing is written after the refused number: its element is the last one opened.
    const std::vector<std::string> open = openElements(text.str());
    std::string path;
    for (const std::string& name : open) path += name + "-> ";
    throw exception::Exception("the value of " + (open.empty() ? std::string("?") : open.back()) +
                               " is not a finite number (" + refused + "): " + path);
  };
  try {
    write(text);
  } catch (...) {
    // The archive reports the stream gone bad as its own output error.
    if (!refused.empty()) refuse();
    throw;
  }
  if (!refused.empty()) refuse();
  return text.str();
}

}  // namespace marquelle::core::archive
