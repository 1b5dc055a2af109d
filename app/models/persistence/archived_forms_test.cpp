#include "app/models/persistence/archived_forms.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/framework/node_clipboard.h"
#include "app/models/project.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::models {
namespace {

// The text with the first occurrence of `from` replaced.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The last element of that name, from its opening tag to its closing tag, removed.
std::string withoutElement(std::string text, const std::string& name) {
  const std::size_t from = text.rfind("<" + name + ">");
  const std::size_t to = text.rfind("</" + name + ">");
  EXPECT_NE(std::string::npos, from) << name;
  if (from != std::string::npos && to != std::string::npos)
    text.erase(from, to + name.size() + 3 - from);
  return text;
}

std::string copyText(framework::BaseNode& node) {
  return framework::writeNodeCopy(node).toStdString();
}

framework::BaseNodePtr readCopy(const std::string& text) {
  return framework::readNodeCopy(QString::fromStdString(text));
}

TEST(ArchivedForms, AProjectKeepsItsRelativePathChoice) {
  framework::registerNodeClipboard();
  persistence::registerArchivedForms();
  const marquelle::testing::TemporaryDirectory folder;
  Project project;
  project.setFilename(folder.file("take.prj"));
  project.setUseRelativePaths(true);
  const std::string text = copyText(project);
  EXPECT_NE(std::string::npos, text.find("<mUseRelativePaths>1</mUseRelativePaths>")) << text;
  const auto copy = std::dynamic_pointer_cast<Project>(readCopy(text));
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->getUseRelativePaths());
  // The file path is not part of the project.
  EXPECT_TRUE(copy->getFilename().empty());

  // Version 1 had no choice: absolute paths.
  std::string old = replaced(text, "class_name=\"Project\" tracking_level=\"1\" version=\"2\"",
                             "class_name=\"Project\" tracking_level=\"1\" version=\"1\"");
  old = withoutElement(old, "mUseRelativePaths");
  const auto oldCopy = std::dynamic_pointer_cast<Project>(readCopy(old));
  ASSERT_TRUE(oldCopy);
  EXPECT_FALSE(oldCopy->getUseRelativePaths());
}

}  // namespace
}  // namespace marquelle::app::models
