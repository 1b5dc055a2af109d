/*
 * Drives sinks, controllers and elements with hand-made events and checks the flags they return,
 * mostly as hexadecimal text or as a union of flags. The tests climb from the bare flag set
 * through one sink, a sink with a controller and a chain of controllers to an element with several
 * sinks. Handlers that append a name to a local log show who was called and in which order, which
 * the united flags alone can't tell.
 */
#include "app/osggui/event_sink.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/osggui/active.h"
#include "app/osggui/controller.h"
#include "app/osggui/event_sinks.h"
#include "app/osggui/move_controller.h"
#include "app/osggui/simple_rendition.h"

namespace marquelle::app::osggui {
namespace {

using Adapter = osgGA::GUIEventAdapter;
using Result = EventSink::Result;

// A toolkit event of the type, on an adapter the fixture keeps alive.
class SinkTest : public ::testing::Test {
 protected:
  // The type is overwritten after construction, so one helper makes both scene graph types such as
  // PUSH and toolkit types such as ENTER. The position is the same for every event.
  Event event(int type) {
    mAdapters.push_back(new Adapter);
    Event made(mAdapters.back().get(), 1.0f, 2.0f);
    made.setType(type);
    return made;
  }

 private:
  std::vector<osg::ref_ptr<Adapter>> mAdapters;
};

TEST(EventSinkResult, FlagsUniteRemoveAndPrintInHexadecimal) {
  EXPECT_TRUE(Result().isEmpty());
  EXPECT_EQ("0x0", Result().toString());
  // 0x01 + 0x04 + 0x10 + 0x20 = 0x35; FOCUS (0x02) and HANDLED (0x08) stay clear.
  const Result move = Result::capture() | Result::consume() | Result::done() | Result::animate();
  EXPECT_EQ("0x35", move.toString());
  EXPECT_EQ(0x35u, move.getBits());
  EXPECT_TRUE(move.hasCapture() && move.hasConsume() && move.hasDone() && move.hasAnimate());
  EXPECT_FALSE(move.hasFocus() || move.hasHandled());
  Result r = move;
  r.remove(Result::consume());
  // Only the 0x04 bit goes: 0x35 becomes 0x31.
  EXPECT_EQ("0x31", r.toString());
  // Raw words: the high word lands above bit 32.
  r.add(0x8, 0x1);
  // The low word turns 0x31 into 0x39, and the high word 0x1 becomes bit 32, which gives
  // 0x100000039.
  EXPECT_EQ("0x100000039", r.toString());
  EXPECT_TRUE(r.hasHandled());
  // A low word of 0 removes nothing there, so 0x39 remains: the four named flags 0x01, 0x08, 0x10
  // and 0x20.
  r.remove(0x0, 0x1);
  EXPECT_EQ(Result::capture() | Result::handled() | Result::done() | Result::animate(), r);
  // FOCUS alone does not count as handled; every other flag does.
  EXPECT_FALSE(Result::focus().isHandled());
  for (const Result& flag : {Result::capture(), Result::consume(), Result::handled(),
                             Result::done(), Result::animate()}) {
    EXPECT_TRUE(flag.isHandled()) << flag;
    EXPECT_TRUE((flag | Result::focus()).isHandled()) << flag;
  }
}

TEST_F(SinkTest, AMoveSinkAnswersWithItsConsumeFlagAndItsControllersResults) {
  struct Case {
    bool consume;
    bool withController;
    int type;
    const char* expected;
  };
  // CAPTURE, DONE and ANIMATE make 0x31, and CONSUME raises that to 0x35. A plain DRAG and a MOVE
  // both give 0x0, but for different reasons: DRAG has a handler with an empty answer, while MOVE
  // has no handler at all.
  const Case cases[] = {
      {true, false, Adapter::PUSH, "0x35"},  {true, false, Adapter::DRAG, "0x4"},
      {false, false, Adapter::PUSH, "0x31"}, {false, false, Adapter::DRAG, "0x0"},
      {false, false, Adapter::RELEASE, "0x10"}, {false, false, Adapter::MOVE, "0x0"},
      // The move controller adds its own: a drag without a press moves nothing.
      {true, true, Adapter::PUSH, "0x35"},   {false, true, Adapter::DRAG, "0x0"},
      {false, true, Adapter::RELEASE, "0x10"},
  };
  osg::ref_ptr<Active> element = new Active(0.0f, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + (c.consume ? " consuming" : " plain") +
                 (c.withController ? " with a controller" : ""));
    // Built anew for each case, so the controller in the drag row has not seen the push of the row
    // before it.
    osg::ref_ptr<MoveController> controller = c.withController ? new MoveController(true) : nullptr;
    osg::ref_ptr<MoveEventSink> sink = new MoveEventSink(controller.get(), c.consume);
    EXPECT_EQ(c.expected, sink->dispatch(element.get(), event(c.type)).toString());
  }
}

// Follows the order inside dispatch: the sink's handler must exist, then the filter must accept,
// then the sink and the controller run. The log shows at which of these steps an event stopped. No
// element is needed, so null is passed throughout.
TEST_F(SinkTest, TheControllersFilterDecidesWhetherTheSinksHandlerRuns) {
  std::vector<std::string> log;
  osg::ref_ptr<Controller> controller = new Controller(true);
  controller->setHandler(Adapter::PUSH, [&](Active*, const Event&) {
    log.push_back("controller");
    return Result::animate();
  });
  controller->setHandler(Adapter::DRAG, [&](Active*, const Event&) {
    log.push_back("controller drag");
    return Result::animate();
  });
  osg::ref_ptr<EventSink> sink = new EventSink(controller.get());
  sink->setHandler(Adapter::PUSH, [&](Active*, const Event&) {
    log.push_back("sink");
    return Result::handled();
  });
  // The controller has no filter for PUSH yet, so its default acceptance (true) lets the event in.
  // The flags 0x08 and 0x20 unite to 0x28.
  EXPECT_EQ(Result::handled() | Result::animate(), sink->dispatch(nullptr, event(Adapter::PUSH)));
  EXPECT_EQ((std::vector<std::string>{"sink", "controller"}), log);

  // No handler of the sink's own for the type: the controller is neither asked nor called.
  log.clear();
  // The controller does have a DRAG handler, so the empty log proves that the missing handler of
  // the sink ended the dispatch first.
  EXPECT_TRUE(sink->dispatch(nullptr, event(Adapter::DRAG)).isEmpty());
  EXPECT_TRUE(log.empty());
  // An empty handler counts as none.
  sink->setHandler(Adapter::DRAG, EventSink::Handler());
  EXPECT_TRUE(sink->dispatch(nullptr, event(Adapter::DRAG)).isEmpty());
  EXPECT_TRUE(log.empty());

  // A refusing filter, or an empty one, silences the sink's handler as well.
  for (const Controller::Filter& refusing :
       {Controller::Filter([](Active*, const Event&) { return false; }), Controller::Filter()}) {
    // Each round replaces the filter of the round before. The log was cleared earlier and must
    // stay empty in both rounds, since a refusal comes before the sink's handler as well as the
    // controller's.
    controller->setFilter(Adapter::PUSH, refusing);
    EXPECT_TRUE(sink->dispatch(nullptr, event(Adapter::PUSH)).isEmpty());
    EXPECT_TRUE(log.empty());
  }
  // The default acceptance answers for a type without a filter.
  osg::ref_ptr<Controller> refuser = new Controller(false);
  EXPECT_FALSE(refuser->accepts(nullptr, event(Adapter::PUSH)));
  // The filter set for a type takes precedence over the default: the same controller that refused
  // PUSH now accepts it. The lambda captures the pointer by reference; a counted copy stored
  // inside the controller would make it keep itself alive.
  refuser->setFilter(Adapter::PUSH, [&](Active* element, const Event& e) {
    return refuser->acceptAll(element, e);
  });
  EXPECT_TRUE(refuser->accepts(nullptr, event(Adapter::PUSH)));
  EXPECT_FALSE(refuser->acceptNone(nullptr, event(Adapter::PUSH)));

  // A second handler for the type replaces the first.
  sink->setHandler(Adapter::RELEASE, [](Active*, const Event&) { return Result::capture(); });
  sink->setHandler(Adapter::RELEASE, [](Active*, const Event&) { return Result::done(); });
  // Were both handlers kept, the answer would be the union 0x11 instead of DONE alone, 0x10.
  EXPECT_EQ(Result::done(), sink->dispatch(nullptr, event(Adapter::RELEASE)));
}

// The sink defers to the middle controller, which in turn treats the bottom one as its controller.
// Each step applies the same rule: own handler present, next filter accepts, own handler runs,
// next dispatch follows.
TEST_F(SinkTest, AControllerDefersToItsOwnControllerDownTheChain) {
  std::vector<std::string> log;
  osg::ref_ptr<Controller> bottom = new Controller(true);
  bottom->setHandler(Adapter::PUSH, [&](Active*, const Event&) {
    log.push_back("bottom");
    return Result::done();
  });
  osg::ref_ptr<Controller> middle = new Controller(true);
  middle->setHandler(Adapter::PUSH, [&](Active*, const Event&) {
    log.push_back("middle");
    return Result::handled();
  });
  middle->setController(bottom.get());
  osg::ref_ptr<EventSink> sink = new EventSink(middle.get());
  // The empty answer adds no flags, but the handler has to be there: without it neither controller
  // would be reached.
  sink->setHandler(Adapter::PUSH, [&](Active*, const Event&) {
    log.push_back("sink");
    return Result();
  });
  // Nothing from the sink, 0x08 from the middle and 0x10 from the bottom make 0x18.
  EXPECT_EQ(Result::handled() | Result::done(), sink->dispatch(nullptr, event(Adapter::PUSH)));
  EXPECT_EQ((std::vector<std::string>{"sink", "middle", "bottom"}), log);
  // The bottom's filter refuses: as a sink of the bottom, the middle adds nothing.
  log.clear();
  // The refusal acts one step up: the middle's own filter still accepts, so the sink runs, but the
  // middle's handler is skipped along with the bottom's.
  bottom->setFilter(Adapter::PUSH, Controller::Filter());
  EXPECT_TRUE(sink->dispatch(nullptr, event(Adapter::PUSH)).isEmpty());
  EXPECT_EQ((std::vector<std::string>{"sink"}), log);
}

// The looks of the three rendition-switching sinks, on an element with three renditions.
TEST_F(SinkTest, LookSinksSwitchTheirRenditionsAndAnswerAsTheirTableSays) {
  using Look = std::vector<bool>;  // renditions 0, 1 and 2 shown
  struct Case {
    const char* kind;
    const char* what;
    int type;
    Look before;
    const char* expected;
    Look after;
  };
  // One rendition is shown in each look. The pressed look also stands for the selected one, as
  // both sinks are given index 1 for it.
  const Look normal{true, false, false}, pressed{false, true, false}, hover{false, false, true};
  // Each switching row starts from the opposite look, so a handler that did nothing would fail it.
  // The PUSH row has equal looks before and after, because a press alone must not select.
  const Case cases[] = {
      {"button", "pressed", Event::DOWN, normal, "0x10", pressed},
      {"button", "released", Event::UP, pressed, "0x10", normal},
      {"button", "clicked", Event::CLICK, pressed, "0x10", normal},
      {"visit", "entered", Event::ENTER, normal, "0x0", hover},
      {"visit", "left", Event::LEAVE, hover, "0x0", normal},
      {"selection", "a press goes on to the controller", Adapter::PUSH, normal, "0x0", normal},
      {"selection", "selected", Event::SELECT, normal, "0x10", pressed},
      {"selection", "deselected", Event::DESELECT, pressed, "0x10", normal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + ": " + c.what);
    osg::ref_ptr<EventSink> sink;
    if (std::string(c.kind) == "button") sink = new ButtonEventSink(nullptr, {1}, {0});
    if (std::string(c.kind) == "visit") sink = new PointerVisitEventSink(nullptr, {2}, {0});
    if (std::string(c.kind) == "selection") sink = new SelectionEventSink(nullptr, {1}, {0});
    osg::ref_ptr<Active> element = new Active(0.0, 0.0);
    for (unsigned int i = 0; i < 3; ++i) {
      element->addRendition(
          new RectangleRendition(osg::Vec4(1, 1, 1, 1), GL_QUADS, 1.0f, 0, 0, 1, 1), c.before[i]);
    }
    element->setEventSink(sink.get(), true);
    // Sent through the element rather than straight to the sink, so that the handlers receive an
    // element whose renditions they can switch.
    EXPECT_EQ(c.expected, element->handleEvent(event(c.type)).toString());
    for (unsigned int i = 0; i < 3; ++i) {
      EXPECT_EQ(c.after[i], element->getRenditionsSwitch()->getValue(i)) << "rendition " << i;
    }
  }
}

TEST_F(SinkTest, AnElementUnitesItsSinksUpToTheFirstThatIsDone) {
  std::vector<std::string> log;
  const auto makeSink = [&](const std::string& name, Result answer) {
    osg::ref_ptr<EventSink> sink = new EventSink;
    // The name and the answer are captured by value because they are gone once makeSink returns;
    // the log outlives the sinks' use and is shared by reference.
    sink->setHandler(Adapter::PUSH, [&log, name, answer](Active*, const Event&) {
      log.push_back(name);
      return answer;
    });
    return sink;
  };
  osg::ref_ptr<Active> element = new Active;
  const osg::ref_ptr<EventSink> a = makeSink("A", Result::capture());
  const osg::ref_ptr<EventSink> b = makeSink("B", Result::animate());
  element->setEventSink(a.get(), true);
  element->setEventSink(b.get(), true);
  // CAPTURE is not DONE, so A does not stop the round and B's 0x20 joins its 0x01.
  EXPECT_EQ(Result::capture() | Result::animate(), element->handleEvent(event(Adapter::PUSH)));
  EXPECT_EQ((std::vector<std::string>{"A", "B"}), log);

  // DONE from the front keeps the others out; the result is that sink's alone.
  log.clear();
  const osg::ref_ptr<EventSink> done = makeSink("done", Result::done() | Result::focus());
  // With false the sink goes to the front of the list, with true to the end; the order checked
  // below is done, A, B.
  element->setEventSink(done.get(), false);
  EXPECT_EQ(Result::done() | Result::focus(), element->handleEvent(event(Adapter::PUSH)));
  EXPECT_EQ((std::vector<std::string>{"done"}), log);
  EXPECT_EQ((std::vector<EventSink*>{done.get(), a.get(), b.get()}), element->getEventSinks());

  // Disabled: nothing is called.
  log.clear();
  element->setEnabled(false);
  EXPECT_FALSE(element->isEnabled());
  EXPECT_TRUE(element->handleEvent(event(Adapter::PUSH)).isEmpty());
  EXPECT_TRUE(log.empty());
  element->setEnabled(true);

  // Removal takes the first entry; a sink listed twice sees the event twice.
  EXPECT_TRUE(element->removeEventSink(done.get()));
  EXPECT_FALSE(element->removeEventSink(done.get()));
  element->setEventSink(a.get(), true);
  // A null sink leaves no entry: the log and the list below hold only A and B.
  element->setEventSink(nullptr, true);
  log.clear();
  element->handleEvent(event(Adapter::PUSH));
  EXPECT_EQ((std::vector<std::string>{"A", "B", "A"}), log);
  // From A, B, A the front entry goes, which leaves B, A.
  EXPECT_TRUE(element->removeEventSink(a.get()));
  EXPECT_EQ((std::vector<EventSink*>{b.get(), a.get()}), element->getEventSinks());
}

}  // namespace
}  // namespace marquelle::app::osggui
