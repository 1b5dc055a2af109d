#pragma once

// Runs a SampleReader on a thread of its own, so that packets are read ahead into the track
// queues while the movie's owner decodes. Started and stopped by the owner; stopping interrupts
// the queues so that a reader waiting on a full queue returns.

#include <memory>

#include "core/threads/controller.h"

namespace marquelle::core::ffmpeg {

class SampleReader;

class SampleReaderThread {
 public:
  explicit SampleReaderThread(SampleReader& reader);
  ~SampleReaderThread();
  SampleReaderThread(const SampleReaderThread&) = delete;
  SampleReaderThread& operator=(const SampleReaderThread&) = delete;

  // Starts reading unless the reader runs; returns once it runs, also when its last run has
  // just ended by itself.
  void start();
  // Stops the reader when it runs; returns once it stopped.
  void stop();
  bool isRunning() const;
  // Discards every queued packet and resets every decoder.
  void flushQueues();

 private:
  SampleReader& mReader;
  std::unique_ptr<core::threads::Controller> mController;
};

}  // namespace marquelle::core::ffmpeg
