/*
 * Checks that an event starts with its adapter's type and that changing the type of a copy leaves
 * the source event alone. It also pins the numeric values of the toolkit's own types.
 */
#include "app/osggui/event.h"

#include <gtest/gtest.h>

#include <osg/ref_ptr>

namespace marquelle::app::osggui {
namespace {

TEST(Event, TakesItsTypeFromTheSceneGraphEventAndCanChangeIt) {
  osg::ref_ptr<osgGA::GUIEventAdapter> push = new osgGA::GUIEventAdapter;
  push->setEventType(osgGA::GUIEventAdapter::PUSH);
  push->setX(120);
  push->setY(45);
  // The event's own position is given separately and must not be mixed up with the adapter's
  // window position, hence the different numbers.
  Event event(push.get(), 3.5f, -2.0f);
  EXPECT_EQ(push.get(), event.getAdapter());
  EXPECT_EQ(osgGA::GUIEventAdapter::PUSH, event.getType());
  EXPECT_FLOAT_EQ(3.5f, event.getX());
  EXPECT_FLOAT_EQ(-2.0f, event.getY());
  EXPECT_FLOAT_EQ(120, event.getWindowX());
  EXPECT_FLOAT_EQ(45, event.getWindowY());

  // A synthesized event is a copy with only its type changed.
  Event down = event;
  int previous = 0;
  // The old type is handed back through the second argument; the copy still shares the adapter.
  down.swapType(Event::DOWN, previous);
  EXPECT_EQ(osgGA::GUIEventAdapter::PUSH, previous);
  EXPECT_EQ(Event::DOWN, down.getType());
  EXPECT_EQ(osgGA::GUIEventAdapter::PUSH, event.getType());
  EXPECT_EQ(push.get(), down.getAdapter());
  down.setType(Event::CLICK);
  EXPECT_EQ(Event::CLICK, down.getType());
}

TEST(Event, ToolkitTypesFollowTheSceneGraphsUserType) {
  const int expected[] = {0x10001, 0x10002, 0x10003, 0x10004, 0x10005,
                          0x10006, 0x10007, 0x10008, 0x10009};
  const int types[] = {Event::ENTER, Event::LEAVE,  Event::DOWN,     Event::UP,       Event::CLICK,
                       Event::SELECT, Event::DESELECT, Event::FOCUS_IN, Event::FOCUS_OUT};
  // The values run without a gap, so inserting a type in the middle would shift the later ones and
  // fail here.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(expected[i], types[i]) << i;
}

}  // namespace
}  // namespace marquelle::app::osggui
