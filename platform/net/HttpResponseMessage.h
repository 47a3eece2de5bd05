#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

// A received response: status and the whole body (read before the send
// operation completes). Cheap to copy: the body is shared.
class HttpResponseMessage {
public:
    using HeaderEntry = std::pair<std::string, std::string>;
    HttpResponseMessage() = default;
    HttpResponseMessage(int statusCode, std::string reasonPhrase, std::vector<HeaderEntry> headers, std::string body);

    int StatusCode() const noexcept { return m_statusCode; }
    bool IsSuccessStatusCode() const noexcept { return m_statusCode >= 200 && m_statusCode <= 299; }
    const std::string& ReasonPhrase() const noexcept { return m_data->reason; }
    // The first header of that name (ASCII case-insensitive), as UTF-16.
    std::optional<std::u16string> Header(std::string_view name) const;
    // The body as received.
    const std::string& ContentBytes() const noexcept { return m_data->body; }
    // The same body, shared and never copied: it lives while the pointer does.
    std::shared_ptr<const std::string> ContentBuffer() const noexcept { return {m_data, &m_data->body}; }
    // The body decoded from UTF-8 (invalid sequences become U+FFFD).
    std::u16string ReadAsString() const;

private:
    struct Data {
        std::string reason;
        std::vector<HeaderEntry> headers;
        std::string body;
    };
    int m_statusCode = 0;
    std::shared_ptr<const Data> m_data = std::make_shared<const Data>();
};

}  // namespace plat
