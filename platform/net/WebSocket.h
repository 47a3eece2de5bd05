#pragma once
// MessageWebSocket: a client WebSocket that delivers whole messages.
//
//   plat::MessageWebSocket socket;
//   socket.Control().MessageType(plat::SocketMessageType::Utf8);
//   socket.SetRequestHeader(u"Authorization", u"Bearer ...");
//   socket.MessageReceived([](const plat::MessageWebSocket& sender, const
//   plat::MessageWebSocketMessageReceivedEventArgs& args) {
//       plat::DataReader reader = args.GetDataReader();
//       std::u16string text = reader.ReadString(reader.UnconsumedBufferLength());
//   });
//   co_await socket.ConnectAsync(plat::Uri(u"wss://host/path"));
//   socket.Close(1000, u"bye");
//
// The socket works on a network thread of its own, which needs the process's
// application object (Qt delivers no events without one; tests create it with
// plat::test::EnsureUiThread). The events of one socket
// run on thread-pool threads, one at a time and in arrival order (Closed comes
// after every message received before it), never on a UI thread. Handles are
// reference-counted; releasing the last one drops the connection without a
// close handshake. When the process exits, sockets still open or connecting
// are dropped the same way, and raise no more events.
#include "platform/async/EventToken.h"
#include "platform/async/IAsyncOperation.h"
#include "platform/core/Uri.h"
#include "platform/net/WebSocketStreams.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

enum class SocketMessageType { Binary = 0, Utf8 = 1 };

class MessageWebSocketMessageReceivedEventArgs {
public:
    MessageWebSocketMessageReceivedEventArgs(SocketMessageType type, DataReader reader) noexcept
        : m_type(type), m_reader(std::move(reader))
    {}
    SocketMessageType MessageType() const noexcept { return m_type; }
    // The reader over the whole message (the same reader on every call).
    DataReader GetDataReader() const noexcept { return m_reader; }

private:
    SocketMessageType m_type;
    DataReader m_reader;
};

class WebSocketClosedEventArgs {
public:
    WebSocketClosedEventArgs(std::uint16_t code, std::u16string reason) : m_code(code), m_reason(std::move(reason)) {}
    std::uint16_t Code() const noexcept { return m_code; }
    const std::u16string& Reason() const noexcept { return m_reason; }

private:
    std::uint16_t m_code;
    std::u16string m_reason;
};

namespace detail {
struct WebSocketImpl;
}

// The settings of a socket; a view of the socket it came from.
class MessageWebSocketControl {
public:
    // Binary by default. Utf8: stores go out as text messages.
    SocketMessageType MessageType() const;
    void MessageType(SocketMessageType type) const;

    // The largest message accepted from the peer, in bytes (kDefaultMaxMessageSize
    // unless set; 0 counts as the default). A larger message, or a frame that
    // announces one, drops the connection before its bytes are kept: Closed
    // then reports 1009. May be lowered while open, for the next messages.
    static constexpr std::uint32_t kDefaultMaxMessageSize = 4u * 1024 * 1024;
    std::uint32_t MaxMessageSize() const;
    void MaxMessageSize(std::uint32_t bytes) const;

private:
    friend class MessageWebSocket;
    explicit MessageWebSocketControl(std::shared_ptr<detail::WebSocketImpl> impl) noexcept : m_impl(std::move(impl)) {}
    std::shared_ptr<detail::WebSocketImpl> m_impl;
};

class MessageWebSocket {
public:
    // A new, unconnected socket. `MessageWebSocket socket{nullptr};` is a null handle.
    MessageWebSocket();
    MessageWebSocket(std::nullptr_t) noexcept {}

    MessageWebSocketControl Control() const;

    // Adds a header to the opening handshake; only before ConnectAsync.
    // Throws PlatformError for a name that is not an HTTP token or a value
    // holding CR, LF or NUL.
    void SetRequestHeader(std::u16string_view name, std::u16string_view value) const;

    using MessageReceivedHandler =
        std::function<void(const MessageWebSocket& sender, const MessageWebSocketMessageReceivedEventArgs& args)>;
    using ClosedHandler = std::function<void(const MessageWebSocket& sender, const WebSocketClosedEventArgs& args)>;
    EventToken MessageReceived(MessageReceivedHandler handler) const;
    void MessageReceived(EventToken token) const;
    // Raised once when an open connection ends, whichever side closed it (a
    // dropped connection reports 1006). Not raised when the connect fails.
    EventToken Closed(ClosedHandler handler) const;
    void Closed(EventToken token) const;

    // Opens the connection (ws:// or wss://). Fails with PlatformError when the
    // server cannot be reached, refuses the handshake, or the socket is closed
    // meanwhile. Once per socket.
    IAsyncAction ConnectAsync(const Uri& uri) const;

    IOutputStream OutputStream() const;

    // Starts the close handshake (an unopened socket just stops connecting).
    // Never throws for a socket that is already closed.
    void Close(std::uint16_t code, std::u16string_view reason) const;
    void Close() const { Close(1000, u""); }

    explicit operator bool() const noexcept { return m_impl != nullptr; }
    friend bool operator==(const MessageWebSocket& a, const MessageWebSocket& b) noexcept
    {
        return a.m_impl == b.m_impl;
    }

private:
    friend struct detail::WebSocketImpl;
    explicit MessageWebSocket(std::shared_ptr<detail::WebSocketImpl> impl) noexcept : m_impl(std::move(impl)) {}
    detail::WebSocketImpl& Require() const;
    std::shared_ptr<detail::WebSocketImpl> m_impl;
};

}  // namespace plat
