#pragma once

// The two ways the program names image sequences (movies stored as one image per frame):
// a sequence pattern, a printf-style name with one integer conversion ("frame%04d.tif"), and a
// numbered file name, the name of one frame ("frame0012.tif"), whose last run of digits before
// the suffix and extension is the frame number. Matching is case-insensitive and takes bare file
// names: a name with a directory part never matches.
//
// The three fixed expressions are compiled once, on first use, and shared read-only afterwards;
// every function here may run on any thread.

#include <regex>
#include <string>
#include <vector>

namespace marquelle::core::utils {

// Copies of the compiled expressions (sharing the compiled form). Group 1 is the prefix; for
// patterns group 2 the zeros, 3 the width, 4 the suffix, 5 the extension; for numbered names
// group 2 the digits, 3 the suffix, 4 the extension.
std::regex compileSequencePatternRegex();
std::regex compileWildcardSequencePatternRegex();
std::regex compileNumberedNameRegex();

// Whether allowing a suffix that ends in '*' (as "img%03d*.png" or "img%03d.*").
enum class WildcardSuffix { Refused, Allowed };

// Splits a pattern into its parts; false, outputs untouched, when name is no pattern. The zero
// flag is set by exactly one '0' before the width ("%04d", not "%4d" nor "%004d").
bool parseSequencePattern(const std::string& name, std::string& prefix, std::string& suffix,
                          std::string& extension, bool& zeroFlag, int& width,
                          WildcardSuffix wildcard = WildcardSuffix::Allowed);

// prefix + "%" + (when width > 0: "0" if zeroFlag, then width) + "d" + suffix + extension; an
// extension without a leading '.' gets one.
std::string buildSequencePattern(const std::string& prefix, bool zeroFlag, int width,
                                 const std::string& suffix, const std::string& extension);
// The same with the width of the decimal digits of maximum (0 when maximum < 1).
std::string buildSequencePatternForMaximum(const std::string& prefix, bool zeroFlag, int maximum,
                                           const std::string& suffix,
                                           const std::string& extension);

// One part of a pattern; "" when pattern is no pattern.
std::string sequencePatternPrefix(const std::string& pattern);
std::string sequencePatternSuffix(const std::string& pattern);
std::string sequencePatternExtension(const std::string& pattern);

// The pattern rebuilt with one part replaced; unchanged when it is no pattern. An empty extension
// leaves a lone '.' at the end.
std::string setSequencePatternPrefix(const std::string& pattern, const std::string& prefix);
std::string setSequencePatternSuffix(const std::string& pattern, const std::string& suffix);
std::string setSequencePatternWidth(const std::string& pattern, int width);
std::string setSequencePatternExtension(const std::string& pattern, const std::string& extension);

// The pattern zero-padded to the digits of maximum: ("frame%d.tif", 250) gives "frame%03d.tif".
std::string formatSequenceName(const std::string& pattern, int maximum);

// Both are patterns with byte-equal prefixes, suffixes and extensions (zeros and width aside).
bool sameSequencePattern(const std::string& a, const std::string& b);

// Splits a numbered name; false when name is none.
bool parseNumberedName(const std::string& name, std::string& prefix, std::string& suffix,
                       std::string& extension, int& digitCount, bool& zeroPadded);

// The frame number of a numbered name; false, number untouched, when name is none. Throws
// core::exception::Exception when the digits do not fit an int.
bool parseFrameNumber(const std::string& name, int& number);

// Orders the names by frame number, then byte order; false, list unchanged, when one name is no
// numbered name.
bool sortByFrameNumber(std::vector<std::string>& names);

// The pattern that covers all numbered names ("img%04d.png"), or "" when they do not share a
// prefix or one is no numbered name. With wildcards, differing suffixes become "*" and differing
// extensions ".*".
std::string sequencePatternOfFiles(const std::vector<std::string>& names,
                                   WildcardSuffix wildcards = WildcardSuffix::Allowed);

// The widest frame number field a pattern may have: wider fields are refused where a pattern is
// formatted or matched, before any formatter or expression is built from them.
constexpr int kMaximumFieldWidth = 63;

// The pattern with the number formatted into its one conversion. Patterns come from dialogs and
// project files, so this never hands the pattern to a formatter: anything but literal text and
// exactly one "%d" (with an optional zero flag and a width up to kMaximumFieldWidth, 'D'
// accepted) is refused
// with core::exception::Exception.
std::string formatString(const std::string& pattern, int number);

}  // namespace marquelle::core::utils
