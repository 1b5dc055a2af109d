/*
 * Describes the options to Boost.Program_options, parses and stores the arguments, copies the
 * values found into a CommandLine, and passes its logger settings on to the diagnostics
 * configuration.
 */
#include "app/command_line.h"

#include <boost/program_options.hpp>

#include "app/framework/node_serialization.h"
#include "core/diagnostics/logger_configuration.h"

namespace marquelle::app {

namespace options = boost::program_options;

CommandLine parseCommandLine(int argc, const char* const argv[]) {
  options::options_description description;
  description.add_options()
      ("diags,d", options::value<std::vector<std::string>>(), "diagnostics logger:level")
      ("loadproject", options::value<std::string>(), "load a project");
  options::positional_options_description positional;
  // The -1 sets no limit, so each bare argument becomes a "loadproject" value and a second one
  // fails in store().
  positional.add("loadproject", -1);

  options::variables_map values;
  options::store(options::command_line_parser(argc, argv)
                     .options(description)
                     .positional(positional)
                     .allow_unregistered()
                     .run(),
                 values);
  options::notify(values);

  CommandLine line;
  // The count is checked first because as<>() on an absent option would throw.
  if (values.count("diags")) line.diags = values["diags"].as<std::vector<std::string>>();
  // The working folder the program starts in is the one a relative name was meant against.
  if (values.count("loadproject"))
    line.loadProject = framework::absoluteFilename(values["loadproject"].as<std::string>());
  return line;
}

CommandLine readCommandLine(int argc, const char* const argv[], std::ostream& log) {
  CommandLine line = parseCommandLine(argc, argv);
  // Runs after parsing, so a command line that fails to parse leaves the loggers unconfigured.
  core::diagnostics::configure(line.diags, log);
  return line;
}

}  // namespace marquelle::app
