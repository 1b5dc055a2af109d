// The window of miniatures over clips made in memory, seen through a strip whose camera range the
// test sets and which records which getter each image was asked from.

#include "app/views/imagesequenceviewer/image_sequence_viewer.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <osg/Group>

#include "app/models/clips/image_registry.h"
#include "app/views/frames/frame_getter.h"
#include "testing/picture_clip.h"
#include "testing/wait.h"

namespace marquelle::app::views {
namespace {

using Request = std::pair<std::string, int>;
// requestImage below records a getter under the name it reports, so these two must match the names
// the viewer gives its getters.
const std::string kBackground = "Background frame getter";
const std::string kVisible = "Visible frame getter";

// Hands the window logic bare nodes instead of drawn miniatures and notes an image request before
// passing it on to the base, so loading goes on as usual.
class RecordingStrip : public ImageSequenceViewer {
 public:
  // The base starts without a clip and builds nothing. createMiniature is pure virtual there, so
  // rebuildMiniatures may run only here, once the base is complete.
  explicit RecordingStrip(Options options) : ImageSequenceViewer(nullptr, std::move(options)) {
    rebuildMiniatures();
  }
  Range getVisibleRange() override { return range; }

  std::vector<int> numbers() const {
    std::vector<int> result;
    for (const FramePtr& frame : getMiniatures()) result.push_back(frame->getNumber());
    return result;
  }
  // The requests of the frames first … last, in order, and the others.
  std::vector<Request> takeRequests() { return std::exchange(requests, {}); }

  // Setting it moves nothing by itself: the strip reads it when a test calls updateVisibleRange or
  // the clip emits a change.
  Range range{0, 0};
  // Grows in call order until takeRequests swaps in an empty list, so a test sees just the
  // requests made since it last took them.
  std::vector<Request> requests;

 protected:
  osg::ref_ptr<osg::Node> createMiniature(FramePtr) override { return new osg::Group; }
  bool requestImage(const FramePtr& frame, FrameGetter* getter) override {
    // A null getter is what load on demand passes for a frame the camera sees, so it needs a name
    // of its own here.
    requests.emplace_back(getter ? getter->getName() : "no getter", frame->getNumber());
    return ImageSequenceViewer::requestImage(frame, getter);
  }
};

std::vector<int> rangeOf(int first, int last) {
  std::vector<int> result;
  for (int i = first; i <= last; ++i) result.push_back(i);
  return result;
}

class StripTest : public ::testing::Test {
 protected:
  ImageSequenceViewer::Options options() {
    ImageSequenceViewer::Options o;
    // The strip gets the same object the tests compare with, so a frame without its image is
    // recognised by pointer, not by pixels.
    o.placeholder = placeholder;
    return o;
  }
  static testing::PictureClip::Settings clipOf(int frameCount) {
    testing::PictureClip::Settings settings;
    settings.frameCount = frameCount;
    return settings;
  }
  // Callers assert this before they look at pixels, since the images come from the getters'
  // threads some time after the request. An empty strip counts as loaded.
  bool allLoaded(const RecordingStrip& strip) {
    return testing::waitUntil([&] {
      for (const FramePtr& frame : strip.getMiniatures()) {
        if (frame->getImage() == placeholder) return false;
      }
      return true;
    });
  }
  // The red of a loaded picture is its row (mod 256).
  static int rowShown(const FramePtr& frame) { return frame->getImage()->data()[0]; }

  osg::ref_ptr<osg::Image> placeholder = testing::makePicture(16, 9, 255, 128);
};

TEST_F(StripTest, AShortClipHasAMiniatureForEveryFrameAndNeverMovesIt) {
  // The clip is declared before the strip, here and in the tests below, so that it is destroyed
  // after it: the strip does not own the clip it uses.
  testing::PictureClip clip(clipOf(20));
  RecordingStrip strip(options());
  EXPECT_FALSE(strip.hasFrameGetters());
  ASSERT_TRUE(strip.getRoot().valid());
  strip.setClipModel(&clip);
  EXPECT_EQ(rangeOf(0, 19), strip.numbers());
  EXPECT_EQ(20u, strip.getRoot()->asGroup()->getNumChildren());
  EXPECT_TRUE(strip.hasFrameGetters());
  EXPECT_EQ(20u, strip.takeRequests().size());
  ASSERT_TRUE(allLoaded(strip));
  for (const FramePtr& frame : strip.getMiniatures()) EXPECT_EQ(frame->getNumber(), rowShown(frame));
  // Frame 15 is 4 frames from the window's end at 19, nearer than the margin of 5, but the window
  // already holds the whole clip and has nowhere to go.
  strip.range = {12, 15};
  strip.updateVisibleRange();
  EXPECT_EQ(rangeOf(0, 19), strip.numbers());
  EXPECT_TRUE(strip.takeRequests().empty());
}

TEST_F(StripTest, TheWindowFollowsTheCameraAndLoadsWhatItSeesFirst) {
  testing::PictureClip clip(clipOf(1000));
  RecordingStrip strip(options());
  strip.setClipModel(&clip);
  EXPECT_EQ(rangeOf(0, 34), strip.numbers());
  // Drops the requests for frames 0 to 34, so that the list compared below holds only those of the
  // move.
  strip.takeRequests();

  strip.range = {500, 503};
  strip.updateVisibleRange();
  // The middle of the visible range is (500 + 503) / 2 = 501 in whole numbers and half of 35 is
  // 17, so the window runs from 484 to 484 + 34 = 518.
  EXPECT_EQ(rangeOf(484, 518), strip.numbers()) << "start = 501 − 17";
  EXPECT_EQ(35u, strip.getRoot()->asGroup()->getNumChildren()) << "renumbered, not rebuilt";
  std::vector<Request> expected;
  for (int i = 484; i <= 518; ++i) expected.emplace_back(i >= 500 && i <= 503 ? kVisible : kBackground, i);
  EXPECT_EQ(expected, strip.takeRequests());
  // The images must all be there before their pointers are noted below; one arriving later would
  // look like a frame that lost its image.
  ASSERT_TRUE(allLoaded(strip));

  // Inside the margin of 5 frames: nothing moves.
  strip.range = {489, 513};
  strip.updateVisibleRange();
  EXPECT_EQ(rangeOf(484, 518), strip.numbers());
  EXPECT_TRUE(strip.takeRequests().empty());

  // Ten frames on: 25 frames keep their images, the 10 that left are renumbered and asked for.
  std::map<int, Frame*> before;
  // Keyed by the frame object, not its number, because a frame that leaves the window comes back
  // under a new number.
  std::map<Frame*, osg::Image*> images;
  for (const FramePtr& frame : strip.getMiniatures()) {
    before[frame->getNumber()] = frame.get();
    images[frame.get()] = frame->getImage().get();
  }
  strip.range = {509, 514};
  // Frame 514 is 4 from the end at 518, inside the margin, so the window moves: (509 + 514) / 2 =
  // 511, and 511 − 17 = 494. Frames 494 to 518 stay, 519 to 528 enter.
  strip.updateVisibleRange();
  EXPECT_EQ(rangeOf(494, 528), strip.numbers());
  const std::vector<Request> requests = strip.takeRequests();
  ASSERT_EQ(10u, requests.size());
  // The entering frames all lie beyond 514, the last one the camera sees, so none goes to the
  // visible getter.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Request(kBackground, 519 + i), requests[i]);
  for (const FramePtr& frame : strip.getMiniatures()) {
    const int n = frame->getNumber();
    if (n <= 518) {
      EXPECT_EQ(before[n], frame.get()) << n;
      EXPECT_EQ(images[frame.get()], frame->getImage().get()) << n << " keeps its image";
    } else {
      EXPECT_EQ(1u, images.count(frame.get())) << n << " is one of the frames that left";
    }
  }
  EXPECT_EQ(35u, strip.getRoot()->asGroup()->getNumChildren());
  ASSERT_TRUE(allLoaded(strip));
  // A renumbered frame still showing the picture of its old number would fail here: frame 519, for
  // instance, must show 519 − 512 = 7.
  for (const FramePtr& frame : strip.getMiniatures()) EXPECT_EQ(frame->getNumber() % 256, rowShown(frame));
}

TEST_F(StripTest, RangesOffTheClipOrWiderThanTheWindowAreBounded) {
  testing::PictureClip clip(clipOf(1000));
  RecordingStrip strip(options());
  strip.setClipModel(&clip);
  strip.takeRequests();
  // The first two ranges miss the clip altogether. The third touches frames 0 to 3, close to the
  // window's start, but the window cannot begin before frame 0.
  for (const ImageSequenceViewer::Range& range :
       {ImageSequenceViewer::Range(-10, -2), ImageSequenceViewer::Range(1000, 1010),
        ImageSequenceViewer::Range(-5, 3)}) {
    strip.range = range;
    strip.updateVisibleRange();
    EXPECT_EQ(rangeOf(0, 34), strip.numbers());
  }
  EXPECT_TRUE(strip.takeRequests().empty());
  // 100 frames seen: the 35 about their middle get the visible getter.
  strip.range = {400, 499};
  strip.updateVisibleRange();
  // (400 + 499) / 2 = 449 and 449 − 17 = 432. The whole window lies within the visible range,
  // which leaves nothing for the background getter.
  EXPECT_EQ(rangeOf(432, 466), strip.numbers());
  for (const Request& request : strip.takeRequests()) EXPECT_EQ(kVisible, request.first);
  // The very end of the clip.
  strip.range = {990, 1005};
  strip.updateVisibleRange();
  // Centred on the range, the window would run past frame 999, so it starts at 1000 − 35 = 965
  // instead and keeps its full size.
  EXPECT_EQ(rangeOf(965, 999), strip.numbers());
}

TEST_F(StripTest, RegistryOnlyShowsWhatTheRegistryHoldsAndLoadsNothing) {
  testing::PictureClip::Settings settings = clipOf(10);
  settings.imageKey = "strip-registry-test";
  settings.firstSource = 100;
  testing::PictureClip clip(settings);
  std::vector<osg::ref_ptr<osg::Image>> held;
  for (int row : {2, 3}) {
    held.push_back(testing::makePicture(8, 6, static_cast<unsigned char>(row)));
    // The registry counts source frames from 1: row 2 of a clip that begins at source 100 is
    // source 102, stored under 103.
    models::ImageRegistry::storeImage(settings.imageKey, 100 + row + 1, held.back(), 1.0f, true);
  }
  ImageSequenceViewer::Options o = options();
  o.registryOnly = true;
  RecordingStrip strip(o);
  strip.setClipModel(&clip);
  // Gives the background thread time for a read it should not make; a count taken at once would be
  // 0 either way.
  testing::pause(0.1);
  EXPECT_EQ(0, clip.record().reads) << "nothing is read from the clip";
  for (const FramePtr& frame : strip.getMiniatures()) {
    const int n = frame->getNumber();
    if (n == 2 || n == 3) {
      EXPECT_EQ(held[n - 2].get(), frame->getImage().get());
      EXPECT_TRUE(strip.isKeyFrame(n));
    } else {
      EXPECT_EQ(placeholder.get(), frame->getImage().get()) << n;
      EXPECT_FALSE(strip.isKeyFrame(n));
    }
  }
  // The registry is reached through static calls and outlives this test, so its two entries are
  // taken out again.
  models::ImageRegistry::clearImage(settings.imageKey, 103);
  models::ImageRegistry::clearImage(settings.imageKey, 104);
}

TEST_F(StripTest, ImagesAreScaledOnceToTheImageHeight) {
  testing::PictureClip::Settings settings = clipOf(1);
  settings.width = 1920;
  settings.height = 1080;
  testing::PictureClip clip(settings);
  ImageSequenceViewer::Options o = options();
  o.imageHeight = 120;
  RecordingStrip strip(o);
  // The placeholder is shown scaled while the frame keeps the placeholder itself.
  const osg::ref_ptr<osg::Image> shownPlaceholder = strip.getImageForFrame(7);
  EXPECT_EQ(placeholder.get(), shownPlaceholder.get()) << "no miniature: the placeholder as it is";
  strip.setClipModel(&clip);
  ASSERT_TRUE(allLoaded(strip));
  const osg::ref_ptr<osg::Image> image = strip.getImageForFrame(0);
  // 120 × 1920 / 1080 = 213.3, cut to 213 whole pixels.
  EXPECT_EQ(213, image->s());
  EXPECT_EQ(120, image->t());
  EXPECT_EQ(image.get(), strip.getImageForFrame(0).get()) << "scaled once";
  // The scaled image replaces the loaded one in the frame, which is why the second call finds it
  // ready.
  EXPECT_EQ(image.get(), strip.getMiniatures()[0]->getImage().get());

  strip.getMiniatures()[0]->resetImage();
  const osg::ref_ptr<osg::Image> scaledPlaceholder = strip.getImageForFrame(0);
  // The 16 by 9 placeholder has the clip's aspect, so it comes to the same 213 by 120.
  EXPECT_EQ(213, scaledPlaceholder->s());
  EXPECT_EQ(120, scaledPlaceholder->t());
  EXPECT_EQ(placeholder.get(), strip.getMiniatures()[0]->getImage().get())
      << "the frame still waits for its image";
}

TEST_F(StripTest, AnImageWithoutHeightShowsThePlaceholder) {
  testing::PictureClip clip(clipOf(3));
  ImageSequenceViewer::Options o = options();
  o.imageHeight = 120;
  o.registryOnly = true;  // nothing overwrites the test's image
  RecordingStrip strip(o);
  strip.setClipModel(&clip);
  osg::ref_ptr<osg::Image> flat = new osg::Image;
  // Ten pixels wide and 0 high, without data: scaling it to a height of 120 would divide by zero.
  flat->setImage(10, 0, 1, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, osg::Image::NO_DELETE);
  strip.getMiniatures()[1]->setImage(flat);
  const osg::ref_ptr<osg::Image> shown = strip.getImageForFrame(1);
  EXPECT_EQ(120, shown->t()) << "the scaled placeholder";
  // A newly made image has no size at all and must end at the placeholder too.
  strip.getMiniatures()[1]->setImage(new osg::Image);
  EXPECT_EQ(120, strip.getImageForFrame(1)->t());
}

TEST_F(StripTest, UnderLoadOnDemandVisibleFramesLoadWhenDrawn) {
  testing::PictureClip clip(clipOf(1000));
  ImageSequenceViewer::Options o = options();
  o.loadOnDemand = true;
  RecordingStrip strip(o);
  strip.setClipModel(&clip);
  strip.takeRequests();
  strip.range = {500, 503};
  strip.updateVisibleRange();
  EXPECT_EQ(rangeOf(484, 518), strip.numbers());
  for (const Request& request : strip.takeRequests()) {
    if (request.second >= 500 && request.second <= 503) EXPECT_EQ("no getter", request.first);
    else EXPECT_EQ(kBackground, request.first);
  }
  // No wait comes before this: the call itself reads the picture from the clip.
  const osg::ref_ptr<osg::Image> image = strip.getImageForFrame(501);
  ASSERT_NE(placeholder.get(), image.get());
  EXPECT_EQ(501 % 256, image->data()[0]);
}

TEST_F(StripTest, ChangesOfTheClipRefreshItsMiniatures) {
  testing::PictureClip clip(clipOf(20));
  RecordingStrip strip(options());
  strip.setClipModel(&clip);
  ASSERT_TRUE(allLoaded(strip));
  strip.takeRequests();
  strip.range = {5, 8};
  emit clip.originChanged();
  // A change of origin refreshes frame 0 alone, which lies outside the visible 5 to 8.
  EXPECT_EQ(std::vector<Request>{Request(kBackground, 0)}, strip.takeRequests());
  emit clip.transformChanged(6, 2);
  // The range was set without a call of updateVisibleRange, so the choice of getter depends on the
  // range being read anew when the clip changes.
  EXPECT_EQ((std::vector<Request>{{kVisible, 6}, {kVisible, 7}}), strip.takeRequests());
  emit clip.frameImageContentsChanged(18, 5);
  // The signal names frames 18 to 22, but the clip ends at 19.
  EXPECT_EQ((std::vector<Request>{{kBackground, 18}, {kBackground, 19}}), strip.takeRequests());
  ASSERT_TRUE(allLoaded(strip));

  // The clip grows: the new frames get miniatures and images, the old ones keep theirs.
  clip.setSource(100, 0);
  // The clip has its new length before the signal goes out. The window, held to 20 frames until
  // now, fills up to 35.
  emit clip.frameAdded(20, 80);
  EXPECT_EQ(rangeOf(0, 34), strip.numbers());
  ASSERT_TRUE(allLoaded(strip));
  for (const FramePtr& frame : strip.getMiniatures()) EXPECT_EQ(frame->getNumber(), rowShown(frame));
  // Shrinking changes nothing until the next re-layout.
  emit clip.frameDeleted(50, 50);
  EXPECT_EQ(rangeOf(0, 34), strip.numbers());
}

TEST_F(StripTest, ANullClipStopsTheGettersAndEmptiesTheStrip) {
  testing::PictureClip clip(clipOf(1000));
  RecordingStrip strip(options());
  strip.setClipModel(&clip);
  strip.setClipModel(nullptr);
  EXPECT_FALSE(strip.hasFrameGetters());
  EXPECT_TRUE(strip.getMiniatures().empty());
  ASSERT_TRUE(strip.getRoot().valid());
  EXPECT_EQ(0u, strip.getRoot()->asGroup()->getNumChildren());
  // A camera range that would move the window of a long clip must build nothing without one, and
  // even frame 501 inside it counts as not visible.
  strip.range = {500, 503};
  strip.updateVisibleRange();
  EXPECT_TRUE(strip.getMiniatures().empty());
  EXPECT_TRUE(strip.isOutsideVisibleRange(501));
  // The old clip is still alive and can emit, so a connection left over from it would reach the
  // strip here.
  emit clip.frameAdded(0, 1);
  EXPECT_FALSE(strip.hasFrameGetters()) << "the old clip is no longer followed";
}

}  // namespace
}  // namespace marquelle::app::views
