/*
 * Converts levels to names, and names or configuration tokens back to levels, through fixed
 * tables, answering unrecognised input with a default instead of an error.
 */
#include "core/diagnostics/level.h"

#include <utility>

namespace marquelle::core::diagnostics {

namespace {

// Indexed by level value: entries 0 to 8 follow the order of the constants and entry 9 serves
// every other value.
const std::string* levelNames() {
  static const std::string names[] = {"null",    "finest detail", "fine detail", "detail",
                                      "info",    "warning",       "error",       "severe",
                                      "nothing", "unknown"};
  return names;
}

}  // namespace

const std::string& levelName(Level level) {
  // The cast turns a negative level into a huge index, so -1 gets entry 9 just as 12 does.
  const unsigned index = static_cast<unsigned>(level);
  return levelNames()[index <= level::Nothing ? index : level::Nothing + 1];
}

Level levelFromName(const std::string& name) {
  for (Level candidate = level::FinestDetail; candidate <= level::Nothing; ++candidate) {
    if (levelNames()[candidate] == name) return candidate;
  }
  return level::Null;
}

// The match is exact, colon and lower case included; an unmatched token gives the same 0 as
// ":null".
Level levelFromToken(const std::string& token) {
  static const std::pair<const char*, Level> tokens[] = {
      {":null", level::Null},
      {":inherit", level::Null},
      {":finestdetail", level::FinestDetail},
      {":finedetail", level::FineDetail},
      {":detail", level::Detail},
      {":info", level::Info},
      {":warn", level::Warning},
      {":warning", level::Warning},
      {":error", level::Error},
      {":severe", level::Severe},
      {":off", level::Nothing},
      {":none", level::Nothing},
      {":nothing", level::Nothing},
  };
  for (const auto& [text, value] : tokens) {
    if (token == text) return value;
  }
  return level::Null;
}

}  // namespace marquelle::core::diagnostics
