/*
 * Computes where the sections of an image area lie, in whole pixels and row by row. The tiling
 * takes the section size and derives how many fit, while the grid takes the counts and derives the
 * spacing. Both pass their rectangles through normalisedRectangle and return an empty list when
 * there is nothing to place.
 */
#include "core/image/image_section.h"

#include <cmath>
#include <cstdlib>

namespace marquelle::core::image {

geometry::Rectangle<int> normalisedRectangle(int x, int y, int width, int height) {
  if (width < 0) x += width;
  if (height < 0) y += height;
  return geometry::Rectangle<int>(x, y, std::abs(width), std::abs(height));
}

std::vector<geometry::Rectangle<int>> sectionRectangles(int width, int height, int border,
                                                        int sectionWidth, int sectionHeight) {
  std::vector<geometry::Rectangle<int>> rectangles;
  const int innerWidth = width - 2 * border;
  const int innerHeight = height - 2 * border;
  // A section of no extent tiles nothing (and would divide by zero).
  if (sectionWidth <= 0 || sectionHeight <= 0 || innerWidth <= 0 || innerHeight <= 0) {
    return rectangles;
  }
  // Integer division keeps whole sections only: an inner width of 80 with sections of 32 gives 2
  // columns, and half of the leftover 16 moves x0 to border + 8. A section larger than the inner
  // area gives a count of 0, so the loops add nothing.
  const int columns = innerWidth / sectionWidth;
  const int rows = innerHeight / sectionHeight;
  const int x0 = border + (innerWidth - columns * sectionWidth) / 2;
  const int y0 = border + (innerHeight - rows * sectionHeight) / 2;
  rectangles.reserve(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      rectangles.push_back(normalisedRectangle(x0 + c * sectionWidth, y0 + r * sectionHeight,
                                               sectionWidth, sectionHeight));
    }
  }
  return rectangles;
}

std::ostream& operator<<(std::ostream& out, const SectionCell& cell) {
  return out << cell.mRectangle << " weight " << cell.mWeight;
}

namespace {

// The offset of section index from the border: the steps spread the sections evenly.
int gridOffset(int extent, int border, int section, int count, int index) {
  // A single section has no spacing, and count − 1 would be a zero divisor below.
  if (count < 2) return border;
  // Extent 107, border 5, section 16 and count 12 give a step of 81 / 11 ≈ 7.36: index 1 lands at
  // 5 + 7 = 12 and index 11 at 86, ending at 102. Rounding each product, not the step, keeps
  // errors from adding up.
  const double step = static_cast<double>(extent - 2 * border - section) / (count - 1);
  return border + static_cast<int>(std::floor(step * index + 0.5));
}

}  // namespace

std::vector<SectionCell> makeSectionGrid(int width, int height, int border, int sectionWidth,
                                         int sectionHeight, int columns, int rows) {
  std::vector<SectionCell> cells;
  if (columns <= 0 || rows <= 0) return cells;
  cells.reserve(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    const int y = gridOffset(height, border, sectionHeight, rows, r);
    for (int c = 0; c < columns; ++c) {
      const int x = gridOffset(width, border, sectionWidth, columns, c);
      cells.push_back(SectionCell{normalisedRectangle(x, y, sectionWidth, sectionHeight), 0.0});
    }
  }
  return cells;
}

}  // namespace marquelle::core::image
