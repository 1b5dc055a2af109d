/*
 * Defines the defaulted constructor and destructor of the abstract sub-graph owner.
 */
#include "app/views/frames/scene_graph_manager.h"

namespace marquelle::app::views {

SceneGraphManager::SceneGraphManager() = default;
SceneGraphManager::~SceneGraphManager() = default;

}  // namespace marquelle::app::views
