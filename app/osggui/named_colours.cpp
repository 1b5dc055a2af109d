/*
 * Keeps a process-wide map from name to colour, filled from the built-in table by the first
 * lookup, and blends colours for gradients.
 */
#include "app/osggui/named_colours.h"

#include <cstring>
#include <map>

#include "app/osggui/colour_table.h"

namespace marquelle::app::osggui {
namespace {

const osg::Vec4 kUnknownColour(0.9f, 0.1f, 0.9f, 0.2f);

std::map<std::string, osg::Vec4>& colourMap() {
  static std::map<std::string, osg::Vec4> colours;
  return colours;
}

void loadTableOnce() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  std::map<std::string, osg::Vec4>& colours = colourMap();
  // The row named "_last" ends the table and is not stored, so looking that name up gives the
  // marker colour.
  for (const ColourRow* row = kColourTable; std::strcmp(row->name, "_last") != 0; ++row) {
    colours[row->name] = osg::Vec4(row->red, row->green, row->blue, 1.0);
  }
}

}  // namespace

osg::Vec4 getNamedColour(const std::string& name) {
  loadTableOnce();
  const auto found = colourMap().find(name);
  return found == colourMap().end() ? kUnknownColour : found->second;
}

osg::Vec4 getNamedColour(const char* name) {
  return name ? getNamedColour(std::string(name)) : kUnknownColour;
}

bool addNamedColour(const std::string& name, const osg::Vec4& colour) {
  // Counted before the assignment, because operator[] inserts the name.
  const bool added = colourMap().count(name) == 0;
  colourMap()[name] = colour;
  return added;
}

bool addNamedColour(const char* name, const osg::Vec4& colour) {
  return name && addNamedColour(std::string(name), colour);
}

osg::Vec4 interpolateColour(const osg::Vec4& first, const osg::Vec4& last, int index, int count) {
  if (count < 2) return first;
  // d is the weight of the first colour: index 1 of 5 gives 3/4, so the result is a quarter of the
  // last colour and three quarters of the first.
  const float d = static_cast<float>(count - 1 - index) / static_cast<float>(count - 1);
  return last * (1.0f - d) + first * d;
}

}  // namespace marquelle::app::osggui
