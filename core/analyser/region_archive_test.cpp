/*
 * Checks the XML form of a region by writing one and searching the text for fragments in their
 * expected order. Text between the fragments is ignored, so the tests pin the order and the listed
 * values, not the whole layout.
 */
#include "core/analyser/region_archive.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/geometry/rectangle.h"
#include "testing/xml_archive.h"

namespace marquelle::core::geometry::region {
namespace {

// The positions of the parts in the text, which must stand in this order.
void expectInOrder(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t last = 0;
  for (const std::string& part : parts) {
    const std::size_t at = text.find(part, last);
    ASSERT_NE(std::string::npos, at) << part << "\n" << text;
    // The next search starts at this hit, not behind it, so two equal parts in a row would both
    // match the same place.
    last = at;
  }
}

TEST(RegionArchive, PolygonsInOrderThenTheCorrectedFlag) {
  // Corner (1, 2) with size 10 by 20 puts the opposite corner at (11, 22), the vertex values
  // expected below.
  const Region region(Rectangle<int>(1, 2, 10, 20));
  const std::string text = testing::writeXml("Region", region);
  expectInOrder(text, {"<Region class_id=\"0\" tracking_level=\"0\" version=\"2\">", "<mPolygons",
                       "<count>1</count>", "<item", "<count>4</count>", "<mX>1</mX>",
                       "<mY>2</mY>", "<mX>11</mX>", "<mY>22</mY>", "</mPolygons>",
                       "<mCorrected>0</mCorrected>", "</Region>"});
}

TEST(RegionArchive, AnEmptyRegionWritesNoPolygonsAndItsFlag) {
  const std::string text = testing::writeXml("Region", Region());
  expectInOrder(text, {"<mPolygons", "<count>0</count>", "</mPolygons>", "<mCorrected>"});
}

}  // namespace
}  // namespace marquelle::core::geometry::region
