/*
 * Checks who receives which event, in what order and with what answer, by running the real handler
 * on a small pickable scene. Recording sinks and controllers and an action adapter write into one
 * shared log, so the order among deliveries, update requests and answers can be compared as a
 * whole. A table of traces covers routing, capture and focus, with scripted answers steering the
 * handler. Separate tests cover the position conversion, controller lists changed during a call,
 * and how long elements live.
 */
#include "app/osggui/event_handler.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <osg/observer_ptr>

#include "app/osggui/simple_rendition.h"
#include "testing/toolkit_scene.h"

namespace marquelle::app::osggui {
namespace {

using Adapter = osgGA::GUIEventAdapter;
using Result = EventSink::Result;
using Log = std::vector<std::string>;

std::string typeName(int type) {
  static const std::map<int, std::string> names = {
      {Adapter::PUSH, "PUSH"},         {Adapter::RELEASE, "RELEASE"},
      {Adapter::DOUBLECLICK, "DOUBLECLICK"}, {Adapter::DRAG, "DRAG"},
      {Adapter::MOVE, "MOVE"},         {Adapter::KEYDOWN, "KEYDOWN"},
      {Adapter::KEYUP, "KEYUP"},       {Adapter::FRAME, "FRAME"},
      {Adapter::RESIZE, "RESIZE"},     {Adapter::SCROLL, "SCROLL"},
      {Event::ENTER, "ENTER"},         {Event::LEAVE, "LEAVE"},
      {Event::DOWN, "DOWN"},           {Event::UP, "UP"},
      {Event::CLICK, "CLICK"},         {Event::SELECT, "SELECT"},
      {Event::DESELECT, "DESELECT"},   {Event::FOCUS_IN, "FOCUS_IN"},
      {Event::FOCUS_OUT, "FOCUS_OUT"},
  };
  const auto found = names.find(type);
  return found == names.end() ? std::to_string(type) : found->second;
}

// Every type the handler delivers.
std::vector<int> allTypes() {
  std::vector<int> types = {Adapter::PUSH,    Adapter::RELEASE, Adapter::DOUBLECLICK,
                            Adapter::DRAG,    Adapter::MOVE,    Adapter::KEYDOWN,
                            Adapter::KEYUP,   Adapter::FRAME,   Adapter::RESIZE,
                            Adapter::SCROLL};
  // Relies on the toolkit's types being numbered without gaps from ENTER to FOCUS_OUT; a type
  // outside that range would be delivered unrecorded.
  for (int type = Event::ENTER; type <= Event::FOCUS_OUT; ++type) types.push_back(type);
  return types;
}

// What an element or controller answers, by event type; empty for the others.
using Script = std::map<int, Result>;

// Logs "<name> <TYPE>" for every event it sees and answers from its script.
class RecordingSink : public EventSink {
 public:
  RecordingSink(std::string name, Script script, Log& log)
      : mName(std::move(name)), mScript(std::move(script)), mLog(log) {
    for (int type : allTypes()) {
      setHandler(type, [this](Active*, const Event& event) {
        mLog.push_back(mName + " " + typeName(event.getType()));
        const auto found = mScript.find(event.getType());
        return found == mScript.end() ? Result() : found->second;
      });
    }
  }

 private:
  std::string mName;
  Script mScript;
  Log& mLog;
};

class RecordingController : public Controller {
 public:
  RecordingController(std::string name, Log& log) : Controller(true) {
    for (int type : allTypes()) {
      // The name is copied because the constructor's argument is gone when the handler runs. The
      // empty result does not end an event, so a trace shows each controller the event reaches.
      setHandler(type, [name, &log](Active*, const Event& event) {
        log.push_back(name + " " + typeName(event.getType()));
        return Result();
      });
    }
  }
};

// Writes the continuous updates asked for into the log, where they happen.
class LoggingActionAdapter : public osgGA::GUIActionAdapter {
 public:
  explicit LoggingActionAdapter(Log& log) : mLog(log) {}
  void requestRedraw() override {}
  void requestContinuousUpdate(bool needed = true) override {
    // Logged in line with the events, so a trace also fixes when the request is made: after PUSH
    // and FOCUS_IN but before DOWN, for example.
    mLog.push_back(needed ? "continuous on" : "continuous off");
  }
  void requestWarpPointer(float, float) override {}

 private:
  Log& mLog;
};

// A pickable element of the given rectangle (window pixels), at the z offset; with two
// coincident renditions a pick finds it twice.
osg::ref_ptr<Active> makeElement(float x, float y, float size, double zOffset,
                                 int renditions = 1) {
  osg::ref_ptr<Active> element = new Active(x, y);
  element->setSize(size, size);
  element->setZOffset(zOffset);
  for (int i = 0; i < renditions; ++i) {
    element->addRendition(
        new RectangleRendition(osg::Vec4(1, 1, 1, 1), GL_QUADS, 1.0f, 0, 0, 1, 1), true);
  }
  return element;
}

// A: 100-200 × 100-200 in front; C: 150-250 × 150-250 behind it; B: 300-400 × 100-200; D:
// 450-550 × 100-200, found twice by a pick. The events avoid the diagonals of the quads, where a
// pick could find both triangles.
struct TraceScene {
  explicit TraceScene(const std::map<std::string, Script>& scripts) : adapter(log) {
    handler = new EventHandler(&scene.viewer(), &scene.overlay());
    click = new RecordingController("click", log);
    fallback = new RecordingController("fallback", log);
    handler->addController(click.get());
    handler->addFallbackController(fallback.get());
    // The overlap with C is 150 to 200 on both axes: a pointer at (175, 175) picks A and then C,
    // one at (120, 120) picks A alone.
    add("A", makeElement(100, 100, 100, 0.5), scripts);
    add("C", makeElement(150, 150, 100, 0.8), scripts);
    add("B", makeElement(300, 100, 100, 0.5), scripts);
    add("D", makeElement(450, 100, 100, 0.5, 2), scripts);
  }

  void add(const std::string& name, osg::ref_ptr<Active> element,
           const std::map<std::string, Script>& scripts) {
    const auto found = scripts.find(name);
    element->setEventSink(
        new RecordingSink(name, found == scripts.end() ? Script() : found->second, log), true);
    scene.overlay().addChild(element.get());
    elements[name] = element;
  }

  // Delivers the event and logs the answer.
  void deliver(const osg::ref_ptr<Adapter>& event) {
    const bool handled = handler->handle(*event, adapter);
    log.push_back(handled ? "handled" : "unhandled");
    EXPECT_EQ(handled, event->getHandled());
  }

  testing::ToolkitScene scene;
  Log log;
  LoggingActionAdapter adapter;
  osg::ref_ptr<EventHandler> handler;
  osg::ref_ptr<RecordingController> click;
  osg::ref_ptr<RecordingController> fallback;
  std::map<std::string, osg::ref_ptr<Active>> elements;
};

struct Step {
  // Events are made by a function because the table exists before the scene of its trace, and the
  // scene is needed to make them.
  std::function<osg::ref_ptr<Adapter>(const testing::ToolkitScene&)> event;  // none: reset
};

Step at(std::function<osg::ref_ptr<Adapter>(const testing::ToolkitScene&)> event) {
  return Step{std::move(event)};
}
const Step kReset{};

struct Trace {
  const char* what;
  std::map<std::string, Script> scripts;
  std::vector<Step> steps;
  Log expected;
};

// Takes the capture and ends the event but has no CONSUME. As the answer to a first PUSH it needs
// none, because that press comes through visit and not through the captured path.
const Result kCaptureDone = Result::capture() | Result::done();

// In the release trace, A is captured by the press. Its first RELEASE answers DONE without
// CAPTURE, so the capture ends and the event goes on to the pick. A is found there, already
// entered, so RELEASE comes a second time and is followed by CLICK, UP and ENTER. The two steps
// thus log five and seven entries.
TEST(EventHandlerTraces, DeliverTheEventsOfEachStepInOrder) {
  using S = const testing::ToolkitScene&;
  // Of the points used, (340, 130) is in B, (470, 120) in D, and (600, 400) misses all four
  // elements. A continuous entry follows answers with FOCUS or CAPTURE and events sent to the
  // captured or focused element; a plain move asks for nothing. In the reset trace C gets its
  // first ENTER after the reset, because A's handled PUSH had kept the press from it.
  const Trace traces[] = {
      {"a frame is handled and reaches nobody",
       {},
       {at([](S s) { return s.event(Adapter::FRAME, 150, 150); })},
       {"handled"}},
      {"from A to B: A leaves and is up, B is entered and sees the move",
       {},
       {at([](S s) { return s.move(120, 120); }), at([](S s) { return s.move(340, 130); })},
       {"A ENTER", "A MOVE", "fallback MOVE", "unhandled",  //
        "A LEAVE", "A UP", "B ENTER", "B MOVE", "fallback MOVE", "unhandled"}},
      {"a handled ENTER keeps the event from A and C behind it from the visit",
       {{"A", {{Event::ENTER, Result::handled()}}}},
       {at([](S s) { return s.move(175, 175); })},
       {"A ENTER", "handled"}},
      {"an element hit twice is entered once and sees the event twice",
       {},
       {at([](S s) { return s.move(470, 120); })},
       {"D ENTER", "D MOVE", "D MOVE", "fallback MOVE", "unhandled"}},
      {"a release that keeps no capture ends it and comes again with click, up and enter",
       {{"A", {{Adapter::PUSH, kCaptureDone}, {Adapter::RELEASE, Result::done()}}}},
       {at([](S s) { return s.press(120, 120); }), at([](S s) { return s.release(120, 120); })},
       {"A ENTER", "A PUSH", "continuous off", "A DOWN", "handled",  //
        "A RELEASE", "continuous off", "A RELEASE", "A CLICK", "A UP", "A ENTER", "handled"}},
      {"a left press no element takes clears the focus, then click and fallback controllers",
       {{"A", {{Adapter::PUSH, Result::focus() | Result::handled()}}}},
       {at([](S s) { return s.press(120, 120); }), at([](S s) { return s.press(600, 400); })},
       {"A ENTER", "A PUSH", "A FOCUS_IN", "continuous off", "A DOWN", "handled",  //
        "A FOCUS_OUT", "click PUSH", "fallback PUSH", "unhandled"}},
      {"a right press and a key without focus reach the fallback controllers only",
       {},
       {at([](S s) { return s.press(600, 400, Adapter::RIGHT_MOUSE_BUTTON); }),
        at([](S s) { return s.key('x'); })},
       {"fallback PUSH", "unhandled", "fallback KEYDOWN", "unhandled"}},
      {"the focus element receives keys until its result lacks FOCUS",
       {{"A",
         {{Adapter::PUSH, Result::focus() | Result::handled()},
          {Adapter::KEYDOWN, Result::focus() | Result::animate()}}}},
       {at([](S s) { return s.press(120, 120); }), at([](S s) { return s.key('x'); }),
        at([](S s) { return s.event(Adapter::KEYUP, 0, 0); })},
       {"A ENTER", "A PUSH", "A FOCUS_IN", "continuous off", "A DOWN", "handled",  //
        "A KEYDOWN", "continuous on", "handled",                                    //
        "A KEYUP", "A FOCUS_OUT", "continuous off", "fallback KEYUP", "unhandled"}},
      {"after reset mid-drag every element under the pointer is entered again",
       {{"A", {{Adapter::PUSH, kCaptureDone}}}},
       {at([](S s) { return s.press(175, 175); }), kReset,
        at([](S s) { return s.drag(180, 180); })},
       {"A ENTER", "A PUSH", "continuous off", "A DOWN", "handled",  //
        "A ENTER", "A DRAG", "C ENTER", "C DRAG", "fallback DRAG", "unhandled"}},
      {"a captured element keeps the drags; CONSUME keeps them from the elements below",
       {{"A",
         {{Adapter::PUSH, kCaptureDone | Result::animate()},
          {Adapter::DRAG, Result::capture() | Result::consume() | Result::animate()}}}},
       {at([](S s) { return s.press(175, 175); }), at([](S s) { return s.drag(340, 130); })},
       {"A ENTER", "A PUSH", "continuous on", "A DOWN", "handled",  //
        "A DRAG", "continuous on", "handled"}},
      {"without CONSUME the elements under a captured pointer are entered but get no event",
       {{"A",
         {{Adapter::PUSH, kCaptureDone}, {Adapter::DRAG, Result::capture()}}}},
       {at([](S s) { return s.press(175, 175); }), at([](S s) { return s.drag(340, 130); })},
       {"A ENTER", "A PUSH", "continuous off", "A DOWN", "handled",  //
        "A DRAG", "continuous off", "A LEAVE", "A UP", "B ENTER", "handled"}},
  };
  for (const Trace& trace : traces) {
    SCOPED_TRACE(trace.what);
    TraceScene scene(trace.scripts);
    for (const Step& step : trace.steps) {
      if (step.event) {
        scene.deliver(step.event(scene.scene));
      } else {
        scene.handler->reset();
      }
    }
    // Compared whole: an extra or misplaced entry fails as surely as a missing one.
    EXPECT_EQ(trace.expected, scene.log);
  }
}

TEST(EventHandler, PositionsAreInTheCameraFromItsLeftAndBottomEdges) {
  testing::ToolkitScene scene(800, 600);
  // A view of 200 x 150 scene units from (1000, 2000): the window's quarter scale.
  scene.overlay().setProjectionMatrixAsOrtho(1000, 1200, 2000, 2150, 0, 1);
  // The scene has no elements, so a move falls through to the fallback controller, which records
  // the position it is given.
  osg::ref_ptr<EventHandler> handler = new EventHandler(&scene.viewer(), &scene.overlay());
  std::vector<osg::Vec2> seen;
  osg::ref_ptr<Controller> fallback = new Controller(true);
  fallback->setHandler(Adapter::MOVE, [&](Active*, const Event& event) {
    seen.emplace_back(event.getX(), event.getY());
    return Result::handled();
  });
  handler->addFallbackController(fallback.get());
  // x = 400 is half of 800, and half of 200 is 100. y = 150 is a quarter of 600, and a quarter of
  // 150 is 37.5. The origin (1000, 2000) does not appear in the result.
  handler->handle(*scene.move(400, 150), scene.adapter());
  // A window whose y runs downwards is read the other way up.
  osg::ref_ptr<Adapter> downwards = scene.move(400, 150);
  // The quarter from one edge becomes three quarters from the other: 0.75 * 150 = 112.5.
  downwards->setMouseYOrientation(Adapter::Y_INCREASING_DOWNWARDS);
  handler->handle(*downwards, scene.adapter());
  ASSERT_EQ(2u, seen.size());
  EXPECT_FLOAT_EQ(100, seen[0].x());
  EXPECT_FLOAT_EQ(37.5f, seen[0].y());
  EXPECT_FLOAT_EQ(112.5f, seen[1].y());

  // Without an orthographic projection the window position is taken.
  scene.overlay().setProjectionMatrixAsPerspective(30, 1, 1, 10);
  // getProjectionMatrixAsOrtho fails for this matrix, so 400 and 150 come through unscaled.
  handler->handle(*scene.move(400, 150), scene.adapter());
  ASSERT_EQ(3u, seen.size());
  EXPECT_FLOAT_EQ(400, seen[2].x());
  EXPECT_FLOAT_EQ(150, seen[2].y());
}

TEST(EventHandler, ControllersAreCalledInOrderAndMayChangeTheListsWhileCalled) {
  testing::ToolkitScene scene;
  osg::ref_ptr<EventHandler> handler = new EventHandler(&scene.viewer(), &scene.overlay());
  Log log;
  osg::ref_ptr<Controller> first = new Controller(true);
  osg::ref_ptr<Controller> second = new Controller(true);
  osg::ref_ptr<Controller> added = new Controller(true);
  // The first removes itself and adds another while it is called: neither changes this call.
  first->setHandler(Adapter::PUSH, [&](Active*, const Event&) {
    log.push_back("first");
    // The running call works on its copy {first, second}, while the list becomes {second, added}.
    // The test's own reference keeps first alive although it is removed in the middle of its own
    // handler.
    handler->removeFallbackController(first.get());
    handler->addFallbackController(added.get());
    return Result();
  });
  second->setHandler(Adapter::PUSH, [&](Active*, const Event&) {
    log.push_back("second");
    return Result::done();
  });
  added->setHandler(Adapter::PUSH, [&](Active*, const Event&) {
    log.push_back("added");
    return Result::done();
  });
  // Must be ignored: a null entry in the list would be called through at the next event.
  handler->addFallbackController(nullptr);
  handler->addFallbackController(first.get());
  handler->addFallbackController(second.get());
  // The right button keeps the click controllers out of it, and the empty scene leaves the
  // fallback controllers as the only receivers.
  EXPECT_TRUE(handler->handle(*scene.press(10, 10, Adapter::RIGHT_MOUSE_BUTTON), scene.adapter()));
  EXPECT_EQ((Log{"first", "second"}), log);
  // The second answered DONE: the one added after it was not asked.
  log.clear();
  handler->removeFallbackController(second.get());
  EXPECT_TRUE(handler->handle(*scene.press(10, 10, Adapter::RIGHT_MOUSE_BUTTON), scene.adapter()));
  EXPECT_EQ((Log{"added"}), log);

  // A controller removed by the one before it in the same call is not called.
  log.clear();
  osg::ref_ptr<Controller> remover = new Controller(true);
  remover->setHandler(Adapter::PUSH, [&](Active*, const Event&) {
    log.push_back("remover");
    // At this point second is in the copied click list behind remover. The check before each call
    // finds it unregistered and skips it.
    handler->removeController(second.get());
    return Result();
  });
  handler->addController(remover.get());
  handler->addController(second.get());
  // A left press here, so both kinds of controller take part: remover answers empty, and added,
  // still a fallback controller, ends the event.
  handler->handle(*scene.press(10, 10), scene.adapter());
  EXPECT_EQ((Log{"remover", "added"}), log);

  // A filter that refuses keeps the fallback controller from the event.
  log.clear();
  // An empty filter makes accepts false, so added is not dispatched and the press stays unhandled.
  // The right button keeps remover silent.
  added->setFilter(Adapter::PUSH, Controller::Filter());
  EXPECT_FALSE(handler->handle(*scene.press(10, 10, Adapter::RIGHT_MOUSE_BUTTON), scene.adapter()));
  EXPECT_TRUE(log.empty());
}

TEST(EventHandler, AnElementRemovedWithoutResetIsForgotten) {
  testing::ToolkitScene scene;
  osg::ref_ptr<EventHandler> handler = new EventHandler(&scene.viewer(), &scene.overlay());
  Log log;
  osg::observer_ptr<Active> gone;
  {
    osg::ref_ptr<Active> a = makeElement(100, 100, 100, 0.5);
    a->setEventSink(new RecordingSink("A", {}, log), true);
    scene.overlay().addChild(a.get());
    gone = a;
  }
  osg::ref_ptr<Active> b = makeElement(300, 100, 100, 0.5);
  b->setEventSink(new RecordingSink("B", {}, log), true);
  scene.overlay().addChild(b.get());
  handler->handle(*scene.move(130, 140), scene.adapter());
  // Removed from the scene while the handler still lists it: the next pick must not touch it.
  scene.overlay().removeChild(gone.get());
  EXPECT_FALSE(gone.valid());
  handler->handle(*scene.move(330, 140), scene.adapter());
  // No LEAVE or UP for A: its entry cannot be locked any more and is dropped. A living element
  // would have got both before B was entered.
  EXPECT_EQ((Log{"A ENTER", "A MOVE", "B ENTER", "B MOVE"}), log);
}

TEST(EventHandler, ResetLetsGoOfTheFocusAndTheCapturedElementOnceHandleReturns) {
  testing::ToolkitScene scene;
  osg::ref_ptr<EventHandler> handler = new EventHandler(&scene.viewer(), &scene.overlay());
  Log log;
  osg::observer_ptr<Active> observed;
  {
    osg::ref_ptr<Active> a = makeElement(100, 100, 100, 0.5);
    // One press gives A both the capture and the focus, so the handler holds two references and
    // reset has to drop both.
    a->setEventSink(new RecordingSink("A", {{Adapter::PUSH, kCaptureDone | Result::focus()}}, log),
                    true);
    scene.overlay().addChild(a.get());
    observed = a;
  }
  handler->handle(*scene.press(130, 140), scene.adapter());
  EXPECT_EQ(observed.get(), handler->getFocus());
  // The scene lets go of it: only the handler holds it now.
  scene.overlay().removeChild(observed.get());
  // Without this check, an element destroyed as early as its removal from the scene would let the
  // check after reset pass for the wrong reason.
  ASSERT_TRUE(observed.valid());
  // No handle call is running, so the references go at once.
  handler->reset();
  EXPECT_FALSE(observed.valid());
  EXPECT_EQ(nullptr, handler->getFocus());

  // Called by the captured element's own handler, reset lets it live until handle returns.
  osg::observer_ptr<Active> resetting;
  {
    osg::ref_ptr<Active> b = makeElement(300, 100, 100, 0.5);
    osg::ref_ptr<EventSink> sink = new EventSink;
    sink->setHandler(Adapter::PUSH, [](Active*, const Event&) { return kCaptureDone; });
    // A plain pointer, because an owning one stored in the element's own sink would be a cycle and
    // keep the element alive for good.
    Active* self = b.get();
    // self is copied since it goes out of scope with the block; scene, handler and log are
    // captured by reference and outlive the calls.
    sink->setHandler(Adapter::DRAG, [&, self](Active*, const Event&) {
      // After this the scene no longer owns the element, and reset takes it from the capture; the
      // released list keeps it until the handle call ends.
      scene.overlay().removeChild(self);
      handler->reset();
      // Still alive: this handler belongs to it.
      log.push_back(self->isEnabled() ? "still alive" : "?");
      // CAPTURE does not bring the capture back: reset has already cleared it, and
      // deliverToCaptured does not set it. Without CONSUME the pick follows, and finds nothing now
      // that the element is out of the scene.
      return Result::capture();
    });
    b->setEventSink(sink.get(), true);
    scene.overlay().addChild(b.get());
    resetting = b;
  }
  log.clear();
  handler->handle(*scene.press(330, 140), scene.adapter());
  handler->handle(*scene.drag(340, 140), scene.adapter());
  EXPECT_EQ((Log{"still alive"}), log);
  EXPECT_FALSE(resetting.valid());
}

}  // namespace
}  // namespace marquelle::app::osggui
