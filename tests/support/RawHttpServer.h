#pragma once
// A tiny HTTP/1.1 server on a loopback port, for tests that need to see the
// request exactly as it went over the wire (header order, body bytes) or
// need a connection that is refused, reset or silent. Plain POSIX sockets on
// its own thread; no Qt.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace veltra::test {

struct RawRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;  // in wire order
    std::string body;

    // The first header of that name (case-insensitive), or "" when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
    // Names in wire order, lower-cased.
    std::vector<std::string> HeaderNames() const;
};

struct RawAction {
    enum class Kind { Respond, Reset, Silent, Paced };
    Kind kind = Kind::Respond;
    std::string response;  // the whole response, status line included
    // Paced: the first `head` bytes of the response at once, then one byte
    // each time nextByte returns true (it may wait); false closes the connection.
    std::size_t head = 0;
    std::function<bool()> nextByte;

    // A response with Content-Length (and a Content-Type when given).
    static RawAction Reply(int status, std::string body, std::string contentType = "application/json; charset=utf-8");
    // Writes `partial` (if any), then resets the connection.
    static RawAction ResetConnection(std::string partial = {})
    {
        return RawAction{Kind::Reset, std::move(partial), 0, {}};
    }
    static RawAction StaySilent() { return RawAction{Kind::Silent, {}, 0, {}}; }
    static RawAction Paced(std::string response, std::size_t head, std::function<bool()> nextByte)
    {
        return RawAction{Kind::Paced, std::move(response), head, std::move(nextByte)};
    }
};

class RawHttpServer {
public:
    using Handler = std::function<RawAction(const RawRequest&)>;
    // Starts listening on 127.0.0.1 at a free port. A silent server accepts
    // connections and never reads from them.
    explicit RawHttpServer(Handler handler);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int Port() const noexcept { return m_port; }
    std::u16string BaseUrl() const;  // http://127.0.0.1:<port>
    std::vector<RawRequest> Requests() const;

    // A loopback port on which nothing listens (bound, then closed).
    static int UnusedPort();

private:
    void Run();
    void Serve(int fd);

    Handler m_handler;
    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<RawRequest> m_requests;
    std::vector<int> m_openFds;
    std::vector<std::thread> m_workers;
};

}  // namespace veltra::test
