/*
 * Builds the parts of a request and refuses text that would break its header lines. Method and
 * header names must pass the same token check; a bad header is reported by false, a bad method by
 * an exception.
 */
#include "platform/net/HttpRequestMessage.h"

#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"

namespace plat {

namespace {

bool IsToken(std::u16string_view s)
{
    // The loop below would accept an empty text, having nothing to refuse.
    if (s.empty()) return false;
    for (char16_t c : s) {
        bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                  std::u16string_view(u"!#$%&'*+-.^_`|~").find(c) != std::u16string_view::npos;
        if (!ok) return false;
    }
    return true;
}

// Framing headers belong to the stack: a caller's value would contradict the body.
bool IsStackHeader(std::u16string_view name)
{
    // Header names ignore case, so "Host" and "HOST" must both match.
    std::u16string lower = AsciiLower(name);
    return lower == u"content-length" || lower == u"transfer-encoding" || lower == u"host" || lower == u"connection";
}

}  // namespace

bool HttpRequestHeaderCollection::TryAppendWithoutValidation(std::u16string_view name, std::u16string_view value)
{
    if (!IsToken(name) || IsStackHeader(name)) return false;
    // A line break in the value would end this header and start another.
    for (char16_t c : value)
        if (c == u'\r' || c == u'\n' || c == u'\0') return false;
    // A repeated name adds a second entry and replaces nothing.
    m_entries.emplace_back(Utf16ToUtf8(name), Utf16ToUtf8(value));
    return true;
}

HttpRequestMessage::HttpRequestMessage(std::u16string method, Uri requestUri)
    : m_method(std::move(method)), m_uri(std::move(requestUri))
{
    if (!IsToken(m_method)) throw PlatformError(u"The HTTP method is not valid: " + m_method);
}

}  // namespace plat
