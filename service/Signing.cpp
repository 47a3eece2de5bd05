#include "service/Signing.h"

#include <algorithm>
#include <vector>

#include "common/BuildConfig.h"
#include "common/JsonHelpers.h"
#include "platform/core/Clock.h"
#include "platform/core/Text.h"
#include "platform/crypto/Encoding.h"
#include "platform/crypto/Hmac.h"
#include "platform/crypto/Random.h"

namespace veltra {

std::u16string CanonicalBody(const plat::JsonObject& body)
{
    if (!body) return {};
    std::vector<std::pair<std::u16string, plat::JsonValue>> members;
    for (const auto& [key, value] : body) members.emplace_back(key, value);
    // std::u16string compares char16_t as unsigned units: the ordinal order.
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::u16string text;
    for (const auto& [key, value] : members) {
        std::u16string piece;
        switch (value.ValueType()) {
        case plat::JsonValueType::Boolean: piece = value.GetBoolean() ? u"true" : u"false"; break;
        case plat::JsonValueType::Number: piece = JsonNumberText(value.GetNumber()); break;
        case plat::JsonValueType::String: piece = value.GetString(); break;
        default: continue;  // nested values and nulls take no part
        }
        if (!text.empty()) text += u'&';
        text += key;
        text += u'=';
        text += piece;
    }
    return text;
}

std::u16string SignedMessage(std::u16string_view appKey, std::u16string_view timestamp, std::u16string_view nonce,
                             std::u16string_view canonical)
{
    std::u16string message(appKey);
    message += u'\n';
    message += timestamp;
    message += u'\n';
    message += nonce;
    message += u'\n';
    message += canonical;
    return message;
}

RequestSignature SignRequest(std::u16string_view canonical)
{
    RequestSignature result;
    result.timestamp = plat::Int64ToText(plat::SystemNowMs());
    result.nonce = plat::ToHexLower(plat::RandomBytes(8));
    result.signature = HmacSha256Hex(kSigningKey, SignedMessage(kAppKey, result.timestamp, result.nonce, canonical));
    return result;
}

std::u16string HmacSha256Hex(std::u16string_view key, std::u16string_view message)
{
    return plat::ToHexLower(plat::HmacSha256(key, message));
}

}  // namespace veltra
