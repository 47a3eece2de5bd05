// Memory held by a joined realtime client over an hour of virtual time: the
// service pings every 50 real ms, the client answers, and its watchdog looks
// every 22.5 virtual seconds. Two readings after the first minute, half an
// hour and the hour: bytes held through operator new (every C++ object, ours
// and Qt's), and glibc's heap in use, which also counts Qt's malloc'd buffers
// and the allocator's per-thread caches.
#include "common/Config.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/core/Environment.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "service/Api.h"
#include "service/SocketClient.h"
#include "tests/support/DevService.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>

namespace {

std::atomic<std::int64_t> g_liveBytes{0};

void* Allocate(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    g_liveBytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

void Release(void* p) noexcept
{
    if (!p) return;
    g_liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    Release(p);
}
void operator delete[](void* p) noexcept
{
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Release(p);
}

namespace {

using namespace std::chrono_literals;

struct Reading {
    double liveKb = 0, heapKb = 0;
    static Reading Now()
    {
        return {static_cast<double>(g_liveBytes.load()) / 1024, static_cast<double>(mallinfo2().uordblks) / 1024};
    }
};

void BM_IdleClientForAnHourOfVirtualTime(benchmark::State& state)
{
    veltra::test::DevService service({"--ping-interval-ms", "50", "--ping-timeout-ms", "2000"});
    std::string folder = "/tmp/veltra-bench-XXXXXX";
    plat::SetEnv(u"LOCALAPPDATA", plat::Utf8ToUtf16(::mkdtemp(folder.data())));
    veltra::Api::ResetForTesting();
    veltra::SetApiBaseUrlForTesting(service.BaseUrl());
    plat::test::RunUntilComplete(veltra::Api::Instance().Login(u"demo", u"demo123"));
    plat::VirtualTime::Install();

    auto* client = new veltra::SocketClient;  // lives as long as the process
    std::atomic<int> drops{0};
    std::atomic<bool> joined{false};
    client->SetCallbacks({nullptr, [&](bool connected) { connected ? void(joined = true) : void(++drops); }});
    client->Start();
    if (!plat::test::PumpUntil([&] { return joined.load(); }, 10s)) {
        state.SkipWithError("the client never joined");
        return;
    }
    // One watchdog period of virtual time per step, with real time for a
    // few pings in between so that the connection is never silent.
    auto idle = [](int steps) {
        for (int i = 0; i < steps; ++i) {
            plat::VirtualTime::Advance(22500ms);
            plat::test::PumpUiFor(60ms);
        }
    };
    Reading minute, halfHour, hour;
    for (auto _ : state) {
        idle(3);
        minute = Reading::Now();
        idle(77);  // 80 steps of 22.5 s: half an hour
        halfHour = Reading::Now();
        idle(80);
        hour = Reading::Now();
    }
    state.counters["new_1min_kB"] = minute.liveKb;
    state.counters["new_30min_kB"] = halfHour.liveKb;
    state.counters["new_1h_kB"] = hour.liveKb;
    state.counters["malloc_1min_kB"] = minute.heapKb;
    state.counters["malloc_1h_kB"] = hour.heapKb;
    state.counters["reconnects"] = drops.load();
    client->Stop();
    plat::VirtualTime::Uninstall();
}
BENCHMARK(BM_IdleClientForAnHourOfVirtualTime)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
