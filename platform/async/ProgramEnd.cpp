#include "platform/async/ProgramEnd.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/async/UnhandledException.h"
#include "platform/async/detail/EndOfThreads.h"

namespace plat {
namespace {

struct Steps {
    std::mutex mutex;
    std::vector<std::function<void()>> phases[3];
    std::atomic<bool> ending{false};
};

// Never destroyed: parts register from any thread until the very end.
Steps& TheSteps()
{
    static Steps* steps = new Steps;
    return *steps;
}

}  // namespace

void AtProgramEnd(EndPhase phase, std::function<void()> step)
{
    Steps& s = TheSteps();
    std::lock_guard lock(s.mutex);
    if (s.ending) return;
    s.phases[static_cast<int>(phase)].push_back(std::move(step));
}

bool ProgramEnding() noexcept
{
    return TheSteps().ending.load();
}

void EndProgram()
{
    Steps& s = TheSteps();
    {
        std::lock_guard lock(s.mutex);
        if (s.ending.exchange(true)) return;
    }
    auto run = [&](EndPhase phase) {
        std::vector<std::function<void()>> steps;
        {
            std::lock_guard lock(s.mutex);
            steps.swap(s.phases[static_cast<int>(phase)]);
        }
        for (auto it = steps.rbegin(); it != steps.rend(); ++it) InvokeReporting(*it);
    };
    run(EndPhase::Work);
    // Timers first, since they hand work to the pool; the pool's work may
    // still use the threads registered below, which stop after it.
    detail::StopTimers();
    detail::StopThreadPool();
    run(EndPhase::Threads);
    run(EndPhase::Libraries);
}

}  // namespace plat
