#include "core/geometry/region/region_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace marquelle::core::geometry::region {
namespace {

// Region::contains's far point.
constexpr double kFarX = 1e9;
// Rows within this of a whole number, beyond the ray's fall, are asked of the region: far above
// the rounding of the test (below 1e-10 pixels within the coordinate limit).
constexpr double kRowMargin = 1e-6;

// A span of cells [mLow, mHigh) of one row that lies inside a polygon or near an edge.
struct Span {
  int mRow;
  int mLow;
  int mHigh;
  RegionRows::Cell mCell;
};

// Where an edge crosses the middle line of a row of cells.
struct Crossing {
  int mRow;
  int mPolygon;
  double mX;
};

bool withinLimit(long long value) { return std::llabs(value) <= RegionRows::kCoordinateLimit; }

int floorToInt(double value) { return static_cast<int>(std::floor(value)); }

}  // namespace

RegionRows::RegionRows(const Region& region, const Rectangle<int>& cells)
    : mRegion(region), mCells(cells) {
  build();
}

void RegionRows::build() {
  const int x0 = mCells.mX;
  const int y0 = mCells.mY;
  const int width = mCells.mWidth;
  const int height = mCells.mHeight;
  if (width <= 0 || height <= 0) return;
  const long long x1 = static_cast<long long>(x0) + width;
  const long long y1 = static_cast<long long>(y0) + height;
  if (!withinLimit(x0) || !withinLimit(y0) || !withinLimit(x1) || !withinLimit(y1)) return;
  double lowX = x0;
  double highX = static_cast<double>(x1);
  for (const Polygon& polygon : mRegion) {
    for (const Point2<int>& v : polygon) {
      if (!withinLimit(v.mX) || !withinLimit(v.mY)) return;
      lowX = std::min(lowX, static_cast<double>(v.mX));
      highX = std::max(highX, static_cast<double>(v.mX));
    }
  }
  mFallPerRow = (highX - lowX) / (kFarX - highX);

  // Every edge, the closing one included, as Region::contains walks them.
  std::vector<Span> spans;
  std::vector<Crossing> crossings;
  int polygonIndex = 0;
  for (const Polygon& polygon : mRegion) {
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Point2<int>& a = polygon[i == 0 ? n - 1 : i - 1];
      const Point2<int>& b = polygon[i];
      const int low = std::min(a.mY, b.mY);
      const int high = std::max(a.mY, b.mY);
      // The cells within a pixel of the edge: those whose square grown by a pixel on each side,
      // [x - 1, x + 2] × [y - 1, y + 2], the edge meets, one more cell either way for rounding.
      const int firstRow = std::max(y0, low - 2);
      const int lastRow = static_cast<int>(std::min<long long>(y1 - 1, high + 1));
      for (int y = firstRow; y <= lastRow; ++y) {
        double left;
        double right;
        if (a.mY == b.mY) {
          left = std::min(a.mX, b.mX);
          right = std::max(a.mX, b.mX);
        } else {
          const double dy = static_cast<double>(b.mY) - a.mY;
          const double t1 = std::clamp((y - 1.0 - a.mY) / dy, 0.0, 1.0);
          const double t2 = std::clamp((y + 2.0 - a.mY) / dy, 0.0, 1.0);
          const double xa = a.mX + t1 * (static_cast<double>(b.mX) - a.mX);
          const double xb = a.mX + t2 * (static_cast<double>(b.mX) - a.mX);
          left = std::min(xa, xb);
          right = std::max(xa, xb);
        }
        const int lowCell = std::max(x0, floorToInt(left) - 3);
        const int highCell = static_cast<int>(std::min<long long>(x1, floorToInt(right) + 3));
        if (lowCell < highCell) spans.push_back(Span{y, lowCell, highCell, Cell::kNearEdge});
      }
      // Crossings of the rows' middle lines y + 0.5, which no vertex lies on.
      if (a.mY != b.mY) {
        const int firstCrossed = std::max(y0, low);
        const int lastCrossed = static_cast<int>(std::min<long long>(y1 - 1, high - 1));
        const double dxdy = (static_cast<double>(b.mX) - a.mX) / (static_cast<double>(b.mY) - a.mY);
        for (int y = firstCrossed; y <= lastCrossed; ++y) {
          crossings.push_back(Crossing{y, polygonIndex, a.mX + (y + 0.5 - a.mY) * dxdy});
        }
      }
    }
    ++polygonIndex;
  }

  // A polygon covers the cells whose middles lie between its first and second crossing of the
  // row, its third and fourth, and so on (even-odd); a closed outline crosses a line through no
  // vertex an even number of times. Cells where a crossing's rounding could matter lie near an
  // edge.
  std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
    if (a.mRow != b.mRow) return a.mRow < b.mRow;
    if (a.mPolygon != b.mPolygon) return a.mPolygon < b.mPolygon;
    return a.mX < b.mX;
  });
  for (std::size_t i = 0; i + 1 < crossings.size();) {
    const Crossing& enter = crossings[i];
    const Crossing& leave = crossings[i + 1];
    if (leave.mRow != enter.mRow || leave.mPolygon != enter.mPolygon) {
      ++i;
      continue;
    }
    const double lowMiddle = std::floor(enter.mX - 0.5) + 1.0;
    const double highMiddle = std::ceil(leave.mX - 0.5);
    const int lowCell = static_cast<int>(std::max<double>(x0, lowMiddle));
    const int highCell = static_cast<int>(std::min<double>(static_cast<double>(x1), highMiddle));
    if (lowCell < highCell) spans.push_back(Span{enter.mRow, lowCell, highCell, Cell::kInside});
    i += 2;
  }

  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.mRow < b.mRow; });
  mRowStarts.assign(static_cast<std::size_t>(height) + 1, 0);
  struct Event {
    int mAt;
    int mInside;
    int mNearEdge;
  };
  std::vector<Event> events;
  std::size_t next = 0;
  for (int y = y0; y < y1; ++y) {
    mRowStarts[static_cast<std::size_t>(y - y0)] = mRuns.size();
    events.clear();
    for (; next < spans.size() && spans[next].mRow == y; ++next) {
      const Span& span = spans[next];
      const int inside = span.mCell == Cell::kInside ? 1 : 0;
      const int near = span.mCell == Cell::kNearEdge ? 1 : 0;
      events.push_back(Event{span.mLow, inside, near});
      events.push_back(Event{span.mHigh, -inside, -near});
    }
    std::sort(events.begin(), events.end(),
              [](const Event& a, const Event& b) { return a.mAt < b.mAt; });
    const std::size_t first = mRuns.size();
    mRuns.push_back(Run{x0, Cell::kOutside});
    int inside = 0;
    int near = 0;
    for (std::size_t e = 0; e < events.size();) {
      const int at = events[e].mAt;
      for (; e < events.size() && events[e].mAt == at; ++e) {
        inside += events[e].mInside;
        near += events[e].mNearEdge;
      }
      if (at >= x1) break;
      const Cell kind = near > 0 ? Cell::kNearEdge : (inside > 0 ? Cell::kInside : Cell::kOutside);
      if (mRuns.back().mStart == at) {
        mRuns.back().mCell = kind;
        if (mRuns.size() > first + 1 && mRuns[mRuns.size() - 2].mCell == kind) mRuns.pop_back();
      } else if (mRuns.back().mCell != kind) {
        mRuns.push_back(Run{at, kind});
      }
    }
  }
  mRowStarts[static_cast<std::size_t>(height)] = mRuns.size();
  mUsable = true;
}

RegionRows::Cell RegionRows::cell(int x, int y) const {
  if (!mUsable || x < mCells.mX || y < mCells.mY || x - mCells.mX >= mCells.mWidth ||
      y - mCells.mY >= mCells.mHeight) {
    return Cell::kNearEdge;
  }
  const std::size_t row = static_cast<std::size_t>(y - mCells.mY);
  const auto first = mRuns.begin() + static_cast<std::ptrdiff_t>(mRowStarts[row]);
  const auto last = mRuns.begin() + static_cast<std::ptrdiff_t>(mRowStarts[row + 1]);
  const auto after = std::upper_bound(first, last, x,
                                      [](int value, const Run& run) { return value < run.mStart; });
  return std::prev(after)->mCell;
}

RegionRows::RowWalk::RowWalk(const RegionRows& rows, int y) : mRows(rows), mY(y) {
  if (!rows.mUsable || y < rows.mCells.mY || y - rows.mCells.mY >= rows.mCells.mHeight) return;
  const std::size_t row = static_cast<std::size_t>(y - rows.mCells.mY);
  mRun = rows.mRowStarts[row];
  mEnd = rows.mRowStarts[row + 1];
}

bool RegionRows::RowWalk::contains(int x) {
  const Point2<double> point(x, mY);
  const Rectangle<int>& cells = mRows.mCells;
  // A row outside the cells has no runs; so has any row of rows that are not usable.
  if (mRun == mEnd || x < cells.mX || x - cells.mX >= cells.mWidth) {
    return mRows.mRegion.contains(point);
  }
  while (mRun + 1 < mEnd && mRows.mRuns[mRun + 1].mStart <= x) ++mRun;
  // A whole point lies on no row within the ray's fall of a whole number but its own, where the
  // ray through it meets no vertex but itself: the cell's kind answers, as in contains.
  const Cell kind = mRows.mRuns[mRun].mCell;
  if (kind == Cell::kNearEdge) return mRows.mRegion.contains(point);
  return kind == Cell::kInside;
}

bool RegionRows::contains(const Point2<double>& point) const {
  const double x = point.mX;
  const double y = point.mY;
  // Also false for a coordinate that is not a number.
  if (!(x >= mCells.mX && y >= mCells.mY && x < static_cast<double>(mCells.mX) + mCells.mWidth &&
        y < static_cast<double>(mCells.mY) + mCells.mHeight)) {
    return mRegion.contains(point);
  }
  const double cellX = std::floor(x);
  const double cellY = std::floor(y);
  const Cell kind = cell(static_cast<int>(cellX), static_cast<int>(cellY));
  if (kind == Cell::kNearEdge) return mRegion.contains(point);
  if (cellX != x || cellY != y) {
    const double fall = (std::fabs(y) + 0.5) * mFallPerRow + kRowMargin;
    if (std::fabs(y - std::round(y)) <= fall) return mRegion.contains(point);
  }
  return kind == Cell::kInside;
}

}  // namespace marquelle::core::geometry::region
