#pragma once

// What one logger reports while a test looks: for the life of the object the diagnostics are on
// and the logger reports from the given level, into a string the test reads; both are set back
// afterwards. A logger keeps its handlers for good, so the handler owns the text and stops
// recording when the object goes. Header-only: a test that includes it links core_diagnostics.
//
//   CapturedLog logged("app.framework.tree", core::diagnostics::level::Error);
//   ... code that logs ...
//   EXPECT_NE(std::string::npos, logged.text().find("Index does not have a node"));

#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "core/diagnostics/handler.h"
#include "core/diagnostics/logger.h"

namespace marquelle::testing {

class CapturedLog {
 public:
  CapturedLog(const std::string& loggerName, core::diagnostics::Level level)
      : mLogger(core::diagnostics::getLogger(loggerName)),
        mRecorder(std::make_shared<Recorder>()),
        mLevel(mLogger->getLevel()),
        mEnabled(core::diagnostics::isEnabled()) {
    mLogger->addHandler(mRecorder);
    mLogger->setLevel(level);
    core::diagnostics::setEnabled(true);
  }
  ~CapturedLog() {
    core::diagnostics::setEnabled(mEnabled);
    mLogger->setLevel(mLevel);
    mRecorder->stop();
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  // The records so far, one a line.
  std::string text() const { return mRecorder->text(); }

 private:
  // The logger calls write and endRecord holding the recorder's mutex.
  class Recorder : public core::diagnostics::Handler {
   public:
    Handler& write(const std::string& text) override {
      if (mRecording) mText << text;
      return *this;
    }
    Handler& endRecord() override {
      if (mRecording) mText << '\n';
      return *this;
    }
    std::mutex& getMutex() override { return mMutex; }
    std::string text() {
      std::lock_guard<std::mutex> lock(mMutex);
      return mText.str();
    }
    void stop() {
      std::lock_guard<std::mutex> lock(mMutex);
      mRecording = false;
    }

   private:
    std::mutex mMutex;
    std::ostringstream mText;
    bool mRecording = true;
  };

  core::diagnostics::Logger* mLogger;
  std::shared_ptr<Recorder> mRecorder;
  core::diagnostics::Level mLevel;
  bool mEnabled;
};

}  // namespace marquelle::testing
