#include "app/models/clips/image_registry.h"

#include <map>
#include <mutex>

#include <osg/observer_ptr>

namespace marquelle::app::models {
namespace {

struct Entry {
  osg::observer_ptr<osg::Image> mImage;
  float mPixelAspectRatio = 1.0f;
  bool mKeyFrame = false;
};

class Table {
 public:
  // The entry of the key and frame, made when new. The caller holds mMutex.
  Entry& entry(const std::string& key, int frameNumber) { return mEntries[key][frameNumber]; }

  std::mutex mMutex;

 private:
  std::map<std::string, std::map<int, Entry>> mEntries;
};

// Made on first use and destroyed at exit, after every static that may still look pictures up
// has been made (function-local statics are destroyed in reverse order of construction).
Table& table() {
  static Table instance;
  return instance;
}

}  // namespace

bool ImageRegistry::findImage(const std::string& key, int frameNumber,
                              osg::ref_ptr<osg::Image>& image, float& pixelAspectRatio,
                              bool& keyFrame) {
  Table& registry = table();
  std::lock_guard<std::mutex> lock(registry.mMutex);
  Entry& found = registry.entry(key, frameNumber);
  // lock, never get(): a plain pointer to an image being deleted on another thread would be
  // taken over as a new owner of freed memory.
  if (!found.mImage.lock(image)) {
    image = nullptr;
    return false;
  }
  pixelAspectRatio = found.mPixelAspectRatio;
  keyFrame = found.mKeyFrame;
  return true;
}

void ImageRegistry::storeImage(const std::string& key, int frameNumber,
                               const osg::ref_ptr<osg::Image>& image, float pixelAspectRatio,
                               bool keyFrame) {
  Table& registry = table();
  std::lock_guard<std::mutex> lock(registry.mMutex);
  Entry& entry = registry.entry(key, frameNumber);
  entry.mImage = image;
  entry.mPixelAspectRatio = pixelAspectRatio;
  entry.mKeyFrame = keyFrame;
}

void ImageRegistry::clearImage(const std::string& key, int frameNumber) {
  Table& registry = table();
  std::lock_guard<std::mutex> lock(registry.mMutex);
  registry.entry(key, frameNumber).mImage = nullptr;
}

}  // namespace marquelle::app::models
