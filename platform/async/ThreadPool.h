#pragma once
// The process-wide thread pool: a fixed set of workers (max(4, cores)),
// started on first use, that run work items in the order they were queued.
#include <functional>

namespace plat {

class ThreadPool {
public:
    // Queues the work item. An exception escaping it goes to
    // ReportUnhandledException.
    static void Run(std::function<void()> work);

    // True on the pool's own worker threads.
    static bool IsPoolThread() noexcept;

    static unsigned WorkerCount();
};

}  // namespace plat
