#pragma once

// Cutting an image area into sections: a tiling without overlap (makeSections) and an evenly
// spread grid that overlaps where it must (makeSectionGrid). Plain values owned by the caller.

#include <ostream>
#include <vector>

#include "core/geometry/rectangle.h"

namespace marquelle::core::image {

// A rectangle made with a negative width or height moved so that its extent is positive.
geometry::Rectangle<int> normalisedRectangle(int x, int y, int width, int height);

// One section of a tiling and the items the caller collects in it (the item type is the
// caller's).
template <typename Item>
struct ImageSection {
  geometry::Rectangle<int> mRectangle;
  std::vector<Item> mItems;
};

template <typename Item>
std::ostream& operator<<(std::ostream& out, const ImageSection<Item>& section) {
  return out << section.mRectangle << " with " << section.mItems.size() << " items";
}

// The rectangles of makeSections, in row order.
std::vector<geometry::Rectangle<int>> sectionRectangles(int width, int height, int border,
                                                        int sectionWidth, int sectionHeight);

// Tiles the area inside the border with sections of sectionWidth × sectionHeight, centred: the
// leftover margin is split evenly, an odd pixel going to the right or bottom. Sections that do not
// fit are not made.
template <typename Item>
std::vector<ImageSection<Item>> makeSections(int width, int height, int border, int sectionWidth,
                                             int sectionHeight) {
  std::vector<ImageSection<Item>> sections;
  for (const auto& rectangle :
       sectionRectangles(width, height, border, sectionWidth, sectionHeight)) {
    sections.push_back(ImageSection<Item>{rectangle, {}});
  }
  return sections;
}

// One cell of a section grid with the weight the caller gives it.
struct SectionCell {
  geometry::Rectangle<int> mRectangle;
  double mWeight = 0.0;

  void scaleWeight(double factor) { mWeight *= factor; }
};

std::ostream& operator<<(std::ostream& out, const SectionCell& cell);

// columns × rows sections spread evenly from border to border, in row order: the first of a row
// starts at the border and the last ends at width − border. A single column (or row) is placed at
// the border.
std::vector<SectionCell> makeSectionGrid(int width, int height, int border, int sectionWidth,
                                         int sectionHeight, int columns, int rows);

}  // namespace marquelle::core::image
