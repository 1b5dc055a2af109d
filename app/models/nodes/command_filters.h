#pragma once

// Choosing prototypes by class, for the node kinds that remove the inherited prototypes that do
// not suit them (BaseSubject::removeCommands):
//
//   removeCommands(isNoneOf<commands::PlayCmd, framework::CopyNodeCmd>);
//
// A class filter catches subclasses too: CutNodeCmd is a DeleteNodeCmd.

#include "app/framework/command.h"

namespace marquelle::app::models {

template <class... Kinds>
bool isOneOf(const framework::Command& command) {
  return (... || (dynamic_cast<const Kinds*>(&command) != nullptr));
}

template <class... Kinds>
bool isNoneOf(const framework::Command& command) {
  return !isOneOf<Kinds...>(command);
}

}  // namespace marquelle::app::models
