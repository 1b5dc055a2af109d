/*
 * Holds the button and key translation against a second list of expected values. Digits, function
 * keys and the space key are expected as raw numbers, so for these the check does not lean on the
 * symbols the table itself uses. Counting the distinct Qt codes shows that the list is complete,
 * and a final test covers codes that have no entry.
 */
#include "app/qosgutil/osg_input.h"

#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <Qt>
#include <osgGA/GUIEventAdapter>

namespace marquelle::app::qosgutil {
namespace {

using Key = osgGA::GUIEventAdapter::KeySymbol;

TEST(ToOsgButton, NumbersButtonsAsTheSceneGraphDoes) {
  EXPECT_EQ(0u, toOsgButton(Qt::NoButton));
  EXPECT_EQ(1u, toOsgButton(Qt::LeftButton));
  EXPECT_EQ(3u, toOsgButton(Qt::RightButton));
  // 3 is the left and right bits together, not a button of its own.
  EXPECT_EQ(0u, toOsgButton(3));
  EXPECT_EQ(2u, toOsgButton(Qt::MiddleButton));
  EXPECT_EQ(0u, toOsgButton(Qt::BackButton));  // 8: an extra button
  // Far beyond the array's last index, as -1 is before its first: both must be stopped by the
  // range check.
  EXPECT_EQ(0u, toOsgButton(Qt::ExtraButton24));
  EXPECT_EQ(0u, toOsgButton(-1));
}

// The keys without text that the scene graph knows by a symbol of its own.
std::vector<std::pair<int, int>> mappedKeys() {
  // 43 keys are listed here; the 10 digits and 35 function keys added below bring them to 88.
  std::vector<std::pair<int, int>> keys = {
      {Qt::Key_Space, 0x20},
      {Qt::Key_Asterisk, Key::KEY_KP_Multiply},
      {Qt::Key_Plus, Key::KEY_KP_Add},
      {Qt::Key_Comma, Key::KEY_KP_Decimal},
      {Qt::Key_Minus, Key::KEY_KP_Subtract},
      {Qt::Key_Slash, Key::KEY_KP_Divide},
      {Qt::Key_Equal, Key::KEY_KP_Equal},
      {Qt::Key_Escape, Key::KEY_Escape},
      {Qt::Key_Tab, Key::KEY_Tab},
      {Qt::Key_Backspace, Key::KEY_BackSpace},
      {Qt::Key_Return, Key::KEY_Return},
      {Qt::Key_Enter, Key::KEY_KP_Enter},
      {Qt::Key_Insert, Key::KEY_Insert},
      {Qt::Key_Delete, Key::KEY_Delete},
      {Qt::Key_Pause, Key::KEY_Pause},
      {Qt::Key_Print, Key::KEY_Print},
      {Qt::Key_SysReq, Key::KEY_Sys_Req},
      {Qt::Key_Clear, Key::KEY_Clear},
      {Qt::Key_Home, Key::KEY_Home},
      {Qt::Key_End, Key::KEY_End},
      {Qt::Key_Left, Key::KEY_Left},
      {Qt::Key_Up, Key::KEY_Up},
      {Qt::Key_Right, Key::KEY_Right},
      {Qt::Key_Down, Key::KEY_Down},
      {Qt::Key_PageUp, Key::KEY_Page_Up},
      {Qt::Key_PageDown, Key::KEY_Page_Down},
      {Qt::Key_Shift, Key::KEY_Shift_L},
      {Qt::Key_Control, Key::KEY_Control_L},
      {Qt::Key_Meta, Key::KEY_Meta_L},
      {Qt::Key_Alt, Key::KEY_Alt_L},
      {Qt::Key_CapsLock, Key::KEY_Caps_Lock},
      {Qt::Key_NumLock, Key::KEY_Num_Lock},
      {Qt::Key_ScrollLock, Key::KEY_Scroll_Lock},
      {Qt::Key_Super_L, Key::KEY_Super_L},
      {Qt::Key_Super_R, Key::KEY_Super_R},
      {Qt::Key_Hyper_L, Key::KEY_Hyper_L},
      {Qt::Key_Hyper_R, Key::KEY_Hyper_R},
      {Qt::Key_Mode_switch, Key::KEY_Mode_switch},
      {Qt::Key_Menu, Key::KEY_Menu},
      {Qt::Key_Help, Key::KEY_Help},
      {Qt::Key_Select, Key::KEY_Select},
      {Qt::Key_Cancel, Key::KEY_Cancel},
      {Qt::Key_Execute, Key::KEY_Execute},
  };
  // Keypad symbols follow the X11 numbering, with 0xFFB0 for keypad 0, so Key_7 is expected to
  // give 0xFFB7.
  for (int d = 0; d <= 9; ++d) keys.emplace_back(Qt::Key_0 + d, 0xFFB0 + d);
  // F1 is 0xFFBE; the last step, f = 34, gives 0xFFE0 for F35.
  for (int f = 0; f < 35; ++f) keys.emplace_back(Qt::Key_F1 + f, 0xFFBE + f);
  return keys;
}

TEST(ToOsgKey, MapsEachOfTheEightyEightKeysWithoutText) {
  const auto keys = mappedKeys();
  // A set drops repeats, so a Qt code listed twice would leave the count below 88.
  std::set<int> codes;
  for (const auto& [qt, osg] : keys) {
    codes.insert(qt);
    EXPECT_EQ(osg, toOsgKey(qt)) << "Qt key 0x" << std::hex << qt;
  }
  EXPECT_EQ(88u, codes.size());
  // The end of the function-key run, where a loop that stops one step early would show.
  EXPECT_EQ(Key::KEY_F35, toOsgKey(Qt::Key_F35));
}

TEST(ToOsgKey, ReturnsAnUnlistedCodeUnchanged) {
  // 0 and -5 lie below the smallest listed code and Key_unknown above the largest, so the search
  // is also tried past both ends.
  for (int code : {int(Qt::Key_A), int(Qt::Key_Z), int(Qt::Key_Backtab), int(Qt::Key_AltGr),
                   int(Qt::Key_VolumeUp), int(Qt::Key_unknown), 0, -5}) {
    EXPECT_EQ(code, toOsgKey(code)) << code;
  }
}

}  // namespace
}  // namespace marquelle::app::qosgutil
