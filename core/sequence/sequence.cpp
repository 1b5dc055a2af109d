/*
 * Keeps a set of ints as sorted runs and maps each value to its rank and back. Lookups do a binary
 * search over the run ends, by value or by position, then arithmetic inside the one run found. An
 * edit of a single range builds a new list, passes it through renumberAndJoin and swaps it in, so
 * an exception on the way leaves the old runs in place. compose also swaps at the end but numbers
 * its runs itself, and edits that take a vector or a sequence repeat the single edit once per run.
 */
#include "core/sequence/sequence.h"

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "core/exception/exception.h"
#include "core/utils/string_utils.h"

namespace marquelle::core::sequence {

namespace {

constexpr const char* kInvalidInsert = "sequence insert: invalid range.";
constexpr const char* kInvalidRemove = "sequence remove input values: invalid range.";

// Differences of frame numbers are taken in 64 bits so that runs near the ends of the int range
// cannot overflow the "touching" test.
bool touchesOrFollows(int previousEnd, int nextStart) {
  return std::int64_t{nextStart} - std::int64_t{previousEnd} <= 1;
}

}  // namespace

Sequence::Sequence(int first, int last) { insert(first, last); }

// Positions count from 0 without gaps, so the last run's end position gives the count without a
// sum over the runs.
int Sequence::size() const { return mRangeList.empty() ? 0 : mRangeList.back().mEndIndex + 1; }

Sequence::RangeList::const_iterator Sequence::findByValue(int value) const {
  // The first range whose end is not below the value is the only one that can hold it.
  auto it = std::lower_bound(mRangeList.begin(), mRangeList.end(), value,
                             [](const Range& r, int v) { return r.mEnd < v; });
  // The search may stop at a run that starts above the value: with 10-20 and 30-35, the value 25
  // stops at 30-35 and has to be turned away here.
  if (it != mRangeList.end() && it->containsValue(value)) return it;
  return mRangeList.end();
}

Sequence::RangeList::const_iterator Sequence::findByIndex(int index) const {
  auto it = std::lower_bound(mRangeList.begin(), mRangeList.end(), index,
                             [](const Range& r, int i) { return r.mEndIndex < i; });
  // Since positions have no gaps, this check turns away only negative ones; for a position past
  // the last run the search has already reached the end.
  if (it != mRangeList.end() && it->containsIndex(index)) return it;
  return mRangeList.end();
}

std::optional<int> Sequence::findIndex(int value) const {
  auto it = findByValue(value);
  if (it == mRangeList.end()) return std::nullopt;
  return value - it->mStart + it->mStartIndex;
}

std::optional<int> Sequence::findValue(int index) const {
  auto it = findByIndex(index);
  if (it == mRangeList.end()) return std::nullopt;
  return index - it->mStartIndex + it->mStart;
}

int Sequence::indexOf(int value) const {
  std::optional<int> index = findIndex(value);
  exception::throwUnless(index.has_value(), "");
  return *index;
}

int Sequence::valueAt(int index) const {
  std::optional<int> value = findValue(index);
  exception::throwUnless(value.has_value(), "");
  return *value;
}

bool Sequence::next(int value, int& result) const {
  std::optional<int> index = findIndex(value);
  // On failure result keeps its old value. Going through positions steps over gaps: in 10-20,
  // 30-35 the value 20 has position 10, and position 11 holds 30.
  if (!index || *index + 1 >= size()) return false;
  result = valueAt(*index + 1);
  return true;
}

std::vector<int> Sequence::values(int offset) const {
  std::vector<int> result;
  result.reserve(size());
  for (const Range& r : mRangeList) {
    // The counter has 64 bits because an int would overflow when mEnd is the largest int, before
    // the loop could end.
    for (std::int64_t v = r.mStart; v <= r.mEnd; ++v) result.push_back(static_cast<int>(v) + offset);
  }
  return result;
}

std::vector<std::pair<int, int>> Sequence::getRanges(int offset) const {
  std::vector<std::pair<int, int>> result;
  result.reserve(mRangeList.size());
  for (const Range& r : mRangeList) result.emplace_back(r.mStart + offset, r.mEnd + offset);
  return result;
}

std::string Sequence::toString(int offset) const {
  std::ostringstream out;
  const char* separator = "";
  for (const Range& r : mRangeList) {
    out << separator << r.mStart + offset;
    if (r.mEnd == r.mStart + 1) {
      out << ", " << r.mEnd + offset;
    } else if (r.mEnd != r.mStart) {
      out << "-" << r.mEnd + offset;
    }
    separator = ", ";
  }
  return out.str();
}

std::string Sequence::toString(int maxLength, int offset) const {
  return utils::abbreviate(toString(offset), utils::AbbreviateMiddle, maxLength, "...");
}

std::optional<Sequence> Sequence::fromRangeList(RangeList runs) {
  // In 64 bits: the numbers come from outside and may be at the ends of int.
  std::int64_t position = 0;
  std::int64_t previousEnd = 0;
  bool first = true;
  for (const Range& r : runs) {
    const std::int64_t length = std::int64_t{r.mEnd} - r.mStart;
    // The positions must span exactly as much as the values. Disjoint runs are enough: 1-3
    // followed by 4-5 passes and stays two runs, as nothing is joined here.
    const bool valid = length >= 0 && r.mStartIndex == position &&
                       std::int64_t{r.mEndIndex} - r.mStartIndex == length &&
                       (first || r.mStart > previousEnd);
    if (!valid) return std::nullopt;
    position = std::int64_t{r.mEndIndex} + 1;
    previousEnd = r.mEnd;
    first = false;
  }
  Sequence sequence;
  sequence.mRangeList = std::move(runs);
  return sequence;
}

void Sequence::renumberAndJoin(RangeList& ranges) {
  int position = 0;
  for (Range& r : ranges) {
    // Numbering comes before joining, so a join only has to take over the end position: 1-5 and
    // 6-8 get 0-4 and 5-7 and become 1-8 with 0-7.
    r.mStartIndex = position;
    r.mEndIndex = position + (r.mEnd - r.mStart);
    position = r.mEndIndex + 1;
  }
  if (ranges.size() < 2) return;
  RangeList joined;
  joined.push_back(ranges.front());
  for (auto it = ranges.begin() + 1; it != ranges.end(); ++it) {
    Range& current = joined.back();
    if (touchesOrFollows(current.mEnd, it->mStart)) {
      current.mEnd = it->mEnd;
      current.mEndIndex = it->mEndIndex;
    } else {
      joined.push_back(*it);
    }
  }
  ranges.swap(joined);
}

void Sequence::insertRange(const Range& range, bool merge) {
  exception::throwUnless(range.mStart <= range.mEnd, kInvalidInsert);
  Range candidate(range.mStart, range.mEnd);
  RangeList result;
  auto it = mRangeList.begin();
  for (; it != mRangeList.end() && it->mEnd < candidate.mStart; ++it) result.push_back(*it);
  if (!merge) {
    // Later runs start even further up, so testing this one covers the whole list. A run that only
    // touches, such as 6-8 after 1-5, passes and is joined afterwards.
    exception::throwUnless(it == mRangeList.end() || !it->overlaps(candidate), "");
  } else {
    // Every range that the candidate overlaps is absorbed, so that the result is the full union
    // and every value asked for is present afterwards.
    for (; it != mRangeList.end() && it->overlaps(candidate); ++it) {
      candidate.mStart = std::min(candidate.mStart, it->mStart);
      candidate.mEnd = std::max(candidate.mEnd, it->mEnd);
    }
  }
  result.push_back(candidate);
  result.insert(result.end(), it, mRangeList.end());
  renumberAndJoin(result);
  mRangeList.swap(result);
}

void Sequence::insert(int first, int last) { insertRange(Range(first, last), false); }

Sequence& Sequence::insert(const Range& range) {
  insertRange(range, false);
  return *this;
}

void Sequence::merge(int first, int last) { insertRange(Range(first, last), true); }

void Sequence::merge(const Range& range) { insertRange(range, true); }

void Sequence::insert(const std::vector<int>& values) { addRuns(values, false); }

void Sequence::merge(const std::vector<int>& values) { addRuns(values, true); }

void Sequence::addRuns(const std::vector<int>& values, bool merge) {
  if (values.empty()) return;
  int first = values.front();
  int previous = first;
  for (auto it = values.begin() + 1; it != values.end(); ++it) {
    if (std::int64_t{*it} != std::int64_t{previous} + 1) {
      // Each run goes in by itself, so a throw at a later one leaves the earlier ones in the
      // sequence: inserting 4, 4 stores the first 4 and fails on the second.
      insertRange(Range(first, previous), merge);
      first = *it;
    }
    previous = *it;
  }
  insertRange(Range(first, previous), merge);
}

void Sequence::removeRange(const Range& range) {
  const int a = range.mStart;
  const int b = range.mEnd;
  RangeList result;
  for (const Range& r : mRangeList) {
    if (r.mStart <= b && a <= r.mEnd) {
      // A run cut in its middle leaves both pieces, 10-20 without 12-14 giving 10-11 and 15-20;
      // one that is covered whole leaves none. The conditions also keep a - 1 and b + 1 from
      // overflowing.
      if (r.mStart < a) result.emplace_back(r.mStart, a - 1);
      if (b < r.mEnd) result.emplace_back(b + 1, r.mEnd);
    } else {
      result.push_back(r);
    }
  }
  renumberAndJoin(result);
  mRangeList.swap(result);
}

void Sequence::remove(int value) { removeRange(Range(value, value)); }

void Sequence::remove(const Sequence& other) {
  // A copy, so that removing a sequence from itself walks the ranges it started with.
  const RangeList ranges = other.mRangeList;
  for (const Range& r : ranges) removeRange(r);
}

void Sequence::removeIndexes(int first, int last) {
  exception::throwUnless(first <= last, kInvalidRemove);
  RangeList result;
  for (const Range& r : mRangeList) {
    if (r.mStartIndex <= last && first <= r.mEndIndex) {
      // Positions become values by their distance from the run's start: removing positions 2-4
      // from 10-20 keeps 10 to 10 + 2 - 1 = 11 and 10 + 5 = 15 to 20. The positions compared are
      // those from before the call, as mRangeList changes only at the swap.
      if (r.mStartIndex < first) result.emplace_back(r.mStart, r.mStart + (first - r.mStartIndex) - 1);
      if (last < r.mEndIndex) result.emplace_back(r.mStart + (last + 1 - r.mStartIndex), r.mEnd);
    } else {
      result.push_back(r);
    }
  }
  renumberAndJoin(result);
  mRangeList.swap(result);
}

void Sequence::compose(const Sequence& other) {
  const int count = size();
  if (count == 0) return;
  RangeList result;
  int runFirst = other.valueAt(valueAt(0));
  int runStartIndex = 0;
  int previous = runFirst;
  // Walks this sequence run by run, so that each value's position comes without a search.
  int position = 0;
  for (const Range& r : mRangeList) {
    for (std::int64_t v = r.mStart; v <= r.mEnd; ++v, ++position) {
      if (position == 0) continue;
      const int w = other.valueAt(static_cast<int>(v));
      // A jump closes the run before it. With other as 100-103 and 200-205, the values 2-5 read
      // 102, 103, 200, 201 and split at position 2.
      if (std::int64_t{w} != std::int64_t{previous} + 1) {
        result.emplace_back(runFirst, previous, runStartIndex, position - 1);
        runFirst = w;
        runStartIndex = position;
      }
      previous = w;
    }
  }
  result.emplace_back(runFirst, previous, runStartIndex, count - 1);
  // Both sequences ascend, so the result does too and needs no renumberAndJoin. Swapping last
  // keeps the old runs when a lookup throws, and lets other be this same object.
  mRangeList.swap(result);
}

std::ostream& operator<<(std::ostream& out, const Sequence::Range& range) {
  return out << "[" << range.mStart << ", " << range.mEnd << ", " << range.mStartIndex << ", "
             << range.mEndIndex << "]";
}

std::ostream& operator<<(std::ostream& out, const Sequence& sequence) {
  return out << sequence.toString();
}

}  // namespace marquelle::core::sequence
