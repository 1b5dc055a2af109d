/*
 * Drives sequences with a clock set by hand and checks which child each traversal leaves switched
 * on. shownAt sets the time, sends a visitor through and reads the switch values back; steps
 * repeats this over a run of periods. Each clock is installed before the first traversal, because
 * that traversal fixes the start time.
 */
#include "app/osggui/sequence.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <osg/NodeVisitor>
#include <osg/ref_ptr>

#include "app/osggui/element.h"
#include "app/osggui/sequence_rendition.h"

namespace marquelle::app::osggui {
namespace {

// A clock the test sets, in seconds since its start.
class TestClock {
 public:
  // The function refers to this object, so a later set also changes what a sequence reads; the
  // clock must outlive the sequence's traversals. Seconds divided by seconds per tick give ticks.
  Sequence::Clock clock() {
    return [this] {
      return static_cast<osg::Timer_t>(mSeconds / osg::Timer::instance()->getSecondsPerTick());
    };
  }
  void set(double seconds) { mSeconds = seconds; }

 private:
  double mSeconds = 1000.0;
};

// Three colours make three children, so n is 3 wherever an order is worked out below.
const std::vector<osg::Vec4> kThreeColours = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};

// The index of the one child shown, -1 for none, -2 for several.
int shownChild(const osg::Switch& sequence) {
  int shown = -1;
  for (unsigned int i = 0; i < sequence.getNumChildren(); ++i) {
    if (!sequence.getValue(i)) continue;
    // Once the result is -2 it stays so, as only -1 can turn into an index.
    shown = shown == -1 ? static_cast<int>(i) : -2;
  }
  return shown;
}

int shownAt(Sequence& sequence, TestClock& clock, double seconds) {
  clock.set(seconds);
  // The traversal mode has to be given: a visitor's default is to traverse nothing, and the
  // sequence would never choose a child.
  osg::NodeVisitor visitor(osg::NodeVisitor::TRAVERSE_ACTIVE_CHILDREN);
  sequence.accept(visitor);
  return shownChild(sequence);
}

// The children shown at the middle of each of the first steps of a sequence started at 1000 s.
std::vector<int> steps(double onTime, double offTime, int mode, int count) {
  TestClock clock;
  osg::ref_ptr<Sequence> sequence = new Sequence(onTime, offTime, mode, kThreeColours, 4, 4);
  sequence->setClock(clock.clock());
  // Fixes the start at 1000 s; otherwise the first sample, half a period later, would become the
  // start.
  shownAt(*sequence, clock, 1000.0);
  const double period = std::abs(onTime) + std::abs(offTime);
  std::vector<int> shown;
  // Sampling mid-step keeps rounding to whole ticks away from the step edges. With a period of 0.5
  // s, k = 3 samples 1001.75 s, which is t = 3.5 and step 3, so LOOP shows child 0.
  for (int k = 0; k < count; ++k) shown.push_back(shownAt(*sequence, clock, 1000.0 + (k + 0.5) * period));
  return shown;
}

TEST(Sequence, ShowsItsChildrenInTheOrderOfItsMode) {
  struct Case {
    const char* what;
    double onTime;
    int mode;
    std::vector<int> expected;
  };
  // Eight steps are enough to see LOOP wrap after 3 and SWING after 6. Modes 0 and 5 lie just
  // outside the enum's values.
  const Case cases[] = {
      {"loop", 0.5, Sequence::LOOP, {0, 1, 2, 0, 1, 2, 0, 1}},
      {"swing", 1.0, Sequence::SWING, {0, 1, 2, 2, 1, 0, 0, 1}},
      {"once, hold", 1.0, Sequence::ONCE_HOLD, {0, 1, 2, 2, 2, 2, 2, 2}},
      {"once, vanish", 1.0, Sequence::ONCE_VANISH, {0, 1, 2, -1, -1, -1, -1, -1}},
      {"mode 0", 1.0, 0, {-1, -1, -1, -1, -1, -1, -1, -1}},
      {"mode 5", 1.0, 5, {-1, -1, -1, -1, -1, -1, -1, -1}},
      {"negative times are their lengths", -1.0, Sequence::SWING, {0, 1, 2, 2, 1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, steps(c.onTime, 0, c.mode, 8));
  }
}

TEST(Sequence, ShowsNothingInTheOffPartOfEachStep) {
  TestClock clock;
  // The negative off time counts as 0.5 s, so the period is 1.5 s.
  osg::ref_ptr<Sequence> sequence = new Sequence(1.0, -0.5, Sequence::LOOP, kThreeColours, 4, 4);
  sequence->setClock(clock.clock());
  EXPECT_EQ(0, shownAt(*sequence, clock, 1000.0));
  EXPECT_EQ(0, shownAt(*sequence, clock, 1000.9));
  // 1.2 s in is still step 0 but past its 1 s on part; 1.6 s is 0.1 s into step 1, and 2.9 s is
  // 1.4 s into it.
  EXPECT_EQ(-1, shownAt(*sequence, clock, 1001.2));
  EXPECT_EQ(1, shownAt(*sequence, clock, 1001.6));
  EXPECT_EQ(-1, shownAt(*sequence, clock, 1002.9));
}

TEST(Sequence, WithoutOnOrOffTimeStaysAtItsFirstStep) {
  // A period of 0 would divide the elapsed time by 0 (and cast the step undefinedly).
  TestClock clock;
  osg::ref_ptr<Sequence> sequence = new Sequence(0, 0, Sequence::LOOP, kThreeColours, 4, 4);
  sequence->setClock(clock.clock());
  EXPECT_EQ(0, shownAt(*sequence, clock, 1000.0));
  EXPECT_EQ(0, shownAt(*sequence, clock, 1005.5));
  EXPECT_EQ(0, shownAt(*sequence, clock, 1e9));
}

TEST(Sequence, RestartsFromItsFirstStep) {
  TestClock clock;
  osg::ref_ptr<Sequence> sequence =
      new Sequence(1.0, 0, Sequence::ONCE_VANISH, kThreeColours, 4, 4);
  sequence->setClock(clock.clock());
  // Until the first traversal every colour is switched on.
  EXPECT_EQ(-2, shownChild(*sequence));
  shownAt(*sequence, clock, 1000.0);
  // 3.5 s after the start is step 3, one past the last child.
  EXPECT_EQ(-1, shownAt(*sequence, clock, 1003.5));
  sequence->restart();
  EXPECT_EQ(0, shownAt(*sequence, clock, 1010.0));
  // Counted from the new start at 1010 s, 1.5 s is step 1.
  EXPECT_EQ(1, shownAt(*sequence, clock, 1011.5));
}

TEST(Sequence, WithoutChildrenTraversesLikeASwitch) {
  TestClock clock;
  osg::ref_ptr<Sequence> empty = new Sequence(1.0, 0, Sequence::LOOP);
  empty->setClock(clock.clock());
  // With no children the traversal skips the choice of a child and goes straight to the base
  // switch.
  EXPECT_EQ(-1, shownAt(*empty, clock, 1000.0));
  EXPECT_EQ(0u, empty->getNumChildren());
}

TEST(SequenceRendition, StartsAgainWhenItsElementSwitchesItOn) {
  TestClock clock;
  osg::ref_ptr<Element> element = new Element(0.0f, 0.0f, 10.0f, 10.0f);
  osg::ref_ptr<SequenceRendition> blink =
      new SequenceRendition(1.0, 0, Sequence::ONCE_VANISH, kThreeColours, 1, 1);
  blink->getSequence()->setClock(clock.clock());
  element->addRendition(blink.get(), true);
  shownAt(*blink->getSequence(), clock, 1000.0);
  EXPECT_EQ(-1, shownAt(*blink->getSequence(), clock, 1004.5));
  element->showRenditions({0}, {}, false);
  // Switching off must not restart the sequence: from the old start this is still step 5, past the
  // end.
  EXPECT_EQ(-1, shownAt(*blink->getSequence(), clock, 1005.0));
  element->showRenditions({0}, {}, true);
  EXPECT_EQ(0, shownAt(*blink->getSequence(), clock, 1006.0));
  // The traversal at 1006 s became the new start, so 2.5 s later is step 2.
  EXPECT_EQ(2, shownAt(*blink->getSequence(), clock, 1008.5));
}

}  // namespace
}  // namespace marquelle::app::osggui
