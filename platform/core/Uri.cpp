/*
 * Splits an absolute URI into scheme, host, port, path and query in one pass from left to right,
 * and percent-encodes text over its UTF-8 bytes. The throwing constructor and TryParse both rely
 * on Parse, which fills the fields as it goes and stores the full text only once everything has
 * been accepted. That text stays as written, while scheme and host are lower-cased.
 */
#include "platform/core/Uri.h"

#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"

namespace plat {

namespace {

bool IsAlpha(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

int DefaultPort(const std::u16string& scheme)
{
    if (scheme == u"http" || scheme == u"ws") return 80;
    if (scheme == u"https" || scheme == u"wss") return 443;
    if (scheme == u"ftp") return 21;
    return -1;
}

bool NeedsHost(const std::u16string& scheme)
{
    return scheme == u"http" || scheme == u"https" || scheme == u"ws" || scheme == u"wss" || scheme == u"ftp";
}

}  // namespace

Uri::Uri(std::u16string text)
{
    if (!Parse(text)) throw PlatformError(u"Invalid URI: " + text);
}

bool Uri::TryParse(const std::u16string& text, Uri& out)
{
    // Parse may have set the scheme or port before it fails, so it fills a temporary and out
    // changes only on success.
    Uri parsed;
    if (!parsed.Parse(text)) return false;
    out = std::move(parsed);
    return true;
}

bool Uri::Parse(const std::u16string& text)
{
    if (text.empty() || !IsAlpha(text[0])) return false;
    for (char16_t c : text) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    size_t i = 1;
    while (i < text.size() &&
           (IsAlpha(text[i]) || IsDigit(text[i]) || text[i] == u'+' || text[i] == u'-' || text[i] == u'.'))
        ++i;
    if (i >= text.size() || text[i] != u':') return false;
    m_scheme = AsciiLower(std::u16string_view(text).substr(0, i));
    m_port = DefaultPort(m_scheme);
    std::u16string_view rest = std::u16string_view(text).substr(i + 1);

    // The fragment goes first, so a '?' behind '#' starts no query: "/a?b#c?d" gives path "/a" and
    // query "?b".
    const auto cutQuery = [this](std::u16string_view tail) {
        const auto hash = tail.find(u'#');
        if (hash != std::u16string_view::npos) tail = tail.substr(0, hash);
        const auto q = tail.find(u'?');
        if (q != std::u16string_view::npos) {
            m_query = std::u16string(tail.substr(q));
            tail = tail.substr(0, q);
        }
        return tail;
    };

    if (rest.substr(0, 2) == u"//") {
        rest.remove_prefix(2);
        const auto end = rest.find_first_of(u"/?#");
        std::u16string_view authority = rest.substr(0, end);
        rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end);
        // User information must go before the colon search: in "u:p@host" the ':' would otherwise
        // be taken for the start of a port.
        if (const auto at = authority.rfind(u'@'); at != std::u16string_view::npos) authority.remove_prefix(at + 1);
        std::u16string_view host = authority;
        // A bracketed host has colons of its own, so the port is sought after ']': "[::1]:8080"
        // gives host "[::1]" and leaves ":8080".
        if (!authority.empty() && authority[0] == u'[') {
            const auto close = authority.find(u']');
            if (close == std::u16string_view::npos) return false;
            host = authority.substr(0, close + 1);
            authority.remove_prefix(close + 1);
        } else {
            const auto colon = authority.rfind(u':');
            host = authority.substr(0, colon);
            authority = colon == std::u16string_view::npos ? std::u16string_view() : authority.substr(colon);
        }
        if (!authority.empty() && authority[0] == u':') {
            authority.remove_prefix(1);
            if (!authority.empty()) {
                std::int64_t port = 0;
                // ParseInt64Prefix takes a sign and stops quietly at a non-digit, so "+80" and
                // "80a" must be turned down here. A bare ':' keeps the scheme's default port.
                for (char16_t c : authority) {
                    if (!IsDigit(c)) return false;
                }
                if (!ParseInt64Prefix(authority, port) || port > 65535) return false;
                m_port = static_cast<int>(port);
            }
        }
        if (host.find(u' ') != std::u16string_view::npos) return false;
        m_host = AsciiLower(host);
        if (NeedsHost(m_scheme) && m_host.empty()) return false;
        m_path = std::u16string(cutQuery(rest));
        if (m_path.empty() && NeedsHost(m_scheme)) m_path.push_back(u'/');
    } else {
        if (NeedsHost(m_scheme)) return false;
        m_path = std::u16string(cutQuery(rest));
    }
    m_text = text;
    return true;
}

std::u16string Uri::EscapeComponent(std::u16string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::u16string out;
    // The unsigned type keeps b >> 4 within 0 to 15 for bytes from 0x80 up: U+00E9 is C3 A9 and
    // becomes "%C3%A9".
    for (unsigned char b : Utf16ToUtf8(text)) {
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
            b == '.' || b == '~') {
            out.push_back(b);
        } else {
            out.push_back(u'%');
            out.push_back(static_cast<char16_t>(kHex[b >> 4]));
            out.push_back(static_cast<char16_t>(kHex[b & 0xF]));
        }
    }
    return out;
}

}  // namespace plat
