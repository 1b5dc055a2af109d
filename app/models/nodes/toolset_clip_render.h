#pragma once

// The render set-up that background and output clips share: both render the scene's source clip
// through their camera move with a BackgroundToolset, by the engine's background renderer or,
// with the method "Direct", by writing what the on-screen renderer shows. GUI thread.

#include <memory>
#include <optional>

#include "app/models/nodes/renderable_node.h"
#include "app/models/output/output_clip_generator.h"
#include "app/models/output/output_clip_properties.h"
#include "core/geometry/point4.h"

namespace marquelle::app::models {

// Fits the node's pattern to its move (written back into properties, whatever the method), builds
// the source input and the render camera, and returns the generator: none for a Direct clip
// without a camera move above it. A given colour replaces the toolset's in the render only.
std::unique_ptr<OutputClipGenerator> makeToolsetClipGenerator(
    RenderableNode& node, BackgroundToolsetProperties& properties, const OptionalFrames& frames,
    const std::optional<core::geometry::Point4<float>>& renderColour);

// The 3-D views' background colour ("BackgroundColour" of group "3DViewer", 0xRRGGBB, top byte
// ignored), opaque; black when the setting is absent or not a number.
core::geometry::Point4<float> viewerBackgroundColour();

}  // namespace marquelle::app::models
