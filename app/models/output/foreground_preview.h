#pragma once

// ForegroundPreview: what the foreground clip properties dialog needs to draw one frame of a
// foreground clip with the toolset being edited: the background clip's images and the source
// clip as input clips, and the preview camera (every frame flagged, the actions). The dialog owns
// it; it keeps the two input clips alive. renderForegroundPreview blends one frame with a blender
// of its own per call, writes nothing and changes no node. The renders read the input clips'
// frame caches, which lock themselves; one preview is used by one thread at a time.

#include <memory>

#include <osg/Image>

#include "core/geometry/rectangle.h"
#include "core/image/image_view.h"
#include "core/render/input_clip.h"
#include "core/render/render_camera.h"
#include "core/render/toolset.h"

namespace marquelle::app::models {

struct ForegroundPreview {
  ForegroundPreview(std::shared_ptr<core::render::InputClip> backgroundClip,
                    std::shared_ptr<core::render::InputClip> sourceClip,
                    const core::render::ForegroundRenderCamera& camera)
      : mBackgroundClip(std::move(backgroundClip)),
        mSourceClip(std::move(sourceClip)),
        mCamera(camera) {}

  std::shared_ptr<core::render::InputClip> mBackgroundClip;
  std::shared_ptr<core::render::InputClip> mSourceClip;
  core::render::ForegroundRenderCamera mCamera;
};

// The output frame at the 0-based index (frame number index + 1), the background clip's frame
// size, into the image. The blender's and the input clips' exceptions pass on.
void renderForegroundPreview(const ForegroundPreview& preview,
                             const core::render::ForegroundToolset& toolset, int frameIndex,
                             osg::Image& image);
// One rectangle of that frame; the image gets the rectangle's size.
void renderForegroundPreviewRegion(const ForegroundPreview& preview,
                                   const core::render::ForegroundToolset& toolset, int frameIndex,
                                   const core::geometry::Rectangle<int>& rectangle,
                                   osg::Image& image);
// RGBA bytes, row 0 at the top (TOP_LEFT), each value v as trunc(v × 255 + 0.5), clamped.
void copyToOsgImage(const core::image::ImageView<const float, 4>& view, osg::Image& image);

}  // namespace marquelle::app::models
