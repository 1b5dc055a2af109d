/*
 * Checks the record made from an engine report: its text, its end-of-render test, the converted
 * pixels and the sharing of the image between copies. The text and state tests fill records by
 * hand, while the EngineReport fixture supplies a small float image from which reports are built
 * and converted through the real constructor. The last test also sends a record through Qt's
 * meta-type system, as a queued signal would.
 */
#include "app/models/output/render_progress.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QVariant>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/models/nodes/meta_types.h"

namespace marquelle::app::models {
namespace {

std::string textOf(const RenderProgress& progress) {
  std::ostringstream out;
  out << progress;
  return out.str();
}

// Leaves mImage null, as the default constructor does, so printing a record and endsRender must
// work without an image.
RenderProgress record(int index, bool complete, int scanline, int state) {
  RenderProgress progress;
  progress.mFrameIndex = index;
  progress.mFrameIsComplete = complete;
  progress.mScanline = scanline;
  progress.mState = state;
  return progress;
}

TEST(RenderProgressText, ShowsIndexCompletionScanlineAndStateNameOnly) {
  const std::string head = "render progress[frame index:";
  struct Case {
    RenderProgress progress;
    std::string text;
  };
  // The error text and the skipped flag are set here precisely because the expected line shows
  // neither. States outside the named range, 7 and -2 below, must print as unknown.
  RenderProgress failed = record(3, false, 17, 6);
  failed.mError = "disk full";
  failed.mFrameIsSkipped = true;
  const std::vector<Case> cases = {
      {RenderProgress(), head + "0 frame complete:0, scanline:0 state: unknown"},
      {record(4, true, 0, 2), head + "4 frame complete:1, scanline:0 state: running"},
      {record(-1, false, 5, 1), head + "-1 frame complete:0, scanline:5 state: initialised"},
      {record(9, true, 0, 5), head + "9 frame complete:1, scanline:0 state: complete"},
      {failed, head + "3 frame complete:0, scanline:17 state: failed"},
      {record(0, false, 0, 7), head + "0 frame complete:0, scanline:0 state: unknown"},
      {record(0, false, 0, -2), head + "0 frame complete:0, scanline:0 state: unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(textOf(c.progress), c.text);
}

TEST(RenderProgressState, StoppedCompleteFailedAndAnythingAboveEndARender) {
  // The range runs past both ends of the named states: -1 to 3 let the render go on, 4 to 9 end
  // it.
  for (int state = -1; state <= 9; ++state) {
    EXPECT_EQ(record(0, false, 0, state).endsRender(), state >= 4) << "state " << state;
  }
}

// A 3 × 2 window, rows 4 floats apart, over planes that hold the channel values given per pixel.
class EngineReport : public ::testing::Test {
 protected:
  static constexpr int kStride = 4;
  void SetUp() override {
    // The filler shows up if padding is read: 0.25 scales to 63.75, and neither 63 nor 64 is among
    // the expected bytes.
    for (auto& plane : mPlanes) plane.assign(kStride * 2, 0.25f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // pixel (x, y): red, green, blue
    setPixel(0, 0, 0.0f, 1.0f, 0.5f);
    // Three different values that scale to whole bytes, 51, 102 and 153, so swapped channels would
    // be noticed.
    setPixel(1, 0, 0.2f, 0.4f, 0.6f);
    setPixel(2, 0, 1.5f, -0.5f, nan);
    // The second row is pure red, green and blue, unlike the first, so an image stored upside down
    // would fail.
    setPixel(0, 1, 1.0f, 0.0f, 0.0f);
    setPixel(1, 1, 0.0f, 1.0f, 0.0f);
    setPixel(2, 1, 0.0f, 0.0f, 1.0f);
    mView = core::image::ImageView<float, 3>(
        3, 2, kStride, {mPlanes[0].data(), mPlanes[1].data(), mPlanes[2].data()});
  }
  // Pixel (2, 1) lands at index 1 * 4 + 2 = 6; indexes 3 and 7 are the padding that keeps the
  // filler.
  void setPixel(int x, int y, float r, float g, float b) {
    mPlanes[0][y * kStride + x] = r;
    mPlanes[1][y * kStride + x] = g;
    mPlanes[2][y * kStride + x] = b;
  }

  std::vector<float> mPlanes[3];
  // Points into mPlanes, so the vectors must keep their size once SetUp has made the view.
  core::image::ImageView<float, 3> mView;
};

TEST_F(EngineReport, BecomesARecordWithAZeroBasedIndexAndATopDownRgbByteImage) {
  // Frame number 1, complete, scanline 7 and the final flag, which the record carries as
  // mFrameIsSkipped.
  core::render::Renderer::ProgressReport report(1, mView, true, 7, true);
  core::clip::Renderer::Progress progress(report);
  progress.mState = 6;
  progress.mErrorText = "cannot write frame 1";
  const RenderProgress converted(progress);

  EXPECT_EQ(converted.mFrameIndex, 0);
  EXPECT_TRUE(converted.mFrameIsComplete);
  EXPECT_EQ(converted.mScanline, 7);
  EXPECT_TRUE(converted.mFrameIsSkipped);
  EXPECT_EQ(converted.mState, 6);
  EXPECT_EQ(converted.mError, "cannot write frame 1");

  ASSERT_TRUE(converted.mImage.valid());
  const osg::Image& image = *converted.mImage;
  EXPECT_EQ(image.s(), 3);
  EXPECT_EQ(image.t(), 2);
  EXPECT_EQ(image.r(), 1);
  EXPECT_EQ(image.getOrigin(), osg::Image::TOP_LEFT);
  EXPECT_EQ(image.getPixelFormat(), static_cast<GLenum>(GL_RGB));
  EXPECT_EQ(image.getDataType(), static_cast<GLenum>(GL_UNSIGNED_BYTE));
  EXPECT_EQ(image.getPacking(), 1u);
  // Rows in frame order, channels interleaved; out-of-range values clamp and NaN gives 0, the
  // padding of the wider rows is not read.
  const std::vector<unsigned char> expected = {0,   255, 128, 51, 102, 153, 255, 0, 0,
                                               255, 0,   0,   0,  255, 0,   0,   0, 255};
  // The 18 bytes are 3 * 2 pixels of 3 channels; the second row starts at byte 9. The 0.5 of the
  // first pixel scales to 127.5 and is expected as 128.
  const std::vector<unsigned char> bytes(image.data(), image.data() + expected.size());
  EXPECT_EQ(bytes, expected);
  // Confirms that rows are unpadded: with packing 4 each row would take 12 bytes and the image 24.
  EXPECT_EQ(image.getTotalSizeInBytes(), expected.size());
}

// The index is the frame number less 1 with no clamp at 0, so a report numbered 0 gives -1. The
// image pointer is still valid, which lets a receiver ask for its size without a null check.
TEST_F(EngineReport, FrameNumberZeroGivesIndexMinusOneAndAnEmptyViewAnEmptyImage) {
  core::image::ImageView<float, 3> empty;
  core::render::Renderer::ProgressReport report(0, empty, false, 0, true);
  core::clip::Renderer::Progress progress(report);
  progress.mState = 5;
  const RenderProgress converted(progress);
  EXPECT_EQ(converted.mFrameIndex, -1);
  EXPECT_EQ(converted.mState, 5);
  ASSERT_TRUE(converted.mImage.valid());
  EXPECT_EQ(converted.mImage->s(), 0);
  EXPECT_EQ(converted.mImage->t(), 0);
  EXPECT_EQ(converted.mImage->data(), nullptr);
}

TEST_F(EngineReport, ARecordWithoutItsPictureHoldsAnEmptyImageAndTheReportsValues) {
  core::render::Renderer::ProgressReport report(3, mView, true, 2, false);
  core::clip::Renderer::Progress progress(report);
  progress.mState = 2;
  const RenderProgress left(progress, RenderProgress::Picture::Left);
  const RenderProgress copied(progress);
  // Leaving the picture out must not change the text, which depends on the report's values alone.
  EXPECT_EQ(textOf(copied), textOf(left));
  EXPECT_EQ(2, left.mFrameIndex);
  EXPECT_TRUE(left.mFrameIsComplete);
  ASSERT_TRUE(left.mImage.valid());
  EXPECT_EQ(0, left.mImage->s());
  EXPECT_EQ(nullptr, left.mImage->data());
  EXPECT_EQ(3, copied.mImage->s());
}

TEST_F(EngineReport, CopiesAndQueuedCopiesShareTheConvertedImage) {
  core::render::Renderer::ProgressReport report(4, mView, true, 0, false);
  // Braces are needed: with parentheses this line would declare a function taking a Progress named
  // report.
  const RenderProgress converted{core::clip::Renderer::Progress(report)};
  const RenderProgress copy(converted);  // NOLINT: the copy is the point
  RenderProgress assigned;
  assigned = converted;
  // Equal pointers show that a copy only adds a reference; a second conversion or a deep copy
  // would give another address.
  EXPECT_EQ(copy.mImage.get(), converted.mImage.get());
  EXPECT_EQ(assigned.mImage.get(), converted.mImage.get());
  EXPECT_EQ(assigned.mFrameIndex, 3);

  // Queued signals copy through the meta-type registered under the full name.
  registerMetaTypes();
  // Looking up by name finds only types already registered, so registerMetaTypes must run first.
  const QMetaType type = QMetaType::fromName("marquelle::app::models::RenderProgress");
  ASSERT_TRUE(type.isValid());
  EXPECT_EQ(type, QMetaType::fromType<RenderProgress>());
  // The variant copy-constructs the record through the type's registered operations, and value()
  // copies it out again, yet the image must remain the same object.
  const QVariant carried(type, &converted);
  const auto delivered = carried.value<RenderProgress>();
  EXPECT_EQ(delivered.mImage.get(), converted.mImage.get());
  EXPECT_EQ(textOf(delivered), textOf(converted));
}

}  // namespace
}  // namespace marquelle::app::models
