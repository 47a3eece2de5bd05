/*
 * Keeps a received reply and converts its UTF-8 to UTF-16 only when asked. Reason phrase, headers
 * and body move into one const block at construction, which the lookups only read.
 */
#include "platform/net/HttpResponseMessage.h"

#include "platform/core/Text.h"

namespace plat {

HttpResponseMessage::HttpResponseMessage(int statusCode, std::string reasonPhrase, std::vector<HeaderEntry> headers,
                                         std::string body)
    : m_statusCode(statusCode),
      m_data(std::make_shared<const Data>(Data{std::move(reasonPhrase), std::move(headers), std::move(body)}))
{}

std::optional<std::u16string> HttpResponseMessage::Header(std::string_view name) const
{
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    std::string wanted = lower(name);
    // The first match wins; a header present with an empty value gives an empty string, not
    // nullopt.
    for (const auto& [key, value] : m_data->headers)
        if (lower(key) == wanted) return Utf8ToUtf16(value);
    return std::nullopt;
}

std::u16string HttpResponseMessage::ReadAsString() const
{
    return Utf8ToUtf16(m_data->body);
}

}  // namespace plat
