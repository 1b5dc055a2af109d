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
  if (!mController->isStarted()) mController->start(true);
}

void SampleReaderThread::stop() {
  if (mController->isStarted()) mController->stop(true);
}

bool SampleReaderThread::isRunning() const { return mController->isStarted(); }

void SampleReaderThread::flushQueues() { mReader.getMovie().flushAllTracks(); }

}  // namespace marquelle::core::ffmpeg
