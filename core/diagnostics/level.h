#pragma once

// Severity levels of the diagnostics logger tree and their names. Higher is more severe; a logger
// at level L other than Null is active for every requested level R >= L.

#include <string>

namespace marquelle::core::diagnostics {

using Level = int;

namespace level {
constexpr Level Null = 0;  // no level of its own: the logger inherits its parent's answer
constexpr Level FinestDetail = 1;
constexpr Level FineDetail = 2;
constexpr Level Detail = 3;
constexpr Level Info = 4;
constexpr Level Warning = 5;
constexpr Level Error = 6;
constexpr Level Severe = 7;
constexpr Level Nothing = 8;  // the logger writes no records
}  // namespace level

// "null", "finest detail", ... "nothing"; "unknown" for any other value.
const std::string& levelName(Level level);

// The level of levels 1 to 8 whose name equals the text exactly; 0 for anything else.
Level levelFromName(const std::string& name);

// The level of a configuration token such as ":info" or ":warn"; 0 for a token that matches none.
Level levelFromToken(const std::string& token);

}  // namespace marquelle::core::diagnostics
