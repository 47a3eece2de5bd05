#pragma once
// The realtime channel: one WebSocket to the service speaking socket.io over
// engine.io 4. The client only listens: it answers the open packet with "40"
// and every ping with "3", and hands each pushed event to the owner's event
// callback. It keeps the connection alive by itself (heartbeat watchdog,
// reconnect with back-off) until Stop.
//
// The owner sets the callbacks and calls Start; Start, Stop and Kick run on
// the UI thread. The callbacks run on thread-pool threads (onConnectionChanged
// (false) also on the thread that gives a connection up) and must hand their
// work to the UI thread.
//
// The client's state lives in a shared core that each of its tasks holds
// while it runs: a client may be destroyed while a send, a connect or a
// back-off waits, and those then end as after a Stop.
#include "platform/async/FireAndForget.h"
#include "platform/json/JsonObject.h"
#include "platform/net/WebSocket.h"
#include "platform/net/WebSocketStreams.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace veltra {

class SocketClient {
public:
    struct Callbacks {
        // Every socket.io event: its name and its data (an empty object when
        // the frame carries no object).
        std::function<void(const std::u16string& name, const plat::JsonObject& data)> onEvent;
        // true: the service confirmed the namespace; false: the connection was
        // given up and a reconnect is scheduled.
        std::function<void(bool connected)> onConnectionChanged;
    };

    SocketClient();
    // Stops the client; tasks still under way keep the core alive and end quietly.
    ~SocketClient();
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    // Replaces both callbacks at once, at any time: a frame being delivered
    // meanwhile finishes with the pair it took, which lives until then.
    void SetCallbacks(Callbacks callbacks);
    Callbacks GetCallbacks() const;

    void Start();
    void Stop();
    void Kick();

private:
    friend class SocketClientTestPeer;
    class Core;
    std::shared_ptr<Core> m_core;
};

// The client's state and work. Every task that waits (connect, send pump,
// watchdog, back-off) and every handler of a socket holds the core, so none
// of them outlives what it touches.
class SocketClient::Core : public std::enable_shared_from_this<Core> {
public:
    void SetCallbacks(std::shared_ptr<const Callbacks> callbacks);
    std::shared_ptr<const Callbacks> CurrentCallbacks() const;

    void Start();
    void Stop();
    void Kick();

    void ScheduleReconnect(std::int64_t expectedGeneration);
    // Waits out the back-off on a timer, then connects unless the generation
    // it was scheduled for has moved on meanwhile.
    void ReconnectAfterDelay(std::int64_t generation);
    plat::fire_and_forget Connect();
    // Makes a fresh connection the client's own, with its writer, and sends
    // the frames that waited for it; a connection superseded meanwhile (by a
    // Stop or a newer connect) is closed instead. Returns whether it was
    // installed.
    bool InstallConnection(const plat::MessageWebSocket& socket, plat::DataWriter writer, std::int64_t generation);
    plat::fire_and_forget HeartbeatWatchdog(std::int64_t generation);
    static std::u16string ToWebSocketUrl(std::u16string_view url);

    void OnMessageReceived(const plat::MessageWebSocketMessageReceivedEventArgs& args, std::int64_t generation);
    // `generation`: the connection the frame came on; what it answers goes on that one only.
    void HandlePacket(std::u16string_view frame, std::int64_t generation);
    void ReadPingValues(std::u16string_view payload);
    void DeliverEvent(std::u16string_view frame);
    void ReportConnection(bool connected);
    // Queues a frame for the connection of `generation`; nothing once that
    // connection is no longer current.
    void Send(std::u16string frame, std::int64_t generation);
    plat::fire_and_forget PumpSendQueue();

    bool SilenceExceeded(std::int64_t nowMs) const;
    std::int64_t WatchdogPeriodMs() const;

    plat::MessageWebSocket m_socket{nullptr};
    plat::DataWriter m_writer{nullptr};
    std::atomic<bool> m_running{false};
    // Back-off steps taken since the last connection; a step counts once its
    // timer is set.
    std::atomic<std::int32_t> m_attempts{0};
    std::atomic<std::int64_t> m_lastReceiveMs{0};
    std::atomic<std::int64_t> m_generation{0};
    std::atomic<std::int32_t> m_pingIntervalMs{25000};
    std::atomic<std::int32_t> m_pingTimeoutMs{20000};
    mutable std::mutex m_mutex;
    // Read under the lock and called outside it; replaced whole, never changed.
    std::shared_ptr<const Callbacks> m_callbacks;
    // Each frame with the generation of the connection it belongs to.
    std::deque<std::pair<std::int64_t, std::u16string>> m_sendQueue;
    bool m_sending = false;
};

}  // namespace veltra
