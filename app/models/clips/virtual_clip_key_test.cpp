#include <string>

#include <gtest/gtest.h>
#include <QRegularExpression>

#include "app/models/clips/virtual_clip.h"
#include "testing/fake_camera_move_node.h"

namespace marquelle::app::models {
namespace {

// Alone in its program, so that its clip is the first of the run.
TEST(VirtualClipKey, TheFirstClipOfARunIsNumberedZero) {
  testing::FakeCameraMoveNode node;
  VirtualClip clip(node);
  const QRegularExpression key(
      QRegularExpression::anchoredPattern(R"(Virtual Clip 0 created at \d\d:\d\d:\d\d\.\d\d\d)"));
  EXPECT_TRUE(key.match(QString::fromStdString(clip.getImageKey())).hasMatch())
      << clip.getImageKey();
  EXPECT_EQ(clip.getImageKey(), clip.clone()->getImageKey());
}

}  // namespace
}  // namespace marquelle::app::models
