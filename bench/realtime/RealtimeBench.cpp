// Throughput of the realtime channel: event frames through HandlePacket to the
// callback, and pushed events end to end from the local service's socket.io
// server on loopback to the callback.
#include "common/Config.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Environment.h"
#include "platform/core/Text.h"
#include "platform/json/JsonArray.h"
#include "platform/json/JsonObject.h"
#include "service/Api.h"
#include "service/SocketClient.h"
#include "tests/support/DevService.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace veltra {

// The one private entry the benchmark needs.
class SocketClientTestPeer {
public:
    explicit SocketClientTestPeer(SocketClient& client) : m_core(*client.m_core) {}
    void HandlePacket(std::u16string_view frame) { m_core.HandlePacket(frame, m_core.m_generation); }

private:
    SocketClient::Core& m_core;
};

}  // namespace veltra

namespace {

using namespace std::chrono_literals;

// A pushed chat message as the service sends it.
constexpr char16_t kEventFrame[] =
    u"42[\"newMessage\",{\"id\":912345,\"senderId\":10002,\"receiverId\":10001,\"chatType\":\"private\","
    u"\"content\":\"今天下午三点在二号会议室开会，记得带上季度报表 📊\",\"messageType\":\"text\","
    u"\"createdAt\":\"2024-05-01T12:34:56.000Z\",\"senderName\":\"王小明\",\"senderAvatar\":\"/uploads/a/10002.png\"}]";

void BM_HandlePacketToCallback(benchmark::State& state)
{
    auto* client = new veltra::SocketClient;  // lives as long as the process, as the window's does
    std::int64_t delivered = 0;
    client->SetCallbacks({[&delivered](const std::u16string&, const plat::JsonObject& data) {
        benchmark::DoNotOptimize(data);
        ++delivered;
    },
                          {}});
    veltra::SocketClientTestPeer peer(*client);
    const std::u16string frame(kEventFrame);
    for (auto _ : state) peer.HandlePacket(frame);
    if (delivered != static_cast<std::int64_t>(state.iterations())) state.SkipWithError("an event was lost");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandlePacketToCallback);

// The JSON parse of the same frame's array alone: the floor under the above.
void BM_JsonParseOfTheEventArray(benchmark::State& state)
{
    const std::u16string_view array = std::u16string_view(kEventFrame).substr(2);
    for (auto _ : state) {
        plat::JsonArray items{nullptr};
        benchmark::DoNotOptimize(plat::JsonArray::TryParse(array, items));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsonParseOfTheEventArray);

// The same array as it arrives on the wire, in UTF-8.
void BM_JsonParseOfTheEventArrayUtf8(benchmark::State& state)
{
    const std::string array = plat::Utf16ToUtf8(std::u16string_view(kEventFrame).substr(2));
    for (auto _ : state) {
        plat::JsonArray items{nullptr};
        benchmark::DoNotOptimize(plat::JsonArray::TryParse(array, items));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsonParseOfTheEventArrayUtf8);

// One signed-in client joined to the local service, shared by the iterations.
struct Joined {
    veltra::test::DevService service;
    veltra::SocketClient* client = new veltra::SocketClient;
    std::atomic<std::int64_t> received{0};
    std::string userId;

    Joined()
    {
        std::string folder = "/tmp/veltra-bench-XXXXXX";
        plat::SetEnv(u"LOCALAPPDATA", plat::Utf8ToUtf16(::mkdtemp(folder.data())));
        veltra::Api::ResetForTesting();
        veltra::SetApiBaseUrlForTesting(service.BaseUrl());
        plat::JsonObject reply = plat::test::RunUntilComplete(veltra::Api::Instance().Login(u"demo", u"demo123"));
        if (!reply.GetNamedBoolean(u"success", false)) throw std::runtime_error("sign-in failed");
        userId = std::to_string(static_cast<std::int64_t>(veltra::Api::Instance().CurrentUser().GetNamedNumber(u"id")));
        std::atomic<bool> joined{false};
        const auto onEvent = [this](const std::u16string&, const plat::JsonObject&) {
            received.fetch_add(1, std::memory_order_relaxed);
        };
        client->SetCallbacks({onEvent, [&joined](bool connected) { joined = joined || connected; }});
        client->Start();
        if (!plat::test::PumpUntil([&] { return joined.load(); }, 10s))
            throw std::runtime_error("the client never joined");
        client->SetCallbacks({onEvent, nullptr});
    }
};

Joined& SharedJoined()
{
    static Joined shared;  // destroyed at exit, which stops the service
    return shared;
}

void BM_EndToEndFromSocketIoServer(benchmark::State& state)
{
    Joined* joined = &SharedJoined();
    const int burst = static_cast<int>(state.range(0));
    const std::string body =
        R"({"userId":)" + joined->userId +
        R"(,"event":"newMessage","data":{"id":912345,"senderId":10002,"receiverId":10001,"chatType":"private",)"
        R"("content":"今天下午三点在二号会议室开会，记得带上季度报表 📊","messageType":"text","createdAt":"2024-05-01T12:34:56.000Z"},"repeat":)" +
        std::to_string(burst) + "}";
    for (auto _ : state) {
        std::int64_t target = joined->received.load() + burst;
        auto start = std::chrono::steady_clock::now();
        if (joined->service.Control("POST", "/_control/push", body).status != 200) {
            state.SkipWithError("push refused");
            break;
        }
        while (joined->received.load(std::memory_order_relaxed) < target) std::this_thread::yield();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_EndToEndFromSocketIoServer)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The client's own ceiling: the scripted peer writes prepared frames back to
// back, so the server's cost of building events drops out.
void BM_EndToEndFromRawPeer(benchmark::State& state)
{
    Joined& shared = SharedJoined();  // signs in against the local service, then moves over
    static veltra::test::DevService peer("rawpeer.js", "RAWPEER_LISTENING", {});
    static bool moved = [&shared] {
        veltra::SetApiBaseUrlForTesting(peer.BaseUrl());
        std::int64_t before = shared.received.load();
        shared.client->Stop();
        shared.client->Start();
        // The peer's open packet and "40" answer: joined when an event comes through.
        plat::test::PumpUntil(
            [] { return peer.Control("GET", "/_control/state").body.find("\"id\"") != std::string::npos; }, 10s);
        peer.Control("POST", "/_control/send", R"({"frame":"42[\"probe\"]"})");
        return plat::test::PumpUntil([&] { return shared.received.load() > before; }, 10s);
    }();
    if (!moved) {
        state.SkipWithError("the client never joined the peer");
        return;
    }
    const int burst = static_cast<int>(state.range(0));
    plat::JsonObject frame;
    frame.SetNamedValue(u"frame", plat::JsonValue::CreateStringValue(kEventFrame));
    std::string one = frame.GetNamedValue(u"frame").StringifyUtf8();
    std::string body = R"({"frames":[)";
    for (int i = 0; i < burst; ++i) body += (i ? "," : "") + one;
    body += "]}";
    for (auto _ : state) {
        std::int64_t target = shared.received.load() + burst;
        auto start = std::chrono::steady_clock::now();
        peer.Control("POST", "/_control/send", body);
        while (shared.received.load(std::memory_order_relaxed) < target) std::this_thread::yield();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_EndToEndFromRawPeer)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
