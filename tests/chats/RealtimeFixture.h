#pragma once
// The window signed in with its realtime client live against the local
// service: events are pushed through the service's control door and each push
// is waited for until the window has handled it.
#include <atomic>
#include <memory>
#include <string>

#include "notify/Notif.h"
#include "platform/async/DispatcherQueue.h"
#include "tests/chats/OpenChatFixture.h"

namespace veltra::test {

class RealtimeFixture : public OpenChatFixture {
protected:
    // Signs in quietly, then starts the realtime client with counters behind
    // its two callbacks (connects and drops): each counts once the window has
    // run what it posted.
    MainWindow& SignInLive()
    {
        MainWindow& w = SignInQuietly();
        auto handled = m_handled;
        auto connects = m_connects;
        auto drops = m_drops;
        plat::DispatcherQueue queue = plat::DispatcherQueue::GetForCurrentThread();
        veltra::SocketClient::Callbacks window = w.m_socketClient.GetCallbacks();
        w.m_socketClient.SetCallbacks(
            {[onEvent = window.onEvent, queue, handled](const std::u16string& name, const plat::JsonObject& data) {
                 onEvent(name, data);
                 queue.TryEnqueue([handled] { ++*handled; });
             },
             [onConnection = window.onConnectionChanged, queue, connects, drops](bool connected) {
                 onConnection(connected);
                 queue.TryEnqueue([counter = connected ? connects : drops] { ++*counter; });
             }});
        w.m_socketClient.Start();
        EXPECT_TRUE(PumpUntil([&] { return *m_connects == 1 && !w.m_resyncRunning; }));
        return w;
    }

    // Emits the event to demo (named and keyed by the service's event style)
    // and waits until the window has handled it.
    void Push(const std::string& event, const std::string& data)
    {
        const int before = *m_handled;
        m_svc->Control("POST", "/_control/push",
                       R"({"userId":10001,"styled":true,"event":")" + event + R"(","data":)" + data + "}");
        ASSERT_TRUE(PumpUntil([&] { return *m_handled > before && Settled(); })) << event << " " << data;
    }

    // A message stored and pushed as if `from` sent it to demo.
    void SendAs(std::int64_t from, const std::string& fields)
    {
        const int before = *m_handled;
        m_svc->Control("POST", "/_control/send-message", R"({"fromId":)" + std::to_string(from) + "," + fields + "}");
        ASSERT_TRUE(PumpUntil([&] { return *m_handled > before && Settled(); }));
    }

    // No realtime work waits for a later slice.
    bool Settled() { return W().m_realtimeBacklog.empty() && !W().m_realtimeSliceQueued; }

    void EventStyle(const std::string& json) { m_svc->Control("POST", "/_control/event-style", json); }

    // The chat of that target open, its history in.
    int OpenLoaded(std::int64_t targetId, bool group = false)
    {
        MainWindow& w = W();
        const int i = w.FindConv(targetId, group);
        w.OpenConversation(i);
        EXPECT_TRUE(PumpUntil([&] { return w.m_convs[i].historyLoaded; }));
        return i;
    }

    static int Toasts() { return veltra::Notif::Instance().ToastsRequested(); }

    std::shared_ptr<std::atomic<int>> m_handled = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> m_connects = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> m_drops = std::make_shared<std::atomic<int>>(0);
};

}  // namespace veltra::test
