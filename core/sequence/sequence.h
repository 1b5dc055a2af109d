#pragma once

// An ordered set of frame numbers, kept as runs of consecutive values. Every value also has a
// position: position 0 holds the smallest value, position size() - 1 the largest, so a sequence
// maps positions to values and back (a sub clip's frames are positions in its parent's sequence).
//
// A plain value without locks: a thread that modifies a sequence must own it.

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace marquelle::core::sequence {

class Sequence {
 public:
  // One run of consecutive values, with the positions of its two ends. A range made without
  // positions has -1 in both until a sequence renumbers it.
  struct Range {
    Range() = default;
    Range(int start, int end) : mStart(start), mEnd(end) {}
    Range(int start, int end, int startIndex, int endIndex)
        : mStart(start), mEnd(end), mStartIndex(startIndex), mEndIndex(endIndex) {}

    bool containsValue(int value) const { return mStart <= value && value <= mEnd; }
    bool containsIndex(int index) const { return mStartIndex <= index && index <= mEndIndex; }
    int count() const { return mEnd - mStart + 1; }

    bool operator<(const Range& other) const { return mStart < other.mStart; }
    bool operator<(int value) const { return mStart < value; }
    bool operator==(const Range& other) const {
      return mStart == other.mStart && mEnd == other.mEnd && sameIndexes(other);
    }
    bool operator!=(const Range& other) const { return !(*this == other); }
    bool sameIndexes(const Range& other) const {
      return mStartIndex == other.mStartIndex && mEndIndex == other.mEndIndex;
    }

    bool containsRange(const Range& other) const {
      return containsValue(other.mStart) && containsValue(other.mEnd);
    }
    bool hasEndInside(const Range& other) const {
      return containsValue(other.mStart) || containsValue(other.mEnd);
    }
    bool overlaps(const Range& other) const {
      return mStart <= other.mEnd && other.mStart <= mEnd;
    }
    bool hasEndInsideIndexes(const Range& other) const {
      return containsIndex(other.mStartIndex) || containsIndex(other.mEndIndex);
    }
    bool overlapsIndexes(const Range& other) const {
      return mStartIndex <= other.mEndIndex && other.mStartIndex <= mEndIndex;
    }

    int mStart = -1;
    int mEnd = -1;
    int mStartIndex = -1;
    int mEndIndex = -1;
  };

  using RangeList = std::deque<Range>;

  Sequence() = default;
  // One run first ... last; throws "sequence insert: invalid range." when last < first.
  Sequence(int first, int last);

  bool operator==(const Sequence& other) const { return mRangeList == other.mRangeList; }
  bool operator!=(const Sequence& other) const { return !(*this == other); }

  void clear() { mRangeList.clear(); }

  // The runs in ascending order, with their positions (what the project file keeps).
  const RangeList& rangeList() const { return mRangeList; }
  // The sequence of stored runs, taken as they are when they keep the invariants: each run
  // ascending, the runs ascending and disjoint, positions counted from 0 without gaps. Empty
  // when they do not (runs read from a damaged or hostile file).
  static std::optional<Sequence> fromRangeList(RangeList runs);

  int size() const;
  std::optional<int> findIndex(int value) const;
  std::optional<int> findValue(int index) const;
  // As findIndex and findValue, but an absent value or position throws an Exception with an
  // empty message.
  int indexOf(int value) const;
  int valueAt(int index) const;
  // False when the value is absent or the last one; otherwise the value at the next position.
  bool next(int value, int& result) const;

  std::vector<int> values(int offset = 0) const;
  std::vector<std::pair<int, int>> getRanges(int offset = 0) const;

  // "1, 3, 4, 7-10": single values, pairs as two values, longer runs as first-last.
  std::string toString(int offset = 0) const;
  // The same text, elided in its middle with "..." to at most maxLength characters.
  std::string toString(int maxLength, int offset) const;

  // Adds the run range.mStart ... range.mEnd. Without merging, a run that overlaps the sequence
  // throws an Exception with an empty message; with merging, the sequence becomes the union.
  // An inverted run throws "sequence insert: invalid range.". A failed call changes nothing.
  void insertRange(const Range& range, bool merge);
  void insert(int first, int last);
  Sequence& insert(const Range& range);
  void insert(const std::vector<int>& values);
  void merge(int first, int last);
  void merge(const Range& range);
  void merge(const std::vector<int>& values);

  // Removes the values range.mStart ... range.mEnd (by value); absent values are ignored.
  void removeRange(const Range& range);
  void remove(int value);
  void remove(const Sequence& other);
  // Removes the values at positions first ... last; throws "sequence remove input values:
  // invalid range." when last < first. Positions beyond the end are ignored.
  void removeIndexes(int first, int last);

  // Reads this sequence's values as positions in other and replaces each by other's value
  // there. A value that is not a position of other throws (empty message), changing nothing.
  void compose(const Sequence& other);

 private:
  void addRuns(const std::vector<int>& values, bool merge);
  // Restores contiguous positions from 0, then joins touching runs.
  static void renumberAndJoin(RangeList& ranges);
  // The range holding the position, or end.
  RangeList::const_iterator findByIndex(int index) const;
  RangeList::const_iterator findByValue(int value) const;

  RangeList mRangeList;
};

// "[start, end, startIndex, endIndex]".
std::ostream& operator<<(std::ostream& out, const Sequence::Range& range);
// The text form, toString().
std::ostream& operator<<(std::ostream& out, const Sequence& sequence);

}  // namespace marquelle::core::sequence
