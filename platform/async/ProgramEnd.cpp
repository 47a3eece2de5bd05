#include "platform/async/ProgramEnd.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include "platform/async/UnhandledException.h"
#include "platform/async/detail/EndOfThreads.h"

namespace plat {
namespace {

using EndClock = std::chrono::steady_clock;

// The one bound of the end's waits: with the windows before it and the
// libraries after, a close is done within two seconds on a busy machine.
constexpr std::chrono::milliseconds kEndLimit{1000};

// How the program names its own threads (a thread's name holds 15 bytes).
constexpr std::string_view kOwnThreadPrefix = "veltra-";

struct ThreadEnd {
    const char* name;
    std::function<void()> stop;
    std::function<bool(EndClock::time_point)> stopped;
};

struct Steps {
    std::mutex mutex;
    std::vector<std::function<void()>> phases[2];
    std::vector<ThreadEnd> threads;
    std::vector<std::string> leftRunning;
    std::vector<std::shared_future<void>> workers;  // kept: a last handle would wait without a bound
    std::atomic<bool> ending{false};
    std::atomic<EndClock::rep> deadline{0};
};

// Never destroyed: parts register from any thread until the very end.
Steps& TheSteps()
{
    static Steps* steps = new Steps;
    return *steps;
}

void RunPhase(Steps& s, EndPhase phase)
{
    std::vector<std::function<void()>> steps;
    {
        std::lock_guard lock(s.mutex);
        steps.swap(s.phases[static_cast<int>(phase)]);
    }
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) InvokeReporting(*it);
}

std::vector<ThreadEnd> AskThreadsToStop(Steps& s)
{
    std::vector<ThreadEnd> threads;
    {
        std::lock_guard lock(s.mutex);
        threads.swap(s.threads);
    }
    for (auto it = threads.rbegin(); it != threads.rend(); ++it) InvokeReporting(it->stop);
    return threads;
}

void WaitForThreads(const std::vector<ThreadEnd>& threads, EndClock::time_point deadline)
{
    for (auto it = threads.rbegin(); it != threads.rend(); ++it) {
        bool stopped = false;
        InvokeReporting([&] { stopped = it->stopped(deadline); });
        if (!stopped) LeftRunning(it->name);
    }
}

// The names of the threads the program named as its own, the caller's aside.
std::vector<std::string> OwnThreads()
{
    std::vector<std::string> names;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return names;
    const long self = ::gettid();
    while (const dirent* task = ::readdir(tasks)) {
        const long tid = std::atol(task->d_name);
        if (tid <= 0 || tid == self) continue;
        std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name) && name.starts_with(kOwnThreadPrefix)) names.push_back(std::move(name));
    }
    ::closedir(tasks);
    return names;
}

// Every thread of ours is gone before the libraries go, whether or not it
// said how it ends: a stopped one leaves within moments, and one still here
// at the deadline would run into their teardown.
void WaitForOwnThreads(EndClock::time_point deadline)
{
    std::vector<std::string> names = OwnThreads();
    while (!names.empty() && EndClock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        names = OwnThreads();
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& name : names) LeftRunning(name.c_str());
}

// A thread still runs: nothing it uses may be torn down, so the process ends
// here. What must be stored was stored with the windows, before the threads.
[[noreturn]] void EndAsItIs(Steps& s, int status)
{
    std::vector<std::string> names;
    {
        std::lock_guard lock(s.mutex);
        names = s.leftRunning;
    }
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "the end: %s still ran %lld ms after it began; the process ends as it is\n", list.c_str(),
                 static_cast<long long>(kEndLimit.count()));
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace

void AtProgramEnd(EndPhase phase, std::function<void()> step)
{
    Steps& s = TheSteps();
    std::lock_guard lock(s.mutex);
    if (s.ending) return;
    s.phases[static_cast<int>(phase)].push_back(std::move(step));
}

void AtProgramEnd(const char* name, std::function<void()> stop, std::function<bool(EndClock::time_point)> stopped)
{
    Steps& s = TheSteps();
    std::lock_guard lock(s.mutex);
    if (s.ending) return;
    s.threads.push_back(ThreadEnd{name, std::move(stop), std::move(stopped)});
}

void AtProgramEnd(const char* name, std::shared_future<void> worker)
{
    {
        Steps& s = TheSteps();
        std::lock_guard lock(s.mutex);
        s.workers.push_back(worker);
    }
    AtProgramEnd(
        name, [] {},
        [worker](EndClock::time_point deadline) {
            if (worker.wait_until(deadline) != std::future_status::ready) return false;
            // Only the untimed wait joins std::async's finished thread.
            worker.wait();
            return true;
        });
}

bool ProgramEnding() noexcept
{
    return TheSteps().ending.load();
}

EndClock::time_point EndDeadline() noexcept
{
    return EndClock::time_point(EndClock::duration(TheSteps().deadline.load()));
}

void LeftRunning(const char* name)
{
    Steps& s = TheSteps();
    std::lock_guard lock(s.mutex);
    s.leftRunning.emplace_back(name);
}

void EndProgram(int status)
{
    Steps& s = TheSteps();
    {
        std::lock_guard lock(s.mutex);
        if (s.ending) return;
        s.deadline = (EndClock::now() + kEndLimit).time_since_epoch().count();
        s.ending = true;
    }
    const EndClock::time_point deadline = EndDeadline();
    RunPhase(s, EndPhase::Work);
    // Every thread is asked at once, so their stops run side by side and one
    // held up leaves the others their time. Timers before the pool, since
    // they hand it work; what either hands a thread that has stopped is
    // dropped, and the coroutines waiting on it are let go below.
    const std::vector<ThreadEnd> threads = AskThreadsToStop(s);
    if (!detail::StopTimers(deadline)) LeftRunning("the timer thread");
    if (!detail::StopThreadPool(deadline)) LeftRunning("the thread pool");
    WaitForThreads(threads, deadline);
    WaitForOwnThreads(deadline);
    bool left;
    {
        std::lock_guard lock(s.mutex);
        left = !s.leftRunning.empty();
    }
    if (left) EndAsItIs(s, status);
    // Timers first: a frame let go may hand the pool its last work.
    detail::LetGoOfTimers();
    detail::LetGoOfPool();
    RunPhase(s, EndPhase::Libraries);
}

}  // namespace plat
