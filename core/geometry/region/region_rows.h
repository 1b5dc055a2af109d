#pragma once

// Region::contains over a rectangle of pixel cells, made once and then read per point. The
// sample-point generators of the camera analysis test hundreds of thousands of points of a frame
// against one region, and Region::contains walks every edge of every polygon for each of them.
// RegionRows keeps, for each row of cells, runs of cells that lie wholly inside the region,
// wholly outside it, or near an edge. A point in a cell of the first two kinds takes the cell's
// answer; every other point is asked of the region itself: one near an edge (within a pixel of
// the cell), one outside the rectangle or not a number, and one whose row lies so close to a
// whole number that the slanted test ray of Region::contains may pass within rounding of a
// vertex.
//
// The answers are Region::contains's to the last bit. Its ray runs from the point to
// (1e9, 0.5); with every vertex and the rectangle within ±kCoordinateLimit, the ray of a point
// with whole coordinates passes through no vertex but the point itself and every value of the test
// is exact, so away from the edges it tells the region's even-odd cover. For other points its
// rounding stays below 1e-10 pixels; the ray then tells the cover too unless it passes within
// that of a vertex, which only a point whose row lies within the ray's fall across the vertices
// (a few thousandths of a pixel on a frame) of a whole number can do. Regions or rectangles
// beyond the limit are asked for every point.
//
// A plain value holding its own copy of the region; any number of threads may read one.

#include <cstdint>
#include <vector>

#include "core/geometry/point2.h"
#include "core/geometry/rectangle.h"
#include "core/geometry/region/region.h"

namespace marquelle::core::geometry::region {

class RegionRows {
 public:
  // What the rows know of a cell.
  enum class Cell : std::uint8_t {
    kOutside,
    kInside,
    // Within a pixel of an edge, outside the rectangle, or a region beyond the limit: the
    // region is asked.
    kNearEdge,
  };

  static constexpr int kCoordinateLimit = 16384;

  // The cells (x, y) of cells.mX <= x < cells.mX + cells.mWidth, likewise in y; each covers
  // [x, x + 1) × [y, y + 1).
  RegionRows(const Region& region, const Rectangle<int>& cells);

  // Region::contains(point).
  bool contains(const Point2<double>& point) const;

  // Region::contains of the whole points (x, y) of one row, asked with x never decreasing: each
  // answer in constant time, the walk going on from the run the last one stopped in. Lives no
  // longer than its rows.
  class RowWalk {
   public:
    RowWalk(const RegionRows& rows, int y);
    // Region::contains((x, y)); x at least the last call's.
    bool contains(int x);

   private:
    const RegionRows& mRows;
    int mY;
    // The row's runs, [mRun, mEnd); none when the row is not among the cells.
    std::size_t mRun = 0;
    std::size_t mEnd = 0;
  };
  // The kind of the cell (x, y).
  Cell cell(int x, int y) const;

  const Region& getRegion() const { return mRegion; }

 private:
  // A run of a row: the cells from mStart up to the next run's start (or the rectangle's right
  // end) are all of one kind.
  struct Run {
    int mStart;
    Cell mCell;
  };

  void build();

  Region mRegion;
  Rectangle<int> mCells;
  bool mUsable = false;
  // The fall of the test ray across the vertices and the rectangle, per unit of |y| + 0.5.
  double mFallPerRow = 0.0;
  // Row y's runs are mRuns[mRowStarts[y - mCells.mY]] up to mRuns[mRowStarts[y - mCells.mY + 1]].
  std::vector<Run> mRuns;
  std::vector<std::size_t> mRowStarts;
};

}  // namespace marquelle::core::geometry::region
