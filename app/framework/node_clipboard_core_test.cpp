// Without a QGuiApplication there is no clipboard: copy, cut and paste refuse to run.

#include <memory>

#include <gtest/gtest.h>

#include "app/framework/copy_node_cmd.h"
#include "app/framework/cut_node_cmd.h"
#include "app/framework/node.h"
#include "app/framework/node_clipboard.h"
#include "app/framework/paste_node_cmd.h"
#include "core/exception/exception.h"

namespace marquelle::app::framework {
namespace {

// Covers the case of an application without a GUI, where nodeClipboard gives null; the opening
// assertion stops the test if that does not hold. The node gets a parent so that Cut's refusal
// cannot come from lacking one. Paste's makeChild returns null quietly, while a forced copy
// throws.
TEST(NodeClipboardWithoutGui, CopyCutAndPasteRefuse) {
  ASSERT_EQ(nodeClipboard(), nullptr);
  auto parent = std::make_shared<Node>("Test", "parent");
  auto node = std::make_shared<Node>("Test", "node");
  parent->addChild(node);
  EXPECT_FALSE(CopyNodeCmd(*node).canExecute());
  EXPECT_FALSE(CutNodeCmd(*node).canExecute());
  PasteNodeCmd paste(*parent);
  EXPECT_FALSE(paste.canExecute());
  EXPECT_EQ(paste.makeChild(), nullptr);
  EXPECT_THROW(CopyNodeCmd(*node).doExecute(), core::exception::Exception);
}

}  // namespace
}  // namespace marquelle::app::framework
