#pragma once

// FilmReelManipulator: the camera manipulator of the frame selector's strip of miniatures. It
// makes the strip a film reel: a left-button drag slides the camera along the strip's axis only
// (no rotation, no zoom), a release while the pointer still moves throws the reel, which then
// rolls on every frame in whole miniature steps until the next press, drag or space key, the
// space key sends the camera home, and the camera centre never leaves the strip's ends.
//
// The ends, the miniature step and the visible length come from a function the owner installs
// (the frame selector's scroll limits); without one the centre is held at 0 on the axis.
//
// Owned by the viewer it is installed on (reference counted). GUI thread only: the viewer's
// event traversal inside the Qt painting of the view.

#include <functional>

#include <osg/Vec3d>
#include <osgGA/TrackballManipulator>

namespace marquelle::app::views {

class FilmReelManipulator : public osgGA::TrackballManipulator {
 public:
  // Writes the lowest and highest centre coordinates along the axis and the step between
  // neighbouring miniatures; returns the visible length of the strip.
  using ScrollLimits = std::function<double(double& minimum, double& maximum, double& step)>;

  explicit FilmReelManipulator(ScrollLimits scrollLimits = {}, bool vertical = false);

  bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter) override;
  // The home eye and centre are clamped to the strip, so home never leaves it.
  void setHomePosition(const osg::Vec3d& eye, const osg::Vec3d& centre, const osg::Vec3d& up,
                       bool autoComputeHomePosition = false) override;
  void home(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter) override;
  using osgGA::TrackballManipulator::home;

  void setScrollLimits(ScrollLimits scrollLimits);
  // Whether a thrown reel is rolling (picks are ignored meanwhile).
  bool isThrown() const { return _thrown; }
  double getMinimum() const { return mMinimum; }
  double getMaximum() const { return mMaximum; }
  double getVisibleLength() const { return mVisibleLength; }
  double getStep() const { return mStep; }

  // The strip runs along y instead of x; the owner flips it with the strip's orientation.
  void setVertical(bool vertical) { mVertical = vertical; }
  bool isVertical() const { return mVertical; }

 protected:
  ~FilmReelManipulator() override;

 private:
  double refreshLimits();
  void clampToLimits(osg::Vec3d& point);
  bool snapToStep(const osg::Vec3d& roll, osg::Vec3d& centre) const;
  bool moveReel();
  // Forgets the recorded events and handles the event as a drag.
  bool restartDrag(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter);
  bool drag(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter);
  bool release(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter);

  bool mVertical;
  ScrollLimits mScrollLimits;
  double mMinimum = -1.0;
  double mMaximum = 1.0;
  double mVisibleLength = 2.0;
  double mStep = 2.0;
  // Where a thrown reel would stand if it rolled continuously; the centre follows it in steps.
  osg::Vec3d mRollPosition;
};

}  // namespace marquelle::app::views
