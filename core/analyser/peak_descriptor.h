#pragma once

// One peak of an FFT correlation surface: its sub-pixel displacement from the surface centre,
// its height and its contrast (height minus the lowest value around it). The correlator fills
// lists of them, strongest first; the flow analysis reads them. A plain record.

#include <ostream>

#include "core/geometry/point2.h"

namespace marquelle::core::analyser {

struct PeakDescriptor {
  PeakDescriptor();
  PeakDescriptor(const geometry::Point2<double>& position, double height, double contrast);
  PeakDescriptor(double x, double y, double height, double contrast);

  geometry::Point2<double> mPosition;
  double mHeight;
  double mContrast;
};

// Orderings for sorting lists of peaks.
struct PeakAscendingHeight {
  bool operator()(const PeakDescriptor& a, const PeakDescriptor& b) const {
    return a.mHeight < b.mHeight;
  }
};
struct PeakDescendingHeight {
  bool operator()(const PeakDescriptor& a, const PeakDescriptor& b) const {
    return a.mHeight > b.mHeight;
  }
};

// "[ x:<x>, y:<y>]: <height>, <contrast>", the numbers in the stream's current settings.
std::ostream& operator<<(std::ostream& out, const PeakDescriptor& peak);

}  // namespace marquelle::core::analyser
