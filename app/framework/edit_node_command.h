#pragma once

// Marks the node editing commands (delete, copy, cut, paste and the like), so that a root can
// drop every one of them from its prototypes. An editing command derives from it first and
// answers name with the same text as its Command::name.

#include <QString>

namespace marquelle::app::framework {

class EditNodeCommand {
 public:
  virtual ~EditNodeCommand() = default;
  virtual QString name() const = 0;

 protected:
  EditNodeCommand() = default;
  EditNodeCommand(const EditNodeCommand&) = default;
};

}  // namespace marquelle::app::framework
