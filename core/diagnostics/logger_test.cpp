/*
 * Checks which reports a logger lets through, what it writes for them and how it treats its
 * handlers. A typical test opens a Recorded, sends text between beginReport and endReport through
 * report, and compares what reached the stream with expectRecord. FailingHandler stands in for the
 * stream where a write has to throw. The registry keeps loggers for the whole program, so a level
 * or handler set in one test would be seen by another that used the same name.
 */
#include "core/diagnostics/logger.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/diagnostics/record_format.h"
#include "testing/stream_capture.h"
#include "testing/text_pattern.h"

namespace marquelle::core::diagnostics {
namespace {

using marquelle::testing::StreamCapture;

// A handler whose first `failures` records throw; later ones are kept.
class FailingHandler : public Handler {
 public:
  // With standard true the failures are std::runtime_error; otherwise an int is thrown, which a
  // catch of std::exception does not take.
  FailingHandler(int failures, bool standard) : mFailures(failures), mStandard(standard) {}
  Handler& write(const std::string& text) override {
    // The throw comes before the text is stored, so a failed record leaves nothing behind. The
    // count falls with each failure until writes succeed.
    if (mFailures > 0) {
      --mFailures;
      if (mStandard) throw std::runtime_error("disk full");
      throw 42;
    }
    mText += text;
    return *this;
  }
  Handler& endRecord() override {
    mText += '\n';
    return *this;
  }
  std::mutex& getMutex() override { return mMutex; }
  const std::string& text() const { return mText; }
  // Tells whether a report left the mutex locked. The calling thread must not hold it, because
  // try_lock on a std::mutex one already owns is undefined.
  bool mutexFree() {
    if (!mMutex.try_lock()) return false;
    mMutex.unlock();
    return true;
  }

 private:
  int mFailures;
  bool mStandard;
  std::string mText;
  std::mutex mMutex;
};

// A logger with a level and a stream handler, under a root named after the test.
struct Recorded {
  // mLogger is set before mOut is constructed, as the members are declared in that order; the
  // handler is made in the body, when the stream exists. It writes to mOut, so the object has to
  // stay in place while its logger receives reports.
  explicit Recorded(const std::string& name, Level level) : mLogger(getLogger(name)) {
    mLogger->setLevel(level);
    mLogger->addHandler(std::make_shared<StreamHandler>(mOut));
  }
  std::string text() const { return mOut.str(); }
  Logger* mLogger;
  std::ostringstream mOut;
};

// Returns the text alone, without the prefix, or an empty string when the level is not active.
// beginReport and endReport must come in pairs on one thread, because the report lock is held
// between them.
std::string report(Logger* logger, Level level, const std::string& text) {
  std::string copied;
  logger->beginReport(level) << text;
  logger->endReport(&copied);
  return copied;
}

// "[name : 0x… : elapsed ] : level : text\n", the thread field right-aligned in 10 characters.
void expectRecord(const std::string& record, const std::string& name, const std::string& levelText,
                  const std::string& text) {
  // Groups 2 and 3 take the thread and time fields with their padding. Group 4 is the bare number
  // inside group 3, which is why the level is group 5 and the text group 6.
  const testing::TextPattern layout(
      "\\[(.*) : ( *0x[0-9a-f]+) : ( *([0-9]+\\.[0-9]{3}|0|~0)) \\] : (.*) : (.*)\n");
  const auto match = layout.matchWhole(record);
  ASSERT_TRUE(match) << record;
  EXPECT_EQ(name, match->group(1));
  // Padding fills short identities but does not cut long ones: 5 characters give a field of 10,
  // and 14 characters give one of 14.
  EXPECT_EQ(std::max<std::size_t>(10, threadIdentity().size()), match->group(2).size());
  EXPECT_EQ(threadIdentity(), match->group(2).substr(match->group(2).find("0x")));
  // Eight is a minimum, since 10000 seconds or more need a ninth character.
  EXPECT_LE(8u, match->group(3).size());
  EXPECT_EQ(levelText, match->group(5));
  EXPECT_EQ(text, match->group(6));
}

TEST(LoggerActivity, DefaultsWithNothingConfigured) {
  // The logger has level 0 and inherits 6 from the root "act", so 4 is refused while 6 and 7 pass.
  Logger* const movie = getLogger("act.movie");
  EXPECT_FALSE(movie->isActive(4));
  EXPECT_TRUE(movie->isActive(6));
  EXPECT_TRUE(movie->isActive(7));

  Logger* const silentRoot = getLogger("silentroot");
  silentRoot->setLevel(0);
  // A root at 0 has no ancestor to ask, so it refuses even 100.
  for (Level requested : {-1, 0, 1, 6, 8, 100}) EXPECT_FALSE(silentRoot->isActive(requested));

  Logger* const off = getLogger("offroot");
  off->setLevel(8);
  EXPECT_FALSE(off->isActive(7));
  // isActive compares numbers, so 8 and 9 pass at level 8 although a report at these levels writes
  // nothing.
  EXPECT_TRUE(off->isActive(8));
  EXPECT_TRUE(off->isActive(9));
}

TEST(LoggerActivity, SetLevelRecomputesTheCachedAnswer) {
  Logger* const logger = getLogger("recompute");
  // This call leaves a cached "no" for 4, which setLevel has to discard for the next check to
  // hold.
  EXPECT_FALSE(logger->isActive(4));
  logger->setLevel(4);
  EXPECT_TRUE(logger->isActive(4));
  EXPECT_FALSE(logger->isActive(3));
  logger->setLevel(3);
  EXPECT_TRUE(logger->isActive(3));
}

TEST(LoggerActivity, LevelChangeReachesDescendantsThatInherit) {
  Logger* const root = getLogger("inherit");
  Logger* const child = getLogger("inherit.child");
  Logger* const grandchild = getLogger("inherit.child.grand");
  // Fill the descendants' caches from the old level first.
  EXPECT_FALSE(child->isActive(4));
  EXPECT_FALSE(grandchild->isActive(4));
  EXPECT_TRUE(grandchild->isActive(6));

  root->setLevel(4);
  EXPECT_TRUE(child->isActive(4));
  EXPECT_TRUE(grandchild->isActive(4));

  // A level on the child shields the grandchild from the root: 6 would pass the root's 4 but not
  // the child's 7.
  child->setLevel(7);
  EXPECT_FALSE(grandchild->isActive(6));
  EXPECT_TRUE(grandchild->isActive(7));

  // Back at 0 the child is looked through again, so the grandchild follows the root to 8 and
  // refuses 7.
  child->setLevel(0);
  root->setLevel(8);
  EXPECT_FALSE(grandchild->isActive(7));
  EXPECT_TRUE(root->isActive(8));
}

TEST(LoggerReport, RecordLayout) {
  Recorded movie("layout.movie", 4);
  report(movie.mLogger, 4, "x");
  expectRecord(movie.text(), "layout.movie", "info", "x");
}

TEST(LoggerReport, BelowTheLevelWritesNothing) {
  Recorded movie("below.movie", 4);
  EXPECT_EQ("", report(movie.mLogger, 3, "x"));
  EXPECT_EQ("", movie.text());
}

TEST(LoggerReport, InheritingLoggerWritesThroughItsNearestAncestorWithALevel) {
  Recorded movie("fwd.movie", 4);
  Recorded motion("fwd.movie.motion", 4);
  Logger* const deep = getLogger("fwd.movie.motion.deep");
  // The search for a level goes from "deep" past "motion" to "movie". The record appears under the
  // name of the logger that writes it, "fwd.movie", and the caller still gets its copy of the
  // text.
  motion.mLogger->setLevel(0);  // keeps its own handler, which must stay unused
  EXPECT_EQ("moved", report(deep, 5, "moved"));
  EXPECT_EQ("", motion.text());
  expectRecord(movie.text(), "fwd.movie", "warning", "moved");
}

TEST(LoggerReport, InheritingLoggerBelowItsAncestorsLevelWritesNothing) {
  Recorded movie("fwdlow.movie", 5);
  Logger* const motion = getLogger("fwdlow.movie.motion");
  // The ancestor's 5 is measured against the requested 4, so neither the stream nor the caller's
  // copy receives the text.
  EXPECT_EQ("", report(motion, 4, "dropped"));
  EXPECT_EQ("", movie.text());
}

TEST(LoggerReport, LevelNothingAndNoHandlersWriteNothing) {
  Recorded off("nothing.movie", 8);
  report(off.mLogger, 8, "x");
  report(off.mLogger, 9, "x");
  EXPECT_EQ("", off.text());
  Logger* const bare = getLogger("nohandler");
  bare->setLevel(6);
  // A report without handlers is still active: no record is written, but the text comes back.
  EXPECT_EQ("y", report(bare, 6, "y"));
}

TEST(LoggerReport, EmptyActiveReportIsThePrefixAlone) {
  Recorded movie("empty.movie", 4);
  // The prefix does not wait for text to be appended, so a report at 6 without any still gives a
  // record marked "error".
  movie.mLogger->beginReport(6);
  movie.mLogger->endReport();
  expectRecord(movie.text(), "empty.movie", "error", "");
}

TEST(LoggerReport, AppendedValues) {
  Recorded values("values", 1);
  // Doubles are written with 17 significant digits, which shows that 0.1 is stored as
  // 0.10000000000000001. 2.5 and 0.5f have exact binary values and stay short.
  values.mLogger->beginReport(4) << "i=" << -5 << " d=" << 0.1 << " " << 2.5 << " " << 1e20
                                 << " u=" << 7u << " z=" << std::size_t(9) << " f=" << 0.5f;
  std::string text;
  values.mLogger->endReport(&text);
  EXPECT_EQ("i=-5 d=0.10000000000000001 2.5 1e+20 u=7 z=9 f=0.5", text);
}

TEST(LoggerReport, NestedReportsOnOneThread) {
  Recorded nested("nested", 1);
  Logger& logger = *nested.mLogger;
  logger.beginReport(4) << "a";
  // The inner beginReport starts the text afresh and sets the level to 5, so "a" appears in
  // neither record. That it returns at all shows that a thread may open a report while it holds
  // the lock.
  logger.beginReport(5) << "b";
  logger.endReport();
  // endReport leaves text and level as they were, so "c" is added to "b" and the second record
  // reads "bc" at "warning".
  logger << "c";
  logger.endReport();
  std::istringstream lines(nested.text());
  std::string first, second, rest;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_FALSE(std::getline(lines, rest));
  expectRecord(first + "\n", "nested", "warning", "b");
  expectRecord(second + "\n", "nested", "warning", "bc");
}

TEST(LoggerReport, FailingHandlerIsReportedAndSkipsTheRestOfTheRecord) {
  for (bool standard : {true, false}) {
    const std::string name = standard ? "failing.std" : "failing.other";
    Logger* const logger = getLogger(name);
    logger->setLevel(4);
    // The first handler fails once and the second would accept everything, so an empty second
    // handler after the first report shows that the record was given up and not passed on.
    auto failing = std::make_shared<FailingHandler>(1, standard);
    auto second = std::make_shared<FailingHandler>(0, standard);
    logger->addHandler(failing);
    logger->addHandler(second);
    {
      StreamCapture errors(std::cerr);
      report(logger, 4, "lost");
      EXPECT_EQ(standard ? "exception in diagnostics logger end report: disk full\n"
                         : "exception in diagnostics logger end report\n",
                errors.text());
    }
    EXPECT_EQ("", second->text());
    // The exception must not leave the handler's mutex locked, or the next report would wait for
    // it without end.
    EXPECT_TRUE(failing->mutexFree());
    report(logger, 4, "kept");
    expectRecord(failing->text(), name, "info", "kept");
    expectRecord(second->text(), name, "info", "kept");
  }
}

TEST(LoggerReport, ReportLockIsReleasedOnEveryPath) {
  Recorded logger("released", 4);
  report(logger.mLogger, 1, "inactive");
  report(logger.mLogger, 4, "active");
  bool locked = false;
  // The check needs another thread, because the one that holds the lock can enter again. A lock
  // left behind would show as a test that hangs in join, not as a failed expectation.
  std::thread([&] {
    // Another thread can open a report now, so the lock was given back each time.
    logger.mLogger->beginReport(4) << "other";
    logger.mLogger->endReport();
    locked = true;
  }).join();
  EXPECT_TRUE(locked);
}

TEST(LoggerHandlers, SameHandlerOnceRawHandlersAlwaysNullIgnored) {
  Logger* const logger = getLogger("handlers");
  auto shared = std::make_shared<StreamHandler>(std::cout);
  logger->addHandler(shared);
  logger->addHandler(shared);
  EXPECT_EQ(1u, logger->getHandlers().size());
  logger->addHandler(std::shared_ptr<Handler>());
  logger->addHandler(static_cast<Handler*>(nullptr));
  EXPECT_EQ(1u, logger->getHandlers().size());
  // The test keeps this pointer to compare addresses and does not delete it. The handler comes
  // back at index 1, after the shared one, so the order of adding is kept.
  Handler* raw = new StreamHandler(std::cout);
  logger->addHandler(raw);
  EXPECT_EQ(2u, logger->getHandlers().size());
  EXPECT_EQ(raw, logger->getHandlers()[1].get());
  EXPECT_EQ(shared, logger->getHandlers()[0]);
}

TEST(LoggerDescribe, SelfDescription) {
  Logger* const root = getLogger("descroot");
  std::ostringstream fresh;
  root->describe(fresh);
  // The first number is the logger's own level and the second that of its latest report, 0 before
  // there is one. After a report at 5 the child shows 4 and 5.
  EXPECT_EQ("Logger \"descroot\" reporting 6 at level 0 with 0 handlers:", fresh.str());

  Recorded child("descroot.child", 4);
  report(child.mLogger, 5, "x");
  std::ostringstream described;
  child.mLogger->describe(described);
  std::ostringstream address;
  // The address changes between runs, so the expected text is built from the handler that the
  // logger returns.
  address << static_cast<const void*>(child.mLogger->getHandlers()[0].get());
  EXPECT_EQ("Logger \"descroot.child\" reporting 4 at level 5 with 1 handlers: " + address.str() +
                " parent \"descroot\"",
            described.str());
  EXPECT_EQ("0x", address.str().substr(0, 2));
}

}  // namespace
}  // namespace marquelle::core::diagnostics
