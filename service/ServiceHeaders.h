#pragma once
// Internal to service/: the headers every request of the client carries, and
// the tokens of a sign-in or refresh reply.
#include <optional>
#include <string>

#include "common/JsonHelpers.h"
#include "platform/json/JsonObject.h"
#include "platform/net/HttpRequestMessage.h"
#include "service/Signing.h"

namespace veltra::detail {

// True when the URL is on the service's own origin (scheme, host and port of
// ApiBaseUrl). Only there do the token, device id and signature go.
bool IsServiceOrigin(const std::u16string& url);

// Appends, in this order: User-Agent, X-Platform, X-Device-Id, X-App-Version,
// X-App-Key, X-Timestamp, X-Nonce, X-Signature and, when the token is not
// empty, Authorization. To another origin the device id, signature and token
// are left out.
void AppendServiceHeaders(plat::HttpRequestMessage& request, const std::u16string& deviceId,
                          const std::u16string& accessToken, const RequestSignature& signature, bool serviceOrigin);

// What a successful sign-in or refresh reply carries in its `data` object: the
// first non-empty String of "token", "accessToken", "access_token", and of the
// given refresh-token names (either may be empty). Nothing when the reply is
// not a success or has no `data` object.
struct ReplyTokens {
    plat::JsonObject data{nullptr};
    std::u16string access;
    std::u16string refresh;
};
std::optional<ReplyTokens> ReadReplyTokens(const plat::JsonObject& reply, KeyList refreshKeys);

}  // namespace veltra::detail
