#include "app/framework/meta_types.h"

#include <QMetaType>

#include "app/framework/command_ptr.h"

namespace marquelle::app::framework {

void registerMetaTypes() {
  // Qt keeps one entry per name, so a second registration finds the first.
  qRegisterMetaType<CommandPtr>("framework::CommandPtr");
}

}  // namespace marquelle::app::framework
