#pragma once

// The one grammar in which the program reads path texts, whatever system wrote them: drive
// letters ("c:"), network names ("//server") and backslashes are understood on every platform, so
// a project file written on another machine still resolves. These functions only look at the
// text; they never touch the file system. Results are in generic form (slashes only). Texts and
// elements compare byte for byte: case always matters. All functions are pure and thread-safe.

#include <string>
#include <vector>

namespace marquelle::core::utils {

// The text in generic form: a leading "//:" is dropped and every backslash becomes a slash.
// Runs of slashes, "." and ".." stay as they are.
std::string genericPath(const std::string& path);

// The elements of the path in order: the root name ("c:" or "//server"), the root directory
// ("/"), then the names between slashes; a slash at the very end, after a name, adds ".".
std::vector<std::string> pathElements(const std::string& path);

// path / text: one slash goes between them unless text is empty or begins with a slash, or path
// is empty or ends in '/' or ':'. "c:" / "x" is "c:x"; "" / "x" is "x".
std::string appendPath(const std::string& path, const std::string& text);

// The path without its last element and the slashes before it, keeping a root directory:
// "c:/a/b" gives "c:/a", "c:/a" gives "c:/", "c:/" gives "c:", "a" gives "".
std::string parentDirectory(const std::string& path);

// The last element: "c:/a/b.png" gives "b.png", "c:/a/" gives ".", "c:/" gives "/".
std::string fileName(const std::string& path);

// The file name from its last '.' on, dot included; "" when the file name has no dot.
std::string fileExtension(const std::string& path);

// The path without its root name and root directory: "c:/a/b" gives "a/b".
std::string relativePart(const std::string& path);

}  // namespace marquelle::core::utils
