#pragma once
// Internal to service/: the headers every request of the client carries.
#include <string>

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

}  // namespace veltra::detail
