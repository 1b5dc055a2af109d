#include "app/models/clips/image_registry.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <osg/observer_ptr>

#include "core/movie/osg_image_conversion.h"
#include "testing/random.h"

namespace marquelle::app::models {
namespace {

osg::ref_ptr<osg::Image> makeImage(unsigned char value = 7) {
  return core::movie::makeRgbImage(4, 3, value);
}

// Every test uses keys of its own: the registry lives as long as the process.
std::string uniqueKey(const std::string& name) {
  return "/registry test/" + name + "/" + std::to_string(testing::rng()());
}

struct Found {
  bool found = false;
  osg::ref_ptr<osg::Image> image;
  float pixelAspectRatio = -1.0f;
  bool keyFrame = false;
};

Found find(const std::string& key, int frame) {
  Found result;
  result.found = ImageRegistry::findImage(key, frame, result.image, result.pixelAspectRatio,
                                          result.keyFrame);
  return result;
}

TEST(ImageRegistry, FindsAStoredImageWithItsValues) {
  const std::string key = uniqueKey("stored");
  const osg::ref_ptr<osg::Image> image = makeImage();
  ImageRegistry::storeImage(key, 3, image, 1.25f, true);
  const Found found = find(key, 3);
  ASSERT_TRUE(found.found);
  EXPECT_EQ(image.get(), found.image.get());
  EXPECT_FLOAT_EQ(1.25f, found.pixelAspectRatio);
  EXPECT_TRUE(found.keyFrame);
}

TEST(ImageRegistry, AFrameNeverStoredIsNotFoundAndLeavesTheOutputsAlone) {
  const std::string key = uniqueKey("never stored");
  osg::ref_ptr<osg::Image> image = makeImage();
  float pixelAspectRatio = 2.0f;
  bool keyFrame = true;
  EXPECT_FALSE(ImageRegistry::findImage(key, 1, image, pixelAspectRatio, keyFrame));
  EXPECT_FALSE(image.valid());
  EXPECT_FLOAT_EQ(2.0f, pixelAspectRatio);
  EXPECT_TRUE(keyFrame);
  EXPECT_FALSE(find(key, 1).found);
}

TEST(ImageRegistry, KeepsNoImageAlive) {
  const std::string key = uniqueKey("released");
  osg::ref_ptr<osg::Image> image = makeImage();
  osg::observer_ptr<osg::Image> watch(image);
  ImageRegistry::storeImage(key, 5, image, 1.0f, false);
  image = nullptr;
  EXPECT_FALSE(watch.valid());
  EXPECT_FALSE(find(key, 5).found);
}

TEST(ImageRegistry, ClearDropsTheImageWhileItLivesElsewhere) {
  const std::string key = uniqueKey("cleared");
  const osg::ref_ptr<osg::Image> image = makeImage();
  ImageRegistry::storeImage(key, 2, image, 1.5f, true);
  ImageRegistry::clearImage(key, 2);
  EXPECT_FALSE(find(key, 2).found);
  // The values of the entry stay for the next image stored there.
  ImageRegistry::storeImage(key, 2, image, 1.5f, true);
  EXPECT_TRUE(find(key, 2).found);
}

TEST(ImageRegistry, AStoredNullImageIsNotFound) {
  const std::string key = uniqueKey("null");
  const osg::ref_ptr<osg::Image> image = makeImage();
  ImageRegistry::storeImage(key, 4, image, 1.0f, false);
  ImageRegistry::storeImage(key, 4, nullptr, 1.0f, false);
  EXPECT_FALSE(find(key, 4).found);
}

TEST(ImageRegistry, KeysKeepSeparateEntriesForTheSameFrame) {
  const std::string a = uniqueKey("a");
  const std::string b = uniqueKey("b");
  const osg::ref_ptr<osg::Image> imageA = makeImage(1);
  const osg::ref_ptr<osg::Image> imageB = makeImage(2);
  ImageRegistry::storeImage(a, 1, imageA, 1.0f, false);
  EXPECT_FALSE(find(b, 1).found);
  ImageRegistry::storeImage(b, 1, imageB, 2.0f, true);
  EXPECT_EQ(imageA.get(), find(a, 1).image.get());
  EXPECT_EQ(imageB.get(), find(b, 1).image.get());
  ImageRegistry::clearImage(a, 1);
  EXPECT_TRUE(find(b, 1).found);
}

// Four threads store, find and clear the same few entries while two others drop the last owners
// of the images stored: whatever is found is alive and whole (an image whose deletion had begun
// taken over would be freed memory, which the sanitizers report).
TEST(ImageRegistryThreads, EveryImageFoundIsAlive) {
  const std::string key = uniqueKey("threads");
  constexpr int kFrames = 4;
  constexpr int kRounds = 3000;
  // Held throughout and never cleared: every look-up of it finds it.
  constexpr int kPinnedFrame = 100;
  const osg::ref_ptr<osg::Image> pinned = makeImage(99);
  ImageRegistry::storeImage(key, kPinnedFrame, pinned, 1.0f, true);
  std::atomic<int> pinnedMissed{0};
  std::atomic<bool> broken{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const int frame = (i + t) % kFrames;
        switch ((i + t) % 3) {
          case 0: {
            // Owned by this thread only until the next round: the image dies on the way.
            ImageRegistry::storeImage(key, frame, makeImage(static_cast<unsigned char>(frame)),
                                      1.0f, false);
            break;
          }
          case 1: {
            const Found result = find(key, frame);
            if (result.found && (!result.image->data() || result.image->data()[0] != frame))
              broken = true;
            const Found held = find(key, kPinnedFrame);
            if (!held.found || held.image != pinned || !held.keyFrame) ++pinnedMissed;
            break;
          }
          default:
            ImageRegistry::clearImage(key, frame);
        }
      }
    });
  }
  // Owners that hold an image a while and let it go, so that the last owner is often another
  // thread than the one that looks it up.
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const int frame = (i + t) % kFrames;
        osg::ref_ptr<osg::Image> held = makeImage(static_cast<unsigned char>(frame));
        ImageRegistry::storeImage(key, frame, held, 1.0f, false);
        std::this_thread::yield();
        held = nullptr;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(broken);
  EXPECT_EQ(0, pinnedMissed.load());
}

}  // namespace
}  // namespace marquelle::app::models
