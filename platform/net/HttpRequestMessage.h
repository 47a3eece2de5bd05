#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Uri.h"
#include "platform/net/HttpContent.h"

namespace plat {

// Request headers in the order they were appended, as UTF-8 name/value pairs.
class HttpRequestHeaderCollection {
public:
    // Appends the header unless the stack refuses it (a name that is not a
    // token, a value holding CR, LF or NUL, a header the stack writes itself);
    // false then, and nothing is appended.
    bool TryAppendWithoutValidation(std::u16string_view name, std::u16string_view value);

    using Entry = std::pair<std::string, std::string>;
    const std::vector<Entry>& Entries() const noexcept { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

class HttpRequestMessage {
public:
    // The method text is sent as given ("GET", "POST", ...). Throws
    // PlatformError for a method that is not an HTTP token.
    HttpRequestMessage(std::u16string method, Uri requestUri);

    const std::u16string& Method() const noexcept { return m_method; }
    const Uri& RequestUri() const noexcept { return m_uri; }
    HttpRequestHeaderCollection& Headers() noexcept { return m_headers; }
    const HttpRequestHeaderCollection& Headers() const noexcept { return m_headers; }
    const std::shared_ptr<IHttpContent>& Content() const noexcept { return m_content; }
    void Content(std::shared_ptr<IHttpContent> content) { m_content = std::move(content); }

private:
    std::u16string m_method;
    Uri m_uri;
    HttpRequestHeaderCollection m_headers;
    std::shared_ptr<IHttpContent> m_content;
};

}  // namespace plat
