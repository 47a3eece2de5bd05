#pragma once
// How the timer thread and the thread pool end (ProgramEnd.cpp). Internal to
// platform/async.
#include <chrono>

namespace plat::detail {

// The timer thread fires nothing more and leaves; true once it has, false
// when it had not by the deadline.
bool StopTimers(std::chrono::steady_clock::time_point deadline);
// The pool finishes what is queued and running until the deadline; then its
// workers take nothing more, and later work is kept, never run. True when
// nothing was running any more by then.
bool StopThreadPool(std::chrono::steady_clock::time_point deadline);
// Let go of the work the timers and the pool hold and will never run, with
// the coroutine frames waiting on it. Called on the ending thread once every
// other thread has stopped: destroying a frame runs its locals' destructors.
void LetGoOfTimers();
void LetGoOfPool();

}  // namespace plat::detail
