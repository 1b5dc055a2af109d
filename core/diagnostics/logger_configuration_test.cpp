/*
 * Runs setting texts through configure and the functions below it, then checks three results: the
 * echo on standard error, the level of the named logger and its list of handlers. The fixture
 * supplies an output stream for the records and captures std::cerr for the echo. Loggers stay
 * registered after a test, together with their handlers, so each test uses logger names of its
 * own.
 */
#include "core/diagnostics/logger_configuration.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "core/diagnostics/logger.h"
#include "testing/stream_capture.h"

namespace marquelle::core::diagnostics {
namespace {

using marquelle::testing::StreamCapture;

// GoogleTest builds a new fixture for each test, so both the output and the captured echo start
// empty.
class Configuration : public ::testing::Test {
 protected:
  std::string echo() const { return mErrors.text(); }
  std::ostringstream mOut;
  StreamCapture mErrors{std::cerr};
};

std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(Configuration, CommandLineItemEchoesAndAttachesOneHandler) {
  configure(std::vector<std::string>{"core.movie:info"}, mOut);
  EXPECT_EQ("diagnostics logger: core.movie level 4 :info\n", echo());
  Logger* const movie = getLogger("core.movie");
  EXPECT_EQ(4, movie->getLevel());
  ASSERT_EQ(1u, movie->getHandlers().size());
  movie->beginReport(4) << "opened";
  movie->endReport();
  // The thread and time fields differ from run to run, so the start and the end of the record are
  // compared and the middle is left out. The expected ending is 16 characters long, newline
  // included.
  EXPECT_EQ(0u, mOut.str().find("[core.movie : "));
  EXPECT_EQ(": info : opened\n", mOut.str().substr(mOut.str().size() - 16));
}

// Tokens match whole and with their case, so ":INFO", ":b:c" and a lone ":" all give 0, while an
// item without a colon gets 7 from ":severe".
TEST_F(Configuration, ItemsTable) {
  struct Case {
    const char* item;
    const char* name;
    Level level;
    const char* echo;
  } cases[] = {
      {"items.a", "items.a", 7, "diagnostics logger: items.a level 7 :severe\n"},
      {"items.b:INFO", "items.b", 0, "diagnostics logger: items.b level 0 :INFO\n"},
      {"items.c:b:c", "items.c", 0, "diagnostics logger: items.c level 0 :b:c\n"},
      {"items.d:warn", "items.d", 5, "diagnostics logger: items.d level 5 :warn\n"},
      {"items.e:off", "items.e", 8, "diagnostics logger: items.e level 8 :off\n"},
      {"items.f:", "items.f", 0, "diagnostics logger: items.f level 0 :\n"},
  };
  for (const Case& c : cases) {
    // Without this the echo of the earlier cases would still stand before the expected line.
    mErrors.clear();
    configure(c.item, mOut);
    EXPECT_EQ(c.echo, echo()) << c.item;
    EXPECT_EQ(c.level, getLogger(c.name)->getLevel()) << c.item;
    // The handler is attached whatever the level.
    EXPECT_EQ(1u, getLogger(c.name)->getHandlers().size()) << c.item;
  }
}

TEST_F(Configuration, ListSyntax) {
  configure("list.a:info,list.b:detail", mOut);
  EXPECT_EQ(4, getLogger("list.a")->getLevel());
  EXPECT_EQ(3, getLogger("list.b")->getLevel());
  EXPECT_EQ(2u, lineCount(echo()));

  mErrors.clear();
  // The quotes hide the comma from the tokenizer and are dropped, leaving one item whose name is
  // "list.x,list.y".
  configure("\"list.x,list.y\":info", mOut);
  EXPECT_EQ("diagnostics logger: list.x,list.y level 4 :info\n", echo());

  mErrors.clear();
  // The comma at the end produces one more item without text; it has no name, so it is skipped
  // without an echo.
  configure("list.c:info,", mOut);
  EXPECT_EQ("diagnostics logger: list.c level 4 :info\n", echo());

  mErrors.clear();
  configure(std::vector<std::string>{":info", "", ",,", "\"\""}, mOut);
  EXPECT_EQ("", echo());

  mErrors.clear();
  configure("list.g\\,h:detail,list.q\\\"t:detail,list.n\\nl:detail,list.s\\\\:detail", mOut);
  EXPECT_EQ(3, getLogger("list.g,h")->getLevel());
  EXPECT_EQ(3, getLogger("list.q\"t")->getLevel());
  EXPECT_EQ(3, getLogger("list.n\nl")->getLevel());
  EXPECT_EQ(3, getLogger("list.s\\")->getLevel());
}

TEST_F(Configuration, MalformedEscapesFailAfterTheEarlierItems) {
  try {
    configure("bad.a:info,bad.b\\q:info,bad.c:info", mOut);
    FAIL() << "no exception";
  } catch (const std::exception& error) {
    EXPECT_STREQ("unknown escape sequence", error.what());
  }
  EXPECT_EQ(4, getLogger("bad.a")->getLevel());
  EXPECT_EQ("diagnostics logger: bad.a level 4 :info\n", echo());
  // The bad escape in the second item stops the loop, so the third is not applied. This lookup
  // creates "bad.c", and a logger below a root starts at 0.
  EXPECT_EQ(0, getLogger("bad.c")->getLevel());

  try {
    configure("bad.d:info\\", mOut);
    FAIL() << "no exception";
  } catch (const std::exception& error) {
    EXPECT_STREQ("cannot end with escape", error.what());
  }
}

TEST_F(Configuration, HandlersAccumulatePerDistinctHandler) {
  // Handlers are compared by identity: the second list brings the same object, so one handler
  // remains while the later level, 3, replaces 4.
  const std::shared_ptr<Handler> handler = std::make_shared<StreamHandler>(mOut);
  parseLoggerSpecList("twice:info", handler);
  parseLoggerSpecList("twice:detail", handler);
  EXPECT_EQ(1u, getLogger("twice")->getHandlers().size());
  EXPECT_EQ(3, getLogger("twice")->getLevel());

  // The command line's handler and the dialog's default handler on the same stream: each record
  // is written twice.
  configure("both:info", mOut);
  // configure made a handler of its own on mOut, and the default handler is a second object on the
  // same stream. Both are attached; the repeated default handler is not added again.
  setDefaultStream(mOut);
  setLoggerLevel("both", 4, getDefaultHandler());
  setLoggerLevel("both", 4, getDefaultHandler());
  EXPECT_EQ(2u, getLogger("both")->getHandlers().size());
  // The buffer is emptied so that the count covers just the one record below.
  mOut.str("");
  getLogger("both")->beginReport(4) << "r";
  getLogger("both")->endReport();
  EXPECT_EQ(2u, lineCount(mOut.str()));
}

TEST_F(Configuration, DefaultHandlerIsKeptUntilReplaced) {
  const std::shared_ptr<StreamHandler> first = getDefaultHandler();
  EXPECT_EQ(first, getDefaultHandler());
  Logger* const logger = getLogger("defaulted");
  setLoggerLevel("defaulted", 4, first);
  std::ostringstream other;
  // A new default stream brings a new default handler, but loggers that already hold the old one
  // keep it.
  setDefaultStream(other);
  const std::shared_ptr<StreamHandler> second = getDefaultHandler();
  EXPECT_NE(first, second);
  ASSERT_EQ(1u, logger->getHandlers().size());
  EXPECT_EQ(first, logger->getHandlers()[0]);
  second->write("direct");
  second->endRecord();
  EXPECT_EQ("direct\n", other.str());
  // The default handler must not go on pointing at the local stream, which is destroyed when the
  // test returns.
  setDefaultStream(std::cout);
}

TEST_F(Configuration, SetLoggerLevelReachesInheritingDescendants) {
  Logger* const child = getLogger("cfgtree.child");
  // The child inherits 6 from its root here, and asking first makes it hold an answer that the
  // change to 4 must replace.
  EXPECT_FALSE(child->isActive(4));
  configure("cfgtree:info", mOut);
  EXPECT_TRUE(child->isActive(4));
}

}  // namespace
}  // namespace marquelle::core::diagnostics
