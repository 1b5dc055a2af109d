/*
 * Turns text settings into logger levels and attached handlers. A list is split into items, an
 * item into name and token, and the token into a level, which setLoggerLevel gives to the logger
 * found by name. Nothing is kept here between calls: the result lives in the loggers.
 */
#include "core/diagnostics/logger_configuration.h"

#include <boost/tokenizer.hpp>
#include <iostream>

#include "core/diagnostics/logger.h"

namespace marquelle::core::diagnostics {

void configure(const std::vector<std::string>& values, std::ostream& stream) {
  const std::shared_ptr<Handler> handler = std::make_shared<StreamHandler>(stream);
  for (const std::string& list : values) parseLoggerSpecList(list, handler);
}

void configure(const std::string& list, std::ostream& stream) {
  configure(std::vector<std::string>{list}, stream);
}

void parseLoggerSpecList(const std::string& list, const std::shared_ptr<Handler>& handler) {
  using Separator = boost::escaped_list_separator<char>;
  const boost::tokenizer<Separator> items(list, Separator('\\', ',', '"'));
  // The tokenizer splits lazily: each item is applied before the next one is read.
  for (const std::string& item : items) parseLoggerSpec(item, handler);
}

void parseLoggerSpec(const std::string& setting, const std::shared_ptr<Handler>& handler) {
  // The first colon splits the item, so "items.c:b:c" gives the name "items.c" and the token
  // ":b:c". The token keeps its colon because levelFromToken expects it. Without a colon, find
  // returns npos and substr takes the whole item as the name.
  const std::string::size_type colon = setting.find(':');
  const std::string name = setting.substr(0, colon);
  if (name.empty()) return;
  const std::string token =
      colon == std::string::npos ? std::string(":severe") : setting.substr(colon);
  configureLogger(name, token, handler);
}

void configureLogger(const std::string& name, const std::string& token,
                     const std::shared_ptr<Handler>& handler) {
  const Level level = levelFromToken(token);
  std::cerr << "diagnostics logger: " << name << " level " << level << ' ' << token << std::endl;
  setLoggerLevel(name, level, handler);
}

void setLoggerLevel(const std::string& name, Level level, const std::shared_ptr<Handler>& handler) {
  Logger* const logger = getLogger(name);
  logger->setLevel(level);
  logger->addHandler(handler);
}

}  // namespace marquelle::core::diagnostics
