#pragma once

// The archived form of polygon regions (class version 2), written only, no record reads one:
// "mPolygons" (the polygons in order, each the list of its integer vertices, in the archive
// library's collection forms) and "mCorrected" (the region's corrected flag). Beside the other
// geometry forms (geometry_archive.h), in a header of its own so that the records that hold no
// region do not compile the collection forms.

#include <deque>
#include <vector>

#include <boost/serialization/deque.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include "core/analyser/geometry_archive.h"
#include "core/geometry/region/region.h"

BOOST_CLASS_VERSION(marquelle::core::geometry::region::Region, 2)

namespace boost::serialization {

template <typename Archive>
void serialize(Archive& archive, marquelle::core::geometry::region::Region& region,
               const unsigned int /*version*/) {
  static_assert(Archive::is_saving::value, "regions are only written");
  std::deque<std::vector<marquelle::core::geometry::Point2<int>>> mPolygons;
  for (const auto& polygon : region) mPolygons.emplace_back(polygon.begin(), polygon.end());
  bool mCorrected = region.isCorrected();
  archive << BOOST_SERIALIZATION_NVP(mPolygons);
  archive << BOOST_SERIALIZATION_NVP(mCorrected);
}

}  // namespace boost::serialization
