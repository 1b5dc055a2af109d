#include "app/models/nodes/meta_types.h"

#include <vector>

#include <QMetaType>

#include "app/models/output/render_progress.h"
#include "app/models/writers/writer_progress.h"
#include "core/clip/frame_conditioner.h"
#include "core/movie/movie_validator.h"
#include "core/sequence/sequence.h"

namespace marquelle::app::models {

void registerMetaTypes() {
  // The frame lists of the stored clips' slots, which the output-clip nodes signal from their
  // render threads. Qt keeps one entry per name, so a second registration finds the first.
  qRegisterMetaType<std::vector<int>>("std::vector<int>");
  // The progress records that the validator and the writers send from their threads.
  qRegisterMetaType<core::movie::MovieValidator::Progress>(
      "marquelle::core::movie::MovieValidator::Progress");
  qRegisterMetaType<core::sequence::Sequence>("marquelle::core::sequence::Sequence");
  qRegisterMetaType<ImageWriterProgress>("marquelle::app::models::ImageWriterProgress");
  qRegisterMetaType<MovieWriterProgress>("marquelle::app::models::MovieWriterProgress");
  // The conditioned clip's reports, sent from its writing thread.
  qRegisterMetaType<core::clip::FrameConditioner::Progress>(
      "marquelle::core::clip::FrameConditioner::Progress");
  // The output clips' render reports, sent from the render threads.
  qRegisterMetaType<RenderProgress>("marquelle::app::models::RenderProgress");
}

}  // namespace marquelle::app::models
