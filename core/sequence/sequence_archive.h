#pragma once

// The archived forms of frame sequences (class version 1: "mRangeList", the runs in the
// archive library's collection form) and their runs (class version 1: "mStart", "mEnd",
// "mStartIndex", "mEndIndex"), for every archive kind. Another stored version is refused with
// "incorrect serialization class version Sequence" (or "Sequence::Range"); runs that break the
// sequence's invariants (each ascending, ascending and disjoint, positions from 0 without gaps)
// with "invalid frame sequence in project file", since a sequence's lookups rely on them.
//
// Non-intrusive, so that the sequence library itself stays free of the archive library.

#include <boost/mpl/int.hpp>
#include <boost/serialization/deque.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/version.hpp>

#include "core/exception/exception.h"
#include "core/sequence/sequence.h"

BOOST_CLASS_VERSION(marquelle::core::sequence::Sequence, 1)
BOOST_CLASS_VERSION(marquelle::core::sequence::Sequence::Range, 1)

namespace boost::serialization {

template <typename Archive>
void serialize(Archive& archive, marquelle::core::sequence::Sequence::Range& range,
               const unsigned int version) {
  marquelle::core::exception::throwUnless(version == 1,
                                          "incorrect serialization class version Sequence::Range");
  archive& make_nvp("mStart", range.mStart);
  archive& make_nvp("mEnd", range.mEnd);
  archive& make_nvp("mStartIndex", range.mStartIndex);
  archive& make_nvp("mEndIndex", range.mEndIndex);
}

template <typename Archive>
void save(Archive& archive, const marquelle::core::sequence::Sequence& sequence,
          const unsigned int /*version*/) {
  const marquelle::core::sequence::Sequence::RangeList& mRangeList = sequence.rangeList();
  archive << BOOST_SERIALIZATION_NVP(mRangeList);
}

template <typename Archive>
void load(Archive& archive, marquelle::core::sequence::Sequence& sequence,
          const unsigned int version) {
  marquelle::core::exception::throwUnless(version == 1,
                                          "incorrect serialization class version Sequence");
  marquelle::core::sequence::Sequence::RangeList mRangeList;
  archive >> BOOST_SERIALIZATION_NVP(mRangeList);
  auto read = marquelle::core::sequence::Sequence::fromRangeList(std::move(mRangeList));
  marquelle::core::exception::throwUnless(read.has_value(),
                                          "invalid frame sequence in project file");
  sequence = std::move(*read);
}

template <typename Archive>
void serialize(Archive& archive, marquelle::core::sequence::Sequence& sequence,
               const unsigned int version) {
  split_free(archive, sequence, version);
}

}  // namespace boost::serialization
