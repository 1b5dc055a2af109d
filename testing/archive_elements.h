#pragma once

// The element structure of an XML archive text, parsed (not searched as text), for the tests that
// check the order of a form's elements.

#include <string>
#include <vector>

namespace marquelle::testing {

// The names of the direct child elements of the n-th element (counting from 0, in document order)
// at the end of the path: steps separated by "/", each the name of an element or its
// class_name attribute, each step directly inside the one before ("mFrames/item",
// "CameraMoveNode"). Empty when there is no such element; a text that does not parse fails the
// calling test. A node copy, which lacks the archive's closing root tag, is parsed with it.
std::vector<std::string> childElements(const std::string& text, const std::string& path,
                                       int n = 0);

// The same as a single text, the names joined by ", ", for readable expectations.
std::string childElementList(const std::string& text, const std::string& path, int n = 0);

}  // namespace marquelle::testing
