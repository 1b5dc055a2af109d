/*
 * Finds one element of an archive text in a single pass of the event-driven parser and lists what
 * stands directly inside it. The handler keeps a stack of the open elements and, while still
 * looking, compares its top with the path at each start tag; after the match, depths alone decide
 * which start tags are children. The joined form is built from the same list.
 */
#include "testing/archive_elements.h"

#include <utility>

#include <gtest/gtest.h>

#include "core/xml/parser.h"

namespace marquelle::testing {

namespace {

// An element matches a step of the path by its name or by its class_name attribute.
class ChildCollector : public core::xml::Parser::ElementHandler {
 public:
  ChildCollector(const std::string& path, int n) : mWanted(n) {
    std::size_t from = 0;
    for (std::size_t slash; (slash = path.find('/', from)) != std::string::npos; from = slash + 1)
      mPath.push_back(path.substr(from, slash - from));
    mPath.push_back(path.substr(from));
  }

  bool startElement(int depth, const std::string& name,
                    const core::xml::Parser::Attributes& attributes, const std::string&,
                    std::string&) override {
    // Pushed before matches() runs, so the element just opened is the one the last step is
    // compared with.
    mOpen.push_back({name, core::xml::Parser::getAttribute("class_name", attributes)});
    if (mDepth >= 0) {
      // Deeper descendants are passed over. In the next branch mSeen grows only when the path
      // matches, so n = 1 skips the first match and takes the second.
      if (depth == mDepth + 1) mChildren.push_back(name);
    } else if (mDepth == -1 && matches() && mSeen++ == mWanted) {
      mDepth = depth;
    }
    return true;
  }

  bool endElement(int depth, const std::string&, const std::string&, std::string&) override {
    // -2 fits neither branch of startElement, so a later match cannot add children.
    if (depth == mDepth) mDepth = -2;
    mOpen.pop_back();
    return true;
  }

  void characterData(const std::string&) override {}

  std::vector<std::string> mChildren;

 private:
  // Whether the innermost open elements match the path.
  bool matches() const {
    if (mOpen.size() < mPath.size()) return false;
    // With three elements open and a path of two steps, the comparison starts at index 1.
    const std::size_t first = mOpen.size() - mPath.size();
    for (std::size_t i = 0; i < mPath.size(); ++i) {
      const auto& [name, className] = mOpen[first + i];
      if (mPath[i] != name && mPath[i] != className) return false;
    }
    return true;
  }

  std::vector<std::string> mPath;
  std::vector<std::pair<std::string, std::string>> mOpen;
  int mWanted;
  int mSeen = 0;
  // The depth of the element found; -1 while looking, -2 once it ended.
  int mDepth = -1;
};

}  // namespace

std::vector<std::string> childElements(const std::string& text, const std::string& path,
                                       int n) {
  ChildCollector collector(path, n);
  core::xml::Parser parser(&collector);
  std::string error;
  // A node copy ends before the archive's closing root tag.
  const std::string closing = "</boost_serialization>";
  const bool closed = text.find(closing) != std::string::npos;
  EXPECT_TRUE(parser.parse(closed ? text : text + closing + "\n", error)) << error;
  return collector.mChildren;
}

std::string childElementList(const std::string& text, const std::string& path, int n) {
  std::string list;
  for (const std::string& name : childElements(text, path, n))
    list += (list.empty() ? "" : ", ") + name;
  return list;
}

}  // namespace marquelle::testing
