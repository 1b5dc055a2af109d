#pragma once

// A switch that shows its children one after another as time passes: one step per period (on
// time + off time), in one of four orders, and, with an off time, nothing for the last part of
// each step. Timing starts at the first traversal after construction or restart; until then the
// children keep their switch state. A period of 0 (both times 0) stays at the first step.
//
// Ownership: reference counted; owns its children. Threads: GUI thread only (the traversals).

#include <functional>
#include <vector>

#include <osg/Switch>
#include <osg/Timer>
#include <osg/Vec4>

namespace marquelle::app::osggui {

class Sequence : public osg::Switch {
 public:
  // The order of the steps (n children, step k = 0, 1, 2 ...); any other mode shows nothing.
  enum Mode : int {
    LOOP = 1,         // k mod n
    SWING = 2,        // 0, 1, ..., n - 1, n - 1, ..., 1, 0, 0, 1, ...
    ONCE_HOLD = 3,    // k while k < n, then n - 1 for ever
    ONCE_VANISH = 4,  // k while k < n, then no child
  };
  // Where the sequence takes the time from: ticks of osg::Timer.
  using Clock = std::function<osg::Timer_t()>;

  // Times in seconds, taken as their absolute values. No children: the caller adds them.
  Sequence(double onTime, double offTime, int mode);
  // One rectangle from (0, 0) to (width, height) at z 0 per colour, in order.
  Sequence(double onTime, double offTime, int mode, const std::vector<osg::Vec4>& colours,
           double width, double height);

  // Chooses the child of the current step, then traverses as a switch does.
  void traverse(osg::NodeVisitor& visitor) override;
  // The next traversal takes a new start time: the sequence begins again at step 0.
  void restart() { mStarted = false; }
  // Replaces osg::Timer::instance's ticks (for a clock the caller drives).
  void setClock(Clock clock) { mClock = std::move(clock); }

 protected:
  ~Sequence() override = default;

 private:
  void chooseChild(osg::Timer_t now);

  osg::Timer_t mStartTime = 0;
  bool mStarted = false;
  double mOnTime;
  double mOffTime;
  double mPeriod;
  int mMode;
  Clock mClock;
};

}  // namespace marquelle::app::osggui
