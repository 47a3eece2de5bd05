#pragma once
// The program's end in order, before main returns: static objects and the
// libraries' exit handlers come after, and nothing of ours may still run into
// them. Parts register how they end; EndProgram runs the steps of each phase,
// newest first, in the order of the phases. The client's loop calls it when
// its last window closes; test and benchmark programs after their last case.
//
// Every wait of the end shares one bound (EndDeadline), so the end is done
// within it whatever is in flight. A thread that has not stopped by then is
// never followed by the teardown of what it uses: the process ends at once,
// its libraries left as they are. The program names its threads "veltra-…":
// every such thread must be gone by then, whether or not it registered here.
#include <chrono>
#include <functional>
#include <future>

namespace plat {

enum class EndPhase {
    Work,  // windows, the application object, work in flight that produces more
    Libraries,  // what the program's threads used: queues, the windowing library
};

// Adds a step to the phase. A step added once EndProgram has begun is not run.
void AtProgramEnd(EndPhase phase, std::function<void()> step);

// Adds one of the program's own threads, stopped between the two phases
// (beside the timers and the thread pool, whose later work it drops): `stop`
// asks it to stop and returns at once; `stopped` waits for it until the
// deadline and says whether it has. The threads are all asked first, then
// waited for. `name` is what the end reports when it would not stop.
void AtProgramEnd(const char* name, std::function<void()> stop,
                  std::function<bool(std::chrono::steady_clock::time_point deadline)> stopped);

// A worker that ends on its own (a read at start, a connection being made),
// waited for with the program's threads. Its state is kept for the process:
// the last handle of std::async work would wait for it without a bound.
void AtProgramEnd(const char* name, std::shared_future<void> worker);

// Runs every phase once; later calls return at once. Work handed to the
// thread pool or the timers afterwards never runs. When a thread outlives the
// bound, says so on the standard error and ends the process with `status`.
void EndProgram(int status = 0);

// True once EndProgram has begun.
bool ProgramEnding() noexcept;

// Once EndProgram has begun, the moment every wait of the end gives up.
std::chrono::steady_clock::time_point EndDeadline() noexcept;

// Said by a step of the Work phase whose wait gave up at the deadline: the
// thread named goes on, so the end stops before the libraries.
void LeftRunning(const char* name);

}  // namespace plat
