// The request pipeline: sign, send, refresh once on 401, yield an envelope.
#include <memory>

#include "common/Config.h"
#include "common/JsonHelpers.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/core/Uri.h"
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

// What one exchange gave: the parsed reply (null when not a JSON object), or
// the failure of the network exchange.
struct Api::Exchange {
    plat::JsonObject reply{nullptr};
    int status = 0;
    bool failed = false;
    plat::JsonObject failure{nullptr};  // the "网络错误" envelope
    bool serviceOrigin = true;
    std::uint64_t epoch = 0;  // the session the request was sent for
};

plat::IAsyncOperation<Api::Exchange> Api::Send(std::u16string method, std::u16string path, plat::JsonObject body)
{
    // Steps up to the hand-over run before the first suspension, so the
    // request leaves even when nobody awaits it; errors here end the operation.
    bool absolute = path.size() >= 4 && path.starts_with(u"http");
    std::u16string url = absolute ? path : ApiBaseUrl() + (path.starts_with(u'/') ? u"" : u"/") + path;
    Exchange result;
    result.serviceOrigin = !absolute || detail::IsServiceOrigin(url);

    RequestSignature signature = SignRequest(CanonicalBody(body));
    Session session = Snapshot();
    result.epoch = session.epoch;
    plat::HttpRequestMessage request(method, plat::Uri(url));
    detail::AppendServiceHeaders(request, session.deviceId, session.accessToken, signature, result.serviceOrigin);
    if (method != u"GET" && method != u"DELETE") {
        std::u16string text = body ? body.Stringify() : u"{}";
        request.Content(std::make_shared<plat::HttpStringContent>(text, plat::UnicodeEncoding::Utf8, u"application/json"));
    }
    plat::HttpClient client;
    auto sending = client.SendRequestAsync(std::move(request));

    std::u16string text;
    try {
        plat::HttpResponseMessage response = co_await sending;
        result.status = response.StatusCode();
        text = response.ReadAsString();
    } catch (const plat::PlatformError& e) {
        result.failed = true;
        result.failure = MakeError(u"网络错误：" + e.Message());
    } catch (...) {
        result.failed = true;
        result.failure = MakeError(u"网络错误");
    }
    if (!result.failed && !text.empty()) plat::JsonObject::TryParse(text, result.reply);
    co_return result;
}

namespace {

plat::JsonObject ReplyOrParseError(const plat::JsonObject& reply, int status)
{
    if (reply) return reply;
    return MakeError(u"无法解析响应(" + plat::Int64ToText(status) + u")");
}

}  // namespace

Api::JsonOp Api::Request(std::u16string method, std::u16string path, plat::JsonObject body, bool isRetry)
{
    auto sending = Send(method, path, body);
    Exchange exchange = co_await sending;
    if (exchange.failed) co_return exchange.failure;

    // A 401 from another origin says nothing about our session.
    if (exchange.status == 401 && !isRetry && exchange.serviceOrigin && path.find(u"/api/auth/refresh") == std::u16string::npos) {
        if (Snapshot().refreshToken.empty()) {
            ClearSignInIf(exchange.epoch);
        } else {
            auto refreshing = Refresh();
            RefreshOutcome outcome = co_await refreshing;
            if (outcome == RefreshOutcome::Refreshed) {
                auto repeat = Request(std::move(method), std::move(path), body, true);
                plat::JsonObject repeated = co_await repeat;
                co_return repeated;
            }
            // A refresh the network lost leaves the session for the next try.
            if (outcome == RefreshOutcome::Refused) ClearSignInIf(exchange.epoch);
        }
    }
    co_return ReplyOrParseError(exchange.reply, exchange.status);
}

plat::IAsyncOperation<Api::RefreshOutcome> Api::Refresh()
{
    Session session = Snapshot();
    if (session.refreshToken.empty()) co_return RefreshOutcome::Refused;
    plat::JsonObject body;
    body.Insert(u"refreshToken", plat::JsonValue::CreateStringValue(session.refreshToken));
    auto sending = Send(u"POST", u"/api/auth/refresh", body);
    Exchange exchange = co_await sending;
    // A lost connection, or a server error (a gateway with no service behind
    // it, a service restarting), says nothing about the refresh token: the
    // session stays for the next try instead of signing the user out.
    if (exchange.failed || exchange.status >= 500) co_return RefreshOutcome::NotApplied;

    // A refresh reply knows three names of the refresh token (sign-in also "refreshKey").
    auto tokens = detail::ReadReplyTokens(exchange.reply, {u"refreshToken", u"refresh_token", u"refresh"});
    if (!tokens || tokens->access.empty()) co_return RefreshOutcome::Refused;
    std::u16string access = std::move(tokens->access), refresh = std::move(tokens->refresh);
    bool sameSession;
    {
        std::lock_guard lock(m_stateMutex);
        // Signed out or signed in anew meanwhile: this token belongs to no one.
        sameSession = m_epoch == session.epoch;
        if (sameSession) {
            m_accessToken = std::move(access);
            if (!refresh.empty()) m_refreshToken = std::move(refresh);
        }
    }
    if (!sameSession) co_return RefreshOutcome::NotApplied;
    SaveAuth();
    co_return RefreshOutcome::Refreshed;
}

plat::IAsyncOperation<bool> Api::RefreshToken()
{
    auto refreshing = Refresh();
    RefreshOutcome outcome = co_await refreshing;
    co_return outcome == RefreshOutcome::Refreshed;
}

plat::IAsyncOperation<bool> Api::TryRefreshToken()
{
    auto refreshing = RefreshToken();
    bool refreshed = co_await refreshing;
    co_return refreshed;
}

}  // namespace veltra
