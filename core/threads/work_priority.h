#pragma once

// The scheduling of the threads that do an analysis's or a render's work: below the GUI thread's,
// so that the window answers at once while the work fills every processor, yet at full speed on
// an otherwise idle machine (a raised nice value shares the processors in proportion, unlike
// SCHED_IDLE, which the views' frame getters use and under which a thread can wait for minutes
// on a loaded machine). Linux keeps the nice value per thread, set on the thread's id, and a
// thread starts with that of the thread that starts it: a work thread lowered at its start takes
// every helper thread it starts down with it.
//
// Threads: each function acts on the calling thread only; any thread may call them.

namespace marquelle::core::threads {

// How far above the process's nice value (its first thread's, the GUI thread in the
// application) work threads run: as `nice` runs a command by default.
constexpr int kWorkNiceIncrement = 10;

// The nice value a work thread runs at: the process's first thread's plus kWorkNiceIncrement,
// at most 19.
int workNiceValue();

// Sets the calling thread's nice value to workNiceValue(), or leaves it where it is when it is
// already that high or higher (so a call from a thread started by a work thread changes nothing).
// A refusal by the system leaves the thread as it was: the work is only less polite.
void runAtWorkPriority();

// The calling thread's nice value.
int currentThreadNiceValue();

}  // namespace marquelle::core::threads
