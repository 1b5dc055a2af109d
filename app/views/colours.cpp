/*
 * Converts colours between float components and bytes; the packed, Qt and scene-graph forms all go
 * through the same two byte functions, so they scale and clamp alike.
 */
#include "app/views/colours.h"

namespace marquelle::app::views {

int toColourByte(float value) {
  // A NaN compares false both ways: it reads as black, not as an undefined conversion.
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  // A byte b comes back as b + b/255, which truncates to b: 128 gives about 128.5, then 128. Byte
  // 255 becomes 1.0 and is caught above.
  return static_cast<int>(value * 256.0);
}

float fromColourByte(int byte) { return static_cast<float>(byte / 255.0); }

int toPackedColour(float red, float green, float blue) {
  return (toColourByte(red) << 16) | (toColourByte(green) << 8) | toColourByte(blue);
}

osg::Vec4 toOsgColour(int packed) {
  return osg::Vec4(fromColourByte((packed >> 16) & 0xff), fromColourByte((packed >> 8) & 0xff),
                   fromColourByte(packed & 0xff), 1.0f);
}

osg::Vec4 toOsgColour(const QColor& colour) {
  return osg::Vec4(fromColourByte(colour.red()), fromColourByte(colour.green()),
                   fromColourByte(colour.blue()), fromColourByte(colour.alpha()));
}

QColor toQColor(const osg::Vec4& colour) {
  QColor result;
  result.setRgb(toColourByte(colour.r()), toColourByte(colour.g()), toColourByte(colour.b()),
                toColourByte(colour.a()));
  return result;
}

}  // namespace marquelle::app::views
