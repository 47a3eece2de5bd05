#pragma once
// The realtime channel: one WebSocket to the service speaking socket.io over
// engine.io 4. The client only listens: it answers the open packet with "40"
// and every ping with "3", and hands each pushed event to m_onEvent. It keeps
// the connection alive by itself (heartbeat watchdog, reconnect with back-off)
// until Stop.
//
// The owner sets the two callbacks while the client is stopped, then calls
// Start; Start, Stop and Kick run on the UI thread. The callbacks run on
// thread-pool threads (m_onConnectionChanged(false) also on the thread that
// gives a connection up) and must hand their work to the UI thread.
//
// The client's tasks refer to it without owning it: it must live as long as
// the process (the window holds it).
#include "platform/async/FireAndForget.h"
#include "platform/json/JsonObject.h"
#include "platform/net/WebSocket.h"
#include "platform/net/WebSocketStreams.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace veltra {

class SocketClient {
public:
    // Every socket.io event: its name and its data (an empty object when the
    // frame carries no object).
    std::function<void(const std::u16string& name, const plat::JsonObject& data)> m_onEvent;
    // true: the service confirmed the namespace; false: the connection was
    // given up and a reconnect is scheduled.
    std::function<void(bool connected)> m_onConnectionChanged;

    void Start();
    void Stop();
    void Kick();

private:
    friend class SocketClientTestPeer;

    void ScheduleReconnect(std::int64_t expectedGeneration);
    // Waits out the back-off, then connects unless the generation it was
    // scheduled for has moved on meanwhile.
    plat::fire_and_forget ReconnectAfterDelay(std::int64_t generation);
    plat::fire_and_forget Connect();
    // Makes a fresh connection the client's own, with its writer, and sends
    // the frames that waited for it; a connection superseded meanwhile (by a
    // Stop or a newer connect) is closed instead. Returns whether it was
    // installed.
    bool InstallConnection(const plat::MessageWebSocket& socket, plat::DataWriter writer, std::int64_t generation);
    plat::fire_and_forget HeartbeatWatchdog(std::int64_t generation);
    static std::u16string ToWebSocketUrl(std::u16string_view url);

    void OnMessageReceived(const plat::MessageWebSocket& sender,
                           const plat::MessageWebSocketMessageReceivedEventArgs& args, std::int64_t generation);
    // `generation`: the connection the frame came on; what it answers goes on that one only.
    void HandlePacket(std::u16string_view frame, std::int64_t generation);
    void ReadPingValues(std::u16string_view payload);
    void DeliverEvent(std::u16string_view frame);
    // Queues a frame for the connection of `generation`; nothing once that
    // connection is no longer current.
    void Send(std::u16string frame, std::int64_t generation);
    plat::fire_and_forget PumpSendQueue();

    bool SilenceExceeded(std::int64_t nowMs) const;
    std::int64_t WatchdogPeriodMs() const;

    plat::MessageWebSocket m_socket{nullptr};
    plat::DataWriter m_writer{nullptr};
    std::atomic<bool> m_running{false};
    std::atomic<std::int32_t> m_attempts{0};
    std::atomic<std::int64_t> m_lastReceiveMs{0};
    std::atomic<std::int64_t> m_generation{0};
    std::atomic<std::int32_t> m_pingIntervalMs{25000};
    std::atomic<std::int32_t> m_pingTimeoutMs{20000};
    std::mutex m_mutex;
    // Each frame with the generation of the connection it belongs to.
    std::deque<std::pair<std::int64_t, std::u16string>> m_sendQueue;
    bool m_sending = false;
};

}  // namespace veltra
