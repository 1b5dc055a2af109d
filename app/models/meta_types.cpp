#include "app/models/meta_types.h"

#include <vector>

#include <QMetaType>

namespace marquelle::app::models {

void registerMetaTypes() {
  // The frame lists of the stored clips' slots, which the output-clip nodes signal from their
  // render threads. Qt keeps one entry per name, so a second registration finds the first.
  qRegisterMetaType<std::vector<int>>("std::vector<int>");
}

}  // namespace marquelle::app::models
