#pragma once
#include <string>

namespace plat {

// An absolute URI, as the platform's URI type accepts it: a scheme, ':' and the
// rest. Construction throws PlatformError for a text that is not an absolute
// URI (empty, relative, no scheme, control characters, a blank in the host, or
// a web URL without a host). Blanks in a path are kept as written.
class Uri {
public:
    explicit Uri(std::u16string text);

    const std::u16string& AbsoluteUri() const noexcept { return m_text; }
    const std::u16string& SchemeName() const noexcept { return m_scheme; }  // lower-cased
    const std::u16string& Host() const noexcept { return m_host; }
    int Port() const noexcept { return m_port; }  // the scheme's default when none is written; -1 when it has none
    const std::u16string& Path() const noexcept { return m_path; }
    const std::u16string& Query() const noexcept { return m_query; }  // with its leading '?', or empty

    // Text to a URI without throwing; false when it is not an absolute URI.
    static bool TryParse(const std::u16string& text, Uri& out);

    // RFC 3986 percent-encoding of everything but the unreserved characters,
    // over the UTF-8 bytes (what Uri::EscapeComponent does on the platform).
    static std::u16string EscapeComponent(std::u16string_view text);

private:
    Uri() = default;
    bool Parse(const std::u16string& text);

    std::u16string m_text, m_scheme, m_host, m_path, m_query;
    int m_port = -1;
};

}  // namespace plat
