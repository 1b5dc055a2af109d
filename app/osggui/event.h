#pragma once

// The one event record of the in-scene toolkit: the scene-graph event it was made from, its type
// (a scene-graph event type or one of the toolkit's own below) and the pointer position in the
// coordinates of the toolkit's orthographic camera. A small value, copied for every delivery
// step; a synthesized event is a copy of the event that caused it with only its type changed.
// GUI thread only.

#include <osgGA/GUIEventAdapter>

namespace marquelle::app::osggui {

class Event {
 public:
  // The toolkit's own event types, numbered upwards from the scene graph's USER.
  enum Type : int {
    ENTER = osgGA::GUIEventAdapter::USER + 1,  // the pointer came onto the element
    LEAVE,                                     // the pointer left it
    DOWN,                                      // after a press was delivered to it
    UP,                                        // after a release (after CLICK) and after LEAVE
    CLICK,                                     // after a release was delivered to it
    SELECT,                                    // it joined a selection
    DESELECT,                                  // it left a selection
    FOCUS_IN,                                  // it became the focus element
    FOCUS_OUT,                                 // it stopped being the focus element
  };

  // The adapter is not owned: it outlives every delivery of the record.
  Event(const osgGA::GUIEventAdapter* adapter, float x, float y)
      : mAdapter(adapter), mType(adapter->getEventType()), mX(x), mY(y) {}

  const osgGA::GUIEventAdapter* getAdapter() const { return mAdapter; }
  int getType() const { return mType; }
  void setType(int type) { mType = type; }
  // Stores the new type and hands back the one it replaces.
  void swapType(int type, int& previous) {
    previous = mType;
    mType = type;
  }

  float getX() const { return mX; }
  float getY() const { return mY; }
  // The pointer position in window coordinates, as the scene-graph event has it.
  float getWindowX() const { return mAdapter->getX(); }
  float getWindowY() const { return mAdapter->getY(); }

 private:
  const osgGA::GUIEventAdapter* mAdapter;
  int mType;
  float mX;
  float mY;
};

}  // namespace marquelle::app::osggui
