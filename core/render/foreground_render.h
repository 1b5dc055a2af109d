#pragma once

// ForegroundRender renders the foreground clip: every output frame of the foreground render
// camera whose render flag is set starts from its background (the frame of the background clip
// at the same position) and gets the foreground actions laid over it pixel by pixel with the
// blender's blend function. Reports after every line (that line as the scanline), at the end of
// each frame, on a stop and for an unrendered last frame.
//
// Threads: everything runs on the thread that calls render, line by line; the only shared object
// is the input clips' frame cache, which locks itself.

#include <memory>

#include "core/render/foreground_blender.h"
#include "core/render/renderer.h"

namespace marquelle::core::render {

class ForegroundRender : public ForegroundBlender, public Renderer {
 public:
  ForegroundRender(std::shared_ptr<InputClip> backgroundClip, std::shared_ptr<const void> held,
                   const ForegroundRenderCamera& renderCamera, const ForegroundToolset& toolset,
                   const ProgressCallback& callback);
  ~ForegroundRender() override;

  void render() override;
  bool renderFrame(int frameNumber) override;
  bool renderLines(int frameNumber, int firstLine, int endLine) override;

 private:
  bool reportProgress(int frameNumber, bool complete, int scanline, bool final);
};

}  // namespace marquelle::core::render
