#pragma once

// The handle by which commands travel: the controller's lists, the subjects' prototypes and the
// queued signals of the application all hold commands through it.

#include <memory>

#include <QMetaType>

namespace marquelle::app::framework {

class Command;

using CommandPtr = std::shared_ptr<Command>;

}  // namespace marquelle::app::framework

Q_DECLARE_METATYPE(marquelle::app::framework::CommandPtr)
