#pragma once
// How the timer thread and the thread pool end (ProgramEnd.cpp). Internal to
// platform/async.

namespace plat::detail {

// The timer thread fires nothing more and leaves; returns once it has.
void StopTimers();
// The pool finishes what is queued and running, for at most a moment; then
// its workers take nothing more, and later work is kept, never run.
void StopThreadPool();

}  // namespace plat::detail
