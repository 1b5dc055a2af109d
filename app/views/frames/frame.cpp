/*
 * Keeps the picture shown for one clip row together with its number, pixel aspect and key flag,
 * and converts between pixels and the frame plane. setNumber puts the placeholder in place;
 * loadImage then swaps in the clip's picture, or a loader hands one to setImageForFrame. Both
 * compare the number again under the mutex before they store, because the row can change while a
 * picture is being fetched. The free functions at the end hold the plane mapping that the member
 * pixelToPlane uses.
 */
#include "app/views/frames/frame.h"

#include <algorithm>

#include "app/models/clips/frame.h"
#include "app/models/clips/image_registry.h"
#include "app/models/clips/video_clip_model.h"

namespace marquelle::app::views {

Frame::Frame(int number, const osg::ref_ptr<osg::Image>& placeholder, double placeholderScale)
    : mPlaceholder(placeholder), mPlaceholderScale(placeholderScale) {
  // The initialisers must have set the placeholder and its scale by now, since this call copies
  // them into the shown image and aspect.
  setNumber(number);
}

Frame::~Frame() = default;

osg::Node* Frame::getNode() const { return mNode.get(); }

void Frame::setNode(osg::Node* node) { mNode = node; }

int Frame::getNumber() const {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return mNumber;
}

void Frame::setNumber(int number) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  // Number and image change under one lock, so getImageState cannot pair the new row with the old
  // row's picture.
  mNumber = number;
  showPlaceholder();
}

void Frame::renumber(int number) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  mNumber = number;
}

void Frame::resetImage() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  showPlaceholder();
}

osg::ref_ptr<osg::Image> Frame::getImage() const {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return mImage;
}

void Frame::setImage(const osg::ref_ptr<osg::Image>& image) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  mImage = image;
}

void Frame::setPlaceholder(const osg::ref_ptr<osg::Image>& image, double scale) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  mPlaceholder = image;
  mPlaceholderScale = scale;
}

float Frame::getScale() const {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return static_cast<float>(mScale);
}

bool Frame::isKeyFrame() const {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return mKeyFrame;
}

void Frame::getImageState(osg::ref_ptr<osg::Image>& image, float& scale, bool& keyFrame,
                          int& number) const {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  image = mImage;
  scale = static_cast<float>(mScale);
  keyFrame = mKeyFrame;
  number = mNumber;
}

void Frame::setImageForFrame(const osg::ref_ptr<osg::Image>& image, float scale, bool keyFrame,
                             int number) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  // getNumber locks mMutex a second time on this thread, which works only because the mutex is
  // recursive.
  if (getNumber() != number) return;
  mImage = image;
  mScale = scale;
  mKeyFrame = keyFrame;
}

bool Frame::loadImage(models::VideoClipModel& clip, int* row) {
  // The clip's frame object is asked for before the lock: it belongs to the clip, and only the
  // image it hands out is ours to store. Another thread may renumber the frame in between; the
  // lookup is then made again for the new row, as a renumbering can only come a few times.
  constexpr int kLookups = 8;
  for (int lookup = 1;; ++lookup) {
    const int number = getNumber();
    models::Frame* source = clip.getFrame(number);
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // continue releases the lock before the next lookup. On the eighth lookup a changed number no
    // longer repeats the loop: source belongs to the old row, so it is ignored and the placeholder
    // is stored.
    if (mNumber != number && lookup < kLookups) continue;
    if (row != nullptr) *row = mNumber;
    osg::ref_ptr<osg::Image> image;
    double scale = 1.0;
    int frameNumber = 0;
    double time = 0.0;
    bool keyFrame = false;
    if (source && mNumber == number) {
      source->getFrameData(image, scale, frameNumber, time, keyFrame);
    }
    // The number delivered with the image must be one above the source index: index 41 needs
    // number 42. A picture delivered under another number is refused.
    if (image && frameNumber == clip.getSourceFrameIndex(mNumber) + 1) {
      mImage = image;
      mScale = scale;
      mKeyFrame = keyFrame;
      const std::string key = clip.getImageKey();
      // Only full-size pictures go to the registry: a miniature filed there would stand in for
      // the frame in every other view.
      if (!key.empty() && image->t() == clip.getFrameHeight()) {
        models::ImageRegistry::storeImage(key, frameNumber, image, static_cast<float>(scale),
                                          keyFrame);
      }
      return true;
    }
    mImage = mPlaceholder;
    mScale = mPlaceholderScale;
    // The key flag read from the clip is kept even when its image was refused; without a usable
    // source it is false.
    mKeyFrame = keyFrame;
    return false;
  }
}

osg::Vec2f Frame::pixelToPlane(int x, int y) const {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (!mImage || x >= mImage->s() || y >= mImage->t()) return osg::Vec2f(0.0f, 0.0f);
  return views::pixelToPlane(x + 0.5f, y + 0.5f, *mImage, static_cast<float>(mScale));
}

void Frame::showPlaceholder() {
  // Takes no lock itself, so callers hold mMutex.
  mImage = mPlaceholder;
  mScale = mPlaceholderScale;
  mKeyFrame = false;
}

namespace {

// Twice the frame's height over its width: the plane is 2 units wide.
float planeHeight(const osg::Image& image, float scale) {
  // A 200 × 100 image with aspect 1 gives 2 · 100 / 200 = 1, so y runs from −0.5 to 0.5; aspect 2
  // halves that.
  return 2.0f * static_cast<float>(image.t()) / (static_cast<float>(image.s()) * scale);
}

}  // namespace

osg::Vec2f pixelToPlane(float px, float py, const osg::Image& image, float scale) {
  const float w = static_cast<float>(image.s());
  const float h = static_cast<float>(image.t());
  float r = planeHeight(image, scale);
  // The sign decides which edge row 0 lies at: with a plane height of 1 and 100 rows, py = 0.5
  // gives y = 0.495 for a top-left origin and −0.495 otherwise.
  if (image.getOrigin() != osg::Image::TOP_LEFT) r = -r;
  return osg::Vec2f(1.0f - 2.0f * px / w, r * (0.5f - py / h));
}

osg::Vec2f planeToPixel(double x, double y, const osg::Image& image, float scale) {
  const double w = image.s();
  const double h = image.t();
  const double g = planeHeight(image, scale);
  const double px = w * (1.0 - 0.5 * std::max(0.0, x + 1.0));
  // f is the height above the lower edge as a fraction. With g = 1, y = −0.7 is clamped to f = 0,
  // which is row position h for a top-left origin and 0 otherwise.
  double f = std::max(0.0, y + 0.5 * g) / g;
  if (image.getOrigin() == osg::Image::TOP_LEFT) f = 1.0 - f;
  return osg::Vec2f(static_cast<float>(px), static_cast<float>(h * f));
}

}  // namespace marquelle::app::views
