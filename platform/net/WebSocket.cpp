/*
 * Connects a client WebSocket through Qt and hands its messages and its end to handlers. State
 * shared between threads sits in WebSocketImpl under one mutex, while the QWebSocket itself is
 * touched on the WebSocket thread, so connect, send, close and limit changes are posted there.
 * Qt's signals come back on that thread, move the phase on and queue events, which a pool task
 * takes off in order to call the handlers. A connect suspends its coroutine until the phase
 * becomes Open or Closed, then continues it on the pool. Headers must be set before connecting,
 * and sends succeed only while the phase is Open.
 */
#include "platform/net/WebSocket.h"

#include "platform/async/ThreadPool.h"
#include "platform/async/ThreadPoolTimer.h"
#include "platform/async/UnhandledException.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/net/WebSocketThread.h"
#include "platform/qt/QtText.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <QWebSocket>

#include <chrono>
#include <coroutine>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace plat::detail {
namespace {

using qt::FromQString;
using qt::ToQString;

// The error text in LimitHandshake spells out 60 seconds, so change the two together.
constexpr std::chrono::seconds kHandshakeLimit{60};

// Handler lists are copied on change, so that raising an event takes no copy.
template <class Handler>
class HandlerList {
public:
    using List = std::vector<std::pair<std::int64_t, Handler>>;

    // Builds a new list and swaps it in, so a snapshot that Drain is still walking keeps its old
    // entries. The list does no locking itself: callers hold the impl's mutex.
    EventToken Add(Handler handler, std::int64_t token)
    {
        auto next = std::make_shared<List>(m_list ? *m_list : List{});
        next->emplace_back(token, std::move(handler));
        m_list = std::move(next);
        return EventToken{token};
    }
    // A token that is not in the list changes nothing. A handler removed while an event is being
    // delivered can still get that event, because Drain walks the snapshot it took before.
    void Remove(EventToken token)
    {
        if (!m_list) return;
        auto next = std::make_shared<List>(*m_list);
        std::erase_if(*next, [&](const auto& entry) { return entry.first == token.value; });
        m_list = std::move(next);
    }
    // Null until the first Add, which is why Drain tests the pointer before looping. After the
    // last Remove it is an empty list, not null.
    std::shared_ptr<const List> Snapshot() const { return m_list; }

private:
    std::shared_ptr<const List> m_list;
};

// Accepts the characters HTTP allows in a header name, all of them ASCII: u"X-Id" passes, while
// u"X Id", u"X:Id" and the empty name fail.
bool IsHeaderToken(std::u16string_view name)
{
    if (name.empty()) return false;
    for (char16_t c : name) {
        bool alnum = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!alnum && std::u16string_view(u"!#$%&'*+-.^_`|~").find(c) == std::u16string_view::npos) return false;
    }
    return true;
}

}  // namespace

// Owned through shared_ptr: posted work that must finish holds a strong reference, while signals
// and the handshake timer hold weak ones. An open connection therefore does not keep its own impl
// alive, and dropping the last owner aborts it without a Closed event.
struct WebSocketImpl final : OutputSink, std::enable_shared_from_this<WebSocketImpl> {
    // Moves forward only: Idle, Connecting, Open, Closed, with shortcuts to Closed from Idle
    // (Close) and from Connecting (a failed attempt). Nothing leaves Closed, so one impl connects
    // at most once.
    enum class Phase { Idle, Connecting, Open, Closed };

    // One received message, or the end of the connection.
    struct Event {
        // Copies the bytes, since the event outlives the Qt buffer that the signal handler was
        // given.
        static Event Message(SocketMessageType type, const char* data, std::size_t size)
        {
            Event event;
            event.type = type;
            event.bytes.assign(data, size);
            return event;
        }
        bool isClose = false;
        SocketMessageType type = SocketMessageType::Binary;
        std::string bytes;
        std::uint16_t code = 0;
        std::u16string reason;
    };

    std::mutex mutex;  // guards everything below but `socket`
    Phase phase = Phase::Idle;
    SocketMessageType messageType = SocketMessageType::Binary;
    std::uint32_t maxMessageSize = MessageWebSocketControl::kDefaultMaxMessageSize;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    // Shared by both handler lists, so a token from one never matches an entry in the other.
    std::int64_t nextToken = 1;
    HandlerList<MessageWebSocket::MessageReceivedHandler> onMessage;
    HandlerList<MessageWebSocket::ClosedHandler> onClosed;
    // Set while a connect is pending. Whoever ends the attempt takes it with std::exchange under
    // the mutex, so the coroutine is resumed once even when success, timeout and Close compete.
    std::coroutine_handle<> connectWaiter;
    // Empty means the attempt did not fail; EndConnect relies on that.
    std::u16string connectError;
    std::deque<Event> pending;
    // True while a Drain task is queued or running. It keeps a second one from starting, which
    // would let two pool threads deliver events out of order.
    bool draining = false;

    QWebSocket* socket = nullptr;  // created, used and deleted on the WebSocket thread only
    bool closing = false;  // WebSocket thread: a close handshake began (either side)

    // The posted work captures the raw pointer because the impl is gone by the time it runs.
    // Signals are disconnected before abort so that the dying socket calls nothing, and
    // deleteLater leaves the deletion to the thread the socket lives on.
    ~WebSocketImpl() override
    {
        if (QWebSocket* doomed = socket) {
            RunOnWebSocketThread([doomed] {
                QObject::disconnect(doomed, nullptr, nullptr, nullptr);
                doomed->abort();
                doomed->deleteLater();
            });
        }
    }

    // ---- connecting (WebSocket thread unless said otherwise) ----------------

    // Caller's thread: claims the socket for one connect and posts the work.
    void BeginConnect(QUrl url, std::coroutine_handle<> waiter)
    {
        std::vector<std::pair<QByteArray, QByteArray>> requestHeaders;
        {
            std::lock_guard lock(mutex);
            if (phase != Phase::Idle)
                throw PlatformError(u"MessageWebSocket: ConnectAsync was already called on this socket");
            phase = Phase::Connecting;
            connectWaiter = waiter;
            requestHeaders = headers;
        }
        RunOnWebSocketThread([self = shared_from_this(), url = std::move(url),
                              requestHeaders = std::move(requestHeaders)] { self->Open(url, requestHeaders); });
    }

    void Open(const QUrl& url, const std::vector<std::pair<QByteArray, QByteArray>>& requestHeaders)
    {
        {
            std::lock_guard lock(mutex);
            // This happens when Close falls between the phase change in BeginConnect and its post:
            // the work of Close runs first, finds no socket and fails the connect.
            if (phase != Phase::Connecting) return;  // closed before the thread got here; Close has failed the connect
        }
        socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, &WebSocketParent());
        ApplyMessageLimit();
        // Capturing a shared_ptr in the connections would form a cycle, the impl owning the socket
        // and the socket's connections owning the impl, and the destructor would never run.
        std::weak_ptr<WebSocketImpl> weak = weak_from_this();
        auto bind = [weak](auto member) {
            return [weak, member](auto&&... args) {
                if (auto self = weak.lock()) ((*self).*member)(std::forward<decltype(args)>(args)...);
            };
        };
        QObject::connect(socket, &QWebSocket::connected, socket, bind(&WebSocketImpl::OnConnected));
        QObject::connect(socket, &QWebSocket::disconnected, socket, bind(&WebSocketImpl::OnDisconnected));
        QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), socket,
                         bind(&WebSocketImpl::OnError));
        QObject::connect(socket, &QWebSocket::aboutToClose, socket, [weak] {
            if (auto self = weak.lock()) self->OnAboutToClose();
        });
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, bind(&WebSocketImpl::OnText));
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, bind(&WebSocketImpl::OnBinary));
        QNetworkRequest request(url);
        // setRawHeader replaces an earlier value of the same name, so when a header was set twice
        // the last one is sent.
        for (const auto& [name, value] : requestHeaders) request.setRawHeader(name, value);
        socket->open(request);
        LimitHandshake();
    }

    // A server that accepts the connection and never answers the handshake
    // would hold the connect forever: give it up after a minute, as the HTTP
    // stack gives up a request that makes no progress.
    void LimitHandshake()
    {
        std::weak_ptr<WebSocketImpl> weak = weak_from_this();
        // The timer is not cancelled on success: when it fires, the phase is no longer Connecting
        // and it does nothing. It fires away from the WebSocket thread, so the work is posted
        // there, where the socket may be aborted.
        ThreadPoolTimer::CreateTimer(
            [weak](const ThreadPoolTimer&) {
                RunOnWebSocketThread([weak] {
                    auto self = weak.lock();
                    if (!self) return;
                    {
                        std::lock_guard lock(self->mutex);
                        if (self->phase != Phase::Connecting) return;
                        // Recorded before the abort, so the caller reads about the timeout and not
                        // about the disconnect that the abort causes.
                        self->FailConnectLocked(u"the handshake did not complete within 60 seconds");
                    }
                    if (self->socket) self->socket->abort();
                });
            },
            kHandshakeLimit);
    }

    void OnConnected()
    {
        std::coroutine_handle<> waiter;
        {
            std::lock_guard lock(mutex);
            // The attempt may already have been failed, by the timer for instance; its waiter is
            // then gone and the phase must stay Closed.
            if (phase != Phase::Connecting) return;
            phase = Phase::Open;
            waiter = std::exchange(connectWaiter, nullptr);
        }
        Resume(waiter);
    }

    // A handshake refused with an HTTP error leaves Qt waiting on a
    // connection the server may keep open: give the attempt up at once.
    void OnError(QAbstractSocket::SocketError)
    {
        {
            std::lock_guard lock(mutex);
            if (phase != Phase::Connecting) return;
            FailConnectLocked(FromQString(socket->errorString()));
        }
        // Called after the lock is released: abort can emit disconnected at once, and
        // OnDisconnected takes the same non-recursive mutex.
        socket->abort();
    }

    // Ends a pending connect with an error, or an open connection with one close event. In phase
    // Closed it does nothing, so a failed connect is reported by its exception and raises no
    // Closed event.
    void OnDisconnected()
    {
        std::lock_guard lock(mutex);
        if (phase == Phase::Connecting) {
            QString error = socket->errorString();
            // The substitute text keeps connectError from being empty, which EndConnect would take
            // for no failure.
            FailConnectLocked(error.isEmpty() ? u"the connection closed during the handshake" : FromQString(error));
        } else if (phase == Phase::Open) {
            phase = Phase::Closed;
            // A connection lost without a close handshake is 1006, as the
            // WebSocket standard names it; Qt would report 1000.
            Event event;
            event.isClose = true;
            // The closing flag tells the two ends apart: a network drop gives 1006 with no reason,
            // while a peer that closes with 1001 gives 1001 and its reason.
            event.code = closing ? static_cast<std::uint16_t>(socket->closeCode()) : 1006;
            event.reason = closing ? FromQString(socket->closeReason()) : std::u16string();
            EnqueueLocked(std::move(event));
        }
    }

    // Any thread, under the mutex. The waiter learns of it in EndConnect.
    void FailConnectLocked(std::u16string error)
    {
        if (phase != Phase::Connecting) return;
        phase = Phase::Closed;
        connectError = std::move(error);
        Resume(std::exchange(connectWaiter, nullptr));
    }

    // The connecting coroutine continues on the pool, never on the socket thread.
    static void Resume(std::coroutine_handle<> waiter)
    {
        if (waiter) ThreadPool::Run([waiter] { waiter.resume(); });
    }

    // Runs in the resumed coroutine. If the connection opened and was lost again before this
    // point, the phase is Closed but connectError is empty: the connect succeeds and the Closed
    // event tells of the loss.
    void EndConnect()
    {
        std::lock_guard lock(mutex);
        if (phase != Phase::Open && !connectError.empty())
            throw PlatformError(u"WebSocket connection failed: " + connectError);
    }

    // ---- the incoming limit (WebSocket thread) ---------------------------------

    // Qt refuses a frame as soon as its header announces more than the
    // limit, and a message as soon as its frames add up to more.
    void ApplyMessageLimit()
    {
        std::uint32_t limit;
        {
            std::lock_guard lock(mutex);
            limit = maxMessageSize;
        }
        socket->setMaxAllowedIncomingFrameSize(limit);
        socket->setMaxAllowedIncomingMessageSize(limit);
    }

    // Qt answers an oversized message with a close handshake and waits for
    // the peer's answer: a peer that never answers, and goes on sending,
    // would hold the connection. Drop it at once instead; the reconnect is
    // the owner's, as after any drop.
    void OnAboutToClose()
    {
        closing = true;
        // The code for too much data is 1009. Other closes are left to finish their handshake.
        if (socket->closeCode() != QWebSocketProtocol::CloseCodeTooMuchData) return;
        // Not from inside Qt's own close: posted, it runs right after.
        RunOnWebSocketThread([weak = weak_from_this()] {
            if (auto self = weak.lock(); self && self->socket) self->socket->abort();
        });
    }

    // ---- closing -------------------------------------------------------------

    void Close(std::uint16_t code, QString reason)
    {
        {
            std::lock_guard lock(mutex);
            // Closing an unused socket just marks it Closed: nothing is posted, no event is
            // raised, and a later connect or header change throws.
            if (phase == Phase::Idle) phase = Phase::Closed;
            if (phase == Phase::Closed) return;
        }
        RunOnWebSocketThread([self = shared_from_this(), code, reason = std::move(reason)] {
            if (self->socket && self->socket->state() == QAbstractSocket::ConnectedState) {
                self->socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
                return;
            }
            // Still connecting: give the attempt up.
            if (self->socket) self->socket->abort();
            std::lock_guard lock(self->mutex);
            self->FailConnectLocked(u"the socket was closed while connecting");
        });
    }

    // ---- sending (OutputSink) ------------------------------------------------

    void Store(std::string bytes, Done done) override
    {
        RunOnWebSocketThread([self = shared_from_this(), bytes = std::move(bytes), done = std::move(done)] {
            SocketMessageType type;
            {
                std::lock_guard lock(self->mutex);
                if (self->phase != Phase::Open || !self->socket) {
                    done(std::make_exception_ptr(PlatformError(u"MessageWebSocket: the socket is not open")));
                    return;
                }
                type = self->messageType;
            }
            QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
            // fromUtf8 puts the replacement character in place of invalid sequences, so bytes that
            // are not UTF-8 text arrive altered; arbitrary data needs the Binary type.
            if (type == SocketMessageType::Utf8) self->socket->sendTextMessage(QString::fromUtf8(data));
            else self->socket->sendBinaryMessage(data);
            // Reports that Qt has taken the message, not that the peer has received it.
            done(nullptr);
        });
    }

    // ---- receiving: one socket's events run one at a time, in order ----------

    void OnText(const QString& message)
    {
        QByteArray utf8 = message.toUtf8();
        std::lock_guard lock(mutex);
        EnqueueLocked(Event::Message(SocketMessageType::Utf8, utf8.constData(), static_cast<std::size_t>(utf8.size())));
    }

    void OnBinary(const QByteArray& message)
    {
        std::lock_guard lock(mutex);
        EnqueueLocked(
            Event::Message(SocketMessageType::Binary, message.constData(), static_cast<std::size_t>(message.size())));
    }

    // The caller holds the mutex. With three messages arriving in a burst, the first starts a
    // Drain and the other two only join the queue that it empties.
    void EnqueueLocked(Event event)
    {
        pending.push_back(std::move(event));
        if (draining) return;
        draining = true;
        ThreadPool::Run([self = shared_from_this()] { self->Drain(); });
    }

    void Drain()
    {
        // Also holds a reference to the impl, so it outlives the loop even if a handler drops the
        // last outside one.
        MessageWebSocket sender(shared_from_this());
        for (;;) {
            Event event;
            std::shared_ptr<const HandlerList<MessageWebSocket::MessageReceivedHandler>::List> messageHandlers;
            std::shared_ptr<const HandlerList<MessageWebSocket::ClosedHandler>::List> closedHandlers;
            {
                std::lock_guard lock(mutex);
                if (pending.empty()) {
                    // Cleared under the same lock that saw the queue empty. Between two separate
                    // locks an event could be queued with draining still true, and no task would
                    // be left to deliver it.
                    draining = false;
                    return;
                }
                event = std::move(pending.front());
                pending.pop_front();
                // Taken when the event is delivered, not when it arrived, so a handler added in
                // between still gets it. An event that finds no handler is dropped.
                messageHandlers = onMessage.Snapshot();
                closedHandlers = onClosed.Snapshot();
            }
            // Handlers run without the mutex, so they may call back into the socket, for example
            // to close it or remove themselves. A handler that throws ends delivery of this event
            // to those after it; the loop goes on with the next event.
            try {
                if (event.isClose) {
                    WebSocketClosedEventArgs args(event.code, std::move(event.reason));
                    if (closedHandlers)
                        for (const auto& entry : *closedHandlers) entry.second(sender, args);
                } else {
                    MessageWebSocketMessageReceivedEventArgs args(event.type,
                                                                  DataReader::FromBuffer(std::move(event.bytes)));
                    if (messageHandlers)
                        for (const auto& entry : *messageHandlers) entry.second(sender, args);
                }
            } catch (...) {
                ReportUnhandledException(std::current_exception());
            }
        }
    }
};

namespace {

struct ConnectAwaiter {
    std::shared_ptr<WebSocketImpl> impl;
    QUrl url;
    bool await_ready() const noexcept { return false; }
    // Once the work is posted the coroutine may resume on another thread and destroy this awaiter,
    // so nothing here may be used after the call. If BeginConnect throws, the coroutine is not
    // left suspended and the exception comes out of the co_await.
    void await_suspend(std::coroutine_handle<> handle) { impl->BeginConnect(std::move(url), handle); }
    void await_resume() const { impl->EndConnect(); }
};

}  // namespace
}  // namespace plat::detail

namespace plat {

using detail::IsHeaderToken;
using detail::WebSocketImpl;
using qt::ToQString;

SocketMessageType MessageWebSocketControl::MessageType() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->messageType;
}

void MessageWebSocketControl::MessageType(SocketMessageType type) const
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->messageType = type;
}

std::uint32_t MessageWebSocketControl::MaxMessageSize() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->maxMessageSize;
}

// Zero restores the default. A change made while connecting, before the socket exists, is not
// lost: the posted work skips it and Open reads the new value.
void MessageWebSocketControl::MaxMessageSize(std::uint32_t bytes) const
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->maxMessageSize = bytes == 0 ? kDefaultMaxMessageSize : bytes;
        // Not connecting yet: the connect applies it.
        if (m_impl->phase == WebSocketImpl::Phase::Idle || m_impl->phase == WebSocketImpl::Phase::Closed) return;
    }
    detail::RunOnWebSocketThread([weak = std::weak_ptr<WebSocketImpl>(m_impl)] {
        if (auto self = weak.lock(); self && self->socket) self->ApplyMessageLimit();
    });
}

MessageWebSocket::MessageWebSocket() : m_impl(std::make_shared<WebSocketImpl>())
{}

// The reference is good only while this object keeps its m_impl.
WebSocketImpl& MessageWebSocket::Require() const
{
    if (!m_impl) throw PlatformError(u"MessageWebSocket: the socket is null");
    return *m_impl;
}

MessageWebSocketControl MessageWebSocket::Control() const
{
    Require();
    return MessageWebSocketControl(m_impl);
}

void MessageWebSocket::SetRequestHeader(std::u16string_view name, std::u16string_view value) const
{
    WebSocketImpl& impl = Require();
    if (!IsHeaderToken(name)) throw PlatformError(u"MessageWebSocket: invalid header name");
    // The length of 3 is needed: without it the set would stop at the null character and leave it
    // out. A line break in a value would end the header line and start another.
    if (value.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos)
        throw PlatformError(u"MessageWebSocket: invalid header value");
    std::string utf8Name = Utf16ToUtf8(name), utf8Value = Utf16ToUtf8(value);
    std::lock_guard lock(impl.mutex);
    if (impl.phase != WebSocketImpl::Phase::Idle)
        throw PlatformError(u"MessageWebSocket: headers must be set before connecting");
    impl.headers.emplace_back(QByteArray(utf8Name.data(), static_cast<qsizetype>(utf8Name.size())),
                              QByteArray(utf8Value.data(), static_cast<qsizetype>(utf8Value.size())));
}

EventToken MessageWebSocket::MessageReceived(MessageReceivedHandler handler) const
{
    WebSocketImpl& impl = Require();
    std::lock_guard lock(impl.mutex);
    return impl.onMessage.Add(std::move(handler), impl.nextToken++);
}

void MessageWebSocket::MessageReceived(EventToken token) const
{
    WebSocketImpl& impl = Require();
    std::lock_guard lock(impl.mutex);
    impl.onMessage.Remove(token);
}

EventToken MessageWebSocket::Closed(ClosedHandler handler) const
{
    WebSocketImpl& impl = Require();
    std::lock_guard lock(impl.mutex);
    return impl.onClosed.Add(std::move(handler), impl.nextToken++);
}

void MessageWebSocket::Closed(EventToken token) const
{
    WebSocketImpl& impl = Require();
    std::lock_guard lock(impl.mutex);
    impl.onClosed.Remove(token);
}

// Both this object and uri are read only before the suspension; afterwards the awaiter's own
// shared_ptr keeps the impl alive until the attempt ends.
IAsyncAction MessageWebSocket::ConnectAsync(const Uri& uri) const
{
    std::shared_ptr<WebSocketImpl> impl = m_impl;
    if (!impl) throw PlatformError(u"MessageWebSocket: the socket is null");
    const std::u16string& scheme = uri.SchemeName();
    // The comparison is case-sensitive, so a scheme given as u"WS" is refused.
    if (scheme != u"ws" && scheme != u"wss")
        throw PlatformError(u"MessageWebSocket: the URI must begin with ws:// or wss://");
    QUrl url(ToQString(uri.AbsoluteUri()), QUrl::StrictMode);
    if (!url.isValid()) throw PlatformError(u"MessageWebSocket: the URI is not valid");
    // A named awaiter: GCC 12 destroys a temporary awaiter's members twice
    // when it is built inside the co_await expression.
    detail::ConnectAwaiter connect{std::move(impl), std::move(url)};
    co_await connect;
}

// May be taken in any phase, since the check for an open socket is made by Store on each write.
IOutputStream MessageWebSocket::OutputStream() const
{
    Require();
    return IOutputStream(m_impl);
}

// Returns without waiting for the peer. The end shows up later as a Closed event, or as a failed
// ConnectAsync if the socket was still connecting.
void MessageWebSocket::Close(std::uint16_t code, std::u16string_view reason) const
{
    Require().Close(code, ToQString(reason));
}

}  // namespace plat
