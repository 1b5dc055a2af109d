#pragma once

// The program's command line: "diags" (short "d") logger settings, any number, in the order given,
// and one project to open, given as "loadproject" or as a bare argument. Options the program does
// not know are ignored; there is no help option. Qt's own options are gone from the arguments by
// the time they come here (the application object's constructor takes them).

#include <ostream>
#include <string>
#include <vector>

namespace marquelle::app {

struct CommandLine {
  // Logger settings in the "logger:level" syntax of the logger tree, several per value allowed.
  std::vector<std::string> diags;
  // Empty when no project was named; absolute, a relative name taken against the working folder.
  std::string loadProject;
};

// Throws the option library's exceptions: a second project path (two bare arguments, or one beside
// "loadproject") is a multiple-occurrence error, an option given without its value another.
CommandLine parseCommandLine(int argc, const char* const argv[]);

// Parses the command line and configures the loggers from its "diags" values, through one stream
// handler on the log stream even when there are none. A malformed value throws the tokenizer's
// exception after the settings before it are applied.
CommandLine readCommandLine(int argc, const char* const argv[], std::ostream& log);

}  // namespace marquelle::app
