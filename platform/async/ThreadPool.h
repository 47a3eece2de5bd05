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

    // Queues the work item on a worker apart, which runs one item at a time.
    // Work that allocates much (reading a large reply) runs there: glibc
    // keeps what a thread frees at the top of that thread's heap, so spread
    // over the pool it stayed resident once per worker.
    static void RunOnBulkWorker(std::function<void()> work);

    // True on the pool's own worker threads, the bulk worker among them.
    static bool IsPoolThread() noexcept;

    static unsigned WorkerCount();
};

}  // namespace plat
