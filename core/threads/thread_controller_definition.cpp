/*
 * Turns a table of transitions into one line of tagged text that describes a state machine. Rows
 * pass in table order through a single loop, which opens a state element whenever the state name
 * changes. The text is built on the first request and then shared by later callers.
 */
#include "core/threads/thread_controller_definition.h"

namespace marquelle::core::threads {
namespace {

struct Row {
  const char* state;
  const char* event;
  const char* next;
  const char* action;  // empty: none
};

// States in this order, so that Ready is state 0; each state's transitions in order.
constexpr Row kTable[] = {
    {"Ready", "start", "Starting", "create_thread"},
    {"Starting", "thread_running", "Started", ""},
    {"Starting", "thread_resuming", "Started", ""},
    {"Started", "start", "Started", ""},
    {"Started", "stop", "Stopping", ""},
    {"Started", "in_function", "InFunction", ""},
    {"InFunction", "return_from_function", "Started", ""},
    {"InFunction", "stop", "Stopping", "interrupt"},
    {"InFunction", "finished", "Finishing", ""},
    {"InFunction", "start", "InFunction", ""},
    {"Finishing", "stop", "Stopping", ""},
    {"Finishing", "thread_waiting", "Finished", ""},
    {"Finished", "start", "Starting", "release_thread"},
    {"Finished", "stop", "Stopped", ""},
    {"Finished", "terminate", "Terminating", "terminate_thread"},
    {"Stopping", "finished", "Stopping", ""},
    {"Stopping", "thread_waiting", "Stopped", ""},
    {"Stopping", "stop", "Stopping", ""},
    {"Stopped", "start", "Starting", "release_thread"},
    {"Stopped", "stop", "Stopped", ""},
    {"Stopped", "terminate", "Terminating", "terminate_thread"},
    {"Terminating", "thread_exit", "Ready", "delete_thread"},
};

std::string build() {
  std::string text = "<fsm>ThreadController";
  std::string open;
  for (const Row& row : kTable) {
    // Only neighbouring rows are compared, so a state's rows must stay together: split, they would
    // open the same state twice.
    if (open != row.state) {
      if (!open.empty()) text += " </state>";
      open = row.state;
      text += " <state>" + open;
    }
    // Names go in unescaped, so they must hold no quotes or markup characters. The first row gives
    // <transition event="start" next="Starting">create_thread</transition>.
    text += std::string(" <transition event=\"") + row.event + "\" next=\"" + row.next + "\">" +
            row.action + "</transition>";
  }
  text += " </state> </fsm>";
  return text;
}

}  // namespace

const std::string& threadControllerDefinition() {
  // Initialised once even when threads race here; the reference stays valid until static
  // destruction.
  static const std::string definition = build();
  return definition;
}

}  // namespace marquelle::core::threads
