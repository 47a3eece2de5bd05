#pragma once
// The program's end in order, before main returns: static objects and the
// libraries' exit handlers come after, and nothing of ours may still run into
// them. Parts register how they end; EndProgram runs the steps of each phase,
// newest first, in the order of the phases. The client's loop calls it when
// its last window closes; test and benchmark programs after their last case.
#include <functional>

namespace plat {

enum class EndPhase {
    Work,  // windows, the application object, work in flight that produces more
    Threads,  // the program's own threads (after the timers and the thread pool stop)
    Libraries,  // what the threads above used: queues, the windowing library
};

// Adds a step to the phase. A step added once EndProgram has begun is not run.
void AtProgramEnd(EndPhase phase, std::function<void()> step);

// Runs every phase once; later calls return at once. Work handed to the
// thread pool or the timers afterwards never runs.
void EndProgram();

// True once EndProgram has begun.
bool ProgramEnding() noexcept;

}  // namespace plat
