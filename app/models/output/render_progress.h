#pragma once

// RenderProgress: a render's report about itself as the application passes it on — the frame
// reached (a position from 0), whether that frame is finished, the scanline, the render state
// (core::clip::render_state) and the failure text. Made from an engine report on the thread that
// rendered, it travels in queued signals (registered by registerMetaTypes under the name
// "marquelle::app::models::RenderProgress"), so its 8-bit copy of the render's image is shared by
// every copy of the record through the scene graph's thread-safe reference count: the pixels are
// converted once per report, never per copy.

#include <QMetaType>
#include <osg/Image>
#include <osg/ref_ptr>
#include <ostream>
#include <string>

#include "core/clip/renderer.h"

namespace marquelle::app::models {

class RenderProgress {
 public:
  // Whether a record made from an engine report carries the 8-bit copy of its image; a record
  // without it holds a 0 × 0 image, as for an empty view.
  enum class Picture { Copied, Left };

  RenderProgress() = default;
  // The frame number less 1, the report's flags, state and text, and an RGB byte copy of its
  // image with row 0 at the top (0 × 0 for an empty image, or when the picture is left).
  explicit RenderProgress(const core::clip::Renderer::Progress& progress,
                          Picture picture = Picture::Copied);

  // States 4 (stopped), 5 (complete), 6 (failed) and any above end a render.
  bool endsRender() const { return mState >= core::clip::render_state::kStopped; }

  int mFrameIndex = 0;
  osg::ref_ptr<osg::Image> mImage;
  bool mFrameIsComplete = false;
  int mScanline = 0;
  bool mFrameIsSkipped = false;  // a state announcement or a frame passed over, nothing rendered
  int mState = core::clip::render_state::kUnknown;
  std::string mError;
};

// "render progress[frame index:4 frame complete:1, scanline:0 state: running" — no closing
// bracket, and neither the error text nor the skipped flag: the diagnostics logs read it so.
std::ostream& operator<<(std::ostream& out, const RenderProgress& progress);

}  // namespace marquelle::app::models

Q_DECLARE_METATYPE(marquelle::app::models::RenderProgress)
