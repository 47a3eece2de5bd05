#include "platform/net/HttpClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/net/NetworkThread.h"

namespace plat {

IAsyncOperation<HttpResponseMessage> HttpClient::SendRequestAsync(HttpRequestMessage request, ProgressHandler progress)
{
    // Everything up to the hand-over runs before this returns (the operation is eager).
    auto call = detail::StartHttpCall(std::move(request), std::move(progress), {m_maxReplyBytes, m_useCookies});
    // The network thread resumes us on the pool; the operation's own
    // completion then takes the caller back to its context.
    // A named awaiter: g++ 12 mishandles the lifetime of temporaries inside co_await.
    detail::HttpCallAwaiter awaiter{std::move(call)};
    HttpResponseMessage response = co_await awaiter;
    co_return response;
}

namespace {

// The file being downloaded into: removed unless the download is kept.
class DownloadFile {
public:
    explicit DownloadFile(std::u16string path) : m_path(Utf16ToUtf8(path))
    {
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            const int error = errno;
            throw PlatformError(u"无法创建文件：" + path, error);
        }
    }
    ~DownloadFile()
    {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_kept) ::unlink(m_path.c_str());
    }
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    int Descriptor() const { return m_fd; }
    // Closes the file and keeps it; a failed close (the data never reached
    // the disk) is a failed download.
    void Keep()
    {
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0) throw PlatformError(u"下载的文件无法写入", errno);
        m_kept = true;
    }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_kept = false;
};

}  // namespace

IAsyncOperation<HttpResponseMessage> HttpClient::DownloadToFileAsync(Uri uri, std::u16string path,
                                                                     std::uint64_t maxBytes)
{
    auto file = std::make_shared<DownloadFile>(path);
    detail::HttpCallOptions options;
    options.maxReplyBytes = maxBytes;
    options.useCookies = false;
    options.bodyFile = file->Descriptor();
    auto call = detail::StartHttpCall(HttpRequestMessage(u"GET", std::move(uri)), nullptr, options);
    detail::HttpCallAwaiter awaiter{std::move(call)};
    HttpResponseMessage response = co_await awaiter;
    if (response.IsSuccessStatusCode()) file->Keep();
    co_return response;
}

}  // namespace plat
