// The request pipeline: sign, send, refresh once on 401 (one refresh at a
// time for all callers), yield an envelope.
#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/Config.h"
#include "common/JsonHelpers.h"
#include "common/ParseProbe.h"
#include "platform/async/FreedMemory.h"
#include "platform/async/Resume.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/core/Uri.h"
#include "platform/json/JsonStringView.h"
#include "platform/net/HttpClient.h"
#include "service/Api.h"
#include "service/ServiceHeaders.h"

namespace veltra {

namespace detail {

bool IsServiceOrigin(const std::u16string& url)
{
    plat::Uri target(u"x:"), base(u"x:");
    if (!plat::Uri::TryParse(url, target) || !plat::Uri::TryParse(ApiBaseUrl(), base)) return false;
    // Scheme and host come lower-cased from the URI type.
    return target.SchemeName() == base.SchemeName() && target.Host() == base.Host() && target.Port() == base.Port();
}

void AppendServiceHeaders(plat::HttpRequestMessage& request, const std::u16string& deviceId,
                          const std::u16string& accessToken, const RequestSignature& signature, bool serviceOrigin)
{
    auto& headers = request.Headers();
    headers.TryAppendWithoutValidation(u"User-Agent", kUserAgent);
    headers.TryAppendWithoutValidation(u"X-Platform", kPlatformName);
    if (serviceOrigin) headers.TryAppendWithoutValidation(u"X-Device-Id", deviceId);
    headers.TryAppendWithoutValidation(u"X-App-Version", kAppVersion);
    headers.TryAppendWithoutValidation(u"X-App-Key", kAppKey);
    if (!serviceOrigin) return;
    headers.TryAppendWithoutValidation(u"X-Timestamp", signature.timestamp);
    headers.TryAppendWithoutValidation(u"X-Nonce", signature.nonce);
    headers.TryAppendWithoutValidation(u"X-Signature", signature.signature);
    if (!accessToken.empty()) headers.TryAppendWithoutValidation(u"Authorization", u"Bearer " + accessToken);
}

std::optional<ReplyTokens> ReadReplyTokens(const plat::JsonObject& reply, KeyList refreshKeys)
{
    if (!reply || !IsSuccess(reply)) return std::nullopt;
    plat::JsonObject data = JsonGetObject(reply, u"data");
    if (!data) return std::nullopt;
    const auto firstOf = [&](KeyList keys) {
        for (auto key : keys)
            if (auto text = JsonGetString(data, key); !text.empty()) return text;
        return std::u16string();
    };
    ReplyTokens tokens{data, firstOf({u"token", u"accessToken", u"access_token"}), firstOf(refreshKeys)};
    return tokens;
}

}  // namespace detail

plat::JsonObject MakeError(std::u16string_view message)
{
    plat::JsonObject error;
    error.Insert(u"success", plat::JsonValue::CreateBooleanValue(false));
    error.Insert(u"message", plat::JsonValue::CreateStringValue(message));
    return error;
}

namespace {

// From this size on, a reply is read on the bulk worker and its memory asked back.
constexpr std::size_t kLargeReplyBytes = 1024 * 1024;
// From this many units of text, a body is signed and written on the bulk worker.
constexpr std::size_t kLargeBodyUnits = 64 * 1024;
// Requests being signed and written there: a long body's, and those made
// after it, which follow it so that requests still leave in order.
std::atomic<int> g_preparingAside{0};

std::size_t TextUnits(const plat::JsonObject& body)
{
    std::size_t units = 0;
    if (!body) return units;
    for (const auto& [key, value] : body)
        if (value.ValueType() == plat::JsonValueType::String) units += plat::GetStringView(value).size();
    return units;
}

// Counts a request among those prepared aside until its call has started,
// or its preparation failed.
class AsideMark {
public:
    AsideMark(std::atomic<int>& count, bool aside) : m_count(aside ? &count : nullptr)
    {
        if (m_count) m_count->fetch_add(1);
    }
    AsideMark(const AsideMark&) = delete;
    AsideMark& operator=(const AsideMark&) = delete;
    ~AsideMark() { Release(); }
    bool Held() const { return m_count != nullptr; }
    void Release()
    {
        if (m_count) std::exchange(m_count, nullptr)->fetch_sub(1);
    }

private:
    std::atomic<int>* m_count;
};

}  // namespace

// What one exchange gave: the parsed reply (null when not a JSON object), or
// the failure of the network exchange.
struct Api::Exchange {
    plat::JsonObject reply{nullptr};
    int status = 0;
    bool failed = false;
    plat::JsonObject failure{nullptr};  // the "网络错误" envelope
    bool serviceOrigin = true;
    bool superseded = false;  // not sent: the sign-in it belonged to had ended
    Session session;          // the sign-in state the request was sent with
};

plat::IAsyncOperation<Api::Exchange> Api::Send(std::u16string method, std::u16string path, plat::JsonObject body,
                                               std::optional<std::uint64_t> signIn)
{
    // Steps up to the hand-over run before the first suspension (or on the
    // bulk worker, for a long body), so the request leaves even when nobody
    // awaits it; errors here end the operation.
    bool absolute = path.size() >= 4 && path.starts_with(u"http");
    std::u16string url = absolute ? path : ApiBaseUrl() + (path.starts_with(u'/') ? u"" : u"/") + path;
    Exchange result;
    result.serviceOrigin = !absolute || detail::IsServiceOrigin(url);

    // Token and sign-in are read in one hold: the request carries the token
    // of the sign-in it belongs to, or does not leave.
    result.session = Snapshot();
    const Session& session = result.session;
    if (signIn && session.epoch != *signIn) {
        result.superseded = true;
        co_return result;
    }
    // A long body (a pasted text) is signed and written as UTF-8 on the bulk
    // worker: on the window's thread that held it for tens of milliseconds.
    // Requests made meanwhile follow it there, so they still leave in order.
    AsideMark aside(g_preparingAside, g_preparingAside.load() > 0 || TextUnits(body) >= kLargeBodyUnits);
    if (aside.Held()) co_await plat::resume_bulk_worker();
    RequestSignature signature = SignRequest(body);
    plat::HttpRequestMessage request(method, plat::Uri(url));
    detail::AppendServiceHeaders(request, session.deviceId, session.accessToken, signature, result.serviceOrigin);
    if (method != u"GET" && method != u"DELETE") {
        // Written as UTF-8 at once: a long text is neither joined nor converted again.
        request.Content(plat::HttpStringContent::FromUtf8(body ? body.StringifyUtf8() : "{}", u"application/json"));
    }
    plat::HttpClient client;
    auto sending = client.SendRequestAsync(std::move(request));
    aside.Release();
    // The request has left, in the order of the calls. Its reply is read on
    // the pool: a long one (a long text sent comes back whole) would hold the
    // UI thread. The caller continues on its own thread all the same.
    co_await plat::resume_background();

    try {
        plat::HttpResponseMessage response = co_await sending;
        result.status = response.StatusCode();
        // Parsed from the bytes as they came, without a UTF-16 copy of a large
        // reply; text with bytes that are not UTF-8 is read as the platform
        // decodes it (each bad sequence a U+FFFD).
        const std::string& bytes = response.ContentBytes();
        // A large reply (a list or a page carrying long texts) is read on
        // one worker, whose heap keeps what is freed, and given back once
        // the caller has dropped it.
        const bool large = bytes.size() >= kLargeReplyBytes;
        if (large) co_await plat::resume_bulk_worker();
        NoteParse(ParseSite::ServiceReply);
        if (!bytes.empty() && !plat::JsonObject::TryParse(std::string_view(bytes), result.reply))
            plat::JsonObject::TryParse(response.ReadAsString(), result.reply);
        if (large) plat::ReturnFreedMemorySoon();
    } catch (const plat::PlatformError& e) {
        result.failed = true;
        result.failure = MakeError(u"网络错误：" + e.Message());
    } catch (...) {
        result.failed = true;
        result.failure = MakeError(u"网络错误");
    }
    co_return result;
}

namespace {

plat::JsonObject ReplyOrParseError(const plat::JsonObject& reply, int status)
{
    if (reply) return reply;
    return MakeError(u"无法解析响应(" + plat::Int64ToText(status) + u")");
}

// The service's own word that a refresh token is no good: 401 or 403, or a
// readable envelope that says `success` false (not from a server in trouble
// or one asking to wait, whose words say nothing about the token).
bool IsRefusal(int status, const plat::JsonObject& reply)
{
    if (status == 401 || status == 403) return true;
    if (status >= 500 || status == 408 || status == 429 || !reply) return false;
    plat::JsonValue success = reply.TryLookup(u"success");
    return success && success.ValueType() == plat::JsonValueType::Boolean && !success.GetBoolean();
}

}  // namespace

// The refresh every caller of one moment shares: the leader runs it, the
// others suspend here until it lands and then read its result.
struct Api::RefreshFlight {
    explicit RefreshFlight(Session s) : session(std::move(s)) {}
    const Session session;
    std::mutex mutex;
    bool done = false;
    RefreshResult result;
    std::vector<std::coroutine_handle<>> waiters;

    struct Landing {
        RefreshFlight& flight;
        bool await_ready()
        {
            std::lock_guard lock(flight.mutex);
            return flight.done;
        }
        bool await_suspend(std::coroutine_handle<> waiter)
        {
            std::lock_guard lock(flight.mutex);
            if (flight.done) return false;
            flight.waiters.push_back(waiter);
            return true;
        }
        void await_resume() const noexcept {}
    };

    static plat::IAsyncOperation<RefreshResult> AwaitLanding(std::shared_ptr<RefreshFlight> flight)
    {
        co_await Landing{*flight};
        RefreshResult landed;
        {
            std::lock_guard lock(flight->mutex);
            landed = flight->result;
        }
        co_return landed;
    }

    void Land(RefreshResult landed)
    {
        std::vector<std::coroutine_handle<>> woken;
        {
            std::lock_guard lock(mutex);
            result = std::move(landed);
            done = true;
            woken.swap(waiters);
        }
        // Each waiter only reads the result; its caller continues in its own
        // context (the operation it awaits moves it there).
        for (auto waiter : woken) waiter.resume();
    }
};

Api::JsonOp Api::Request(std::u16string method, std::u16string path, plat::JsonObject body, bool isRetry)
{
    auto sending = Send(method, path, body);
    Exchange exchange = co_await sending;
    if (exchange.failed) co_return exchange.failure;

    // A 401 from another origin says nothing about our session.
    if (exchange.status == 401 && !isRetry && exchange.serviceOrigin &&
        path.find(u"/api/auth/refresh") == std::u16string::npos) {
        if (Snapshot().refreshToken.empty()) {
            ClearSignInIf(exchange.session);
        } else {
            auto renewing = RenewAfter401(exchange.session);
            RefreshResult renewed = co_await renewing;
            if (renewed.outcome == RefreshOutcome::Refreshed) {
                // Repeated once, under the sign-in that sent it; ended meanwhile,
                // the request ends with its 401.
                auto repeating = Send(std::move(method), std::move(path), body, exchange.session.epoch);
                Exchange repeated = co_await repeating;
                if (repeated.failed) co_return repeated.failure;
                if (!repeated.superseded) co_return ReplyOrParseError(repeated.reply, repeated.status);
            }
            // The session stays for the next try; this request failed as on a lost network.
            if (renewed.outcome == RefreshOutcome::Failed) co_return MakeError(renewed.message);
        }
    }
    co_return ReplyOrParseError(exchange.reply, exchange.status);
}

plat::IAsyncOperation<Api::RefreshResult> Api::RenewAfter401(Session sent)
{
    Session now = Snapshot();
    // Signed out or in anew since: the next sign-in's tokens are not this request's.
    if (now.epoch != sent.epoch) co_return RefreshResult{RefreshOutcome::Superseded, {}};
    // Renewed by someone else while this request was under way: a refresh
    // now would spend the new refresh token for nothing.
    if (!now.accessToken.empty() && now.accessToken != sent.accessToken)
        co_return RefreshResult{RefreshOutcome::Refreshed, {}};
    auto refreshing = Refresh(sent.epoch);
    RefreshResult result = co_await refreshing;
    co_return result;
}

plat::IAsyncOperation<Api::RefreshResult> Api::Refresh(std::optional<std::uint64_t> signIn)
{
    std::shared_ptr<RefreshFlight> flight;
    bool lead = false;
    {
        std::lock_guard lock(m_stateMutex);
        if (signIn && *signIn != m_epoch) co_return RefreshResult{RefreshOutcome::Superseded, {}};
        if (m_refreshToken.empty()) {
            // Nothing to refresh with (signed out): nothing to clear either.
        } else if (m_refreshFlight && m_refreshFlight->session.epoch == m_epoch &&
                   m_refreshFlight->session.refreshToken == m_refreshToken) {
            flight = m_refreshFlight;
        } else {
            flight = std::make_shared<RefreshFlight>(Session{m_accessToken, m_refreshToken, m_deviceId, m_epoch});
            m_refreshFlight = flight;
            lead = true;
        }
    }
    if (!flight) co_return RefreshResult{RefreshOutcome::Refused, {}};
    if (!lead) {
        auto landing = RefreshFlight::AwaitLanding(flight);
        RefreshResult joined = co_await landing;
        co_return joined;
    }

    RefreshResult result;
    std::exception_ptr error;
    try {
        auto running = RunRefresh(flight);
        result = co_await running;
    } catch (...) {
        // A request that cannot be built: the leader's operation ends with
        // the error, the others must not wait for ever.
        error = std::current_exception();
        result = RefreshResult{RefreshOutcome::Failed, u"网络错误"};
    }
    {
        std::lock_guard lock(m_stateMutex);
        if (m_refreshFlight == flight) m_refreshFlight.reset();
    }
    flight->Land(result);
    if (error) std::rethrow_exception(error);
    co_return result;
}

plat::IAsyncOperation<Api::RefreshResult> Api::RunRefresh(std::shared_ptr<RefreshFlight> flight)
{
    const Session& session = flight->session;
    plat::JsonObject body;
    body.Insert(u"refreshToken", plat::JsonValue::CreateStringValue(session.refreshToken));
    auto sending = Send(u"POST", u"/api/auth/refresh", body);
    Exchange exchange = co_await sending;
    // A lost connection says nothing about the refresh token.
    if (exchange.failed)
        co_return RefreshResult{RefreshOutcome::Failed, exchange.failure.GetNamedString(u"message", u"网络错误")};
    if (IsRefusal(exchange.status, exchange.reply)) {
        ClearSignInIf(session);
        co_return RefreshResult{RefreshOutcome::Refused, {}};
    }

    // A refresh reply knows three names of the refresh token (sign-in also "refreshKey").
    auto tokens = detail::ReadReplyTokens(exchange.reply, {u"refreshToken", u"refresh_token", u"refresh"});
    // Anything else (a server error, a page of a proxy, a torn or odd reply)
    // is no answer: the session stays for the next try.
    if (exchange.status < 200 || exchange.status >= 300 || !tokens || tokens->access.empty())
        co_return RefreshResult{RefreshOutcome::Failed, u"网络错误"};
    std::u16string access = std::move(tokens->access), refresh = std::move(tokens->refresh);
    bool sameSession;
    {
        std::lock_guard lock(m_stateMutex);
        // Signed out or signed in anew meanwhile: this token belongs to no one.
        sameSession = m_epoch == session.epoch && m_refreshToken == session.refreshToken;
        if (sameSession) {
            m_accessToken = std::move(access);
            if (!refresh.empty()) m_refreshToken = std::move(refresh);
        }
    }
    if (!sameSession) co_return RefreshResult{RefreshOutcome::Superseded, {}};
    SaveAuth();
    co_return RefreshResult{RefreshOutcome::Refreshed, {}};
}

plat::IAsyncOperation<bool> Api::RefreshToken()
{
    auto refreshing = Refresh();
    RefreshResult result = co_await refreshing;
    co_return result.outcome == RefreshOutcome::Refreshed;
}

plat::IAsyncOperation<bool> Api::TryRefreshToken()
{
    auto refreshing = RefreshToken();
    bool refreshed = co_await refreshing;
    co_return refreshed;
}

}  // namespace veltra
