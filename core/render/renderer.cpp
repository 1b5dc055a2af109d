/*
 * Owns the output image of a render and reports progress on it. The constructor checks the
 * camera's size, allocates the image and keeps a view of it. setPixel writes through that view,
 * and sendReport passes the same view by reference to the callback, whose answer travels back to
 * the caller as the return value.
 */
#include "core/render/renderer.h"

#include <sstream>

#include "core/exception/exception.h"

namespace marquelle::core::render {

Renderer::ProgressReport& Renderer::ProgressReport::operator=(const ProgressReport& other) {
  mFrameIndex = other.mFrameIndex;
  // A reference member cannot be rebound, so this writes through it and changes the view object
  // the target was built on.
  mImageView = other.mImageView;
  mFrameIsComplete = other.mFrameIsComplete;
  mScanline = other.mScanline;
  mIsFinal = other.mIsFinal;
  return *this;
}

std::string Renderer::ProgressReport::toString() const {
  std::ostringstream out;
  out << *this;
  return out.str();
}

std::ostream& operator<<(std::ostream& out, const Renderer::ProgressReport& report) {
  // The final flag is left out of the text.
  return out << "renderer progress: frame number " << report.mFrameIndex << " frame is complete "
             << (report.mFrameIsComplete ? "yes" : "no") << " scanline " << report.mScanline;
}

Renderer::Renderer(const Camera& camera, const ProgressCallback& callback)
    : mProgressCallback(callback) {
  // Checked before the image is made: a negative size must not reach the allocation.
  exception::throwUnless(camera.getWidth() > 0 && camera.getHeight() > 0,
                         "invalid image coordinates");
  mImage = std::make_unique<image::Image<float, 3>>(camera.getWidth(), camera.getHeight());
  mImageView = mImage->view();
}

Renderer::~Renderer() = default;

void Renderer::setPixel(int x, int y, const Colour& colour) {
  exception::throwUnless(x >= 0 && x < mImageView.width() && y >= 0 && y < mImageView.height(),
                         "invalid image coordinates");
  // y is widened first, so the product is not formed in int.
  const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(y) * mImageView.width() + x;
  for (int c = 0; c < 3; ++c) mImageView.plane(c)[i] = colour[c];
}

bool Renderer::sendReport(int frameNumber, bool complete, int scanline, bool final) {
  // Calling an empty std::function would throw std::bad_function_call.
  if (!mProgressCallback) return true;
  return mProgressCallback(ProgressReport(frameNumber, mImageView, complete, scanline, final));
}

}  // namespace marquelle::core::render
