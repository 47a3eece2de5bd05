#pragma once
// Windows.Web.Http's client: send a request message, await the response with
// its whole body. Every client shares one connection pool on one network
// thread, so a new client per request is cheap.
//
//   plat::HttpClient client;
//   plat::HttpRequestMessage request(u"GET", plat::Uri(u"https://host/api/x"));
//   request.Headers().TryAppendWithoutValidation(u"X-Platform", u"desktop");
//   plat::HttpResponseMessage response = co_await client.SendRequestAsync(std::move(request));
//
// The request is handed to the network thread before SendRequestAsync
// returns. The awaiting coroutine continues on its own context (a UI thread
// stays on its thread, pool callers on the pool). Any HTTP status is a
// response; a network failure (refused, name not resolved, TLS, reset, a
// broken body, no progress for kNoProgressLimit, see below) ends the operation with
// PlatformError carrying a readable message. HTTPS certificates are verified.
// A request whose method is not idempotent (POST, PATCH) goes over the wire
// at most once: a connection lost before its reply is a PlatformError, never
// a second delivery (idempotent ones may be sent again on a new connection).
// When the process exits, requests still in flight are dropped and never
// complete.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/async/IAsyncOperation.h"
#include "platform/net/HttpRequestMessage.h"
#include "platform/net/HttpResponseMessage.h"

namespace plat {

enum class HttpProgressStage { None, SendingContent, ReceivingContent };

struct HttpProgress {
    HttpProgressStage Stage = HttpProgressStage::None;
    std::uint64_t BytesSent = 0;
    std::optional<std::uint64_t> TotalBytesToSend;  // nothing when the stack does not know it
    std::uint64_t BytesReceived = 0;
    std::optional<std::uint64_t> TotalBytesToReceive;
};

class HttpClient {
public:
    // Runs on a thread-pool thread, one report at a time and in order, all of
    // them before the send operation completes.
    using ProgressHandler = std::function<void(const HttpProgress&)>;

    // A connection that makes no progress for this long ends with PlatformError,
    // so no caller waits forever. Measured on the platform clock (virtual in tests).
    static constexpr std::chrono::seconds kNoProgressLimit{60};

    // A body counts as sent once the kernel has taken it, and the kernels on
    // both ends may hold megabytes of it that a slow link (or a server that
    // reads slowly) takes minutes to pass on, unseen by the stack. So from
    // the last byte handed over until the reply's headers, a request may stay
    // still for kNoProgressLimit plus the time its body (kMaxDrainBytes at
    // most) takes at kSlowestUplinkBytesPerSecond.
    static constexpr std::uint64_t kSlowestUplinkBytesPerSecond = 16 * 1024;
    static constexpr std::uint64_t kMaxDrainBytes = 8ull * 1024 * 1024;

    // A reply whose body would pass this many bytes ends with PlatformError
    // as soon as it does (or as soon as its Content-Length says it will);
    // the rest is never read.
    static constexpr std::uint64_t kMaxReplyBytes = 32ull * 1024 * 1024;

    // Throws PlatformError (through the operation) when the request cannot be
    // built: a content that was already sent, an unusable URI.
    IAsyncOperation<HttpResponseMessage> SendRequestAsync(HttpRequestMessage request,
                                                          ProgressHandler progress = nullptr);

    // A plain GET whose body streams into a new file as it arrives, for
    // downloads of any size: the file at `path` is created before the request
    // (exclusively and owner-only: an existing file, or a link, is never
    // written; that fails with PlatformError of code EEXIST at once, so the
    // caller can pick another name). A success reply's body is written there
    // and the response carries no body. Any other reply comes back as a
    // response, and every failure as PlatformError (a declared length over
    // maxBytes before any byte is read, more bytes than that as soon as they
    // arrive, the network, the disk); in both cases the file is removed.
    IAsyncOperation<HttpResponseMessage> DownloadToFileAsync(Uri uri, std::u16string path, std::uint64_t maxBytes);

    // A lower reply limit for this client's requests (kMaxReplyBytes at most).
    std::uint64_t MaxReplyBytes() const noexcept { return m_maxReplyBytes; }
    void MaxReplyBytes(std::uint64_t limit) noexcept
    {
        m_maxReplyBytes = limit < kMaxReplyBytes ? limit : kMaxReplyBytes;
    }

    // Whether requests carry the cookies earlier replies set, and replies'
    // cookies are kept (true by default, as on the platform).
    bool UseCookies() const noexcept { return m_useCookies; }
    void UseCookies(bool use) noexcept { m_useCookies = use; }

private:
    std::uint64_t m_maxReplyBytes = kMaxReplyBytes;
    bool m_useCookies = true;
};

}  // namespace plat
