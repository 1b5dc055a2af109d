#pragma once

// What the program's start does before it shows a window: refusing a machine without OpenGL with
// the user's message, and reporting what escapes the start or the event loop. The exit status of
// any of these failures is 1. GUI thread only.

#include <functional>
#include <ostream>
#include <string>

namespace marquelle::app {

// True when the program's 3-D views can get an OpenGL context. Otherwise shows the "Marquelle"
// critical message without a parent (the user answers OK) and returns false. Needs the
// application object.
bool checkOpenGL();

// The text of the exception being handled: the Boost diagnostic information of one that carries
// Boost's exception base (the option library's errors among them), the what() text of any other
// std::exception, "Unknown error" for anything else. Call only inside a catch block.
std::string describeCurrentException();

// Runs the body and returns its status. Anything it throws is written as one line to the error
// stream (describeCurrentException) and gives the status 1.
int runReported(const std::function<int()>& body, std::ostream& errors);

// Logs, at level error on the "app.shell" logger, an exception that an event handler let out.
void logDroppedException(const std::string& text);
// Logs the message at level error on the "app.shell" logger.
void logShellError(const std::string& message);

}  // namespace marquelle::app
