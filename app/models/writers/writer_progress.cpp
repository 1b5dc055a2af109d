/*
 * Turns a progress record into a rounded percentage and a one-line text.
 */
#include "app/models/writers/writer_progress.h"

namespace marquelle::app::models {

int WriterProgress::getPercent() const {
  if (mFrameCount == 0) return 0;
  // The 100.0 keeps the division in floating point: 1 of 3 gives 33.8 and so 33, 2 of 3 gives 67.2
  // and so 67.
  return static_cast<int>(100.0 * mFramesDone / mFrameCount + 0.5);
}

std::ostream& operator<<(std::ostream& out, const WriterProgress& progress) {
  out << "state " << progress.getState() << ", " << progress.getFramesDone() << " of "
      << progress.getFrameCount() << " frames";
  if (!progress.getMessage().isEmpty()) out << ": " << progress.getMessage().toStdString();
  return out;
}

}  // namespace marquelle::app::models
