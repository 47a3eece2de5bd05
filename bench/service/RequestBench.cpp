// Request round trips against the local service on loopback, from the UI
// thread as the window makes them: one at a time, and 16 in flight.
// Reports requests per second and the client process's CPU time per request
// (user + system, all threads: UI, network and pool; the service runs in its
// own process and is not counted).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Config.h"
#include "common/JsonHelpers.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Environment.h"
#include "platform/core/Text.h"
#include "service/Api.h"
#include "tests/support/DevService.h"

namespace {

double ProcessCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

veltra::Api& SignedInApi()
{
    static veltra::Api* api = [] {
        std::string pattern = "/tmp/veltra-bench-XXXXXX";
        plat::SetEnv(u"LOCALAPPDATA", plat::Utf8ToUtf16(::mkdtemp(pattern.data())));
        plat::test::EnsureUiThread();
        auto& svc = veltra::test::DevService::Shared();
        veltra::SetApiBaseUrlForTesting(svc.BaseUrl());
        veltra::Api& a = veltra::Api::Instance();
        auto reply = plat::test::RunUntilComplete(a.Login(u"demo", u"demo123"));
        if (!veltra::IsSuccess(reply)) std::abort();
        return &a;
    }();
    return *api;
}

void RunRequests(benchmark::State& state, int inFlight)
{
    veltra::Api& api = SignedInApi();
    std::int64_t requests = 0, failures = 0;
    double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        std::vector<plat::IAsyncOperation<plat::JsonObject>> ops;
        ops.reserve(static_cast<std::size_t>(inFlight));
        for (int i = 0; i < inFlight; ++i) ops.push_back(api.GetProfile());
        plat::test::PumpUntil(
            [&] {
                for (const auto& op : ops)
                    if (op.Status() == plat::AsyncStatus::Started) return false;
                return true;
            },
            std::chrono::seconds(30));
        for (const auto& op : ops) {
            ++requests;
            if (op.Status() != plat::AsyncStatus::Completed || !veltra::IsSuccess(op.GetResults())) ++failures;
        }
    }
    double cpu = ProcessCpuSeconds() - cpuStart;
    state.SetItemsProcessed(requests);
    state.counters["req_per_s"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kIsRate);
    state.counters["cpu_us_per_req"] = requests ? cpu / static_cast<double>(requests) * 1e6 : 0;
    state.counters["failures"] = static_cast<double>(failures);
}

void BM_Request_Sequential(benchmark::State& state)
{
    RunRequests(state, 1);
}

void BM_Request_16InFlight(benchmark::State& state)
{
    RunRequests(state, 16);
}

}  // namespace

BENCHMARK(BM_Request_Sequential)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Request_16InFlight)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
