#pragma once

// The text of an XML output archive of the program, made in memory so that nothing reaches a file
// or the clipboard before the whole archive is known to read back. A number that is not finite
// (NaN, an infinity) is written by the archive library as "nan" or "inf", which no reader takes
// back, so it is refused where it is written, naming the element that holds it. Any thread.

#include <functional>
#include <sstream>
#include <string>

namespace marquelle::core::archive {

// Runs `write`, which makes a boost::archive::xml_oarchive on the stream it is given and saves
// into it, and returns what was written. A number that is not finite, saved through the archive,
// makes it throw core::exception::Exception "the value of ELEMENT is not a finite number (nan):
// PATH", PATH being the elements then open, outermost first, each followed by "-> ", as the
// reader names them ("Project-> Project-> mFocalLength-> "); other errors propagate as they are.
std::string writeArchiveText(const std::function<void(std::ostringstream&)>& write);

}  // namespace marquelle::core::archive
