/*
 * Checks the section layouts against positions worked out by hand: the centred tiling, the evenly
 * spread grid, the weight of a cell and the handling of negative extents. The sizes are chosen so
 * that margins, rounding and the limits of what fits each show up in the result.
 */
#include "core/image/image_section.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace marquelle::core::image {
namespace {

using geometry::Rectangle;

// Serves only as the item type for the template; the sections are checked to start without any.
struct Item {
  double mValues[4];
};

TEST(MakeSections, CentresTheTilingInsideTheBorder) {
  // The inner area is 80 × 40, so 2 × 2 sections fit with 16 and 8 pixels left over, and the first
  // starts at (10 + 8, 10 + 4).
  const auto sections = makeSections<Item>(100, 60, 10, 32, 16);
  const std::vector<Rectangle<int>> expected = {
      {18, 14, 32, 16}, {50, 14, 32, 16}, {18, 30, 32, 16}, {50, 30, 32, 16}};
  ASSERT_EQ(expected.size(), sections.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i], sections[i].mRectangle) << i;
    EXPECT_TRUE(sections[i].mItems.empty());
  }
}

TEST(MakeSections, OddMarginGoesToTheRightAndBottom) {
  // Inner 21 × 11 with sections of 10 × 5: one pixel of margin left over in each direction.
  const auto rectangles = sectionRectangles(23, 13, 1, 10, 5);
  ASSERT_EQ(4u, rectangles.size());
  EXPECT_EQ((Rectangle<int>(1, 1, 10, 5)), rectangles.front());
  // This section ends before x = 21, so column 21 is the spare pixel and column 22 the border.
  EXPECT_EQ((Rectangle<int>(11, 6, 10, 5)), rectangles.back());
}

TEST(MakeSections, NothingWhenASectionDoesNotFit) {
  // The inner area is 80 × 40, so 81 and 41 are each one pixel too large and give zero columns or
  // rows. The border of 50 and the section width of 0 are caught earlier, by the extent test.
  EXPECT_TRUE(makeSections<Item>(100, 60, 10, 81, 16).empty());
  EXPECT_TRUE(makeSections<Item>(100, 60, 10, 32, 41).empty());
  EXPECT_TRUE(makeSections<Item>(100, 60, 50, 32, 16).empty());
  EXPECT_TRUE(makeSections<Item>(100, 60, 10, 0, 16).empty());
}

TEST(MakeSectionGrid, SpreadsSectionsFromBorderToBorder) {
  // The step is (100 − 20) / 2 = 40, which leaves gaps of 20 pixels between sections: the grid
  // need not cover the area.
  const auto cells = makeSectionGrid(100, 100, 0, 20, 20, 3, 3);
  ASSERT_EQ(9u, cells.size());
  const std::array<int, 3> offsets = {0, 40, 80};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const auto& cell = cells[r * 3 + c];
      EXPECT_EQ((Rectangle<int>(offsets[c], offsets[r], 20, 20)), cell.mRectangle);
      EXPECT_EQ(0.0, cell.mWeight);
    }
  }
}

TEST(MakeSectionGrid, HalfOverlappingSectionsRoundToNearestAndEndAtTheBorder) {
  // The camera analysis' choice: columns = 2 × floor(inner / section).
  const int width = 107, border = 5, section = 16;
  // The integer division gives 2 × (97 / 16) = 12 columns. Their step of 81 / 11 ≈ 7.36 is below
  // half a section, so neighbours overlap by more than half.
  const int columns = 2 * ((width - 2 * border) / section);
  const auto cells = makeSectionGrid(width, 40, border, section, section, columns, 2);
  ASSERT_EQ(static_cast<std::size_t>(columns * 2), cells.size());
  EXPECT_EQ(border, cells.front().mRectangle.mX);
  // Cells are in row order, so index columns − 1 is the last cell of the first row.
  EXPECT_EQ(width - border, cells[columns - 1].mRectangle.mX + section);
  const double step = (width - 2.0 * border - section) / (columns - 1);
  for (int c = 0; c < columns; ++c) {
    EXPECT_EQ(border + static_cast<int>(std::floor(step * c + 0.5)), cells[c].mRectangle.mX);
  }
  EXPECT_EQ(40 - border - section, cells.back().mRectangle.mY);
}

TEST(MakeSectionGrid, OneColumnSitsAtTheBorder) {
  // The two rows still spread: their step is 50 − 6 − 10 = 34, which puts the second at 3 + 34 =
  // 37.
  const auto cells = makeSectionGrid(50, 50, 3, 10, 10, 1, 2);
  ASSERT_EQ(2u, cells.size());
  EXPECT_EQ((Rectangle<int>(3, 3, 10, 10)), cells[0].mRectangle);
  EXPECT_EQ((Rectangle<int>(3, 37, 10, 10)), cells[1].mRectangle);
}

TEST(SectionCell, ScaleWeightMultiplies) {
  SectionCell cell{Rectangle<int>(0, 0, 1, 1), 3.0};
  cell.scaleWeight(0.25);
  EXPECT_EQ(0.75, cell.mWeight);
}

TEST(NormalisedRectangle, NegativeExtentMovesTheCorner) {
  EXPECT_EQ((Rectangle<int>(7, 2, 3, 4)), normalisedRectangle(10, 6, -3, -4));
  EXPECT_EQ((Rectangle<int>(10, 6, 3, 4)), normalisedRectangle(10, 6, 3, 4));
}

}  // namespace
}  // namespace marquelle::core::image
