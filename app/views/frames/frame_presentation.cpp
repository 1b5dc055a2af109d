/*
 * Gives a presentation the image and scale functions it starts with and keeps its decorator list
 * to one entry per placement.
 */
#include "app/views/frames/frame_presentation.h"

#include <algorithm>

#include "app/views/frames/decorator.h"

namespace marquelle::app::views {

FramePresentation::FramePresentation(ImageFunction imageFunction)
    : mImageFunction(std::move(imageFunction)),
      mScaleFunction([](FramePtr frame) { return frame->getScale(); }) {
  // Tests the member, since the parameter has been moved from by now.
  if (!mImageFunction) mImageFunction = [](FramePtr frame) { return frame->getImage(); };
}

void FramePresentation::addDecorator(std::shared_ptr<Decorator> decorator) {
  // The replacement goes to the end, not into the old one's position: with A and B listed, adding
  // a new A leaves B, A.
  const auto same = std::find_if(mDecorators.begin(), mDecorators.end(),
                                 [&](const std::shared_ptr<Decorator>& listed) {
                                   return listed->hasPlacementOf(*decorator);
                                 });
  if (same != mDecorators.end()) mDecorators.erase(same);
  mDecorators.push_back(std::move(decorator));
}

}  // namespace marquelle::app::views
