#pragma once

// Colour conversions of the views: Qt colours, scene-graph colours (osg::Vec4, components 0 to 1)
// and the packed 0xRRGGBB integer under which a view keeps its background colour in the
// settings. Pure functions; any thread.

#include <QColor>
#include <osg/Vec4>

namespace marquelle::app::views {

// 0 for a value at or below 0, 255 at or above 1, otherwise the value times 256 truncated: every
// byte b comes back from toColourByte(fromColourByte(b)).
int toColourByte(float value);
float fromColourByte(int byte);
// Red in bits 16 to 23, green 8 to 15, blue 0 to 7; no alpha.
int toPackedColour(float red, float green, float blue);
// The three bytes over 255, alpha 1.
osg::Vec4 toOsgColour(int packed);
// Red, green, blue and alpha over 255.
osg::Vec4 toOsgColour(const QColor& colour);
// The four components through toColourByte.
QColor toQColor(const osg::Vec4& colour);

// The background colour the views start with: (0.2, 0.2, 0.2), packed 3355443.
constexpr int kDefaultBackgroundColour = 0x333333;

}  // namespace marquelle::app::views
