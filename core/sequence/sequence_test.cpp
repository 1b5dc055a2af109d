/*
 * Checks the sequence's runs and positions against written-out expectations, then against a
 * std::set under random edits. Fixtures are built through insert, and results are compared as full
 * runs with all four numbers, so a wrong position fails a test even when the values are right.
 * Failed calls are checked twice, for the message and for the state left behind. The random test
 * runs expectHolds after each edit, which also catches touching runs that were not joined.
 */
#include "core/sequence/sequence.h"

#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "core/exception/exception.h"
#include "testing/random.h"

namespace marquelle::core::sequence {
namespace {

using Range = Sequence::Range;
using Ranges = std::vector<Range>;

// Copies the deque into a vector so that results compare directly with the braced lists below,
// positions included.
Ranges rangesOf(const Sequence& s) { return Ranges(s.rangeList().begin(), s.rangeList().end()); }

// A sequence built from runs inserted in the given order.
Sequence made(const std::vector<std::pair<int, int>>& runs) {
  Sequence s;
  // Since insert does not merge, the runs given must not overlap or this throws; touching ones are
  // joined.
  for (auto [first, last] : runs) s.insert(first, last);
  return s;
}

// The message of the Exception that f throws; fails the test when it throws nothing.
template <typename F>
std::string thrownMessage(F f) {
  try {
    f();
  } catch (const exception::Exception& e) {
    return e.what();
  }
  // ADD_FAILURE records the failure but does not leave the function, so something must still be
  // returned. The text differs from the empty message that several tests expect.
  ADD_FAILURE() << "no exception";
  return "<none>";
}

// Checks every invariant of the stored runs and that they hold exactly the reference values.
void expectHolds(const Sequence& s, const std::set<int>& reference) {
  const Ranges ranges = rangesOf(s);
  int position = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const Range& r = ranges[i];
    // A failing ASSERT leaves only this helper, not the test that called it, so callers need
    // ASSERT_NO_FATAL_FAILURE to stop there.
    ASSERT_LE(r.mStart, r.mEnd) << r;
    ASSERT_EQ(position, r.mStartIndex) << r;
    ASSERT_EQ(r.mEnd - r.mStart, r.mEndIndex - r.mStartIndex) << r;
    if (i > 0) {
      // A difference of 1, as between 5 and 6, would mean two touching runs that should be one; 2
      // is the smallest real gap.
      ASSERT_GE(r.mStart - ranges[i - 1].mEnd, 2) << ranges[i - 1] << " " << r;
    }
    position = r.mEndIndex + 1;
  }
  ASSERT_EQ(static_cast<int>(reference.size()), s.size());
  const std::vector<int> values = s.values();
  ASSERT_EQ(std::vector<int>(reference.begin(), reference.end()), values);
}

TEST(SequenceRange, Operations) {
  const Range r(5, 9, 0, 4);
  EXPECT_EQ(Range(-1, -1, -1, -1), Range());
  EXPECT_EQ(Range(5, 9, -1, -1), Range(5, 9));
  EXPECT_EQ(5, r.count());
  EXPECT_TRUE(r.containsValue(5) && r.containsValue(9));
  EXPECT_FALSE(r.containsValue(4) || r.containsValue(10));
  EXPECT_TRUE(r.containsIndex(0) && r.containsIndex(4));
  EXPECT_FALSE(r.containsIndex(5));
  EXPECT_TRUE(r < Range(6, 6));
  // Comparison with a plain value looks at mStart alone, so 5-9 is below 6 although it contains 6.
  EXPECT_TRUE(r < 6);
  EXPECT_FALSE(r < 5);
  // Only the positions count here; the values 100-104 differ from 5-9 on purpose.
  EXPECT_TRUE(r.sameIndexes(Range(100, 104, 0, 4)));
  EXPECT_TRUE(r.containsRange(Range(6, 9)));
  EXPECT_FALSE(r.containsRange(Range(6, 10)));
  EXPECT_TRUE(r.hasEndInside(Range(9, 20)));
  EXPECT_FALSE(r.hasEndInside(Range(1, 20)));  // spans r but has no end inside it
  EXPECT_TRUE(r.overlaps(Range(1, 20)));
  EXPECT_TRUE(r.overlaps(Range(9, 9)));
  EXPECT_FALSE(r.overlaps(Range(10, 12)));
  EXPECT_TRUE(r.hasEndInsideIndexes(Range(0, 0, 4, 8)));
  // The other span covers positions 0-4 on both sides, so neither of its ends lies inside and only
  // the overlap test sees it.
  EXPECT_TRUE(r.overlapsIndexes(Range(0, 0, -3, 10)));
  EXPECT_FALSE(r.overlapsIndexes(Range(0, 0, 5, 10)));
  std::ostringstream out;
  out << r;
  EXPECT_EQ("[5, 9, 0, 4]", out.str());
}

TEST(Sequence, EmptyAndConstruction) {
  Sequence empty;
  EXPECT_EQ(0, empty.size());
  EXPECT_TRUE(empty.values().empty());
  EXPECT_EQ("", empty.toString());
  EXPECT_EQ((Ranges{{3, 7, 0, 4}}), rangesOf(Sequence(3, 7)));
  EXPECT_EQ("sequence insert: invalid range.", thrownMessage([] { Sequence(7, 3); }));
}

TEST(Sequence, InsertKeepsRunsOrderedAndJoinsTouchingRuns) {
  // Both insertion orders must give these runs, with 10-12 starting at position 5 because 1-5
  // takes up positions 0-4.
  const Ranges twoRuns{{1, 5, 0, 4}, {10, 12, 5, 7}};
  EXPECT_EQ(twoRuns, rangesOf(made({{1, 5}, {10, 12}})));
  EXPECT_EQ(twoRuns, rangesOf(made({{10, 12}, {1, 5}})));
  EXPECT_EQ((Ranges{{1, 8, 0, 7}}), rangesOf(made({{1, 5}, {6, 8}})));
  // The last run fills the gap exactly, so it joins with both neighbours at once and three runs
  // become one of 12 values.
  EXPECT_EQ((Ranges{{1, 12, 0, 11}}), rangesOf(made({{1, 5}, {10, 12}, {6, 9}})));

  Sequence s;
  // Returning the sequence itself, not a copy, is what makes chained inserts act on the same
  // object.
  EXPECT_EQ(&s, &s.insert(Range(4, 4)));
}

TEST(Sequence, OverlappingInsertThrowsAndChangesNothing) {
  const Sequence original = made({{1, 5}, {10, 12}});
  // The pairs cover an overlap at either end of a run, one inside it, one with a whole single run
  // and one that spans both runs.
  for (auto [first, last] : {std::pair{3, 8}, {0, 1}, {5, 5}, {0, 20}, {11, 11}, {12, 40}}) {
    Sequence s = original;
    EXPECT_EQ("", thrownMessage([&] { s.insert(first, last); })) << first << "-" << last;
    EXPECT_EQ(original, s);
  }
  Sequence s = original;
  // The order of the ends is checked before anything else, so merging does not excuse an inverted
  // run.
  EXPECT_EQ("sequence insert: invalid range.", thrownMessage([&] { s.insertRange(Range(9, 8), true); }));
  EXPECT_EQ(original, s);
}

TEST(Sequence, MergeGivesTheUnion) {
  struct Case {
    std::vector<std::pair<int, int>> before;
    std::pair<int, int> merged;
    Ranges expected;
  };
  // The cases with 11-12 and 1-4 only touch 5-10 without overlapping it, so they are joined by the
  // renumbering step and not absorbed. For 8-25 both runs are absorbed: the start drops to 5 and
  // the end rises to 30, which makes 26 values.
  const Case cases[] = {
      {{{5, 10}}, {7, 20}, {{5, 20, 0, 15}}},
      {{{5, 10}}, {1, 7}, {{1, 10, 0, 9}}},
      {{{5, 10}}, {6, 8}, {{5, 10, 0, 5}}},
      {{{5, 10}}, {11, 12}, {{5, 12, 0, 7}}},
      {{{5, 10}}, {1, 4}, {{1, 10, 0, 9}}},
      {{{5, 10}}, {20, 22}, {{5, 10, 0, 5}, {20, 22, 6, 8}}},
      // A candidate that spans whole runs keeps every one of its values.
      {{{5, 10}}, {1, 20}, {{1, 20, 0, 19}}},
      {{{5, 10}, {20, 30}}, {1, 40}, {{1, 40, 0, 39}}},
      {{{5, 10}, {20, 30}}, {8, 25}, {{5, 30, 0, 25}}},
      {{{5, 10}, {20, 30}, {50, 51}}, {12, 18}, {{5, 10, 0, 5}, {12, 18, 6, 12}, {20, 30, 13, 23}, {50, 51, 24, 25}}},
  };
  for (const Case& c : cases) {
    Sequence s = made(c.before);
    s.merge(c.merged.first, c.merged.second);
    EXPECT_EQ(c.expected, rangesOf(s)) << c.merged.first << "-" << c.merged.second;
  }
}

TEST(Sequence, VectorsAddTheirRuns) {
  Sequence s;
  s.insert(std::vector<int>{1, 2, 3, 7});
  EXPECT_EQ((Ranges{{1, 3, 0, 2}, {7, 7, 3, 3}}), rangesOf(s));
  Sequence single;
  single.insert(std::vector<int>{5});
  EXPECT_EQ((Ranges{{5, 5, 0, 0}}), rangesOf(single));
  Sequence two;
  two.insert(std::vector<int>{5, 9});
  EXPECT_EQ((Ranges{{5, 5, 0, 0}, {9, 9, 1, 1}}), rangesOf(two));
  Sequence none;
  none.insert(std::vector<int>{});
  EXPECT_EQ(0, none.size());

  // Repeated values overlap: inserting throws, merging accepts them; unsorted values merge.
  Sequence repeated;
  EXPECT_EQ("", thrownMessage([&] { repeated.insert(std::vector<int>{4, 4}); }));
  // The first 4 stays, because each run of the vector is inserted on its own and only the second
  // one fails.
  EXPECT_EQ((Ranges{{4, 4, 0, 0}}), rangesOf(repeated));
  Sequence merged;
  // This splits into the runs 9, 3-4, 4, 2 and 8, each merged in turn; 2 then touches 3-4, and 8
  // touches 9.
  merged.merge(std::vector<int>{9, 3, 4, 4, 2, 8});
  EXPECT_EQ((Ranges{{2, 4, 0, 2}, {8, 9, 3, 4}}), rangesOf(merged));
}

TEST(Sequence, RemoveRangeByValue) {
  struct Case {
    int first, last;
    Ranges expected;
  };
  // Removing 15-32 cuts the tail of one run and the head of the next, leaving 10-14 and 33-35. The
  // range 21-29 lies wholly in the gap and must change nothing.
  const Case cases[] = {
      {12, 14, {{10, 11, 0, 1}, {15, 20, 2, 7}, {30, 35, 8, 13}}},
      {15, 32, {{10, 14, 0, 4}, {33, 35, 5, 7}}},
      {0, 100, {}},
      {21, 29, {{10, 20, 0, 10}, {30, 35, 11, 16}}},
      {10, 10, {{11, 20, 0, 9}, {30, 35, 10, 15}}},
      {35, 40, {{10, 20, 0, 10}, {30, 34, 11, 15}}},
  };
  for (const Case& c : cases) {
    Sequence s = made({{10, 20}, {30, 35}});
    s.removeRange(Range(c.first, c.last));
    EXPECT_EQ(c.expected, rangesOf(s)) << c.first << "-" << c.last;
  }
  Sequence s = made({{10, 20}, {30, 35}});
  s.remove(made({{12, 14}, {30, 30}}));
  s.remove(20);
  EXPECT_EQ((Ranges{{10, 11, 0, 1}, {15, 19, 2, 6}, {31, 35, 7, 11}}), rangesOf(s));
  // Passing the sequence to itself has to empty it, which works only if the list being walked is
  // not the one being edited.
  s.remove(s);
  EXPECT_EQ(0, s.size());
}

TEST(Sequence, RemoveIndexes) {
  Sequence a = made({{10, 20}});
  a.removeIndexes(2, 4);
  EXPECT_EQ((Ranges{{10, 11, 0, 1}, {15, 20, 2, 7}}), rangesOf(a));
  Sequence b = made({{10, 20}, {30, 35}});
  // The first run holds 11 values at positions 0-10, so positions 11-16 are exactly the run 30-35
  // and it disappears whole.
  b.removeIndexes(11, 16);
  EXPECT_EQ((Ranges{{10, 20, 0, 10}}), rangesOf(b));
  Sequence c = made({{10, 20}});
  c.removeIndexes(5, 10);
  EXPECT_EQ((Ranges{{10, 14, 0, 4}}), rangesOf(c));
  Sequence d = made({{10, 20}, {30, 35}});
  // Positions 9-12 are the values 19, 20, 30 and 31, so the cut crosses the gap and shortens both
  // runs.
  d.removeIndexes(9, 12);
  EXPECT_EQ((Ranges{{10, 18, 0, 8}, {32, 35, 9, 12}}), rangesOf(d));
  Sequence e = made({{10, 20}});
  e.removeIndexes(100, 200);
  EXPECT_EQ((Ranges{{10, 20, 0, 10}}), rangesOf(e));
  EXPECT_EQ("sequence remove input values: invalid range.", thrownMessage([&] { e.removeIndexes(4, 2); }));
  EXPECT_EQ((Ranges{{10, 20, 0, 10}}), rangesOf(e));
}

TEST(Sequence, ComposeReadsValuesAsPositionsOfTheOther) {
  // Positions 0-3 give 100-103 and positions 4-9 give 200-205. The run 5-6 therefore reads as
  // 201-202, and 2-5 crosses the gap and splits in two.
  const Sequence other = made({{100, 103}, {200, 205}});
  struct Case {
    std::vector<std::pair<int, int>> runs;
    Ranges expected;
  };
  const Case cases[] = {
      {{{0, 2}, {5, 6}}, {{100, 102, 0, 2}, {201, 202, 3, 4}}},
      {{{2, 5}}, {{102, 103, 0, 1}, {200, 201, 2, 3}}},
      {{{3, 3}}, {{103, 103, 0, 0}}},
      {{{0, 0}, {2, 2}, {9, 9}}, {{100, 100, 0, 0}, {102, 102, 1, 1}, {205, 205, 2, 2}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    Sequence s = made(c.runs);
    s.compose(other);
    EXPECT_EQ(c.expected, rangesOf(s));
  }
  Sequence outside = made({{8, 12}});
  // The values 8 and 9 are valid positions but 10 is not, so the throw comes in the middle of the
  // walk, after some values have been read.
  EXPECT_EQ("", thrownMessage([&] { outside.compose(other); }));
  EXPECT_EQ((Ranges{{8, 12, 0, 4}}), rangesOf(outside));
}

TEST(Sequence, LookUps) {
  const Sequence s = made({{10, 20}, {30, 35}});
  EXPECT_EQ(5, made({{10, 20}}).findIndex(15));
  EXPECT_EQ(30, s.findValue(11));
  EXPECT_EQ(std::nullopt, s.findIndex(25));
  // The 11 + 6 values fill positions 0-16, so 17 is the first one past the end.
  EXPECT_EQ(std::nullopt, s.findValue(17));
  EXPECT_EQ(std::nullopt, s.findValue(-1));
  EXPECT_EQ(16, s.indexOf(35));
  EXPECT_EQ(35, s.valueAt(16));
  EXPECT_EQ("", thrownMessage([&] { s.indexOf(25); }));
  EXPECT_EQ("", thrownMessage([&] { s.valueAt(17); }));
  int next = -1;
  // The step from 20 to 30 crosses from one run into the next. Below, 35 fails as the last value
  // and 25 as an absent one.
  EXPECT_TRUE(s.next(20, next));
  EXPECT_EQ(30, next);
  EXPECT_TRUE(s.next(10, next));
  EXPECT_EQ(11, next);
  EXPECT_FALSE(s.next(35, next));
  EXPECT_FALSE(s.next(25, next));

  const Sequence small = made({{10, 12}});
  EXPECT_EQ((std::vector<int>{10, 11, 12}), small.values(0));
  EXPECT_EQ((std::vector<int>{0, 1, 2}), small.values(-10));
  EXPECT_EQ((std::vector<std::pair<int, int>>{{11, 21}, {31, 36}}), s.getRanges(1));
}

TEST(Sequence, TextForms) {
  Sequence s;
  s.insert(std::vector<int>{1, 3, 4, 7, 8, 9, 10});
  EXPECT_EQ("1, 3, 4, 7-10", s.toString());
  EXPECT_EQ("2, 4, 5, 8-11", s.toString(1));
  std::ostringstream out;
  out << s;
  EXPECT_EQ("1, 3, 4, 7-10", out.str());

  // "1, 3, 5, 7, 9, 11" has 17 characters.
  Sequence odd;
  odd.insert(std::vector<int>{1, 3, 5, 7, 9, 11});
  ASSERT_EQ("1, 3, 5, 7, 9, 11", odd.toString());
  // A limit equal to the length leaves the text whole; only a longer text is elided.
  EXPECT_EQ("1, 3, 5, 7, 9, 11", odd.toString(17, 0));
  EXPECT_EQ("1, ... 11", odd.toString(9, 0));  // 3 + 3 characters kept
  // Of 13 characters the dots take 3, which leaves 5 for the head and 5 for the tail.
  EXPECT_EQ("1, 3,...9, 11", odd.toString(13, 0));
  // The offset is applied before the text is shortened, so the kept ends already show 2 and 12.
  EXPECT_EQ("2, ... 12", odd.toString(9, 1));
  EXPECT_EQ("1, 3,..., 11", odd.toString(12, 0));  // the head keeps the odd character
  EXPECT_EQ("...", odd.toString(3, 0));
  EXPECT_EQ("...", odd.toString(-5, 0));
}

// Random additions and removals against a plain set of values.
TEST(Sequence, RandomEditsMatchASetOfValues) {
  Sequence s;
  std::set<int> reference;
  for (int step = 0; step < 400; ++step) {
    const int first = testing::uniformInt(-20, 120);
    const int last = first + testing::uniformInt(0, 15);
    switch (testing::uniformInt(0, 3)) {
      case 0:
        s.merge(first, last);
        for (int v = first; v <= last; ++v) reference.insert(v);
        break;
      case 1: {
        bool overlaps = false;
        for (int v = first; v <= last; ++v) overlaps = overlaps || reference.count(v) > 0;
        // The reference set decides which outcome is due: an overlap must throw and leave the runs
        // equal to the copy, anything else must go in.
        if (overlaps) {
          const Sequence before = s;
          EXPECT_THROW(s.insert(first, last), exception::Exception);
          EXPECT_EQ(before, s);
        } else {
          s.insert(first, last);
          for (int v = first; v <= last; ++v) reference.insert(v);
        }
        break;
      }
      case 2:
        s.removeRange(Range(first, last));
        for (int v = first; v <= last; ++v) reference.erase(v);
        break;
      case 3: {
        // Going up to 5 past the number of values also tries positions beyond the end, and an
        // empty sequence.
        const int a = testing::uniformInt(0, static_cast<int>(reference.size()) + 5);
        const int b = a + testing::uniformInt(0, 6);
        s.removeIndexes(a, b);
        std::set<int> kept;
        int position = 0;
        // A std::set iterates in ascending order, so counting along it gives each value the
        // position the sequence should have for it.
        for (int v : reference) {
          if (position < a || position > b) kept.insert(v);
          ++position;
        }
        reference.swap(kept);
        break;
      }
    }
    ASSERT_NO_FATAL_FAILURE(expectHolds(s, reference)) << "step " << step;
    // Edits stay within -20 to 135, and the probes run from -25 to 136, so values outside both
    // ends are looked up too.
    for (int v = -25; v <= 140; v += 7) {
      const auto found = s.findIndex(v);
      ASSERT_EQ(reference.count(v) > 0, found.has_value()) << v;
      if (found) {
        // The distance from the beginning is the number of smaller values, which is what a
        // position means.
        ASSERT_EQ(std::distance(reference.begin(), reference.find(v)), *found);
        ASSERT_EQ(v, s.valueAt(*found));
      }
    }
  }
}

}  // namespace
}  // namespace marquelle::core::sequence
