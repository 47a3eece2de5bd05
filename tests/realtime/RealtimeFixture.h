#pragma once
// Shared pieces of the realtime client's tests: a view into the client's
// private state, a recording client, a fake output stream, and a fixture with
// a fresh sign-in state and virtual time.
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "platform/net/WebSocketStreams.h"
#include "service/SocketClient.h"
#include "tests/service/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veltra {

// The client's private state, for tests.
class SocketClientTestPeer {
public:
    explicit SocketClientTestPeer(SocketClient& client) : m_core(*client.m_core) {}

    // As the current connection's frame.
    void HandlePacket(std::u16string_view frame) { m_core.HandlePacket(frame, m_core.m_generation); }
    // As a frame of the connection of `generation`.
    void HandlePacket(std::u16string_view frame, std::int64_t generation) { m_core.HandlePacket(frame, generation); }
    // A newer connect begins, as a Kick's does while one is under way.
    void BeginNewerConnect() { ++m_core.m_generation; }
    static std::u16string ToWebSocketUrl(std::u16string_view url) { return SocketClient::Core::ToWebSocketUrl(url); }

    bool Running() const { return m_core.m_running; }
    std::int32_t Attempts() const { return m_core.m_attempts; }
    std::int64_t Generation() const { return m_core.m_generation; }
    std::int64_t LastReceiveMs() const { return m_core.m_lastReceiveMs; }
    std::int32_t PingIntervalMs() const { return m_core.m_pingIntervalMs; }
    std::int32_t PingTimeoutMs() const { return m_core.m_pingTimeoutMs; }
    void SetPingValues(std::int32_t interval, std::int32_t timeout)
    {
        m_core.m_pingIntervalMs = interval;
        m_core.m_pingTimeoutMs = timeout;
    }
    bool HasSocket()
    {
        std::lock_guard lock(m_core.m_mutex);
        return static_cast<bool>(m_core.m_socket);
    }
    std::size_t QueuedFrames()
    {
        std::lock_guard lock(m_core.m_mutex);
        return m_core.m_sendQueue.size();
    }
    // Installs a writer (over no socket) through Connect's own step, as for a
    // connect of the current generation that just completed; returns whether
    // it was installed.
    bool InstallWriter(plat::DataWriter writer)
    {
        m_core.m_running = true;
        return m_core.InstallConnection(plat::MessageWebSocket{nullptr}, std::move(writer), m_core.m_generation);
    }

private:
    SocketClient::Core& m_core;
};

namespace test {

// What a client's callbacks were told. The callbacks share it: a delivery
// that took them may still run on the pool after the client is gone.
struct Record {
    std::mutex mutex;
    std::vector<std::pair<std::u16string, std::string>> events;  // name, data as JSON
    std::vector<bool> changes;
};

// A client whose callbacks record what they are told.
struct RecordingClient {
    std::shared_ptr<Record> record = std::make_shared<Record>();
    SocketClient client;
    SocketClientTestPeer peer{client};

    RecordingClient() { client.SetCallbacks(Recording(record)); }

    static SocketClient::Callbacks Recording(const std::shared_ptr<Record>& record)
    {
        return {[record](const std::u16string& name, const plat::JsonObject& data) {
                    std::lock_guard lock(record->mutex);
                    record->events.emplace_back(name, data.StringifyUtf8());
                },
                [record](bool connected) {
                    std::lock_guard lock(record->mutex);
                    record->changes.push_back(connected);
                }};
    }

    std::vector<std::pair<std::u16string, std::string>> Events()
    {
        std::lock_guard lock(record->mutex);
        return record->events;
    }
    std::size_t EventCount()
    {
        std::lock_guard lock(record->mutex);
        return record->events.size();
    }
    int Count(bool connected)
    {
        std::lock_guard lock(record->mutex);
        return static_cast<int>(std::count(record->changes.begin(), record->changes.end(), connected));
    }
    void Clear()
    {
        std::lock_guard lock(record->mutex);
        record->events.clear();
        record->changes.clear();
    }
};

// Where a DataWriter over it stores: it keeps each message, and fails the
// stores whose index is listed.
class FakeSink : public plat::detail::OutputSink {
public:
    explicit FakeSink(std::vector<int> failing = {}) : m_failing(std::move(failing)) {}
    void Store(std::string bytes, Done done) override
    {
        int index;
        {
            std::lock_guard lock(m_mutex);
            index = m_stores++;
            if (std::find(m_failing.begin(), m_failing.end(), index) == m_failing.end())
                m_messages.push_back(std::move(bytes));
        }
        bool fail = std::find(m_failing.begin(), m_failing.end(), index) != m_failing.end();
        done(fail ? std::make_exception_ptr(std::runtime_error("store failed")) : nullptr);
    }
    std::vector<std::string> Messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_failing;
    std::vector<std::string> m_messages;
    int m_stores = 0;
};

// A sink whose stores wait until the test releases them.
class HeldSink : public plat::detail::OutputSink {
public:
    void Store(std::string, Done done) override
    {
        std::lock_guard lock(m_mutex);
        ++m_stores;
        m_held.push_back(std::move(done));
    }
    // Completes every waiting store, outside the lock: a completion may store again.
    void Release()
    {
        std::vector<Done> held;
        {
            std::lock_guard lock(m_mutex);
            held.swap(m_held);
        }
        for (Done& done : held) done(nullptr);
    }
    std::size_t Held()
    {
        std::lock_guard lock(m_mutex);
        return m_held.size();
    }
    int Stores()
    {
        std::lock_guard lock(m_mutex);
        return m_stores;
    }

private:
    std::mutex m_mutex;
    std::vector<Done> m_held;
    int m_stores = 0;
};

// Fresh sign-in state (ServiceTest) and virtual time: the client's watchdog
// and back-off only move when a test advances the clock; the network runs in
// real time and every wait for it is bounded.
class RealtimeTest : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        plat::VirtualTime::Install();
    }
    void TearDown() override
    {
        // Freed while their tasks may still wait: those hold what they touch.
        m_clients.clear();
        plat::VirtualTime::Uninstall();
        ServiceTest::TearDown();
    }

    RecordingClient& NewClient() { return *m_clients.emplace_back(std::make_unique<RecordingClient>()); }

    // Pumps the UI thread (where Start and Kick run and Connect resumes)
    // until `done`, within a real-time limit. The limit is generous: a
    // megabyte message under a sanitizer on a loaded machine takes seconds,
    // and a wait ends as soon as its condition holds.
    static bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return plat::test::PumpUntil(done, limit);
    }
    // Lets in-flight network work settle: checks that `stays` holds for a while.
    static bool Stays(const std::function<bool()>& stays,
                      std::chrono::milliseconds span = std::chrono::milliseconds(150))
    {
        return !plat::test::PumpUntil([&] { return !stays(); }, span);
    }
    // Advances virtual time from the UI thread, then lets the pool settle.
    // It settles first too: the client reports a lost connection before it
    // schedules the reconnect, and a timer scheduled after the advance would
    // fall due that much later.
    static void Advance(std::chrono::milliseconds by)
    {
        plat::test::PumpUiFor(std::chrono::milliseconds(20));
        plat::VirtualTime::Advance(by);
        plat::test::PumpUiFor(std::chrono::milliseconds(20));
    }

    std::vector<std::unique_ptr<RecordingClient>> m_clients;
};

}  // namespace test
}  // namespace veltra
