#pragma once

// The process-wide table of frame images already in memory somewhere in the program, keyed by a
// clip's image key (VideoClipModel::getImageKey) and a 1-based frame number. Views and the
// camera-move node file the pictures they have; views, frame loaders and the movie player look
// here first instead of decoding or rendering again; a clip whose frames are rewritten clears
// them.
//
// The registry never keeps an image alive: it observes each one, so an image drops out as soon
// as its last owner lets it go. Entries (with their pixel aspect ratio and key-frame flag) are
// made on first use by any operation and never removed during a run; clearing drops the image
// only.
//
// Threads: every operation may run on any thread; one mutex serialises them. A found image is
// taken over as a strong reference atomically with respect to its destruction elsewhere: an image
// whose deletion has begun counts as gone.

#include <string>

#include <osg/Image>
#include <osg/ref_ptr>

namespace marquelle::app::models {

class ImageRegistry {
 public:
  ImageRegistry() = delete;

  // The image of the entry, or null when it is gone. True when there is one; then the pixel
  // aspect ratio and key-frame flag are set from the entry too, else left as they were.
  static bool findImage(const std::string& key, int frameNumber, osg::ref_ptr<osg::Image>& image,
                        float& pixelAspectRatio, bool& keyFrame);
  // Observes the image (null leaves the entry without one) and stores the two values.
  static void storeImage(const std::string& key, int frameNumber,
                         const osg::ref_ptr<osg::Image>& image, float pixelAspectRatio,
                         bool keyFrame);
  // Drops the entry's image; the pixel aspect ratio and key-frame flag stay.
  static void clearImage(const std::string& key, int frameNumber);
};

}  // namespace marquelle::app::models
