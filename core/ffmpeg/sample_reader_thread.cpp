#include "core/ffmpeg/sample_reader_thread.h"

#include "core/ffmpeg/input_movie.h"
#include "core/ffmpeg/sample_reader.h"

namespace marquelle::core::ffmpeg {

SampleReaderThread::SampleReaderThread(SampleReader& reader)
    : mReader(reader),
      mController(core::threads::createController([this] { return !mReader.readNext(); },
                                                  [this] { mReader.interruptTracks(); })) {}

SampleReaderThread::~SampleReaderThread() { mController.reset(); }

void SampleReaderThread::start() {
  if (mController->isStarted()) return;
  // A run that has ended by itself (at the end of the file) passes through a state that
  // refuses a start on its way to Finished, and may be there even when the last stop found it
  // no longer running: a stop first brings it to Stopped, from which it always starts.
  if (!mController->isReady()) mController->stop(true);
  mController->start(true);
}

void SampleReaderThread::stop() {
  if (mController->isStarted()) mController->stop(true);
}

bool SampleReaderThread::isRunning() const { return mController->isStarted(); }

void SampleReaderThread::flushQueues() { mReader.getMovie().flushAllTracks(); }

}  // namespace marquelle::core::ffmpeg
