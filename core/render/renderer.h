#pragma once

// The interface of a renderer that produces output frames one after another (render,
// renderFrame, renderLines), with what every such renderer holds: the progress callback, the
// output frame being rendered, the output image and a view of it. Renderer::Ray is one output
// pixel sample owning its ray group; Renderer::ProgressReport is the progress record of every
// render.
//
// Threads: a renderer runs on the thread that calls render; the progress callback is called on
// that thread, getPixel and setPixel run there. A receiver that keeps a report beyond the
// callback copies the view it refers to (assignment does), since the view changes with the next
// frame, and the renderer must outlive every report whose view is still read.

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "core/image/image.h"
#include "core/image/image_view.h"
#include "core/render/camera.h"
#include "core/render/frame.h"
#include "core/render/ray_group.h"

namespace marquelle::core::render {

class Renderer {
 public:
  // One output pixel sample and the ray group that decides its colour (null until given one).
  class Ray {
   public:
    Ray() = default;
    Ray(Ray&&) noexcept = default;
    Ray& operator=(Ray&&) noexcept = default;

    void setColour(int frameNumber, const Colour& colour) {
      mRayGroup->setColour(frameNumber, colour);
    }

    // Made by a factory's create, or in place in a band's RayGroupMemory (see ray_group.h).
    RayGroupPtr mRayGroup;
  };

  class ProgressReport {
   public:
    ProgressReport(int frameIndex, image::ImageView<float, 3>& image, bool frameIsComplete,
                   int scanline, bool isFinal)
        : mFrameIndex(frameIndex),
          mImageView(image),
          mFrameIsComplete(frameIsComplete),
          mScanline(scanline),
          mIsFinal(isFinal) {}
    // The copy refers to the same view.
    ProgressReport(const ProgressReport& other) = default;
    // Copies the source's view into the view this report refers to, and the other values.
    ProgressReport& operator=(const ProgressReport& other);

    // "renderer progress: frame number 12 frame is complete yes scanline 0".
    std::string toString() const;

    int mFrameIndex;  // the output frame number the report is about
    image::ImageView<float, 3>& mImageView;
    bool mFrameIsComplete;
    int mScanline;
    bool mIsFinal;
  };

  // Receives every report; false asks the render to stop. An empty callback answers true.
  using ProgressCallback = std::function<bool(ProgressReport)>;

  // An output image of the camera's size, all zeros. Throws "invalid image coordinates" for a
  // camera of no width or height.
  Renderer(const Camera& camera, const ProgressCallback& callback);
  virtual ~Renderer();

  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  virtual void render() = 0;
  // False: the callback asked to stop.
  virtual bool renderFrame(int frameNumber) = 0;
  virtual bool renderLines(int frameNumber, int firstLine, int endLine) = 0;

  image::ImageView<float, 3>& getImageView() { return mImageView; }
  // The caller keeps x and y inside the image.
  Colour getPixel(int x, int y) const {
    const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(y) * mImageView.stride() + x;
    return Colour{{mImageView.plane(0)[i], mImageView.plane(1)[i], mImageView.plane(2)[i]}};
  }
  // Throws "invalid image coordinates" outside the image.
  void setPixel(int x, int y, const Colour& colour);

 protected:
  // The callback's answer to the report, true without a callback.
  bool sendReport(int frameNumber, bool complete, int scanline, bool final);

  ProgressCallback mProgressCallback;
  OutputFrame mCurrentFrame;
  std::unique_ptr<image::Image<float, 3>> mImage;
  image::ImageView<float, 3> mImageView;
};

std::ostream& operator<<(std::ostream& out, const Renderer::ProgressReport& report);

}  // namespace marquelle::core::render
