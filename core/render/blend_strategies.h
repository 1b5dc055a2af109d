#pragma once

// The fixed lists of render methods the user chooses from: the background ray-group methods,
// the foreground blend methods and the one-entry source-frame list, with their names,
// descriptions, parameters, defaults and limits. Method ids are stored in project files and never
// change; the order of the lists differs from the ids. Each call builds a new list, so callers
// may change what they get (the dialogs add methods of their own).

#include <vector>

#include "core/geometry/point4.h"
#include "core/utils/parameterised_method.h"

namespace marquelle::core::render {

std::vector<utils::ParameterisedMethod> getBackgroundBlendStrategies();
std::vector<utils::ParameterisedMethod> getForegroundBlendStrategies();
std::vector<utils::ParameterisedMethod> getSourceFrameStrategies();

// The first method of the list with the id, with the list's parameters (the count is not
// compared). An id that no entry has gives the placeholder "unnamed" with that id, an empty
// description and parameterCount parameters (none for a count of 0 or less), each without name
// or description and false in all four values, so that a stored method keeps its id and values
// through a load and a save.
utils::ParameterisedMethod findBackgroundBlendStrategy(int id, int parameterCount);
utils::ParameterisedMethod findForegroundBlendStrategy(int id, int parameterCount);

// The placeholder above with no parameters and id 0: the method of a new foreground tool set.
utils::ParameterisedMethod makePlaceholderStrategy(int id, int parameterCount);

// (0.5, 0.5, 0.5, 1.0): the background of tool sets stored before they kept their own.
geometry::Point4<float> getDefaultBackground();

}  // namespace marquelle::core::render
