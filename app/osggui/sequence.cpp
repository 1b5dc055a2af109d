/*
 * Turns elapsed time into the one child a switch shows. Each traversal divides the time since the
 * start by the period, takes the whole part as the step number, and lets the mode map that step to
 * a child or to none. The switch values are set before the base class traverses, so a visitor to
 * the active children meets the current choice.
 */
#include "app/osggui/sequence.h"

#include <cmath>

#include <osg/Geode>
#include <osg/Geometry>

#include "app/osggui/geometry_builders.h"

namespace marquelle::app::osggui {

Sequence::Sequence(double onTime, double offTime, int mode)
    : mOnTime(std::fabs(onTime)),
      mOffTime(std::fabs(offTime)),
      mPeriod(mOnTime + mOffTime),
      mMode(mode),
      mClock([] { return osg::Timer::instance()->tick(); }) {}

Sequence::Sequence(double onTime, double offTime, int mode, const std::vector<osg::Vec4>& colours,
                   double width, double height)
    : Sequence(onTime, offTime, mode) {
  for (const osg::Vec4& colour : colours) {
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    auto* colourArray = new osg::Vec4Array;
    colourArray->push_back(colour);
    geometry->setColorArray(colourArray, osg::Array::BIND_OVERALL);
    buildRectangleGeometry(geometry.get(), width, height, 0, GL_POLYGON, 0, 0);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    osg::Switch::addChild(geode.get());
  }
}

void Sequence::traverse(osg::NodeVisitor& visitor) {
  const osg::Timer_t now = mClock();
  // The start is taken from the same reading as now, so the first traversal has an elapsed time of
  // 0 and falls in step 0.
  if (!mStarted) {
    mStartTime = now;
    mStarted = true;
  }
  // Without children n would be 0, and fmod by 0 gives NaN, which must not reach the cast to an
  // index.
  if (getNumChildren() > 0) chooseChild(now);
  osg::Switch::traverse(visitor);
}

void Sequence::chooseChild(osg::Timer_t now) {
  // A clock reading before the start counts as no time passed.
  const double elapsed = now > mStartTime ? osg::Timer::instance()->delta_s(mStartTime, now) : 0;
  // Steps are counted in doubles: a period of 0 or a long run must give no undefined cast.
  double t = mPeriod > 0 ? elapsed / mPeriod : 0;
  if (!std::isfinite(t) || t < 0) t = 0;
  const double step = std::floor(t);
  const double n = getNumChildren();
  double child = -1;
  switch (mMode) {
    case LOOP:
      child = std::fmod(step, n);
      break;
    case SWING: {
      const double i = std::fmod(step, 2 * n);
      // With 3 children the cycle is 6 steps long: step 4 gives 2 * 3 - 1 - 4 = 1.
      child = i < n ? i : 2 * n - 1 - i;
      break;
    }
    case ONCE_HOLD:
      child = step < n ? step : n - 1;
      break;
    case ONCE_VANISH:
      child = step < n ? step : -1;
      break;
    default:
      break;
  }
  if (child < 0) {
    setAllChildrenOff();
    return;
  }
  // With an off time, the child shows for the on part of its step and nothing for the rest.
  const bool inOnPhase = mOffTime == 0 || (t - step) * mPeriod < mOnTime;
  // With 1 s on and 1 s off, 2.5 s gives t = 1.25, which is 0.5 s into step 1, so child 1 shows;
  // at 3.5 s it is 1.5 s in, and nothing does.
  if (inOnPhase) {
    setSingleChildOn(static_cast<unsigned int>(child));
  } else {
    setAllChildrenOff();
  }
}

}  // namespace marquelle::app::osggui
