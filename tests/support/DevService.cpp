/*
 * Runs a node script as a child process and talks to it over loopback HTTP. Launch starts the
 * script, waits until its ready line gives the port, then leaves a detached thread reading the
 * remaining output. Control makes one request per connection; Reset, FaultOnce, ExpireTokens and
 * Configure build on it and throw unless the status is 200, while CountFor picks a number out of
 * the reply. Restart replaces the child and asks for the same port again.
 */
#include "tests/support/DevService.h"

#include "tests/support/ChildProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <thread>

namespace veltra::test {

namespace {

std::string SourceDir()
{
    const char* dir = std::getenv("VELTRA_SOURCE_DIR");
    // An empty variable counts as unset and falls through to the path compiled in, if the build
    // defines one.
    if (dir && *dir) return dir;
#ifdef VELTRA_SOURCE_DIR_FALLBACK
    return VELTRA_SOURCE_DIR_FALLBACK;
#else
    throw std::runtime_error("VELTRA_SOURCE_DIR is not set");
#endif
}

// Reads the child's stdout until the listening line; the rest of its output
// is left to drain into the pipe (quiet mode writes little).
int WaitForPort(int fd, const std::string& readyWord)
{
    // Accumulates across reads, so a ready word split between two chunks is still found and the
    // error can quote everything printed.
    std::string seen;
    // Generous: on a machine busy with builds node once took over 15 s to start.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::regex line(readyWord + " port=([0-9]+)");
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Waits at most 100 ms at a time, so the deadline is checked again even when the child
        // prints nothing.
        if (::poll(&p, 1, 100) <= 0) continue;
        char chunk[4096];
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        // End of file means the child has closed its output, usually by exiting, so the wait ends
        // early instead of running to the deadline.
        if (n <= 0) break;
        seen.append(chunk, static_cast<std::size_t>(n));
        std::smatch m;
        if (std::regex_search(seen, m, line)) return std::stoi(m[1]);
    }
    throw std::runtime_error(readyWord + " did not come; output: " + seen);
}

}  // namespace

DevService::DevService(std::vector<std::string> extraArgs)
    : DevService("server.js", "DEVSERVICE_LISTENING", std::move(extraArgs))
{}

DevService::DevService(const std::string& script, const std::string& readyWord, std::vector<std::string> extraArgs)
    : m_script(script), m_readyWord(readyWord), m_extraArgs(std::move(extraArgs))
{
    // Port 0 asks for any free port; the real number comes back through the ready line into
    // m_port.
    Launch(0);
}

void DevService::Launch(int port)
{
    std::vector<std::string> args = {"node", SourceDir() + "/devservice/" + m_script, "--port", std::to_string(port),
                                     "--quiet"};
    args.insert(args.end(), m_extraArgs.begin(), m_extraArgs.end());
    m_child = std::make_unique<ChildProcess>(std::move(args), true);
    // ChildProcess no longer closes this descriptor once it is taken: the catch block or the drain
    // thread does.
    const int out = m_child->TakeStdout();
    try {
        m_port = WaitForPort(out, m_readyWord);
    } catch (...) {
        ::close(out);
        throw;  // m_child's destructor stops it
    }
    // Keep draining the child's output so that it never blocks on a full pipe.
    std::thread([out] {
        char chunk[4096];
        // Ends when the child's end of the pipe closes. The thread holds just the descriptor and
        // touches no member, so it may outlive this object.
        while (::read(out, chunk, sizeof chunk) > 0) {}
        ::close(out);
    }).detach();
}

void DevService::Restart()
{
    m_child.reset();  // stopped and reaped: the port is free again
    Launch(m_port);
}

// Defined here because unique_ptr needs the complete ChildProcess to delete it, and the header
// only forward-declares that type.
DevService::~DevService() = default;

DevService& DevService::Shared()
{
    // Destroyed at exit, which stops the child.
    static DevService instance;
    return instance;
}

std::string DevService::BaseUrlUtf8() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::u16string DevService::BaseUrl() const
{
    std::string text = BaseUrlUtf8();
    // Widening char by char is correct because the URL is pure ASCII.
    return std::u16string(text.begin(), text.end());
}

ControlReply DevService::Control(const std::string& method, const std::string& path, const std::string& jsonBody) const
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(m_port));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot reach devservice");
    }
    // "Connection: close" has the server end the connection after its reply, so the receive loop
    // below can take end of stream as the end of the response.
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!jsonBody.empty()) request += "Content-Type: application/json\r\n";
    request += "Content-Length: " + std::to_string(jsonBody.size()) + "\r\n\r\n" + jsonBody;
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string response;
    char chunk[8192];
    ssize_t n;
    while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0) response.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);

    ControlReply reply;
    std::size_t space = response.find(' ');
    // In "HTTP/1.1 200 OK" the first space is at index 8, so atoi reads 200. With no reply at all
    // the status stays 0, which the callers treat as a failure.
    if (space != std::string::npos) reply.status = std::atoi(response.c_str() + space + 1);
    std::size_t bodyStart = response.find("\r\n\r\n");
    if (bodyStart != std::string::npos) reply.body = response.substr(bodyStart + 4);
    return reply;
}

void DevService::Reset() const
{
    auto reply = Control("POST", "/_control/reset", R"({"tokens":true})");
    if (reply.status != 200) throw std::runtime_error("devservice reset failed: " + reply.body);
}

void DevService::FaultOnce(const std::string& path, int status, const std::string& raw) const
{
    std::string escaped;
    for (char c : raw) {
        // Lets raw sit inside a JSON string: say "hi" becomes say \"hi\".
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    auto reply =
        Control("POST", "/_control/fault",
                R"({"path":")" + path + R"(","status":)" + std::to_string(status) + R"(,"raw":")" + escaped + "\"}");
    if (reply.status != 200) throw std::runtime_error("devservice fault failed: " + reply.body);
}

void DevService::ExpireTokens(bool refreshToo) const
{
    auto reply = Control("POST", "/_control/tokens/expire", refreshToo ? R"({"refresh":true})" : "{}");
    if (reply.status != 200) throw std::runtime_error("devservice expire failed: " + reply.body);
}

void DevService::Configure(const std::string& settingsJson) const
{
    auto reply = Control("POST", "/_control/config", settingsJson);
    if (reply.status != 200) throw std::runtime_error("devservice config failed: " + reply.body);
}

int DevService::CountFor(const std::string& path) const
{
    auto reply = Control("GET", "/_control/counts");
    // {"success":true,"data":{"total":N,"byPath":{"/api/x":N,...},...}}
    std::regex entry("\"" + std::regex_replace(path, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "\":([0-9]+)");
    std::smatch m;
    std::size_t byPath = reply.body.find("\"byPath\"");
    if (byPath == std::string::npos) return 0;
    std::string tail = reply.body.substr(byPath);
    // The byPath object holds plain numbers, so the first closing brace ends it; cutting there
    // keeps keys later in the reply from matching.
    std::size_t close = tail.find('}');
    std::string section = tail.substr(0, close);
    return std::regex_search(section, m, entry) ? std::stoi(m[1]) : 0;
}

}  // namespace veltra::test
