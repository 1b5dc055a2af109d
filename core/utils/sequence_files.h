#pragma once

// Finding, forming, renumbering and copying the files of image sequences on disk. The names and
// patterns are those of sequence_pattern.h; directories are read in the grammar of
// path_grammar.h. No shared state: every function may run on any thread.

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace marquelle::core::utils {

// The expression that matches, case-insensitively, the file names of one sequence: the prefix,
// suffix and extension literally, the frame number as capture group 1 (exactly width digits, or
// one or more when width < 1). A suffix or extension of "*" matches any run of word characters,
// '-', white space and '$'; a trailing '*' after literal text (".*") matches such a run after
// that text. The zero flag is not used. A width beyond kMaximumFieldWidth is refused with
// core::exception::Exception "the frame number field of a file name pattern may be at most 63
// digits wide, not WIDTH" (an expression of that many digits would exceed the regular expression
// library's limits).
std::regex buildSequenceRegex(const std::string& prefix, const std::string& suffix,
                              const std::string& extension, bool zeroFlag, int width);

// buildSequenceRegex of the pattern's parts (refusing a field as wide); false, expression
// untouched, when it is no pattern.
bool makeSequenceRegex(const std::string& pattern, std::regex& expression);

// Whether the expression matches the whole name; number receives capture group 1. Throws
// core::exception::Exception when the digits do not fit an int.
bool matchFrameNumber(const std::string& name, const std::regex& expression, int& number);

// The names of the directory's files that match with first <= number <= last (a negative last
// has no upper bound), ordered by number, then byte order. A missing directory gives nothing.
std::vector<std::string> findNumberedFiles(const std::string& directory,
                                           const std::regex& expression, int first, int last);

// The files of the sequence pattern within the frame range; nothing for a text that is no
// pattern. A field wider than kMaximumFieldWidth is refused (buildSequenceRegex).
std::vector<std::string> findFiles(const std::string& directory, const std::string& pattern,
                                   int first, int last);
std::vector<std::string> findFiles(const std::filesystem::path& directory,
                                   const std::string& pattern, int first, int last);
std::vector<std::string> findFiles(const char* directory, const std::string& pattern, int first,
                                   int last);

// The same search with the pattern given by its parts.
std::vector<std::string> findSequenceFiles(const std::string& directory, const std::string& prefix,
                                           int width, const std::string& suffix,
                                           const std::string& extension, int first, int last);

// Whether directory / formatString(pattern, number) exists; refuses a malformed pattern as
// formatString does.
bool sequenceFileExists(const std::string& directory, const std::string& pattern, int number);

// The file's path with its frame number replaced by number, zero-padded to width: a numbered
// name keeps its prefix, suffix and extension; any other name gets the number before its
// extension ("pic.png", 7, 3 gives "pic007.png").
std::string renumberFileName(const std::string& file, int number, int width);

// Renumbers the entries first, first + 1, ..., padded to the digits of the entry count.
void renumberFiles(std::vector<std::string>& files, int first);

// Copies the files into directory (made when missing) as a gap-free sequence numbered from
// first, and returns the new paths. Throws std::filesystem::filesystem_error, naming both paths,
// at the first copy that fails (an existing target among them); earlier copies remain.
std::vector<std::string> copySequenceFiles(const std::vector<std::string>& files,
                                           const std::string& directory, int first);

namespace detail {

// The number of decimal digits of maximum; 0 when maximum < 1.
int decimalDigits(long long maximum);

// std::regex matches by recursion, one level per character, so a hostile name of many
// kilobytes would overflow the stack. No file name on disk is anywhere near this long.
constexpr std::size_t kMaximumMatchedName = 1024;

// regex_match of the whole name; false for names longer than kMaximumMatchedName.
bool matchWholeName(const std::string& name, std::smatch& match, const std::regex& expression);

// The digits in decimal; throws core::exception::Exception naming the file when they do not fit
// an int.
int readFrameNumber(const std::string& digits, const std::string& name);

}  // namespace detail
}  // namespace marquelle::core::utils
