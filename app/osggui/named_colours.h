#pragma once

// The colours the toolkit and the views take by name: the X11 colour names ("red", "gray50",
// "lightgreen": 657 single-word, lower-case names) and any the program adds. Lookup is exact and
// case-sensitive; a name that is not known gives the marker colour (0.9, 0.1, 0.9, 0.2), a
// translucent magenta. The built-in table is loaded on the first lookup and then replaces any
// colour of the same name added before.
//
// Threads: GUI thread only; the map is process-wide and unlocked.

#include <string>

#include <osg/Vec4>

namespace marquelle::app::osggui {

osg::Vec4 getNamedColour(const char* name);
osg::Vec4 getNamedColour(const std::string& name);

// Sets the colour of the name; true when the name was not known before.
bool addNamedColour(const char* name, const osg::Vec4& colour);
bool addNamedColour(const std::string& name, const osg::Vec4& colour);

// The colour at index of a linear gradient of count colours from first (index 0) to last
// (index count - 1), alpha included. A count below 2 gives the first colour.
osg::Vec4 interpolateColour(const osg::Vec4& first, const osg::Vec4& last, int index, int count);

}  // namespace marquelle::app::osggui
