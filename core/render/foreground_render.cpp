/*
 * Lays foreground actions over a background clip, one output frame after another. The render loop
 * stores the output frame in mCurrentFrame, the frame step copies the background into the output
 * image, and the line step reads both, so they have to run in that order. A refused progress
 * report comes back as false and ends the render.
 */
#include "core/render/foreground_render.h"

#include "core/render/fetched_frame.h"
#include "core/render/input_clip.h"

namespace marquelle::core::render {

ForegroundRender::ForegroundRender(std::shared_ptr<InputClip> backgroundClip,
                                   std::shared_ptr<const void> held,
                                   const ForegroundRenderCamera& renderCamera,
                                   const ForegroundToolset& toolset,
                                   const ProgressCallback& callback)
    : ForegroundBlender(std::move(backgroundClip), std::move(held), renderCamera, toolset),
      Renderer(renderCamera.getCamera(), callback) {}

ForegroundRender::~ForegroundRender() = default;

bool ForegroundRender::reportProgress(int frameNumber, bool complete, int scanline, bool final) {
  return sendReport(frameNumber, complete, scanline, final);
}

void ForegroundRender::render() {
  const std::vector<OutputFrame>& frames = mRenderCamera.getFrames();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Frames with the same camera as the one before are rendered again: the actions move.
    mCurrentFrame = frames[i];
    if (mCurrentFrame.mRender) {
      if (!renderFrame(mCurrentFrame.mFrameNumber)) return;
    } else if (i + 1 == frames.size()) {
      reportProgress(mCurrentFrame.mFrameNumber, true, 0, true);
    }
  }
}

bool ForegroundRender::renderFrame(int frameNumber) {
  bool rendered = false;
  {
    // Output frames count from 1 and clip positions from 0, so output frame 1 takes the background
    // at position 0.
    FetchedFrame background(*mInputClip, frameNumber - 1);
    image::copyPixels(background.view(), mImageView);
    rendered = renderLines(frameNumber, 0, Renderer::mImageView.height());
  }
  // A callback that refuses the complete report is called once more with complete false, the same
  // closing report that a stop between lines gives.
  if (rendered && reportProgress(frameNumber, true, 0, false)) return true;
  reportProgress(frameNumber, false, 0, false);
  return false;
}

bool ForegroundRender::renderLines(int frameNumber, int firstLine, int endLine) {
  const int width = Renderer::mImageView.width();
  Contribution best;
  for (int y = firstLine; y < endLine; ++y) {
    for (int x = 0; x < width; ++x) {
      // getPixel still returns the background here, because a pixel is written only after its own
      // blend.
      blendActions(frameNumber, mCurrentFrame, getPixelRay(mCurrentFrame, x, y), getPixel(x, y),
                   best);
      setPixel(x, y, Colour{{best[0], best[1], best[2]}});
    }
    if (!reportProgress(frameNumber, false, y, false)) return false;
  }
  return true;
}

}  // namespace marquelle::core::render
