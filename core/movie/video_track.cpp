/*
 * Builds the default ways of handing out the current frame on getFrameView alone, so a track need
 * supply only that view.
 */
#include "core/movie/video_track.h"

#include <memory>

#include "core/image/pixel_operations.h"
#include "core/image/sampling_config.h"

namespace marquelle::core::movie {

void VideoTrack::copyFrameTo(image::Image<float, 3>& target) {
  const FrameView source = getFrameView();
  // With no source pixels to sample, the target keeps what it held.
  if (source.isEmpty() || target.width() == 0 || target.height() == 0) return;
  image::forEachPixel(source, target.view(), &image::sampleBilinear<float, 3>);
}

void VideoTrack::copyFramePlanesTo(image::Image<float, 3>& picture) {
  picture.assign(getFrameView());
}

VideoTrack::PlanesWriter VideoTrack::writeFramePlanes() {
  const FrameView view = getFrameView();
  // Captures the view, not its pixels, so it must run before the frame changes.
  return {view.width(), view.height(),
          [view](const image::ImageView<float, 3>& into) { image::copyPixels(view, into); }};
}

VideoTrack::HeldPlanes VideoTrack::holdFramePlanes() {
  // Copies of the returned function share these planes.
  auto planes = std::make_shared<image::Image<float, 3>>();
  copyFramePlanesTo(*planes);
  return [planes](image::Image<float, 3>& picture) { picture.assign(planes->view()); };
}

}  // namespace marquelle::core::movie
