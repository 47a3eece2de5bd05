// Throughput of the UI queue (posts are batched into one wake-up of the Qt
// loop) and the cost of an operation's coroutine frame and hand-offs.
#include "platform/async/DispatcherQueue.h"
#include "platform/async/IAsyncOperation.h"
#include "platform/async/Resume.h"
#include "platform/async/TestLoop.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Times posts to the UI queue and the awaiting of coroutine operations, with the benchmark's own
// thread acting as the UI thread. The queue benchmarks post counting lambdas and pump until the
// count is full, so an iteration covers both posting and running them. The coroutine benchmarks go
// from an await without a thread change to a trip through the pool.
void BM_TryEnqueueThenDrain(benchmark::State& state)
{
    plat::DispatcherQueue ui = plat::test::EnsureUiThread();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        int ran = 0;
        for (int i = 0; i < count; ++i) ui.TryEnqueue([&ran] { ++ran; });
        plat::test::PumpUntil([&] { return ran == count; }, 10s);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TryEnqueueThenDrain)->Arg(1000)->Arg(10000);

// Four threads post while the UI thread drains.
void BM_TryEnqueueFromFourThreads(benchmark::State& state)
{
    plat::DispatcherQueue ui = plat::test::EnsureUiThread();
    constexpr int kThreads = 4;
    const int perThread = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A plain int is enough: the workers only post, while the increments run in the drain, on
        // the thread that also tests the count.
        int ran = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < perThread; ++i) ui.TryEnqueue([&ran] { ++ran; });
            });
        // Pumping comes before the joins so that draining overlaps posting; joining first would
        // time two separate phases. With Arg(5000) the count to reach is 4 * 5000 = 20000.
        plat::test::PumpUntil([&] { return ran == kThreads * perThread; }, 10s);
        for (auto& thread : threads) thread.join();
    }
    state.SetItemsProcessed(state.iterations() * kThreads * perThread);
}
BENCHMARK(BM_TryEnqueueFromFourThreads)->Arg(5000);

plat::IAsyncOperation<int> Immediate(int value)
{
    co_return value;
}

plat::IAsyncOperation<int> AwaitImmediate(int value)
{
    // Each call makes two coroutines, this one and Immediate's; for value 1 the result is 1 + 1 =
    // 2.
    co_return co_await Immediate(value) + 1;
}

void BM_AwaitCompletedOperation(benchmark::State& state)
{
    for (auto _ : state) {
        auto op = AwaitImmediate(1);
        benchmark::DoNotOptimize(op.GetResults());
    }
}
BENCHMARK(BM_AwaitCompletedOperation);

plat::IAsyncOperation<int> ViaPool()
{
    co_await plat::resume_background();
    co_return 1;
}

plat::IAsyncOperation<int> UiAwaitsPool()
{
    co_return co_await ViaPool();
}

// UI thread -> pool -> back to the UI thread through the queue.
void BM_UiPoolRoundTrip(benchmark::State& state)
{
    plat::test::EnsureUiThread();
    for (auto _ : state) benchmark::DoNotOptimize(plat::test::RunUntilComplete(UiAwaitsPool()));
}
BENCHMARK(BM_UiPoolRoundTrip);

}  // namespace

BENCHMARK_MAIN();
