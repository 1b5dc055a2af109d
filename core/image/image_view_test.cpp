/*
 * Exercises image views, their iterators and copyPixels, together with the images that own the
 * pixels. Most tests fill a small image with values that encode plane and position, take a window
 * of it, and compare what is read through the window with the label of the parent pixel it should
 * come from. Windows narrower than their parent matter here, because only then do stride and width
 * differ.
 */
#include "core/image/image_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/image/image.h"
#include "testing/exception_expectations.h"

namespace marquelle::core::image {
namespace {

// Every pixel of plane p at (x, y) holds p * 1000 + y * 100 + x, so a read proves where it came
// from.
template <int N>
Image<float, N> labelledImage(int width, int height) {
  Image<float, N> image(width, height);
  for (int p = 0; p < N; ++p) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Indexing by width is right only because a new image's view has a stride equal to its
        // width.
        image.view().plane(p)[y * width + x] = static_cast<float>(p * 1000 + y * 100 + x);
      }
    }
  }
  return image;
}

// The formula of labelledImage, for expectations. The coordinates are those of the labelled
// parent, not of a window into it; plane 2 at (2, 2) gives 2202. These small whole numbers are
// exact in float, so tests can compare with EXPECT_EQ.
float label(int p, int x, int y) { return static_cast<float>(p * 1000 + y * 100 + x); }

TEST(Image, NewImageIsZeroWithFullView) {
  Image<float, 3> image(3, 2);
  const auto& view = image.view();
  EXPECT_EQ(3, view.width());
  EXPECT_EQ(2, view.height());
  EXPECT_EQ(3, view.stride());
  EXPECT_EQ(2, view.maxX());
  EXPECT_EQ(1, view.maxY());
  EXPECT_FALSE(view.isSubView());
  for (int p = 0; p < 3; ++p) {
    // The stride equals the width, so indices 0 … 5 run through both rows without a gap.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(0.0f, view.getPlane(p)[i]);
  }
}

TEST(Image, MadeFromSubViewHoldsExactlyTheWindow) {
  auto parent = labelledImage<3>(4, 4);
  const auto window = parent.view().subView(1, 1, 2, 2);
  EXPECT_TRUE(window.isSubView());
  // A window keeps its parent's stride, since moving down one row still means passing a whole
  // parent row.
  EXPECT_EQ(4, window.stride());

  const Image<float, 3> copy(window);
  const auto view = copy.view();
  EXPECT_EQ(2, view.width());
  EXPECT_EQ(2, view.height());
  EXPECT_EQ(2, view.stride());
  // The copy is packed: index 2 is already the start of its second row, where the window needs
  // index 4.
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(label(p, 1, 1), view.plane(p)[0]);
    EXPECT_EQ(label(p, 2, 1), view.plane(p)[1]);
    EXPECT_EQ(label(p, 1, 2), view.plane(p)[2]);
    EXPECT_EQ(label(p, 2, 2), view.plane(p)[3]);
  }
  // A read-only image filled once from a view.
  const Image<const float, 3> frozen(window);
  EXPECT_EQ(label(2, 2, 2), frozen.view().at(1, 1)[2]);
}

TEST(Image, AssignRefillsPlanesOfTheSameSizeInPlace) {
  auto parent = labelledImage<3>(4, 4);
  Image<const float, 3> frame(parent.view().subView(0, 0, 2, 2));
  // The address is kept so that the test can tell refilled planes from newly allocated ones.
  const float* red = frame.view().plane(0);
  // The same size: the planes stay where they are and hold the other window's pixels.
  frame.assign(parent.view().subView(2, 2, 2, 2));
  EXPECT_EQ(red, frame.view().plane(0));
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(label(p, 2, 2), frame.view().at(0, 0)[p]);
    EXPECT_EQ(label(p, 3, 3), frame.view().at(1, 1)[p]);
  }
  // Another size: planes of that size, with the whole view.
  frame.assign(parent.view());
  EXPECT_EQ(4, frame.width());
  EXPECT_EQ(4, frame.view().stride());
  EXPECT_EQ(label(1, 3, 2), frame.view().at(3, 2)[1]);
}

TEST(Image, MovedImageKeepsItsPixels) {
  auto image = labelledImage<1>(3, 3);
  // Taken before the move: finding the same address afterwards shows that the pixels were handed
  // over and not copied.
  const float* plane = image.view().plane(0);
  Image<float, 1> moved(std::move(image));
  EXPECT_EQ(plane, moved.view().plane(0));
  EXPECT_EQ(3, moved.width());
  EXPECT_EQ(0, image.width());  // NOLINT: the moved-from image is empty
  EXPECT_EQ(nullptr, image.view().plane(0));
}

TEST(ImageView, RefusesBadPlaneIndexCoordinatesAndWindows) {
  Image<float, 3> image(4, 3);
  const auto view = image.view();
  // One refused call: what labels it in the failure output, call performs it and message is the
  // text expected from the exception.
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  // The windows fail by one pixel: width 4 at x = 1 passes the right edge of a 4-wide view, and
  // height 2 at y = 2 passes the bottom of a 3-high one. The last case tests the constructor, not
  // a method of the view.
  const std::vector<Case> cases = {
      {"plane -1", [&] { view.getPlane(-1); }, "invalid plane index to ImageView::getPlane"},
      {"plane 3", [&] { view.getPlane(3); }, "invalid plane index to ImageView::getPlane"},
      {"x -1", [&] { view.at(-1, 0); }, "invalid image coordinates"},
      {"x = width", [&] { view.at(4, 0); }, "invalid image coordinates"},
      {"y = height", [&] { view.at(0, 3); }, "invalid image coordinates"},
      {"window too wide", [&] { view.subView(1, 0, 4, 1); }, "invalid image coordinates"},
      {"window too low", [&] { view.subView(0, 2, 1, 2); }, "invalid image coordinates"},
      {"stride below width", [&] { ImageView<float, 3>(4, 3, 3, view.planes()); },
       "invalid image view dimensions"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.what);
    testing::expectThrowsMessage([&] { c.call(); }, c.message);
  }
}

TEST(ImageView, AtReadsAndWritesOnePixel) {
  Image<float, 3> image(4, 3);
  const auto window = image.view().subView(1, 1, 2, 2);
  window.at(1, 0) = Pixel<float, 3>{{0.25f, 0.5f, 0.75f}};
  // Pixel (1, 0) of a window placed at (1, 1) is pixel (2, 1) of the image, at index 1 × 4 + 2 of
  // each plane.
  EXPECT_EQ(0.5f, image.view().plane(1)[1 * 4 + 2]);
  // Two implicit conversions are tested here: the writable view becomes a read-only one, and the
  // PixelReference from at becomes a Pixel.
  const Pixel<float, 3> read = ImageView<const float, 3>(image.view()).at(2, 1);
  EXPECT_EQ((Pixel<float, 3>{{0.25f, 0.5f, 0.75f}}), read);
}

TEST(CopyPixels, SubViewFillsDestinationRowByRowAndLeavesTheRestAlone) {
  auto parent = labelledImage<3>(5, 2);
  auto target = labelledImage<3>(5, 2);
  for (int p = 0; p < 3; ++p) {
    // No label is negative, so −1 marks a pixel that no copy has reached.
    for (int i = 0; i < 10; ++i) target.view().plane(p)[i] = -1.0f;
  }
  Image<float, 3> full(3, 2);
  copyPixels(parent.view().subView(1, 0, 3, 2), full.view());
  for (int p = 0; p < 3; ++p) {
    for (int y = 0; y < 2; ++y) {
      // The window began at column 1 of the parent, hence x + 1.
      for (int x = 0; x < 3; ++x) EXPECT_EQ(label(p, x + 1, y), full.view().at(x, y)[p]);
    }
  }
  // Back into a window of another image: the columns outside the window stay untouched.
  copyPixels(ImageView<const float, 3>(full.view()), target.view().subView(2, 0, 3, 2));
  for (int p = 0; p < 3; ++p) {
    for (int y = 0; y < 2; ++y) {
      EXPECT_EQ(-1.0f, target.view().at(0, y)[p]);
      EXPECT_EQ(-1.0f, target.view().at(1, y)[p]);
      // Target column 2 received column 0 of full, which came from parent column 1, so the label
      // is one column to the left.
      for (int x = 2; x < 5; ++x) EXPECT_EQ(label(p, x - 1, y), target.view().at(x, y)[p]);
    }
  }
}

TEST(CopyPixels, UnequalDimensionsAreRefusedBeforeAnythingIsCopied) {
  auto source = labelledImage<4>(3, 2);
  // Both images hold 6 pixels, so comparing pixel counts would not tell them apart; width and
  // height must each match.
  Image<float, 4> target(2, 3);
  testing::expectThrowsMessage([&] { copyPixels(source.view(), target.view()); },
                               "unequal image view dimensions");
  // A new image is all zeros, so any partial copy of the nonzero labels would show.
  for (int p = 0; p < 4; ++p) {
    for (int i = 0; i < 6; ++i) EXPECT_EQ(0.0f, target.view().plane(p)[i]);
  }
}

TEST(CoordIterator, WalksRowsInOrderWithCoordinates) {
  auto parent = labelledImage<3>(5, 4);
  // The whole image has no gap between rows, while the window has stride 5 and width 3, so its
  // iterator must skip 2 pixels after each row.
  for (const auto& view : {parent.view(), parent.view().subView(1, 2, 3, 2)}) {
    std::vector<std::pair<int, int>> visited;
    int index = 0;
    for (auto it = view.cbegin(); it != view.cend(); ++it, ++index) {
      EXPECT_EQ(index, it.index());
      visited.emplace_back(it.x(), it.y());
      // Compares the iterator's stepped pointers with the address that at computes afresh from the
      // coordinates.
      EXPECT_EQ(view.at(it.x(), it.y()).get(), it.pixel());
    }
    ASSERT_EQ(static_cast<std::size_t>(view.width() * view.height()), visited.size());
    for (std::size_t i = 0; i < visited.size(); ++i) {
      // Row order means pixel i lies at (i % width, i / width): in the 3-wide window pixel 4 is
      // (1, 1).
      EXPECT_EQ(static_cast<int>(i) % view.width(), visited[i].first);
      EXPECT_EQ(static_cast<int>(i) / view.width(), visited[i].second);
    }
  }
}

TEST(CoordIterator, EndHasNullPlanesAndEmptyViewsStartAtTheEnd) {
  Image<float, 1> image(2, 2);
  auto it = image.view().begin();
  // The fourth step reaches the pixel count and nulls the planes, which equality with the end
  // needs as well as the index.
  for (int i = 0; i < 4; ++i) ++it;
  EXPECT_TRUE(it == image.view().end());
  // With no width there are no pixels despite the 3 rows, so the walk must not start.
  Image<float, 1> empty(0, 3);
  EXPECT_TRUE(empty.view().cbegin() == empty.view().cend());
}

TEST(CoordIterator, CountsPixelsBeyondTwoToTheThirtyOne) {
  // Views over one pixel that claim more pixels than an int counts: only the iterators' counts
  // are looked at, no pixel is read.
  float pixel = 0.0f;
  // The first and last products are just above 2^31 and would turn negative in 32 bits; 65536 ×
  // 65536 is 2^32, which would wrap to 0 and make the view look empty.
  const struct {
    int width, height;
  } sizes[] = {{65536, 32769}, {65536, 65536}, {46341, 46341}};
  for (const auto& size : sizes) {
    const ImageView<float, 1> view(size.width, size.height, size.width, {&pixel});
    // Widening the first factor makes the multiplication itself run in 64 bits.
    const std::int64_t pixels = std::int64_t{size.width} * size.height;
    EXPECT_TRUE(view.begin() != view.end()) << size.width << " x " << size.height;
    EXPECT_EQ(0, view.cbegin().index());
    EXPECT_EQ(pixels, view.end().index());
    EXPECT_EQ(pixels, view.cend().index());
  }
}

TEST(CoordIterator, ViewsOfEqualSizeAdvanceInStepWhateverTheirStrides) {
  auto parent = labelledImage<3>(6, 3);
  Image<float, 3> target(2, 3);
  const auto window = parent.view().subView(3, 0, 2, 3);
  auto to = target.view().begin();
  // Only the source is tested for its end; the target stays in range because both views are 2 × 3.
  // The source skips 4 pixels after each row and the target none.
  for (auto from = window.cbegin(); from != window.cend(); ++from, ++to) to.set(from.pixel());
  EXPECT_TRUE(to == target.view().end());
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 2; ++x) EXPECT_EQ(label(0, x + 3, y), target.view().at(x, y)[0]);
  }
}

}  // namespace
}  // namespace marquelle::core::image
