/*
 * Defines Playable's defaulted destructor out of line, so including files need not generate it.
 */
#include "app/models/playable.h"

namespace marquelle::app::models {

Playable::~Playable() = default;

}  // namespace marquelle::app::models
