#pragma once
// A pool of workers of its own for work whose length is known only once it
// has begun, as a picture's cost is once its header is read: work is queued
// on the light lane, and what turns out long is handed on to the heavy lane.
// The heavy lane never has all the workers: one is always left for the light
// lane, so work queued behind long work is not held for its length. Each
// lane runs in the order queued; a free worker takes light work first.
#include <chrono>
#include <functional>
#include <memory>

namespace plat {

class LanedPool {
public:
    // `workers` threads (at least two), started now. `drained` runs on the
    // worker that finished the last work when no work runs or waits.
    explicit LanedPool(unsigned workers, std::function<void()> drained = {});
    // Drops what has not begun and waits for what runs.
    ~LanedPool();
    LanedPool(const LanedPool&) = delete;
    LanedPool& operator=(const LanedPool&) = delete;

    // Exceptions escaping work go to ReportUnhandledException.
    void Run(std::function<void()> work);
    void RunHeavy(std::function<void()> work);

    // Drops the work not begun, on both lanes.
    void Clear();
    // Returns once no work runs or waits (work queued meanwhile included).
    void WaitForDone();
    // The same for at most `limit`; false when work still runs or waits.
    bool WaitForDone(std::chrono::milliseconds limit);
    // As the program ends: drops the work not begun, and the workers take
    // no more, leaving once what they run returns. Work queued later is dropped.
    void Close();

    unsigned Workers() const;
    // How many workers may run heavy work at once.
    unsigned HeavyWorkers() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace plat
