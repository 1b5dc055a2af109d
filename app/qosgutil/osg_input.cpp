/*
 * Translates Qt's mouse buttons and key codes into the numbers osgGA uses. Buttons index a small
 * array by their Qt value; keys are looked up by bisection in a table that is built and sorted on
 * the first call of toOsgKey(). A code outside the tables fares differently in the two: a button
 * becomes 0, a key comes back as it was.
 */
#include "app/qosgutil/osg_input.h"

#include <algorithm>
#include <array>
#include <utility>

#include <Qt>
#include <osgGA/GUIEventAdapter>

namespace marquelle::app::qosgutil {
namespace {

using Key = osgGA::GUIEventAdapter::KeySymbol;

// Qt code -> scene-graph symbol, sorted by the Qt code once on first use.
std::array<std::pair<int, int>, 88> makeKeyTable() {
  // The 53 rows listed here fill indices 0 to 52 and the loop below fills the other 35. A new row
  // needs both the array size (in toOsgKey() too) and the loop's 53 raised, or F1 overwrites it.
  std::array<std::pair<int, int>, 88> table = {{
      {Qt::Key_Space, Key::KEY_Space},
      {Qt::Key_Asterisk, Key::KEY_KP_Multiply},
      {Qt::Key_Plus, Key::KEY_KP_Add},
      {Qt::Key_Comma, Key::KEY_KP_Decimal},
      {Qt::Key_Minus, Key::KEY_KP_Subtract},
      {Qt::Key_Slash, Key::KEY_KP_Divide},
      {Qt::Key_Equal, Key::KEY_KP_Equal},
      {Qt::Key_0, Key::KEY_KP_0},
      {Qt::Key_1, Key::KEY_KP_1},
      {Qt::Key_2, Key::KEY_KP_2},
      {Qt::Key_3, Key::KEY_KP_3},
      {Qt::Key_4, Key::KEY_KP_4},
      {Qt::Key_5, Key::KEY_KP_5},
      {Qt::Key_6, Key::KEY_KP_6},
      {Qt::Key_7, Key::KEY_KP_7},
      {Qt::Key_8, Key::KEY_KP_8},
      {Qt::Key_9, Key::KEY_KP_9},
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
  }};
  // F1 ... F35 follow one another in both sets of codes.
  for (int f = 0; f < 35; ++f) table[53 + f] = {Qt::Key_F1 + f, Key::KEY_F1 + f};
  // The bisection in toOsgKey() needs ascending Qt codes, and the rows are not in that order:
  // Key_Equal stands before the smaller Key_0.
  std::sort(table.begin(), table.end());
  return table;
}

}  // namespace

unsigned int toOsgButton(int qtButton) {
  // Qt's buttons are bits: left 1, right 2, middle 4. Index 3 would be left and right together, so
  // it gives 0.
  static constexpr unsigned int kButtons[] = {0, 1, 3, 0, 2};
  if (qtButton < 0 || qtButton > 4) return 0;
  return kButtons[qtButton];
}

int toOsgKey(int qtKey) {
  // Initialising a local static is thread-safe, so first calls from several threads still build
  // one table.
  static const std::array<std::pair<int, int>, 88> table = makeKeyTable();
  // The comparison looks at the Qt codes alone; the 0 only fills the pair.
  const auto found = std::lower_bound(table.begin(), table.end(), std::make_pair(qtKey, 0),
                                      [](const auto& a, const auto& b) { return a.first < b.first; });
  // lower_bound gives the first code not below qtKey, which may be another key's: Key_A lands on a
  // larger code and is returned unchanged.
  if (found == table.end() || found->first != qtKey) return qtKey;
  return found->second;
}

}  // namespace marquelle::app::qosgutil
