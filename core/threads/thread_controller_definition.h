#pragma once

// The state machine that drives every Controller, as a definition text (one line) built into the
// program.
//
// Callers post start, stop and terminate; the worker posts thread_running, in_function,
// return_from_function, finished, thread_waiting, thread_resuming and thread_exit. The machine
// calls the actions create_thread, interrupt, release_thread, terminate_thread and delete_thread.

#include <string>

namespace marquelle::core::threads {

const std::string& threadControllerDefinition();

}  // namespace marquelle::core::threads
