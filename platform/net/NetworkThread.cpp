#include "platform/net/NetworkThread.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslSocket>
#include <QUrl>
#include <QVariant>

#include "platform/async/ProgramEnd.h"
#include "platform/async/ThreadPool.h"
#include "platform/async/ThreadPoolTimer.h"
#include "platform/async/UnhandledException.h"
#include "platform/core/Clock.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/net/EventThread.h"

namespace plat::detail {

// The call a reply in flight belongs to, told that the program ends (below).
void EndCallOf(QNetworkReply& reply);

namespace {

// The property of a reply that names its call, for the end.
constexpr char kCallProperty[] = "veltraHttpCall";

// The one thread that talks to the network. Its access manager pools the
// connections of every client. Stopped at exit with the requests in flight
// (see EventThread).
class NetworkThread {
public:
    static NetworkThread& Instance()
    {
        static NetworkThread* instance = [] {
            auto* thread = new NetworkThread;
            std::atexit([] { Instance().m_thread.Stop(); });
            return thread;
        }();
        return *instance;
    }

    void Post(std::function<void()> work) { m_thread.Post(std::move(work)); }

    // Network thread only.
    QNetworkAccessManager& Manager() { return *m_manager; }
    // Pictures connect through a manager of their own: Qt opens at most six
    // connections to a host for each, and slow pictures from the service's
    // host must never hold those the service's calls need.
    QNetworkAccessManager& PictureManager() { return *m_pictureManager; }

private:
    NetworkThread()
        : m_thread(
              QStringLiteral("veltra-net"),
              // A TLS request loads the TLS backend and starts OpenSSL.
              [this](QObject& context) {
                  m_manager = new QNetworkAccessManager(&context);
                  m_pictureManager = new QNetworkAccessManager(&context);
                  (void)QSslSocket::supportsSsl();
              },
              // The requests in flight end, and their calls with them: the
              // coroutines waiting on them are let go as the program ends.
              [](QObject& context) {
                  for (QNetworkReply* reply : context.findChildren<QNetworkReply*>()) {
                      EndCallOf(*reply);
                      QObject::disconnect(reply, nullptr, reply, nullptr);
                  }
              })
    {}

    QNetworkAccessManager* m_manager = nullptr;  // lives on the thread, a child of its context
    QNetworkAccessManager* m_pictureManager = nullptr;  // the same
    EventThread m_thread;
};

// Runs work items on the pool one at a time, in order: progress reports and
// the final resumption of one call never overtake each other.
class SerialPoolQueue : public std::enable_shared_from_this<SerialPoolQueue> {
public:
    void Post(std::function<void()> work)
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(work));
        if (m_running) return;
        m_running = true;
        ThreadPool::Run([self = shared_from_this()] { self->Drain(); });
    }

private:
    void Drain()
    {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(m_mutex);
                if (m_items.empty()) {
                    m_running = false;
                    return;
                }
                work = std::move(m_items.front());
                m_items.pop_front();
            }
            InvokeReporting(work);
        }
    }

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_items;
    bool m_running = false;
};

QByteArray ToBytes(const std::string& s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// A filename parameter as browsers write it: UTF-8, with the three characters
// that would break the header percent-encoded.
QByteArray QuotedFormValue(std::u16string_view text)
{
    QByteArray out = "\"";
    for (char c : Utf16ToUtf8(text)) {
        if (c == '"') out += "%22";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    out += '"';
    return out;
}

// True when the reply is the server's answer: no error, or one of the errors
// Qt derives from an HTTP error status (those are answers, not failures).
bool IsHttpAnswer(QNetworkReply::NetworkError error)
{
    int e = static_cast<int>(error);
    return e == 0 || (e >= 201 && e <= 299 && e != QNetworkReply::ContentReSendError) ||
           e == QNetworkReply::ProtocolInvalidOperationError || (e >= 401 && e <= 499);
}

// The one table of what a failed exchange tells the user, after "网络错误："
// or "文件下载失败：": every kind the network stack reports, in the client's
// language (the desktop's own stack words them in the user's).
std::u16string NetworkFailureText(QNetworkReply::NetworkError error)
{
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::ConnectionRefusedError: return u"服务器拒绝了连接";
    case E::RemoteHostClosedError: return u"连接已被服务器关闭";
    case E::HostNotFoundError: return u"找不到服务器";
    case E::TimeoutError: return u"连接超时";
    case E::OperationCanceledError: return u"请求已取消";
    case E::SslHandshakeFailedError: return u"安全连接建立失败";
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::BackgroundRequestNotAllowedError: return u"网络暂时不可用";
    case E::TooManyRedirectsError: return u"重定向次数过多";
    case E::InsecureRedirectError: return u"服务器重定向到了不安全的地址";
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
    case E::ProxyTimeoutError:
    case E::ProxyAuthenticationRequiredError:
    case E::UnknownProxyError: return u"代理服务器连接失败";
    case E::ContentReSendError: return u"连接在回复前已断开，请求无法再次发送";
    case E::ProtocolUnknownError:
    case E::ProtocolFailure: return u"无法识别服务器的回复";
    default: return u"网络连接失败";
    }
}

// RFC 9110's idempotent methods: sending one twice has the effect of once.
bool IsIdempotent(std::u16string_view method)
{
    for (std::u16string_view m : {u"GET", u"HEAD", u"OPTIONS", u"TRACE", u"PUT", u"DELETE"})
        if (method == m) return true;
    return false;
}

// A request body that the stack can read once and never rewind. Qt sends a
// request again when its connection closes before any byte of the reply (a
// kept-alive connection the server has just closed), rewinding the body; for
// a method that is not idempotent the server may have acted on the first copy
// already. Without the rewind Qt ends the reply with ContentReSendError, so
// the caller sees the lost connection instead of a second delivery. A
// redirect that keeps the method (307, 308) is the server asking for the
// body again: each such reply allows one rewind.
class SendOnceBody : public QIODevice {
public:
    explicit SendOnceBody(QIODevice* source, QObject* parent) : QIODevice(parent), m_source(source)
    {
        source->setParent(this);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_source->size(); }
    bool seek(qint64 position) override { return position == pos() && QIODevice::seek(position); }
    bool reset() override
    {
        if (!std::exchange(m_rewindAllowed, false)) return false;
        return m_source->reset() && QIODevice::seek(0);
    }
    void AllowRewind() { m_rewindAllowed = true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override { return m_source->read(data, maxSize); }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice* m_source;
    bool m_rewindAllowed = false;
};

// "32 MiB" for whole mebibytes, else the count of bytes.
std::u16string LimitText(std::uint64_t bytes)
{
    constexpr std::uint64_t kMiB = 1024 * 1024;
    if (bytes >= kMiB && bytes % kMiB == 0) return Utf8ToUtf16(std::to_string(bytes / kMiB) + " MiB");
    return Utf8ToUtf16(std::to_string(bytes)) + u" 字节";
}

QIODevice* OpenBytes(const QByteArray& bytes, QObject* parent)
{
    auto* buffer = new QBuffer(parent);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

// A file sent as a body: exactly the size announced when it was opened. A
// file that is cut short, grows or is deleted while it is read ends the
// request with a read error (Qt's "premature end"), never with a body that
// disagrees with its length or a read that waits for bytes that never come.
class FixedLengthFile : public QIODevice {
public:
    FixedLengthFile(int fd, qint64 size) : m_fd(fd), m_size(size) { open(QIODevice::ReadOnly); }
    ~FixedLengthFile() override { ::close(m_fd); }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 position) override
    {
        if (position < 0 || position > m_size) return false;
        return QIODevice::seek(position);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 at = pos();
        const qint64 want = std::min(maxSize, m_size - at);
        if (want <= 0) return Changed() ? -1 : 0;
        qint64 got = 0;
        while (got < want) {
            const ssize_t n = ::pread(m_fd, data + got, static_cast<size_t>(want - got), at + got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return -1;  // shorter than announced
            got += n;
        }
        // The last bytes go only while the file is still what was announced.
        if (at + got == m_size && Changed()) return -1;
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    bool Changed() const
    {
        struct stat st {};
        return ::fstat(m_fd, &st) != 0 || st.st_size != m_size || st.st_nlink == 0;
    }

    int m_fd;
    qint64 m_size;
};

QIODevice* OpenStream(HttpStreamContent& stream, QObject* parent)
{
    int fd = stream.TakeDescriptor();
    if (fd < 0) throw PlatformError(u"The stream content was already sent");
    auto* file = new FixedLengthFile(fd, static_cast<qint64>(stream.Size()));
    file->setParent(parent);
    return file;
}

}  // namespace

class HttpCall : public std::enable_shared_from_this<HttpCall> {
public:
    HttpCall(HttpRequestMessage request, HttpClient::ProgressHandler progress, HttpCallOptions options)
        : m_request(std::move(request)),
          m_progress(std::move(progress)),
          m_options(options),
          m_queue(std::make_shared<SerialPoolQueue>())
    {}

    void Start()
    {
        Touch();
        ArmWatchdog(HttpClient::kNoProgressLimit);
        if (m_options.deadline > TimeSpan::zero()) ArmTimer(m_options.deadline, &HttpCall::End, &HttpCall::m_deadlineTimer);
        NetworkThread::Instance().Post([self = shared_from_this()] { self->Send(); });
    }

    bool Done() const
    {
        std::lock_guard lock(m_mutex);
        return m_done;
    }

    bool SetWaiter(Suspended waiter)
    {
        std::lock_guard lock(m_mutex);
        if (m_done) return false;
        m_waiter = waiter;
        return true;
    }

    void End()
    {
        NetworkThread::Instance().Post([self = shared_from_this()] { self->Abort(); });
    }

    std::uint64_t Received() const { return m_received.load(std::memory_order_relaxed); }

    HttpResponseMessage Result()
    {
        std::lock_guard lock(m_mutex);
        if (m_error) throw *m_error;
        return *m_response;
    }

private:
    // ---- network thread ---------------------------------------------------

    void Send()
    {
        try {
            m_reply = Issue();
        } catch (const PlatformError& e) {
            Finish(std::nullopt, e);
            return;
        }
        QNetworkReply* reply = m_reply;
        reply->setProperty(kCallProperty, QVariant::fromValue(static_cast<void*>(this)));
        auto self = shared_from_this();
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [self](qint64 sent, qint64 total) {
            self->Touch();
            // Qt's closing report of 0 of 0 says nothing of the body.
            if (total > 0) self->m_draining.store(sent == total ? static_cast<std::uint64_t>(total) : 0);
            self->ReportUpload(sent, total);
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [self](qint64 received, qint64) {
            self->Touch();
            self->m_received.store(static_cast<std::uint64_t>(std::max<qint64>(received, 0)), std::memory_order_relaxed);
        });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [self] {
            self->Touch();
            self->m_draining.store(0);  // the server has answered
            self->AllowRedirectRewind();
            self->OnHeaders();
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [self] { self->ReadBody(); });
        // What a redirect's own reply carried is not the body.
        QObject::connect(reply, &QNetworkReply::redirected, reply, [self](const QUrl&) { self->ForgetBody(); });
        // A file download drains the reply at every readyRead: Qt holds little.
        if (m_options.bodyFile >= 0) reply->setReadBufferSize(256 * 1024);
        QObject::connect(reply, &QNetworkReply::requestSent, reply, [self] { self->Touch(); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [self] { self->OnFinished(); });
    }

    QNetworkReply* Issue()
    {
        QNetworkRequest request = MakeQtRequest();
        QByteArray verb = ToBytes(Utf16ToUtf8(m_request.Method()));
        QNetworkAccessManager& manager =
            m_options.pictures ? NetworkThread::Instance().PictureManager() : NetworkThread::Instance().Manager();
        const std::shared_ptr<IHttpContent>& content = m_request.Content();
        bool once = !IsIdempotent(m_request.Method());
        // A body device lives as long as the reply that reads it.
        auto sendDevice = [&](QIODevice* body) {
            std::unique_ptr<QIODevice> device(once ? SendOnce(body) : body);
            QNetworkReply* reply = manager.sendCustomRequest(request, verb, device.get());
            device.release()->setParent(reply);
            return reply;
        };
        if (!content) return once ? sendDevice(OpenBytes({}, nullptr)) : manager.sendCustomRequest(request, verb);
        if (auto* text = dynamic_cast<HttpStringContent*>(content.get())) {
            QByteArray bytes = ToBytes(text->Utf8());
            return once ? sendDevice(OpenBytes(bytes, nullptr)) : manager.sendCustomRequest(request, verb, bytes);
        }
        if (auto* stream = dynamic_cast<HttpStreamContent*>(content.get()))
            return sendDevice(OpenStream(*stream, nullptr));
        if (auto* form = dynamic_cast<HttpMultipartFormDataContent*>(content.get())) {
            auto multi = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
            // The form rewinds only when every part does.
            for (const auto& part : form->Parts()) AddPart(*multi, part, once);
            QNetworkReply* reply = manager.sendCustomRequest(request, verb, multi.get());
            multi.release()->setParent(reply);
            return reply;
        }
        throw PlatformError(u"This kind of content cannot be sent");
    }

    // The URL and the headers in the order they were appended; the content's
    // media type unless a Content-Type header was given (a multipart form
    // writes its own, with the boundary).
    QNetworkRequest MakeQtRequest() const
    {
        const std::u16string& uri = m_request.RequestUri().AbsoluteUri();
        QNetworkRequest request(QUrl(QString::fromStdU16String(uri), QUrl::TolerantMode));
        if (!request.url().isValid()) throw PlatformError(u"The URI is not valid: " + uri);
        for (const auto& [name, value] : m_request.Headers().Entries()) {
            QByteArray key = ToBytes(name);
            QByteArray text = ToBytes(value);
            // Appended twice: one header with both values, as the wire allows.
            if (request.hasRawHeader(key)) text = request.rawHeader(key) + ", " + text;
            request.setRawHeader(key, text);
        }
        // Credentials go only to the origin they were meant for: a request
        // that carries them follows no redirect to another origin.
        if (request.hasRawHeader("Authorization"))
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        // The access manager's cookie jar is shared by every client.
        if (!m_options.useCookies) {
            request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
            request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        }
        const std::shared_ptr<IHttpContent>& content = m_request.Content();
        if (content && !request.hasRawHeader("Content-Type") && !content->MediaType().empty() &&
            !dynamic_cast<HttpMultipartFormDataContent*>(content.get()))
            request.setRawHeader("Content-Type", ToBytes(Utf16ToUtf8(content->MediaType())));
        return request;
    }

    QIODevice* SendOnce(QIODevice* body)
    {
        auto* once = new SendOnceBody(body, nullptr);
        m_onceBodies.emplace_back(once);
        return once;
    }

    void AddPart(QHttpMultiPart& multi, const HttpMultipartFormDataContent::Part& part, bool once)
    {
        QHttpPart http;
        QByteArray disposition = "form-data; name=" + QuotedFormValue(part.name);
        if (!part.fileName.empty()) disposition += "; filename=" + QuotedFormValue(part.fileName);
        http.setRawHeader("Content-Disposition", disposition);
        if (!part.content->MediaType().empty())
            http.setRawHeader("Content-Type", ToBytes(Utf16ToUtf8(part.content->MediaType())));
        QIODevice* body = nullptr;
        if (auto* text = dynamic_cast<HttpStringContent*>(part.content.get())) {
            if (!once) http.setBody(ToBytes(text->Utf8()));
            else body = OpenBytes(ToBytes(text->Utf8()), nullptr);
        } else if (auto* stream = dynamic_cast<HttpStreamContent*>(part.content.get())) {
            body = OpenStream(*stream, nullptr);
        } else {
            throw PlatformError(u"A form part must be text or a stream");
        }
        if (body) {
            if (once) body = SendOnce(body);
            body->setParent(&multi);
            http.setBodyDevice(body);
        }
        multi.append(http);
    }

    // Qt rewinds the body for a 307 or 308 right after telling us its status.
    void AllowRedirectRewind()
    {
        int status = m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
        if (status != 307 && status != 308) return;
        for (const auto& body : m_onceBodies)
            if (body) body->AllowRewind();
    }

    // A declared length above the limit ends the exchange before its body;
    // one within it is the size of the body to come.
    void OnHeaders()
    {
        if (!m_reply) return;
        if (m_options.bodyFile >= 0) {
            const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            m_toFile = status >= 200 && status <= 299;
            // Only a body that is kept counts against the limit.
            if (!m_toFile) return;
        }
        QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid()) return;
        auto declared = length.toULongLong();
        if (declared > m_options.maxReplyBytes) return EndTooLarge();
        if (m_options.bodyFile < 0) m_body.reserve(static_cast<std::size_t>(declared));
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (m_options.lengthKnown && status >= 200 && status <= 299) m_options.lengthKnown(declared);
    }

    // Takes what has arrived into the body as it comes, so Qt keeps no copy
    // and a body past the limit ends at the byte that passes it.
    void ReadBody()
    {
        if (!m_reply) return;
        if (m_options.bodyFile >= 0) return ReadBodyToFile();
        qint64 available = m_reply->bytesAvailable();
        if (available <= 0) return;
        std::size_t had = m_body.size();
        if (had + static_cast<std::uint64_t>(available) > m_options.maxReplyBytes) return EndTooLarge();
        m_body.resize(had + static_cast<std::size_t>(available));
        qint64 read = m_reply->read(m_body.data() + had, available);
        m_body.resize(had + static_cast<std::size_t>(std::max<qint64>(read, 0)));
    }

    // The body straight to the file, a buffer at a time: memory stays flat
    // whatever the size.
    void ReadBodyToFile()
    {
        if (!m_reply->isOpen()) return;
        char buffer[64 * 1024];
        for (;;) {
            const qint64 read = m_reply->read(buffer, sizeof buffer);
            if (read <= 0) return;
            if (!m_toFile) continue;
            if (m_fileBytes + static_cast<std::uint64_t>(read) > m_options.maxReplyBytes) return EndTooLarge();
            m_fileBytes += static_cast<std::uint64_t>(read);
            for (qint64 done = 0; done < read;) {
                const ssize_t n = ::write(m_options.bodyFile, buffer + done, static_cast<std::size_t>(read - done));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    m_writeError = n < 0 ? errno : EIO;
                    m_reply->abort();
                    return;
                }
                done += n;
            }
        }
    }

    void EndTooLarge()
    {
        m_tooLarge = true;
        std::string().swap(m_body);
        m_reply->abort();
    }

    void ForgetBody()
    {
        m_body.clear();
        if (m_options.bodyFile < 0 || m_fileBytes == 0) return;
        m_fileBytes = 0;
        if (::ftruncate(m_options.bodyFile, 0) != 0 || ::lseek(m_options.bodyFile, 0, SEEK_SET) != 0) {
            m_writeError = errno;
            m_reply->abort();
        }
    }

    void OnFinished()
    {
        ReadBody();
        QNetworkReply* reply = std::exchange(m_reply, nullptr);
        if (!reply) return;
        reply->deleteLater();
        QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        QNetworkReply::NetworkError error = reply->error();
        if (m_timedOut) {
            Finish(std::nullopt, PlatformError(NetworkFailureText(QNetworkReply::TimeoutError),
                                               static_cast<int>(QNetworkReply::TimeoutError)));
        } else if (m_writeError != 0) {
            Finish(std::nullopt, PlatformError(u"请求内容无法发送", m_writeError));
        } else if (m_tooLarge) {
            Finish(std::nullopt, PlatformError(u"回复过大（超过 " + LimitText(m_options.maxReplyBytes) + u"）",
                                               static_cast<int>(QNetworkReply::UnknownContentError)));
        } else if (status.isValid() && status.toInt() > 0 && IsHttpAnswer(error)) {
            std::vector<HttpResponseMessage::HeaderEntry> headers;
            for (const auto& [name, value] : reply->rawHeaderPairs())
                headers.emplace_back(name.toStdString(), value.toStdString());
            Finish(HttpResponseMessage(
                       status.toInt(),
                       reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray().toStdString(),
                       std::move(headers), std::move(m_body)),
                   std::nullopt);
        } else {
            Finish(std::nullopt, PlatformError(NetworkFailureText(error), static_cast<int>(error)));
        }
    }

    void Abort()
    {
        if (!m_reply) return;
        m_timedOut = true;
        m_reply->abort();
    }

    void ReportUpload(qint64 sent, qint64 total)
    {
        if (!m_progress) return;
        // Qt closes an upload with a report of 0 of 0; the platform's counts never go back.
        if (sent < m_lastSent || (total <= 0 && m_lastSent > 0)) return;
        m_lastSent = sent;
        HttpProgress report;
        report.Stage = HttpProgressStage::SendingContent;
        report.BytesSent = sent > 0 ? static_cast<std::uint64_t>(sent) : 0;
        if (total >= 0) report.TotalBytesToSend = static_cast<std::uint64_t>(total);
        m_queue->Post([self = shared_from_this(), report] { self->m_progress(report); });
    }

    // ---- any thread -------------------------------------------------------

    void Touch() { m_lastActivityNs.store(SteadyNowNs(), std::memory_order_relaxed); }

    // Calls fire on a pool thread after delay unless the exchange is done;
    // the timer is kept in slot, to be cancelled when it is.
    void ArmTimer(TimeSpan delay, void (HttpCall::*fire)(), ThreadPoolTimer HttpCall::*slot)
    {
        std::weak_ptr<HttpCall> weak = weak_from_this();
        auto timer = ThreadPoolTimer::CreateTimer(
            [weak, fire](const ThreadPoolTimer&) {
                if (auto self = weak.lock()) (self.get()->*fire)();
            },
            delay);
        std::lock_guard lock(m_mutex);
        if (m_done) timer.Cancel();
        else this->*slot = timer;
    }

    void ArmWatchdog(TimeSpan delay) { ArmTimer(delay, &HttpCall::CheckProgress, &HttpCall::m_watchdog); }

    // How long the call may stay still: longer while a body handed over
    // whole may still be leaving through the kernels.
    std::int64_t StillLimitNs() const
    {
        const std::uint64_t draining = std::min(m_draining.load(std::memory_order_relaxed), HttpClient::kMaxDrainBytes);
        const auto drainNs =
            static_cast<std::int64_t>(draining * 1'000'000'000 / HttpClient::kSlowestUplinkBytesPerSecond);
        return std::chrono::duration_cast<std::chrono::nanoseconds>(HttpClient::kNoProgressLimit).count() + drainNs;
    }

    void CheckProgress()
    {
        auto limit = StillLimitNs();
        auto idle = SteadyNowNs() - m_lastActivityNs.load(std::memory_order_relaxed);
        if (idle >= limit) {
            End();
            return;
        }
        ArmWatchdog(std::chrono::duration_cast<TimeSpan>(std::chrono::nanoseconds(limit - idle)));
    }

    void Finish(std::optional<HttpResponseMessage> response, std::optional<PlatformError> error)
    {
        Suspended waiter;
        ThreadPoolTimer watchdog, deadline;
        {
            std::lock_guard lock(m_mutex);
            m_response = std::move(response);
            m_error = std::move(error);
            m_done = true;
            waiter = std::exchange(m_waiter, {});
            watchdog = std::exchange(m_watchdog, nullptr);
            deadline = std::exchange(m_deadlineTimer, nullptr);
        }
        if (watchdog) watchdog.Cancel();
        if (deadline) deadline.Cancel();
        if (!waiter) return;
        // As the program ends, the pool's own queue holds the resumption,
        // where the end lets it go with the coroutine's frame.
        if (ProgramEnding()) ThreadPool::Run(Resumption(waiter).Callback());
        // Behind the progress reports already queued.
        else m_queue->Post(Resumption(waiter).Callback());
    }

public:
    void EndWithProgram() { Finish(std::nullopt, PlatformError(u"The program ended")); }

private:
    HttpRequestMessage m_request;
    HttpClient::ProgressHandler m_progress;
    const HttpCallOptions m_options;
    std::shared_ptr<SerialPoolQueue> m_queue;
    std::atomic<std::int64_t> m_lastActivityNs{0};
    std::atomic<std::uint64_t> m_received{0};
    // Size of a body handed over whole and not yet answered (0: none).
    std::atomic<std::uint64_t> m_draining{0};

    mutable std::mutex m_mutex;  // the fields below
    bool m_done = false;
    Suspended m_waiter;
    std::optional<HttpResponseMessage> m_response;
    std::optional<PlatformError> m_error;
    ThreadPoolTimer m_watchdog;
    ThreadPoolTimer m_deadlineTimer;

    // Network thread only.
    QNetworkReply* m_reply = nullptr;
    bool m_timedOut = false;
    bool m_tooLarge = false;
    bool m_toFile = false;
    std::uint64_t m_fileBytes = 0;
    int m_writeError = 0;
    qint64 m_lastSent = 0;
    std::vector<QPointer<SendOnceBody>> m_onceBodies;
    std::string m_body;
};

std::shared_ptr<HttpCall> StartHttpCall(HttpRequestMessage request, HttpClient::ProgressHandler progress,
                                        HttpCallOptions options)
{
    auto call = std::make_shared<HttpCall>(std::move(request), std::move(progress), options);
    call->Start();
    return call;
}

bool HttpCallDone(const HttpCall& call)
{
    return call.Done();
}

void EndCallOf(QNetworkReply& reply)
{
    if (auto* call = static_cast<HttpCall*>(reply.property(kCallProperty).value<void*>())) call->EndWithProgram();
}

bool HttpCallSetWaiter(HttpCall& call, Suspended waiter)
{
    return call.SetWaiter(waiter);
}

HttpResponseMessage HttpCallResult(HttpCall& call)
{
    return call.Result();
}

void HttpCallEnd(HttpCall& call)
{
    call.End();
}

std::uint64_t HttpCallReceived(const HttpCall& call)
{
    return call.Received();
}

}  // namespace plat::detail
