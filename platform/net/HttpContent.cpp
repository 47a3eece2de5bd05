/*
 * Checks and holds what a request can carry as its body: text, an open file, or a list of form
 * parts. Each content keeps a media type that passes one grammar check before it is stored. Text
 * is held as UTF-8, while a file is held as a descriptor and a size, so its bytes are not read
 * here. The descriptor has one owner at a time: the content closes it unless a sender has taken it
 * first.
 */
#include "platform/net/HttpContent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/core/detail/Posix.h"

namespace plat {

namespace {

// RFC 7230 token characters.
bool IsTokenChar(char16_t c)
{
    if (c >= u'a' && c <= u'z') return true;
    if (c >= u'A' && c <= u'Z') return true;
    if (c >= u'0' && c <= u'9') return true;
    return std::u16string_view(u"!#$%&'*+-.^_`|~").find(c) != std::u16string_view::npos;
}

// Returns the index of the first character that is no blank, or the text's size, so callers must
// test the bound before reading there.
std::size_t SkipBlanks(std::u16string_view s, std::size_t i)
{
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    return i;
}

// Returns the end of the token; a result equal to the start means there was none, which callers
// treat as an error.
std::size_t ReadToken(std::u16string_view s, std::size_t i)
{
    while (i < s.size() && IsTokenChar(s[i])) ++i;
    return i;
}

PlatformError SystemError(int err)
{
    return PlatformError(Utf8ToUtf16(std::strerror(err)), err);
}

}  // namespace

// One left-to-right pass in which `i` is the start of the next piece and `end` the end of the
// token just read. For "a/b; c=d" the slash is found at 1, the subtype ends at 3, the parameter
// name spans 5 to 6 and its value ends at 8, the text's size, so it is valid. "a/b;" fails, since
// a semicolon must be followed by a parameter.
bool IHttpContent::IsValidMediaType(std::u16string_view s)
{
    std::size_t i = SkipBlanks(s, 0);
    std::size_t end = ReadToken(s, i);
    if (end == i || end >= s.size() || s[end] != u'/') return false;
    i = end + 1;
    end = ReadToken(s, i);
    if (end == i) return false;
    i = SkipBlanks(s, end);
    while (i < s.size()) {
        if (s[i] != u';') return false;
        i = SkipBlanks(s, i + 1);
        end = ReadToken(s, i);
        if (end == i || end >= s.size() || s[end] != u'=') return false;
        i = end + 1;
        if (i < s.size() && s[i] == u'"') {
            ++i;
            while (i < s.size() && s[i] != u'"') {
                if (s[i] == u'\r' || s[i] == u'\n') return false;
                // A backslash takes the next character with it, so an escaped quote does not end
                // the value. When the backslash is last, `i` passes the end and the check below
                // refuses the text.
                i += s[i] == u'\\' ? 2 : 1;
            }
            if (i >= s.size()) return false;
            ++i;
        } else {
            end = ReadToken(s, i);
            if (end == i) return false;
            i = end;
        }
        i = SkipBlanks(s, i);
    }
    return true;
}

void IHttpContent::SetMediaType(std::u16string_view mediaType)
{
    // Throws before the assignment, so a refused text leaves the earlier media type in place.
    if (!IsValidMediaType(mediaType)) throw PlatformError(u"The media type is not valid: " + std::u16string(mediaType));
    m_mediaType = mediaType;
}

// Only UTF-8 goes on the wire here: the client sends JSON, which is UTF-8 by definition.
HttpStringContent::HttpStringContent(std::u16string_view text, UnicodeEncoding, std::u16string_view mediaType)
    : HttpStringContent(Utf16ToUtf8(text), mediaType)
{}

HttpStringContent::HttpStringContent(std::string utf8, std::u16string_view mediaType) : m_utf8(std::move(utf8))
{
    SetMediaType(std::u16string(mediaType) + u"; charset=utf-8");
}

std::shared_ptr<HttpStringContent> HttpStringContent::FromUtf8(std::string utf8, std::u16string_view mediaType)
{
    return std::shared_ptr<HttpStringContent>(new HttpStringContent(std::move(utf8), mediaType));
}

std::shared_ptr<HttpStreamContent> HttpStreamContent::FromFile(std::u16string_view path)
{
    detail::UniqueFd fd(::open(Utf16ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) throw SystemError(errno);
    struct stat st {};
    // Asks the open descriptor, not the path, so type and size belong to the file that was opened
    // even if the path is replaced meanwhile.
    if (::fstat(fd.Get(), &st) != 0) throw SystemError(errno);
    // Only a regular file has a size to announce and an end to reach.
    if (!S_ISREG(st.st_mode)) throw SystemError(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    return std::shared_ptr<HttpStreamContent>(new HttpStreamContent(fd.Release(), size));
}

HttpStreamContent::~HttpStreamContent()
{
    if (m_fd >= 0) ::close(m_fd);
}

int HttpStreamContent::TakeDescriptor() noexcept
{
    int fd = m_fd;
    // With -1 stored, the destructor leaves the descriptor alone; closing it is now the caller's
    // duty.
    m_fd = -1;
    return fd;
}

void HttpMultipartFormDataContent::Add(std::shared_ptr<IHttpContent> content, std::u16string name,
                                       std::u16string fileName)
{
    if (!content) throw PlatformError(u"A form part needs content");
    m_parts.push_back(Part{std::move(content), std::move(name), std::move(fileName)});
}

}  // namespace plat
