/*
 * Serves HTTP on a loopback port with raw bytes chosen by a handler, so a test can produce slow,
 * broken-off or missing replies. Run accepts connections and gives each its own worker thread;
 * there Serve reads one request after another, calls the handler, records the request and carries
 * out the returned action. m_mutex guards the recorded requests, and m_stop ends the waits on
 * sockets. Handlers run on the worker threads, possibly several at once, so state they share needs
 * its own protection.
 */
#include "tests/support/RawHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace veltra::test {

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

int ListenLoopback(int& port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays 0, so bind picks a free one and getsockname reads back which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen failed");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// Waits for readable data, checking the stop flag now and then.
bool WaitReadable(int fd, const std::atomic<bool>& stop)
{
    while (!stop) {
        pollfd p{fd, POLLIN, 0};
        // The 50 ms limit bounds how long a stop request goes unnoticed.
        int n = ::poll(&p, 1, 50);
        // Also true when the peer has hung up; the caller's recv then reports it.
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
    return false;
}

}  // namespace

std::string RawRequest::Header(const std::string& name) const
{
    // The first match wins when a header repeats. A missing header and an empty one both give an
    // empty string; HasHeader tells them apart.
    for (const auto& [key, value] : headers)
        if (Lower(key) == Lower(name)) return value;
    return {};
}

bool RawRequest::HasHeader(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (Lower(key) == Lower(name)) return true;
    return false;
}

std::vector<std::string> RawRequest::HeaderNames() const
{
    // Names keep their arrival order and duplicates, so a test can check both.
    std::vector<std::string> names;
    for (const auto& entry : headers) names.push_back(Lower(entry.first));
    return names;
}

RawAction RawAction::Reply(int status, std::string body, std::string contentType)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
    if (!contentType.empty()) head += "Content-Type: " + contentType + "\r\n";
    // The length is counted in bytes from the body, "ok" giving 2, so the client knows where the
    // reply ends and can reuse the connection.
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return RawAction{Kind::Respond, head + body, 0, {}};
}

RawHttpServer::RawHttpServer(Handler handler) : m_handler(std::move(handler))
{
    // Listening starts before the thread does, so the port is known and clients can connect as
    // soon as the constructor returns.
    m_listenFd = ListenLoopback(m_port);
    m_thread = std::thread([this] { Run(); });
}

RawHttpServer::~RawHttpServer()
{
    m_stop = true;
    // The accept thread goes first because it alone adds workers; after that the list can no
    // longer change under the loop. A handler that does not return holds up the joins.
    m_thread.join();
    for (auto& worker : m_workers) worker.join();
    ::close(m_listenFd);
}

std::u16string RawHttpServer::BaseUrl() const
{
    std::string text = "http://127.0.0.1:" + std::to_string(m_port);
    return std::u16string(text.begin(), text.end());
}

std::vector<RawRequest> RawHttpServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so the caller can inspect it while workers keep
    // recording.
    return m_requests;
}

int RawHttpServer::UnusedPort()
{
    int port = 0;
    // Binding finds a free number and closing releases it, so connections there are refused as
    // long as nothing else takes the port.
    int fd = ListenLoopback(port);
    ::close(fd);
    return port;
}

void RawHttpServer::Run()
{
    while (WaitReadable(m_listenFd, m_stop)) {
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(m_mutex);
        m_workers.emplace_back([this, fd] { Serve(fd); });
    }
}

void RawHttpServer::Serve(int fd)
{
    // Lives across requests: bytes received beyond the end of one belong to the next on the same
    // connection.
    std::string buffer;
    char chunk[65536];
    for (;;) {
        // Headers.
        std::size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!WaitReadable(fd, m_stop)) return (void)::close(fd);
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return (void)::close(fd);
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        RawRequest request;
        std::string head = buffer.substr(0, end);
        buffer.erase(0, end + 4);
        std::size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        std::size_t sp1 = requestLine.find(' ');
        std::size_t sp2 = requestLine.rfind(' ');
        request.method = requestLine.substr(0, sp1);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
        // index 4, "/a".
        request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        // A request line with no line break after it has no headers, so the loop is skipped.
        std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            std::size_t next = head.find("\r\n", pos);
            if (next == std::string::npos) next = head.size();
            std::string line = head.substr(pos, next - pos);
            std::size_t colon = line.find(':');
            std::string value = line.substr(colon + 1);
            // For a value of nothing but spaces the search gives npos, and the erase empties it.
            value.erase(0, value.find_first_not_of(' '));
            request.headers.emplace_back(line.substr(0, colon), value);
            pos = next + 2;
        }
        // Body: Content-Length only (the client under test never chunks).
        std::size_t length = 0;
        if (request.HasHeader("content-length")) length = std::stoul(request.Header("content-length"));
        while (buffer.size() < length) {
            if (!WaitReadable(fd, m_stop)) return (void)::close(fd);
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return (void)::close(fd);
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        request.body = buffer.substr(0, length);
        buffer.erase(0, length);

        RawAction action = m_handler(request);
        {
            // Recorded after the handler returns but before any byte is sent, so a client that has
            // its reply will find its request in Requests().
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        if (action.kind == RawAction::Kind::Reset) {
            // Any response text goes out first, which lets the connection break partway through a
            // reply.
            if (!action.response.empty()) ::send(fd, action.response.data(), action.response.size(), MSG_NOSIGNAL);
            linger hard{1, 0};  // RST instead of FIN
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            ::close(fd);
            return;
        }
        // Keeps the connection open without an answer until the server is destroyed, unless the
        // client gives up sooner.
        if (action.kind == RawAction::Kind::Silent) {
            while (!m_stop) ::usleep(20000);
            ::close(fd);
            return;
        }
        if (action.kind == RawAction::Kind::Paced) {
            // Clamped, so a head larger than the response sends it whole and leaves the loop below
            // nothing to do.
            const std::size_t head = std::min(action.head, action.response.size());
            bool open = ::send(fd, action.response.data(), head, MSG_NOSIGNAL) == static_cast<ssize_t>(head);
            // nextByte sets the pace by when it returns; false from it cuts the reply short and
            // closes the connection.
            for (std::size_t at = head; open && at < action.response.size(); ++at)
                open = !m_stop && action.nextByte() && ::send(fd, action.response.data() + at, 1, MSG_NOSIGNAL) == 1;
            if (!open) return (void)::close(fd);
            continue;
        }
        std::size_t sent = 0;
        // send may take only part of the data, so the loop continues from what was accepted. An
        // empty response sends nothing and the connection goes on to its next request.
        while (sent < action.response.size()) {
            ssize_t n = ::send(fd, action.response.data() + sent, action.response.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return (void)::close(fd);
            sent += static_cast<std::size_t>(n);
        }
    }
}

}  // namespace veltra::test
