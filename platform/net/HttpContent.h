#pragma once
// Request bodies: UTF-8 text, a file streamed while it is sent, and a
// multipart form. A content object is handed to the network thread when its
// request is sent; a stream content can be sent once.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "platform/net/UnicodeEncoding.h"

namespace plat {

class IHttpContent {
public:
    virtual ~IHttpContent() = default;

    // The Content-Type header ("application/json; charset=utf-8"); empty for none.
    const std::u16string& MediaType() const noexcept { return m_mediaType; }
    // Throws PlatformError when the text is not a media type (type "/"
    // subtype, tokens only, optional "; name=value" parameters).
    void SetMediaType(std::u16string_view mediaType);
    static bool IsValidMediaType(std::u16string_view mediaType);

protected:
    IHttpContent() = default;
    std::u16string m_mediaType;
};

class HttpStringContent : public IHttpContent {
public:
    // The text goes out as UTF-8; the media type gains "; charset=utf-8".
    HttpStringContent(std::u16string_view text, UnicodeEncoding encoding = UnicodeEncoding::Utf8,
                      std::u16string_view mediaType = u"text/plain");
    // Text already in UTF-8, taken as it is (a long body is not converted again).
    static std::shared_ptr<HttpStringContent> FromUtf8(std::string utf8, std::u16string_view mediaType = u"text/plain");
    const std::string& Utf8() const noexcept { return m_utf8; }

private:
    HttpStringContent(std::string utf8, std::u16string_view mediaType);
    std::string m_utf8;
};

// The bytes of a file, read while the request is sent (never loaded whole).
class HttpStreamContent : public IHttpContent {
public:
    // Opens the file for reading now. Throws PlatformError with the system's
    // message when it cannot be opened.
    static std::shared_ptr<HttpStreamContent> FromFile(std::u16string_view path);
    ~HttpStreamContent() override;
    HttpStreamContent(const HttpStreamContent&) = delete;
    HttpStreamContent& operator=(const HttpStreamContent&) = delete;

    // The open file descriptor, handed over once to whoever sends it (-1 after).
    int TakeDescriptor() noexcept;
    std::uint64_t Size() const noexcept { return m_size; }

private:
    HttpStreamContent(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    int m_fd;
    std::uint64_t m_size;
};

// multipart/form-data (RFC 7578); the boundary and the request's media type
// are written by the encoder.
class HttpMultipartFormDataContent : public IHttpContent {
public:
    struct Part {
        std::shared_ptr<IHttpContent> content;
        std::u16string name;
        std::u16string fileName;  // empty: no filename parameter
    };
    HttpMultipartFormDataContent() = default;
    void Add(std::shared_ptr<IHttpContent> content, std::u16string name, std::u16string fileName = {});
    const std::vector<Part>& Parts() const noexcept { return m_parts; }

private:
    std::vector<Part> m_parts;
};

}  // namespace plat
