// The selection and move controllers, alone and wired as the stream overlay wires them: the
// selection controller a click controller of the event handler, a move controller behind it, and
// each handle with a selection sink and a move sink.

#include "app/osggui/selection_controller.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/osggui/event_handler.h"
#include "app/osggui/event_sinks.h"
#include "app/osggui/move_controller.h"
#include "app/osggui/simple_rendition.h"
#include "testing/toolkit_scene.h"

namespace marquelle::app::osggui {
namespace {

using Adapter = osgGA::GUIEventAdapter;
using Result = EventSink::Result;
using Log = std::vector<std::string>;

// A 20 x 20 handle at (x, y) (its lower left corner) that logs "<name> SELECT" and
// "<name> DESELECT" and carries a selection sink and a move sink. Its normal and selected looks
// cover it alike, so that a pick finds it either way.
osg::ref_ptr<Active> makeHandle(const std::string& name, float x, float y, Log& log,
                                SelectionController* selection, MoveController* move) {
  osg::ref_ptr<Active> handle = new Active(x, y);
  handle->setSize(20, 20);
  for (bool shown : {true, false}) {
    handle->addRendition(
        new RectangleRendition(osg::Vec4(1, 1, 1, 1), GL_QUADS, 1.0f, 0, 0, 1, 1), shown);
  }
  osg::ref_ptr<EventSink> logger = new EventSink;
  for (int type : {static_cast<int>(Event::SELECT), static_cast<int>(Event::DESELECT)}) {
    logger->setHandler(type, [&log, name](Active*, const Event& event) {
      log.push_back(name + (event.getType() == Event::SELECT ? " SELECT" : " DESELECT"));
      return Result();
    });
  }
  handle->setEventSink(logger.get(), true);
  handle->setEventSink(new SelectionEventSink(selection, {1}, {0}), true);
  handle->setEventSink(new MoveEventSink(move, false), true);
  return handle;
}

class WiredHandles : public ::testing::Test {
 protected:
  WiredHandles()
      : handler(new EventHandler(&scene.viewer(), &scene.overlay())),
        selection(new SelectionController(false)),
        move(new MoveController(true)) {
    selection->setController(move.get());
    handler->addController(selection.get());
    for (int i = 0; i < 3; ++i) {
      handles.push_back(makeHandle(std::string(1, char('a' + i)), 100.0f + 100 * i, 100.0f, log,
                                   selection.get(), move.get()));
      scene.overlay().addChild(handles.back().get());
    }
  }

  // The centre of handle i, in window pixels.
  float xOf(int i) const { return 107.0f + 100 * i; }
  static constexpr float kY = 108.0f;

  bool press(int i, int button = Adapter::LEFT_MOUSE_BUTTON, int modifiers = 0) {
    return handler->handle(*scene.press(xOf(i), kY, button, modifiers), scene.adapter());
  }
  void release(float x, float y) { handler->handle(*scene.release(x, y), scene.adapter()); }
  std::vector<bool> selected() const {
    std::vector<bool> result;
    for (const auto& handle : handles) result.push_back(selection->isSelected(handle.get()));
    return result;
  }
  osg::Vec3 positionOf(int i) const { return handles[i]->getPosition(); }

  testing::ToolkitScene scene;
  osg::ref_ptr<EventHandler> handler;
  osg::ref_ptr<SelectionController> selection;
  osg::ref_ptr<MoveController> move;
  std::vector<osg::ref_ptr<Active>> handles;
  Log log;
};

TEST_F(WiredHandles, PressesSelectToggleOrLeaveTheSelectionByButtonAndModifier) {
  using Selected = std::vector<bool>;
  EXPECT_TRUE(press(0));
  release(xOf(0), kY);
  EXPECT_EQ((Selected{true, false, false}), selected());
  EXPECT_EQ((Log{"a SELECT"}), log);
  // The selection sink shows rendition 1 for a selected handle.
  EXPECT_TRUE(handles[0]->getRenditionsSwitch()->getValue(1));

  struct Case {
    const char* what;
    int handle;
    int button;
    int modifiers;
    Selected expected;
    Log announced;
  };
  const Case cases[] = {
      {"Shift adds an unselected one", 1, Adapter::LEFT_MOUSE_BUTTON, Adapter::MODKEY_LEFT_SHIFT,
       {true, true, false}, {"b SELECT"}},
      {"Ctrl adds another", 2, Adapter::LEFT_MOUSE_BUTTON, Adapter::MODKEY_RIGHT_CTRL,
       {true, true, true}, {"c SELECT"}},
      {"a plain press on a selected one keeps the group", 1, Adapter::LEFT_MOUSE_BUTTON, 0,
       {true, true, true}, {}},
      {"Ctrl removes a selected one", 0, Adapter::LEFT_MOUSE_BUTTON, Adapter::MODKEY_LEFT_CTRL,
       {false, true, true}, {"a DESELECT"}},
      {"a right press changes nothing", 0, Adapter::RIGHT_MOUSE_BUTTON, 0, {false, true, true}, {}},
      {"a middle press changes nothing", 1, Adapter::MIDDLE_MOUSE_BUTTON,
       Adapter::MODKEY_LEFT_SHIFT, {false, true, true}, {}},
      {"a plain press on an unselected one makes it the only one", 0, Adapter::LEFT_MOUSE_BUTTON,
       0, {true, false, false}, {"b DESELECT", "c DESELECT", "a SELECT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    press(c.handle, c.button, c.modifiers);
    release(xOf(c.handle), kY);
    EXPECT_EQ(c.expected, selected());
    EXPECT_EQ(c.announced, log);
  }

  // A left press on the background clears the selection through the click controller.
  log.clear();
  EXPECT_FALSE(handler->handle(*scene.press(600, 400), scene.adapter()));
  EXPECT_EQ((Selected{false, false, false}), selected());
  EXPECT_EQ((Log{"a DESELECT"}), log);
}

TEST_F(WiredHandles, ARightPressIsRefusedSoTheSinksPressHandlerIsSilencedToo) {
  // The move sink after the selection sink still sees the press: it starts a move.
  EXPECT_TRUE(press(0, Adapter::RIGHT_MOUSE_BUTTON));
  EXPECT_TRUE(move->isMoving());
  EXPECT_TRUE(log.empty());
  // The selection sink's press went nowhere: its own filter answered false.
  osg::ref_ptr<SelectionEventSink> alone = new SelectionEventSink(selection.get(), {1}, {0});
  osg::ref_ptr<Adapter> right = scene.press(0, 0, Adapter::RIGHT_MOUSE_BUTTON);
  EXPECT_TRUE(alone->dispatch(handles[1].get(), Event(right.get(), 0, 0)).isEmpty());
  EXPECT_FALSE(selection->isSelected(handles[1].get()));
}

TEST_F(WiredHandles, DraggingOneOfASelectedGroupMovesEveryOneByTheSameOffsetTheDraggedFirst) {
  press(0);
  release(xOf(0), kY);
  press(1, Adapter::LEFT_MOUSE_BUTTON, Adapter::MODKEY_LEFT_SHIFT);
  release(xOf(1), kY);
  press(2, Adapter::LEFT_MOUSE_BUTTON, Adapter::MODKEY_LEFT_SHIFT);
  release(xOf(2), kY);
  std::vector<osg::Vec3> before;
  for (int i = 0; i < 3; ++i) before.push_back(positionOf(i));

  // The press on b selects nothing new (it is selected) and starts the move.
  EXPECT_TRUE(press(1));
  EXPECT_TRUE(move->isMoving());
  handler->handle(*scene.drag(xOf(1) + 10, kY - 4), scene.adapter());
  // Captured: the drag went to b even if the pointer leaves it.
  handler->handle(*scene.drag(xOf(1) + 60, kY + 80), scene.adapter());
  release(xOf(1) + 60, kY + 80);
  EXPECT_FALSE(move->isMoving());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(before[i].x() + 60, positionOf(i).x());
    EXPECT_FLOAT_EQ(before[i].y() + 80, positionOf(i).y());
  }
}

// Records the elements it is moved as, in order.
class OrderedMoves : public MoveController {
 public:
  OrderedMoves() : MoveController(true) {}
  std::map<const Active*, std::string> names;

  Result handleDrag(Active* element, const Event& event) override {
    for (Active* selected : getSelected(element)) {
      if (selected != element) order.push_back(names[selected]);
    }
    order.insert(order.begin(), names[element]);
    return MoveController::handleDrag(element, event);
  }
  Log order;
};

TEST(MoveController, MovesTheDraggedElementFirstThenTheOthersAndStopsOnASecondPress) {
  Log log;
  osg::ref_ptr<SelectionController> selection = new SelectionController(false);
  osg::ref_ptr<OrderedMoves> move = new OrderedMoves;
  selection->setController(move.get());
  std::vector<osg::ref_ptr<Active>> elements;
  for (const char* name : {"a", "b", "c"}) {
    elements.push_back(new Active(0.0f, 0.0f));
    move->names[elements.back().get()] = name;
    selection->toggle(elements.back().get());
  }
  osg::ref_ptr<Adapter> adapter = new Adapter;
  const auto at = [&](int type, float x, float y) {
    Event event(adapter.get(), x, y);
    event.setType(type);
    return event;
  };
  EXPECT_EQ("0x31", move->dispatch(elements[2].get(), at(Adapter::PUSH, 5, 5)).toString());
  EXPECT_EQ("0x21", move->dispatch(elements[2].get(), at(Adapter::DRAG, 8, 1)).toString());
  EXPECT_EQ((Log{"c", "a", "b"}), move->order);
  for (const auto& element : elements) EXPECT_EQ(osg::Vec3(3, -4, -0.5f), element->getPosition());

  // A press during the move (its release was lost) ends it and starts nothing.
  EXPECT_TRUE(move->dispatch(elements[2].get(), at(Adapter::PUSH, 50, 50)).isEmpty());
  EXPECT_FALSE(move->isMoving());
  EXPECT_TRUE(move->dispatch(elements[2].get(), at(Adapter::DRAG, 60, 60)).isEmpty());
  EXPECT_EQ(osg::Vec3(3, -4, -0.5f), elements[0]->getPosition());
  // The next press starts a new one; with no element there is nothing to move.
  EXPECT_TRUE(move->dispatch(nullptr, at(Adapter::PUSH, 0, 0)).isEmpty());
  EXPECT_EQ("0x31", move->dispatch(elements[0].get(), at(Adapter::PUSH, 0, 0)).toString());
  EXPECT_TRUE(move->dispatch(nullptr, at(Adapter::DRAG, 1, 1)).isEmpty());
  EXPECT_EQ("0x10", move->dispatch(elements[0].get(), at(Adapter::RELEASE, 1, 1)).toString());
  EXPECT_FALSE(move->isMoving());
}

TEST(SelectionController, AnnouncesWithItsLockReleasedAndForgetsDestroyedElements) {
  osg::ref_ptr<SelectionController> selection = new SelectionController(true);
  Log log;
  osg::ref_ptr<Active> a = new Active;
  osg::ref_ptr<Active> b = new Active;
  // The handlers ask the controller again while they are told: a held lock would freeze here.
  const auto askingSink = [&](const std::string& name) {
    osg::ref_ptr<EventSink> sink = new EventSink;
    sink->setHandler(Event::SELECT, [&, name](Active* element, const Event&) {
      log.push_back(name + " SELECT, selected " + std::to_string(selection->isSelected(element)));
      return Result();
    });
    sink->setHandler(Event::DESELECT, [&, name](Active* element, const Event&) {
      std::vector<Active*> all;
      log.push_back(name + " DESELECT, selected " +
                    std::to_string(selection->getSelection(element, all)));
      return Result();
    });
    return sink;
  };
  a->setEventSink(askingSink("a").get(), true);
  b->setEventSink(askingSink("b").get(), true);
  selection->select(a.get());
  selection->toggle(b.get());
  selection->toggle(a.get());
  selection->select(nullptr);
  EXPECT_EQ((Log{"a SELECT, selected 1", "b SELECT, selected 1", "a DESELECT, selected 0",
                 "b DESELECT, selected 0"}),
            log);

  // An element destroyed while selected reads as none: no event, not in the group.
  osg::observer_ptr<Active> gone;
  {
    osg::ref_ptr<Active> c = new Active;
    gone = c;
    selection->select(c.get());
    selection->toggle(a.get());
  }
  EXPECT_FALSE(gone.valid());
  log.clear();
  std::vector<Active*> all;
  EXPECT_TRUE(selection->getSelection(a.get(), all));
  EXPECT_EQ((std::vector<Active*>{a.get()}), all);
  EXPECT_FALSE(selection->isSelected(nullptr));
  selection->select(b.get());
  EXPECT_EQ((Log{"a DESELECT, selected 0", "b SELECT, selected 1"}), log);
}

TEST(SelectionUser, ListsTheGroupsOfEveryControllerHoldingTheElement) {
  osg::ref_ptr<SelectionController> first = new SelectionController(false);
  osg::ref_ptr<SelectionController> second = new SelectionController(false);
  osg::ref_ptr<MoveController> move = new MoveController(true);
  first->setController(move.get());
  second->setController(move.get());
  osg::ref_ptr<Active> a = new Active, b = new Active, c = new Active;
  first->toggle(a.get());
  first->toggle(b.get());
  second->toggle(c.get());
  second->toggle(a.get());
  EXPECT_EQ((std::vector<Active*>{a.get(), b.get(), c.get(), a.get()}), move->getSelected(a.get()));
  EXPECT_EQ((std::vector<Active*>{c.get(), a.get()}), move->getSelected(c.get()));
  EXPECT_TRUE(move->getSelected(nullptr).empty());
}

}  // namespace
}  // namespace marquelle::app::osggui
