#pragma once

// Small text functions shared by the engine and the application. Free functions without shared
// state: safe on any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace marquelle::core::utils {

// Removes, in place, every blank, line feed, tab and carriage return at the end of the text.
void trimRight(std::string& text);

// The non-empty pieces of the text between characters of the separator set, in order.
std::vector<std::string> split(const std::string& text, const char* separators);

// Where abbreviate cuts a text that is too long.
enum AbbreviatePosition { AbbreviateStart = 1, AbbreviateMiddle = 2, AbbreviateEnd = 3 };

// The text shortened to at most maximumLength characters, the marker standing in for what was
// cut at the position (an AbbreviatePosition value; any other leaves the text as it is).
std::string abbreviate(const std::string& text, int position, int maximumLength,
                       const std::string& marker);

// The path in generic form with the extension appended when it has none (or only a dot), or in
// place of the one it has when force is set. The extension may be given with or without its dot.
std::string ensureExtension(const std::string& path, const std::string& extension,
                            bool force = false);

// "0x" and the value in lowercase hexadecimal without leading zeros.
std::string toString(std::uint64_t value);

// "1 track", "0 tracks", "-1 tracks": the count, a blank and the noun, plural unless exactly 1.
std::string formatCount(const std::string& noun, int count);

// The number of hardware threads, 0 when it cannot be told; callers use at least 1.
unsigned getProcessorCount();

}  // namespace marquelle::core::utils
