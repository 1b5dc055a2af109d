#pragma once

// How Qt's input codes become the scene graph's (osgGA::GUIEventAdapter): mouse buttons and the
// key codes of key events without text. Pure functions, any thread.

namespace marquelle::app::qosgutil {

// Qt's button value (Qt::MouseButton) as the scene graph numbers buttons: left 1, middle 2,
// right 3; no button, the value 3 and every value above 4 (extra buttons) give 0.
unsigned int toOsgButton(int qtButton);

// The scene-graph key symbol of a Qt key code (Qt::Key); a code without one is returned
// unchanged. Qt has one code for either Shift (Control, Meta, Alt) key: it becomes the left one.
// Digit and operator keys take their keypad meaning, as only keys without text come here.
int toOsgKey(int qtKey);

}  // namespace marquelle::app::qosgutil
