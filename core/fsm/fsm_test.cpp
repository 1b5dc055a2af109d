/*
 * Drives a state machine through the Fsm interface and checks returned states, recorded action
 * calls, printed text and archives. The fixture tests start from one loaded definition with the
 * machine in Idle; the plain tests build their own machines with createFsm. A posted event returns
 * the state the machine is in afterwards, or -1 when it is refused, so most checks compare that
 * number. Tests that look at the tables themselves cast the machine to FsmImpl and read its tokens
 * and transitions.
 */
#include "core/fsm/fsm_impl.h"

#include <atomic>
#include <memory>
#include <sstream>
#include <vector>

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include "core/exception/exception.h"

namespace marquelle::core::fsm {
namespace {

// Idle 0, Busy 1, Empty 2, go 3, begin 4, never 5, poke 6, poked 7, done 8.
const char* const kDefinition =
    "<fsm>Test <state>Idle <transition event=\"go\" next=\"Busy\">begin</transition> "
    "<transition event=\"go\" next=\"Idle\">never</transition> "
    "<transition event=\"poke\" next=\"Idle\">poked</transition> </state> "
    "<state>Busy <transition event=\"done\" next=\"Idle\"></transition> </state> "
    "<state>Empty</state> </fsm>";

// Called back from inside postEvent. Each overload writes a differently worded entry, so a test
// can tell whether the name or the number form was reached.
class RecordingActions : public Fsm::Actions {
 public:
  void execute(Fsm& fsm, const std::string& action) override {
    // The state read here is the one already entered: for "go" from Idle the entry says 1, not 0.
    calls.push_back("name " + action + " in " + std::to_string(fsm.getState()));
  }
  void execute(Fsm& fsm, int action) override {
    calls.push_back("number " + std::to_string(action) + " in " + std::to_string(fsm.getState()));
  }
  std::vector<std::string> calls;
};

class FsmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works on a half-read
    // table.
    ASSERT_TRUE(fsm->loadFromXml(kDefinition));
    fsm->setState("Idle");
  }
  // Declared before the machine, so it is built first and destroyed last; the machine is given
  // only a pointer to it.
  RecordingActions actions;
  std::unique_ptr<Fsm> fsm = createFsm(&actions);
};

// A row lists event, next state and action as token numbers: {3, 1, 4} is "go" to Busy with
// "begin". The empty text of the "done" transition gives action -1, and Empty still gets a row,
// which keeps row numbers equal to state numbers.
TEST_F(FsmTest, LoadsTokensAndRows) {
  const auto& impl = static_cast<const FsmImpl&>(*fsm);
  EXPECT_EQ((std::vector<std::string>{"Idle", "Busy", "Empty", "go", "begin", "never", "poke",
                                      "poked", "done"}),
            impl.tokens());
  ASSERT_EQ(3u, impl.transitions().size());
  EXPECT_EQ((std::vector<Transition>{{3, 1, 4}, {3, 0, 5}, {6, 0, 7}}), impl.transitions()[0]);
  EXPECT_EQ((std::vector<Transition>{{8, 0, -1}}), impl.transitions()[1]);
  EXPECT_TRUE(impl.transitions()[2].empty());
}

TEST_F(FsmTest, PostingByNameAndByNumberReachesTheMatchingExecute) {
  // The first of the two "go" transitions of Idle is taken.
  EXPECT_EQ(1, fsm->postEvent("go"));
  // Token 8 leads from Busy back to Idle, which the next post of "go" needs. As the action is -1,
  // nothing is recorded.
  EXPECT_EQ(0, fsm->postEvent(fsm->findToken("done")));  // no action
  EXPECT_EQ(1, fsm->postEvent(3));
  EXPECT_EQ((std::vector<std::string>{"name begin in 1", "number 4 in 1"}), actions.calls);
}

// Covers the ways an event finds no transition: an unknown name, an event of another state, an
// unknown number, an empty row, and a state that has no row.
TEST_F(FsmTest, RefusedEventsChangeNothing) {
  EXPECT_EQ(-1, fsm->postEvent("no such event"));
  EXPECT_EQ(-1, fsm->postEvent("done"));  // answered by Busy, not by Idle
  EXPECT_EQ(-1, fsm->postEvent(12345));
  EXPECT_EQ(0, fsm->getState());
  EXPECT_TRUE(actions.calls.empty());

  fsm->setState("Empty");  // a state without transitions
  EXPECT_EQ(-1, fsm->postEvent("go"));
  // An unknown name puts the machine into state -1 instead of leaving it in Empty.
  fsm->setState("Nowhere");
  EXPECT_EQ(-1, fsm->getState());
  EXPECT_EQ(-1, fsm->postEvent("go"));
  // The table has rows 0 to 2, so posting from 99 must be refused without indexing the table.
  fsm->setState(99);
  EXPECT_EQ(-1, fsm->postEvent(3));
  EXPECT_TRUE(actions.calls.empty());
}

// The 0 returned here is the number of Idle, not a refusal. Entering the same state again counts
// as a full transition, so two posts record two calls.
TEST_F(FsmTest, ASelfTransitionRunsItsActionAgain) {
  EXPECT_EQ(0, fsm->postEvent("poke"));
  EXPECT_EQ(0, fsm->postEvent("poke"));
  EXPECT_EQ(2u, actions.calls.size());
}

// The result is read after the action has run. The outer post moves 0 to 1, the action's post
// moves 1 to 0, and the outer call returns 0. The inner "done" has no action, which ends the
// recursion.
TEST_F(FsmTest, AnActionThatPostsShowsInTheResult) {
  class Chaining : public Fsm::Actions {
    void execute(Fsm& fsm, const std::string&) override { fsm.postEvent("done"); }
    void execute(Fsm& fsm, int) override { fsm.postEvent("done"); }
  } chaining;
  // The previous receiver is handed back, so a caller can put it in place again later.
  EXPECT_EQ(&actions, fsm->setActions(&chaining));
  EXPECT_EQ(&chaining, fsm->getActions());
  EXPECT_EQ(0, fsm->postEvent("go"));  // go -> Busy, whose action posts done -> Idle
}

// While there are tokens, a number outside 0 to 8 reads "none"; once they are cleared,
// getTokenName writes the number itself. Clearing leaves the transitions and the state alone.
TEST_F(FsmTest, TokenNames) {
  EXPECT_EQ(3, fsm->findToken("go"));
  EXPECT_EQ(-1, fsm->findToken("Go"));
  EXPECT_EQ("go", fsm->getTokenName(3));
  EXPECT_EQ("none", fsm->getTokenName(-1));
  EXPECT_EQ("none", fsm->getTokenName(9));
  fsm->clearTokens();
  EXPECT_EQ("5", fsm->getTokenName(5));
  EXPECT_EQ("-1", fsm->getTokenName(-1));
  EXPECT_EQ(-1, fsm->findToken("go"));
  // The machine goes on by numbers.
  EXPECT_EQ(1, fsm->postEvent(3));
}

// A thread that waits once on a condition and says whether it was woken within a limit.
class ConditionWaiter {
 public:
  // The lock is taken before the thread starts and given up only inside the wait on mStarted, so
  // the constructor returns only after the thread has set mWaiting. The predicate also covers a
  // wake-up without notification.
  explicit ConditionWaiter(Fsm::Condition& condition) : mCondition(condition) {
    std::unique_lock<std::mutex> lock(mMutex);
    mThread = boost::thread([this] {
      std::unique_lock<std::mutex> inner(mMutex);
      mWaiting = true;
      mStarted.notify_all();
      // Returns false when the two seconds run out, so a test that expects no notification lasts
      // that long.
      mWoken = mCondition.timed_wait(inner, boost::posix_time::seconds(2));
    });
    mStarted.wait(lock, [this] { return mWaiting; });
    // The waiter releases mMutex only inside its wait, so a notification from here on reaches it.
  }
  bool woken() {
    {
      std::lock_guard<std::mutex> lock(mMutex);  // the notification comes after the wait began
    }
    // After the join the thread can no longer write mWoken, so it is read without the lock.
    mThread.join();
    return mWoken;
  }

 private:
  Fsm::Condition& mCondition;
  std::mutex mMutex;
  Fsm::Condition mStarted;
  // Written by the thread and read by the constructor, both under mMutex.
  bool mWaiting = false;
  bool mWoken = false;
  boost::thread mThread;
};

// Registers by name and removes by number, which shows that both forms address the same entry:
// Busy is token 1.
TEST_F(FsmTest, ARegisteredConditionIsNotifiedWhenItsStateIsEntered) {
  Fsm::Condition busy;
  fsm->setStateCondition("Busy", &busy);
  {
    ConditionWaiter waiter(busy);
    EXPECT_EQ(1, fsm->postEvent("go"));
    EXPECT_TRUE(waiter.woken());
  }
  // Back to Idle, so that the second "go" enters Busy again and would notify if the condition were
  // still registered.
  fsm->postEvent("done");
  fsm->setStateCondition(1, nullptr);  // removed
  {
    ConditionWaiter waiter(busy);
    EXPECT_EQ(1, fsm->postEvent("go"));
    EXPECT_FALSE(waiter.woken());
  }
  Fsm::Condition ignored;
  fsm->setStateCondition(9, &ignored);  // not a token: ignored
  fsm->setStateCondition("Nowhere", &ignored);
}

// Needs a notification to all waiters: waking just one would leave the other two to time out and
// report false.
TEST_F(FsmTest, EveryThreadWaitingForAStateIsWoken) {
  Fsm::Condition busy;
  fsm->setStateCondition("Busy", &busy);
  // The waiters share one condition, as the callers of a thread controller do.
  std::vector<std::unique_ptr<ConditionWaiter>> waiters;
  // Held by pointer, because a waiter owns a mutex and its thread uses its address, so it cannot
  // move when the vector grows. Each one is already waiting when the next is made.
  for (int i = 0; i < 3; ++i) waiters.push_back(std::make_unique<ConditionWaiter>(busy));
  EXPECT_EQ(1, fsm->postEvent("go"));
  for (auto& waiter : waiters) EXPECT_TRUE(waiter->woken());
}

// Each transition takes one line that starts with its state's name. Empty has none and so appears
// among the tokens only.
TEST_F(FsmTest, PrintsTheNamedForm) {
  std::ostringstream out;
  fsm->print(out);
  EXPECT_EQ(
      "Defined tokens :\n"
      "\"Idle\"[0]\n\"Busy\"[1]\n\"Empty\"[2]\n\"go\"[3]\n\"begin\"[4]\n\"never\"[5]\n"
      "\"poke\"[6]\n\"poked\"[7]\n\"done\"[8]\n"
      "{\nIdle,\nBusy,\nEmpty,\ngo,\nbegin,\nnever,\npoke,\npoked,\ndone,\n}\n"
      "Transitions :\n"
      "Idle , go[3] , Busy[1] , begin[4]\n"
      "Idle , go[3] , Idle[0] , never[5]\n"
      "Idle , poke[6] , Idle[0] , poked[7]\n"
      "Busy , done[8] , Idle[0] , no action defined\n",
      out.str());
}

// Without tokens a state's transitions share one line, and state 2, whose row is empty, gets no
// line.
TEST_F(FsmTest, PrintsTheNumberedFormWithoutTokens) {
  fsm->clearTokens();
  std::ostringstream out;
  fsm->print(out);
  EXPECT_EQ(
      "Transitions :\n"
      "state 0 :  event 3 -> 1 action 4 event 3 -> 0 action 5 event 6 -> 0 action 7\n"
      "state 1 :  event 8 -> 0 no action defined, \n",
      out.str());

  std::ostringstream empty;
  // A new machine has no tokens either, so it takes the numbered form and prints just the heading.
  createFsm(nullptr)->print(empty);
  EXPECT_EQ("Transitions :\n", empty.str());
}

// The state is not part of the archive. The copy is put into 2, which differs from the 0 at saving
// and from the 1 the original moves to, so a state taken from either would show.
TEST_F(FsmTest, SavedMachineLoadsBackWithoutTouchingTheState) {
  std::stringstream archive;
  fsm->save(archive);
  fsm->postEvent("go");
  auto copy = createFsm(nullptr);
  copy->setState(2);
  copy->load(archive);
  EXPECT_EQ(2, copy->getState());
  const auto& a = static_cast<const FsmImpl&>(*fsm);
  const auto& b = static_cast<const FsmImpl&>(*copy);
  EXPECT_EQ(a.tokens(), b.tokens());
  EXPECT_EQ(a.transitions(), b.transitions());
}

// The cuts fall at nothing, near the start, in the middle and one byte before the end. In each
// case load must throw before it replaces anything, so the machine still has its nine tokens and
// goes from Idle to Busy.
TEST_F(FsmTest, ATruncatedArchiveIsRefusedAndTheMachineKept) {
  std::stringstream archive;
  fsm->save(archive);
  const std::string bytes = archive.str();
  for (std::size_t length : {std::size_t{0}, std::size_t{10}, bytes.size() / 2, bytes.size() - 1}) {
    std::istringstream truncated(bytes.substr(0, length));
    EXPECT_THROW(fsm->load(truncated), exception::Exception) << length;
  }
  EXPECT_EQ(9u, static_cast<const FsmImpl&>(*fsm).tokens().size());
  EXPECT_EQ(1, fsm->postEvent("go"));
}

TEST(Fsm, AMachineWithoutStatesWritesAnEmptyTableAndReadsBackWithNone) {
  auto empty = createFsm(nullptr);
  std::stringstream archive;
  empty->save(archive);
  auto copy = createFsm(nullptr);
  // The copy is filled first, so the test shows that loading an empty table replaces the old one
  // and does not merely add nothing.
  ASSERT_TRUE(copy->loadFromXml(kDefinition));
  copy->load(archive);
  EXPECT_TRUE(static_cast<const FsmImpl&>(*copy).tokens().empty());
  EXPECT_TRUE(static_cast<const FsmImpl&>(*copy).transitions().empty());
}

TEST_F(FsmTest, AForeignHeaderIsRefusedAndTheMachineKept) {
  // A text archive of the same tables, an XML text and random bytes.
  std::ostringstream text;
  {
    // The inner block destroys the archive before the text is read, so its output is complete.
    boost::archive::text_oarchive archive(text);
    const auto& impl = static_cast<const FsmImpl&>(*fsm);
    // The same tables in another format: the refusal comes from the format, not from the content.
    archive << impl.tokens() << impl.transitions();
  }
  for (const std::string& foreign :
       {text.str(), std::string(kDefinition), std::string("\x16\x00\x00\x00serialization::")}) {
    std::istringstream in(foreign);
    EXPECT_THROW(fsm->load(in), exception::Exception) << foreign.substr(0, 30);
  }
  EXPECT_EQ(9u, static_cast<const FsmImpl&>(*fsm).tokens().size());
  EXPECT_EQ(1, fsm->postEvent("go"));
}

// State 0 is only a number here: there is no row for it, so even event 0 is refused, and without
// tokens the name of 0 is "0".
TEST(Fsm, ANewMachineIsEmptyInStateZero) {
  auto fsm = createFsm(nullptr);
  EXPECT_EQ(0, fsm->getState());
  EXPECT_EQ(nullptr, fsm->getActions());
  EXPECT_EQ(-1, fsm->postEvent(0));
  EXPECT_EQ("0", fsm->getTokenName(0));
}

// State 1 meant Busy before and means B after the reload, as the number is kept and not looked up
// again by name. B answers "y" with next state A, hence 0.
TEST(Fsm, ReloadingReplacesTheTableButKeepsTheState) {
  auto fsm = createFsm(nullptr);
  ASSERT_TRUE(fsm->loadFromXml(kDefinition));
  fsm->setState(1);
  ASSERT_TRUE(fsm->loadFromXml("<fsm><state>A<transition event=\"x\" next=\"A\"/></state>"
                               "<state>B<transition event=\"y\" next=\"A\"/></state></fsm>"));
  EXPECT_EQ(1, fsm->getState());
  EXPECT_EQ(0, fsm->postEvent("y"));
  EXPECT_FALSE(fsm->loadFromXml("<fsm><state>A</fsm>"));
}

}  // namespace
}  // namespace marquelle::core::fsm
