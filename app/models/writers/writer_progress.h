#pragma once

// The progress records of the two exports of a clip, ImageWriterProgress (numbered image files)
// and MovieWriterProgress (a movie file): frames done of the clip's frame count, a state (2 while
// writing, 5 when every frame was written, 6 when the write failed) and, in a state-6 record, the
// failure text. Plain copyable values that travel in queued signals from the writers' threads
// (registered by app::models::registerMetaTypes); the two kinds are distinct types so that a
// slot takes the one it expects.

#include <ostream>

#include <QString>

namespace marquelle::app::models {

class WriterProgress {
 public:
  static constexpr int kWriting = 2;
  static constexpr int kComplete = 5;
  static constexpr int kFailed = 6;

  WriterProgress() = default;
  WriterProgress(int framesDone, int frameCount, int state)
      : mFramesDone(framesDone), mFrameCount(frameCount), mState(state) {}

  int getFramesDone() const { return mFramesDone; }
  int getFrameCount() const { return mFrameCount; }
  int getState() const { return mState; }
  const QString& getMessage() const { return mMessage; }
  void setMessage(const QString& message) { mMessage = message; }
  // 100 × done / count + 0.5, truncated; 0 while the frame count is 0.
  int getPercent() const;

 private:
  int mFramesDone = 0;
  int mFrameCount = 0;
  int mState = 0;
  QString mMessage;
};

class ImageWriterProgress : public WriterProgress {
 public:
  using WriterProgress::WriterProgress;
};

class MovieWriterProgress : public WriterProgress {
 public:
  using WriterProgress::WriterProgress;
};

// "state 2, 3 of 10 frames" and, with a message, ": " and the message.
std::ostream& operator<<(std::ostream& out, const WriterProgress& progress);

}  // namespace marquelle::app::models
