/*
 * Turns a JSON body or a ready canonical text into a RequestSignature: a timestamp and nonce are
 * drawn first, then an HMAC-SHA256 under kSigningKey covers kAppKey, both of them and the text.
 * PutCanonicalBody alone decides what a body contributes; CanonicalBody joins its pieces into a
 * string, while the JSON overload of SignRequest feeds them straight to the MAC. Both overloads
 * must cover the same characters in the same order, so a change to SignedMessage has to be
 * mirrored in that overload.
 */
#include "service/Signing.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "common/BuildConfig.h"
#include "common/JsonHelpers.h"
#include "platform/core/Clock.h"
#include "platform/core/Text.h"
#include "platform/crypto/Encoding.h"
#include "platform/crypto/Hmac.h"
#include "platform/crypto/Random.h"
#include "platform/json/JsonStringView.h"

namespace veltra {

namespace {

// The canonical text of the body, piece by piece in order, each handed to
// `put`: a long String is passed on where it lies, never copied or joined.
template <class Put>
void PutCanonicalBody(const plat::JsonObject& body, Put&& put)
{
    // A null body contributes no text, so the signed message then ends with the line feed after
    // the nonce.
    if (!body) return;
    std::vector<std::pair<std::u16string, plat::JsonValue>> members;
    for (const auto& [key, value] : body) members.emplace_back(key, value);
    // char16_t compares as unsigned units: the ordinal order.
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    bool first = true;
    // For a Number, piece only views this string, so it must outlive the switch until put has
    // taken it.
    std::u16string number;
    for (const auto& [key, value] : members) {
        std::u16string_view piece;
        switch (value.ValueType()) {
        case plat::JsonValueType::Boolean: piece = value.GetBoolean() ? u"true" : u"false"; break;
        case plat::JsonValueType::Number:
            number = JsonNumberText(value.GetNumber());
            piece = number;
            break;
        case plat::JsonValueType::String: piece = plat::GetStringView(value); break;
        default: continue;  // nested values and nulls take no part
        }
        // The flag follows members written, not visited, so a skipped one leaves no stray
        // separator: {"b":"x","a":null,"c":true} gives b=x&c=true.
        if (!first) put(u"&");
        first = false;
        put(key);
        put(u"=");
        put(piece);
    }
}

}  // namespace

std::u16string CanonicalBody(const plat::JsonObject& body)
{
    std::u16string text;
    PutCanonicalBody(body, [&](std::u16string_view piece) { text += piece; });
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
    // The strings signed are the very ones returned, so the caller must send them unchanged.
    result.signature = HmacSha256Hex(kSigningKey, SignedMessage(kAppKey, result.timestamp, result.nonce, canonical));
    return result;
}

RequestSignature SignRequest(const plat::JsonObject& body)
{
    RequestSignature result;
    result.timestamp = plat::Int64ToText(plat::SystemNowMs());
    result.nonce = plat::ToHexLower(plat::RandomBytes(8));
    // The message SignedMessage would join, fed to the MAC as it stands.
    plat::HmacSha256Writer mac(kSigningKey);
    // The nonce gets its line feed too, so the body's first key follows it directly, as in
    // SignedMessage.
    for (std::u16string_view head : {std::u16string_view(kAppKey), std::u16string_view(result.timestamp),
                                     std::u16string_view(result.nonce)}) {
        mac.Append(head);
        mac.Append(u"\n");
    }
    PutCanonicalBody(body, [&](std::u16string_view piece) { mac.Append(piece); });
    result.signature = plat::ToHexLower(mac.Finish());
    return result;
}

std::u16string HmacSha256Hex(std::u16string_view key, std::u16string_view message)
{
    return plat::ToHexLower(plat::HmacSha256(key, message));
}

}  // namespace veltra
