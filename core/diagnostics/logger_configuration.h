#pragma once

// Setting logger levels from text: the command line's "diags" values are comma-separated items
// name:level (core.movie:info,core.analyser:detail), with double quotes around text holding
// commas and backslash escapes (\\, \, \" and \n). Every applied item is echoed on standard
// error as "diagnostics logger: NAME level N TOKEN". May be called from any thread; items are
// applied one by one, so those before a malformed one stay applied when the exception leaves.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/diagnostics/handler.h"
#include "core/diagnostics/level.h"

namespace marquelle::core::diagnostics {

// Applies every list through one new StreamHandler on the stream. A malformed escape throws
// std::exception with "unknown escape sequence" or "cannot end with escape".
void configure(const std::vector<std::string>& values, std::ostream& stream);
void configure(const std::string& list, std::ostream& stream);

void parseLoggerSpecList(const std::string& list, const std::shared_ptr<Handler>& handler);
// "name:token" ("core.movie:info"); a bare name means ":severe"; an empty name is ignored.
void parseLoggerSpec(const std::string& setting, const std::shared_ptr<Handler>& handler);
// Echoes the setting on standard error and applies it; a token that matches no level gives 0.
void configureLogger(const std::string& name, const std::string& token,
                     const std::shared_ptr<Handler>& handler);
// Sets the named logger's level (creating the logger) and attaches the handler unless it
// already holds that very handler; the handler is attached whatever the level.
void setLoggerLevel(const std::string& name, Level level, const std::shared_ptr<Handler>& handler);

}  // namespace marquelle::core::diagnostics
