#pragma once

// A clip whose frames are pictures made in memory, for the tests of the displayed frames and
// their loaders: row r shows a w × h RGBA picture whose red channel holds r (so a read proves
// which row it got), over source frame indices from firstSource. A test makes a frame report
// another source frame, give no picture or throw, counts the reads and records the threads that
// read and copy the clip. Clones are PictureClips of the same settings. Header-only.
//
// Threads: a clone may be read on any one thread at a time; the counters and thread records are
// guarded, the settings are copied when the clone is made. The read hook is set before any thread
// reads and runs on the reading thread.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <osg/Image>

#include "app/models/clips/frame.h"
#include "testing/scripted_clip.h"

namespace marquelle::testing {

// A w × h RGBA picture, every pixel (red, 0, 0, 255) with the given red value; origin bottom-left
// unless told otherwise. Green holds the given value.
inline osg::ref_ptr<osg::Image> makePicture(int width, int height, unsigned char red,
                                            unsigned char alpha = 255,
                                            osg::Image::Origin origin = osg::Image::BOTTOM_LEFT,
                                            unsigned char green = 0) {
  osg::ref_ptr<osg::Image> image = new osg::Image;
  if (width > 0 && height > 0) {
    image->allocateImage(width, height, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    unsigned char* data = image->data();
    for (int i = 0; i < width * height; ++i) {
      data[4 * i] = red;
      data[4 * i + 1] = green;
      data[4 * i + 2] = 0;
      data[4 * i + 3] = alpha;
    }
  }
  image->setOrigin(origin);
  return image;
}

// A 320 × 240 RGBA picture in four quadrants, top-left origin: red top left, green top right,
// blue bottom left, white bottom right; shows on screen which way up and round a frame is drawn.
inline osg::ref_ptr<osg::Image> quadrantPicture() {
  osg::ref_ptr<osg::Image> image = makePicture(320, 240, 0, 255, osg::Image::TOP_LEFT);
  for (int row = 0; row < 240; ++row) {
    for (int column = 0; column < 320; ++column) {
      unsigned char* pixel = image->data() + 4 * (row * 320 + column);
      const bool top = row < 120;
      const bool left = column < 160;
      pixel[0] = top == left ? 255 : 0;
      pixel[1] = left ? 0 : 255;
      pixel[2] = top ? 0 : 255;
    }
  }
  return image;
}

// What every copy of one clip shares: the read counters and thread records.
struct PictureClipRecord {
  std::mutex mutex;
  std::atomic<int> reads{0};
  std::atomic<int> clones{0};
  std::set<std::thread::id> readThreads;
  std::vector<std::thread::id> cloneThreads;
  // Called with the row at the start of every read.
  std::function<void(int)> onRead;
};

class PictureClip : public ScriptedClip {
 public:
  struct Settings {
    int frameCount = 10;
    int width = 8;
    int height = 6;
    int firstSource = 0;
    std::string imageKey;
    bool isVirtual = false;
    double pixelAspect = 1.0;
    // Rows whose frame reports the next source frame, gives no picture, or throws.
    std::set<int> wrongRows;
    std::set<int> emptyRows;
    std::set<int> throwingRows;
    bool cloneThrows = false;
    // Which copy this is: 0 for the clip a test made, n for the n-th clone (green in its pictures).
    int generation = 0;
  };

  explicit PictureClip(Settings settings,
                       std::shared_ptr<PictureClipRecord> record = std::make_shared<PictureClipRecord>())
      : ScriptedClip(settings.frameCount, settings.width, settings.height, settings.firstSource),
        mSettings(std::move(settings)),
        mRecord(std::move(record)),
        mFrame(*this) {}

  app::models::Frame* getFrame(int row) override {
    mFrame.mRow = row;
    return &mFrame;
  }
  std::unique_ptr<VideoClipModel> clone() override {
    {
      std::lock_guard<std::mutex> lock(mRecord->mutex);
      mRecord->cloneThreads.push_back(std::this_thread::get_id());
    }
    const int generation = ++mRecord->clones;
    if (mSettings.cloneThrows) throw std::runtime_error("the clip cannot be copied");
    Settings copy = mSettings;
    copy.generation = generation;
    copy.frameCount = getFrameCount();
    return std::make_unique<PictureClip>(copy, mRecord);
  }
  std::string getImageKey() override { return mSettings.imageKey; }
  bool isVirtual() override { return mSettings.isVirtual; }

  Settings& settings() { return mSettings; }
  PictureClipRecord& record() { return *mRecord; }

 private:
  class PictureFrame : public app::models::Frame {
   public:
    explicit PictureFrame(PictureClip& clip) : mClip(clip) {}
    void getFrameData(osg::ref_ptr<osg::Image>& image, double& pixelAspectRatio, int& frameNumber,
                      double& time, bool& keyFrame) override {
      PictureClipRecord& record = *mClip.mRecord;
      if (record.onRead) record.onRead(mRow);
      ++record.reads;
      {
        std::lock_guard<std::mutex> lock(record.mutex);
        record.readThreads.insert(std::this_thread::get_id());
      }
      const Settings& settings = mClip.mSettings;
      if (settings.throwingRows.count(mRow)) throw std::runtime_error("the frame cannot be read");
      frameNumber = settings.firstSource + mRow + 1 + (settings.wrongRows.count(mRow) ? 1 : 0);
      image = settings.emptyRows.count(mRow)
                  ? nullptr
                  : makePicture(settings.width, settings.height, static_cast<unsigned char>(mRow),
                                255, osg::Image::BOTTOM_LEFT,
                                static_cast<unsigned char>(settings.generation));
      pixelAspectRatio = settings.pixelAspect;
      time = mRow * 0.04;
      keyFrame = mRow % 2 == 0;
    }
    osg::ref_ptr<osg::Image> getImage() override { return nullptr; }
    double getPixelAspectRatio() override { return mClip.mSettings.pixelAspect; }
    int getFrameNumber() override { return mClip.mSettings.firstSource + mRow + 1; }
    double getTime() override { return mRow * 0.04; }
    bool isKeyFrame() override { return mRow % 2 == 0; }

    int mRow = 0;

   private:
    PictureClip& mClip;
  };

  Settings mSettings;
  std::shared_ptr<PictureClipRecord> mRecord;
  PictureFrame mFrame;
};

}  // namespace marquelle::testing
