/*
 * Builds peak records from a point or from two coordinates, keeping height and contrast exactly as
 * passed, and prints them on one line.
 */
#include "core/analyser/peak_descriptor.h"

namespace marquelle::core::analyser {

PeakDescriptor::PeakDescriptor() : mPosition(), mHeight(0.0), mContrast(0.0) {}

PeakDescriptor::PeakDescriptor(const geometry::Point2<double>& position, double height,
                               double contrast)
    : mPosition(position), mHeight(height), mContrast(contrast) {}

PeakDescriptor::PeakDescriptor(double x, double y, double height, double contrast)
    : mPosition(x, y), mHeight(height), mContrast(contrast) {}

// A peak at (1.5, -2) with height 0.8 and contrast 0.3 prints as "[ x:1.5, y:-2]: 0.8, 0.3".
std::ostream& operator<<(std::ostream& out, const PeakDescriptor& peak) {
  return out << "[ x:" << peak.mPosition.mX << ", y:" << peak.mPosition.mY << "]"
             << ": " << peak.mHeight << ", " << peak.mContrast;
}

}  // namespace marquelle::core::analyser
