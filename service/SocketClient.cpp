#include "service/SocketClient.h"

#include "common/Config.h"
#include "platform/async/Resume.h"
#include "platform/async/ThreadPoolTimer.h"
#include "platform/core/Clock.h"
#include "platform/core/Uri.h"
#include "platform/json/JsonArray.h"
#include "platform/json/JsonValue.h"
#include "service/Api.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace veltra {
namespace {

constexpr std::int32_t kDefaultPingIntervalMs = 25000;
constexpr std::int32_t kDefaultPingTimeoutMs = 20000;

// Closing is best effort everywhere: the generation rule already ignores
// whatever the old socket still reports.
void CloseQuietly(const plat::MessageWebSocket& socket, std::uint16_t code, std::u16string_view reason)
{
    if (!socket) return;
    try {
        socket.Close(code, reason);
    } catch (...) {}
}

// A ping value from the open packet: truncated toward zero; one that does not
// fit in 32 bits counts as too small, so the default takes its place.
std::int32_t PingValue(double number)
{
    double whole = std::trunc(number);
    if (!(whole >= std::numeric_limits<std::int32_t>::min() && whole <= std::numeric_limits<std::int32_t>::max()))
        return 0;
    return static_cast<std::int32_t>(whole);
}

std::chrono::seconds BackoffDelay(std::int32_t attempts)
{
    return std::chrono::seconds(attempts >= 5 ? 30 : std::int64_t{1} << std::max(attempts, 0));
}

}  // namespace

// ---- the owner's face ---------------------------------------------------------

SocketClient::SocketClient() : m_core(std::make_shared<Core>()) {}

SocketClient::~SocketClient()
{
    m_core->Stop();
    // What the owner's callbacks hold goes with the owner; a delivery under way keeps its own copy.
    m_core->SetCallbacks(nullptr);
}

void SocketClient::SetCallbacks(Callbacks callbacks)
{
    m_core->SetCallbacks(std::make_shared<const Callbacks>(std::move(callbacks)));
}

SocketClient::Callbacks SocketClient::GetCallbacks() const
{
    std::shared_ptr<const Callbacks> current = m_core->CurrentCallbacks();
    return current ? *current : Callbacks{};
}

void SocketClient::Start()
{
    m_core->Start();
}

void SocketClient::Stop()
{
    m_core->Stop();
}

void SocketClient::Kick()
{
    m_core->Kick();
}

// ---- lifecycle --------------------------------------------------------------

void SocketClient::Core::SetCallbacks(std::shared_ptr<const Callbacks> callbacks)
{
    std::shared_ptr<const Callbacks> old;
    {
        std::lock_guard lock(m_mutex);
        old = std::exchange(m_callbacks, std::move(callbacks));
    }
    // The old pair goes here, outside the lock, unless a delivery still holds it.
}

std::shared_ptr<const SocketClient::Callbacks> SocketClient::Core::CurrentCallbacks() const
{
    std::lock_guard lock(m_mutex);
    return m_callbacks;
}

void SocketClient::Core::Start()
{
    if (m_running.exchange(true)) return;
    m_attempts = 0;
    Connect();
}

void SocketClient::Core::Stop()
{
    m_running = false;
    ++m_generation;
    plat::MessageWebSocket socket{nullptr};
    {
        std::lock_guard lock(m_mutex);
        socket = m_socket;
    }
    CloseQuietly(socket, 1000, u"client stop");
    std::lock_guard lock(m_mutex);
    m_socket = nullptr;
    m_writer = nullptr;
    m_sendQueue.clear();
}

void SocketClient::Core::Kick()
{
    if (!m_running) {
        Start();
        return;
    }
    plat::MessageWebSocket socket{nullptr};
    std::int64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        socket = m_socket;
        generation = m_generation;
    }
    if (!socket) {
        // A connect or a back-off is under way: a fresh connect supersedes it.
        m_attempts = 0;
        Connect();
        return;
    }
    if (m_lastReceiveMs == 0 || !SilenceExceeded(plat::SteadyNowMs())) return;
    CloseQuietly(socket, 1001, u"kick: stale");
    // The generation of the socket being closed, read before closing it: its
    // close event may already have moved the generation on, and must not
    // make this a second reconnect.
    ScheduleReconnect(generation);
}

void SocketClient::Core::ScheduleReconnect(std::int64_t expectedGeneration)
{
    // Only the one caller that still holds the current generation goes on.
    if (!m_generation.compare_exchange_strong(expectedGeneration, expectedGeneration + 1)) return;
    ReportConnection(false);
    ReconnectAfterDelay(expectedGeneration + 1);
}

void SocketClient::Core::ReconnectAfterDelay(std::int64_t generation)
{
    if (!m_running) return;
    plat::MessageWebSocket givenUp{nullptr};
    {
        std::lock_guard lock(m_mutex);
        // A Kick may already have connected afresh: that socket stays.
        if (m_generation != generation) return;
        givenUp = std::exchange(m_socket, nullptr);
        m_writer = nullptr;
        m_sendQueue.clear();
    }
    // Closed rather than merely released, so that the service ends its side
    // of a connection the client has given up (after a "41", for instance).
    CloseQuietly(givenUp, 1000, u"superseded");
    std::int32_t step = m_attempts;
    plat::ThreadPoolTimer::CreateTimer(
        [self = shared_from_this(), generation](const plat::ThreadPoolTimer&) {
            // A delay overtaken by a newer connect (a Kick) or a Stop does nothing.
            if (self->m_running && self->m_generation == generation) self->Connect();
        },
        BackoffDelay(step));
    // The step counts once its timer is set (unless a connection came
    // meanwhile and started the count again).
    m_attempts.compare_exchange_strong(step, step + 1);
}

plat::fire_and_forget SocketClient::Core::Connect()
{
    const std::shared_ptr<Core> self = shared_from_this();
    const std::int64_t generation = ++m_generation;
    try {
        auto refreshing = Api::Instance().TryRefreshToken();
        co_await refreshing;
    } catch (...) {
        // The connect goes on with whatever token is stored.
    }
    if (!m_running || m_generation != generation) co_return;

    std::u16string token = Api::Instance().AccessToken();
    std::u16string deviceId = Api::Instance().DeviceId();
    if (token.empty()) {
        m_running = false;
        co_return;
    }
    std::u16string url = ToWebSocketUrl(ApiBaseUrl()) + u"/socket.io/?EIO=4&transport=websocket&token=" +
                         plat::Uri::EscapeComponent(token);
    // Reset before any handler exists, so an early open packet's values stay.
    m_pingIntervalMs = kDefaultPingIntervalMs;
    m_pingTimeoutMs = kDefaultPingTimeoutMs;

    plat::MessageWebSocket socket{nullptr};
    bool failed = false;
    try {
        socket = plat::MessageWebSocket();
        socket.Control().MessageType(plat::SocketMessageType::Utf8);
        socket.SetRequestHeader(u"Authorization", u"Bearer " + token);
        socket.SetRequestHeader(u"X-Platform", u"desktop");
        socket.SetRequestHeader(u"X-Device-Id", deviceId);
        // The socket's handlers hold the core weakly: the core holds the socket.
        std::weak_ptr<Core> weak = self;
        socket.MessageReceived([weak, generation](const plat::MessageWebSocket&,
                                                  const plat::MessageWebSocketMessageReceivedEventArgs& args) {
            if (auto core = weak.lock()) core->OnMessageReceived(args, generation);
        });
        socket.Closed([weak, generation](const plat::MessageWebSocket&, const plat::WebSocketClosedEventArgs&) {
            if (auto core = weak.lock()) core->ScheduleReconnect(generation);
        });
        // Operations are awaited as named values: GCC 12 mishandles the
        // lifetime of temporaries built inside a co_await expression.
        auto connecting = socket.ConnectAsync(plat::Uri(url));
        co_await connecting;
        if (!InstallConnection(socket, plat::DataWriter(socket.OutputStream()), generation)) co_return;
        m_attempts = 0;
        m_lastReceiveMs = plat::SteadyNowMs();
        HeartbeatWatchdog(generation);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        CloseQuietly(socket, 1000, u"superseded");
        ScheduleReconnect(generation);
    }
}

bool SocketClient::Core::InstallConnection(const plat::MessageWebSocket& socket, plat::DataWriter writer,
                                     std::int64_t generation)
{
    bool superseded = false, startPump = false;
    plat::MessageWebSocket replaced{nullptr};
    {
        // Tested under the lock, so that a Stop racing with this either
        // finds the socket installed (and closes it) or is seen here.
        std::lock_guard lock(m_mutex);
        if (!m_running || m_generation != generation) {
            superseded = true;
        } else {
            replaced = std::exchange(m_socket, socket);
            m_writer = std::move(writer);
            // Frames that answered a connection superseded before this one
            // (a start and a kick at once) are not this connection's: a second
            // "40" would make the service drop it.
            std::erase_if(m_sendQueue, [generation](const auto& queued) { return queued.first != generation; });
            if (!m_sendQueue.empty() && !m_sending) m_sending = startPump = true;
        }
    }
    if (superseded) {
        CloseQuietly(socket, 1000, u"superseded");
        return false;
    }
    // An older socket still installed is no longer heard: the service
    // must not keep it either.
    CloseQuietly(replaced, 1000, u"superseded");
    if (startPump) PumpSendQueue();
    return true;
}

plat::fire_and_forget SocketClient::Core::HeartbeatWatchdog(std::int64_t generation)
{
    const std::shared_ptr<Core> self = shared_from_this();
    for (;;) {
        plat::resume_after wait{std::chrono::milliseconds(WatchdogPeriodMs())};
        co_await wait;
        if (!m_running || m_generation != generation) co_return;
        if (m_lastReceiveMs == 0 || !SilenceExceeded(plat::SteadyNowMs())) continue;
        plat::MessageWebSocket socket{nullptr};
        {
            std::lock_guard lock(m_mutex);
            socket = m_socket;
        }
        CloseQuietly(socket, 1001, u"heartbeat timeout");
        ScheduleReconnect(generation);
        co_return;
    }
}

bool SocketClient::Core::SilenceExceeded(std::int64_t nowMs) const
{
    std::int64_t limit = std::int64_t{m_pingIntervalMs} + m_pingTimeoutMs + 8000;
    return nowMs - m_lastReceiveMs > limit;
}

std::int64_t SocketClient::Core::WatchdogPeriodMs() const
{
    // The sum wraps as a 32-bit value would, then halves toward zero.
    auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_pingIntervalMs.load()) +
                                         static_cast<std::uint32_t>(m_pingTimeoutMs.load()));
    return std::max<std::int64_t>(5000, sum / 2);
}

std::u16string SocketClient::Core::ToWebSocketUrl(std::u16string_view url)
{
    if (url.size() >= 5 && url.starts_with(u"https")) return u"wss" + std::u16string(url.substr(5));
    if (url.size() >= 4 && url.starts_with(u"http")) return u"ws" + std::u16string(url.substr(4));
    return std::u16string(url);
}

// ---- packets ----------------------------------------------------------------

void SocketClient::Core::OnMessageReceived(const plat::MessageWebSocketMessageReceivedEventArgs& args,
                                           std::int64_t generation)
{
    try {
        // A socket that is no longer current must not deliver anything, or a
        // replaced connection could hand over events twice.
        if (m_generation != generation) return;
        plat::DataReader reader = args.GetDataReader();
        reader.UnicodeEncoding(plat::UnicodeEncoding::Utf8);
        std::uint32_t length = reader.UnconsumedBufferLength();
        if (length == 0) return;
        m_lastReceiveMs = plat::SteadyNowMs();
        HandlePacket(reader.ReadString(length), generation);
    } catch (...) {
        // A malformed frame or a failing callback leaves the connection alone.
    }
}

void SocketClient::Core::HandlePacket(std::u16string_view frame, std::int64_t generation)
{
    if (frame.empty()) return;
    switch (frame[0]) {
    case u'0':
        ReadPingValues(frame.substr(1));
        Send(u"40", generation);
        return;
    case u'2': Send(u"3", generation); return;
    case u'4':
        if (frame.size() < 2) return;
        if (frame[1] == u'0') {
            ReportConnection(true);
        } else if (frame[1] == u'1') {
            ScheduleReconnect(generation);
        } else if (frame[1] == u'2') {
            DeliverEvent(frame);
        }
        return;
    default: return;
    }
}

void SocketClient::Core::ReadPingValues(std::u16string_view payload)
{
    if (payload.empty()) return;
    plat::JsonObject open{nullptr};
    if (!plat::JsonObject::TryParse(payload, open)) return;
    auto read = [&open](std::u16string_view key, std::atomic<std::int32_t>& field) {
        plat::JsonValue value = open.TryLookup(key);
        if (value && value.ValueType() == plat::JsonValueType::Number) field = PingValue(value.GetNumber());
    };
    read(u"pingInterval", m_pingIntervalMs);
    read(u"pingTimeout", m_pingTimeoutMs);
    if (m_pingIntervalMs < 1000) m_pingIntervalMs = kDefaultPingIntervalMs;
    if (m_pingTimeoutMs < 1000) m_pingTimeoutMs = kDefaultPingTimeoutMs;
}

void SocketClient::Core::DeliverEvent(std::u16string_view frame)
{
    // Whatever stands before the array (a namespace, an acknowledgement id)
    // is skipped and never answered.
    std::size_t open = frame.find(u'[');
    if (open == std::u16string_view::npos) return;
    plat::JsonArray items{nullptr};
    if (!plat::JsonArray::TryParse(frame.substr(open), items) || items.Size() == 0) return;
    plat::JsonValue first = items.GetAt(0);
    if (first.ValueType() != plat::JsonValueType::String) return;
    std::u16string name = first.GetString();
    if (name.empty()) return;
    plat::JsonObject data{nullptr};
    if (items.Size() >= 2) {
        plat::JsonValue second = items.GetAt(1);
        if (second.ValueType() == plat::JsonValueType::Object) data = second.GetObject();
    }
    if (!data) data = plat::JsonObject();
    // Called on a copy taken under the lock: the owner may replace the pair meanwhile.
    std::shared_ptr<const Callbacks> callbacks = CurrentCallbacks();
    if (callbacks && callbacks->onEvent) callbacks->onEvent(name, data);
}

void SocketClient::Core::ReportConnection(bool connected)
{
    std::shared_ptr<const Callbacks> callbacks = CurrentCallbacks();
    if (callbacks && callbacks->onConnectionChanged) callbacks->onConnectionChanged(connected);
}

// ---- sending ----------------------------------------------------------------

void SocketClient::Core::Send(std::u16string frame, std::int64_t generation)
{
    bool startPump = false;
    {
        std::lock_guard lock(m_mutex);
        // Tested under the lock that installs connections: an answer to a
        // connection superseded meanwhile never goes out on the next one.
        if (generation != m_generation) return;
        m_sendQueue.emplace_back(generation, std::move(frame));
        if (!m_sending) m_sending = startPump = true;
    }
    if (startPump) PumpSendQueue();
}

plat::fire_and_forget SocketClient::Core::PumpSendQueue()
{
    // Held across each store: the client may go while one waits.
    const std::shared_ptr<Core> self = shared_from_this();
    for (;;) {
        std::u16string frame;
        plat::DataWriter writer{nullptr};
        {
            std::lock_guard lock(m_mutex);
            if (m_sendQueue.empty() || !m_writer) {
                m_sending = false;
                co_return;
            }
            frame = std::move(m_sendQueue.front().second);
            m_sendQueue.pop_front();
            writer = m_writer;
        }
        try {
            writer.WriteString(frame);
            auto storing = writer.StoreAsync();
            co_await storing;
        } catch (...) {
            // That frame is lost; a broken connection is the watchdog's business.
        }
    }
}

}  // namespace veltra
