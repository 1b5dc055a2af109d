#pragma once

// The built-in colour names (colour_table.cpp), read by named_colours.cpp only.

namespace marquelle::app::osggui {

// A name and its components in the order blue, green, red.
struct ColourRow {
  const char* name;
  double blue;
  double green;
  double red;
};

// The X11 names in rgb.txt order, ended by a row named "_last", which is no colour.
extern const ColourRow kColourTable[];

}  // namespace marquelle::app::osggui
