// Loggers are tested and written on worker threads while the main thread configures them.

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

#include "core/diagnostics/logger.h"
#include "core/diagnostics/logger_configuration.h"
#include "testing/text_pattern.h"

namespace marquelle::core::diagnostics {
namespace {

constexpr int kThreads = 4;

// Every worker writes through its own logger but all share one handler, so pieces of different
// records could meet only in that handler.
TEST(LoggerConcurrency, RecordsOnASharedHandlerNeverMix) {
  std::ostringstream out;
  const auto handler = std::make_shared<StreamHandler>(out);
  std::vector<Logger*> loggers;
  for (int i = 0; i < kThreads; ++i) {
    loggers.push_back(getLogger("mix.worker" + std::to_string(i)));
    setLoggerLevel(loggers.back()->getName(), 4, handler);
  }
  constexpr int kRecords = 200;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The logger pointer is copied into the closure. The loop variable i changes while the threads
    // run and must not be read from them.
    threads.emplace_back([logger = loggers[i]] {
      for (int r = 0; r < kRecords; ++r) {
        logger->beginReport(4) << "record " << r << " of " << logger->getName();
        logger->endReport();
      }
    });
  }
  for (auto& thread : threads) thread.join();

  // The stream is read after the joins, since a string stream has no locking of its own.
  std::istringstream lines(out.str());
  std::string line;
  int count = 0;
  // The name is captured twice, from the prefix and from the text. A record cut by another thread
  // either breaks the whole-line match or gives two different names.
  const testing::TextPattern layout(
      "\\[(mix\\.worker[0-9]) : +0x[0-9a-f]+ : +[0-9.~]+ \\] : info : "
      "record [0-9]+ of (mix\\.worker[0-9])");
  while (std::getline(lines, line)) {
    const auto match = layout.matchWhole(line);
    ASSERT_TRUE(match) << line;
    EXPECT_EQ(match->group(1), match->group(2));
    ++count;
  }
  // Four threads with 200 records each must leave 800 lines; a lost record or two joined ones
  // would change the count.
  EXPECT_EQ(kThreads * kRecords, count);
}

TEST(LoggerConcurrency, HandlersAddedWhileOtherThreadsReport) {
  Logger* const logger = getLogger("adding");
  logger->setLevel(4);
  std::atomic<bool> stop{false};
  std::vector<std::shared_ptr<std::ostringstream>> streams;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      while (!stop) {
        logger->beginReport(4) << "x";
        logger->endReport();
      }
    });
  }
  for (int i = 0; i < 20; ++i) {
    // The handler writes to the stream object itself, so the streams live behind shared pointers:
    // growth of the vector moves the pointers and not the streams.
    streams.push_back(std::make_shared<std::ostringstream>());
    logger->addHandler(std::make_shared<StreamHandler>(*streams.back()));
    std::this_thread::yield();
  }
  stop = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(20u, logger->getHandlers().size());
  // With the workers joined, this record must reach all 20 handlers, so the last five characters
  // of each stream are "last" and the newline.
  logger->beginReport(4) << "last";
  logger->endReport();
  for (const auto& stream : streams) {
    const std::string text = stream->str();
    EXPECT_EQ("last\n", text.substr(text.size() - 5));
  }
}

TEST(LoggerConcurrency, ActivityFollowsLevelChangesMadeWhileWorkersTest) {
  Logger* const root = getLogger("levels");
  std::vector<Logger*> leaves;
  for (int i = 0; i < kThreads; ++i)
    leaves.push_back(getLogger("levels.mid.leaf" + std::to_string(i)));
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (Logger* leaf : leaves) {
    threads.emplace_back([&stop, leaf] {
      while (!stop) {
        for (Level requested = 0; requested <= 8; ++requested) leaf->isActive(requested);
      }
    });
  }
  // The levels run through 0 to 8 again and again; round 199 leaves level 1, under which a request
  // at 4 is active. A leaf that kept that answer after the change to 5 would fail the check below.
  for (int round = 0; round < 200; ++round) root->setLevel(round % 9);
  root->setLevel(5);
  stop = true;
  for (auto& thread : threads) thread.join();
  for (Logger* leaf : leaves) {
    EXPECT_FALSE(leaf->isActive(4)) << leaf->getName();
    EXPECT_TRUE(leaf->isActive(5)) << leaf->getName();
  }
}

TEST(LoggerConcurrency, ConcurrentLookupsAgreeOnOneLogger) {
  // The vector has its full size before the threads start, so each thread writes a slot of its own
  // and no lock is needed.
  std::vector<Logger*> found(kThreads * 2);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < found.size(); ++i) {
    threads.emplace_back([&found, i] { found[i] = getLogger("race.a.b.c.d"); });
  }
  for (auto& thread : threads) thread.join();
  for (Logger* logger : found) EXPECT_EQ(found[0], logger);
  EXPECT_EQ("race.a.b.c", found[0]->getParent()->getName());
  EXPECT_EQ(found[0]->getParent(), getLogger("race.a.b.c"));
}

}  // namespace
}  // namespace marquelle::core::diagnostics
