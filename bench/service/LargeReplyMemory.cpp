// Resident memory of a large conversation list through the Api: what fetching
// and parsing it costs at its peak, what holding the parsed reply costs, and
// whether the memory comes back once the reply is let go (and after
// malloc_trim, which hands free heap pages back to the system).
//
//   bench_service_large_reply [--transport] [MB ...]      (default: 20 30)
//
// --transport measures the HTTP exchange alone (the body as the response
// keeps it) instead of the Api's GetConversations with its parse. One size
// per process gives the cleanest figures.
//
// The list is served by a raw HTTP server in a child process, so only the
// client's memory is counted.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/Config.h"
#include "common/JsonHelpers.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Environment.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "platform/net/HttpClient.h"
#include "service/Api.h"
#include "tests/support/RawHttpServer.h"

namespace {

// A conversation list of about `bytes` bytes, in the service's shape.
std::string ConversationList(std::size_t bytes)
{
    std::string out = R"({"success":true,"data":[)";
    for (int i = 0; out.size() < bytes; ++i) {
        if (i) out += ',';
        std::string n = std::to_string(i);
        out +=
            R"({"id":)" + n + R"(,"targetId":)" + n + R"(,"chatType":"private","name":"联系人 )" + n +
            R"(","avatar":"/avatars/)" + n +
            R"(.png","lastMessage":"晚上好，明天的会议改到下午三点，记得带上材料。","lastMessageType":"text",)"
            R"("lastMessageTime":"2026-12-14T18:00:00.000Z","unreadCount":3,"isMuted":false,"isPinned":false,"isOfficial":false})";
    }
    return out + "]}";
}

double RssMiB(const char* field = "VmRSS:")
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024.0;
    return 0;
}

// The high-water mark starts again from the current resident size.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Serves the list from a child process; returns its port.
int ServeInChild(std::size_t bytes, pid_t& child)
{
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string body = ConversationList(bytes);
        veltra::test::RawHttpServer server(
            [&](const veltra::test::RawRequest&) { return veltra::test::RawAction::Reply(200, body); });
        int port = server.Port();
        if (::write(fds[1], &port, sizeof port) != sizeof port) std::_Exit(1);
        for (;;) ::pause();
    }
    ::close(fds[1]);
    int port = 0;
    if (::read(fds[0], &port, sizeof port) != sizeof port) std::abort();
    ::close(fds[0]);
    return port;
}

void MeasureTransport(std::size_t megabytes, int port)
{
    plat::Uri uri(u"http://127.0.0.1:" + plat::Utf8ToUtf16(std::to_string(port)) + u"/api/messages/conversations");
    plat::HttpClient client;
    // One exchange first, so the network thread and its pools exist.
    (void)plat::test::RunUntilComplete(client.SendRequestAsync(plat::HttpRequestMessage(u"GET", uri)),
                                       std::chrono::seconds(60));
    ::malloc_trim(0);
    double before = RssMiB();
    ResetPeak();
    double holding = 0, peak = 0;
    std::size_t bytes = 0;
    {
        auto response = plat::test::RunUntilComplete(client.SendRequestAsync(plat::HttpRequestMessage(u"GET", uri)),
                                                     std::chrono::seconds(60));
        bytes = response.ContentBytes().size();
        peak = RssMiB("VmHWM:");
        holding = RssMiB();
    }
    std::printf(
        "%3zu MB list, HTTP exchange alone (%zu bytes): before %.1f MiB, peak %.1f (+%.1f), holding the response %.1f "
        "(+%.1f)\n",
        megabytes, bytes, before, peak, peak - before, holding, holding - before);
    ::malloc_trim(0);
}

void Measure(std::size_t megabytes, bool transportOnly)
{
    pid_t child = 0;
    int port = ServeInChild(megabytes * 1000 * 1000, child);
    if (transportOnly) {
        MeasureTransport(megabytes, port);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return;
    }
    veltra::SetApiBaseUrlForTesting(u"http://127.0.0.1:" + plat::Utf8ToUtf16(std::to_string(port)));
    veltra::Api& api = veltra::Api::Instance();
    // One small exchange first, so the Api's own state exists.
    (void)plat::test::RunUntilComplete(api.GetProfile(), std::chrono::seconds(60));
    ::malloc_trim(0);
    plat::test::PumpUiFor(std::chrono::milliseconds(100));

    double before = RssMiB();
    ResetPeak();
    std::size_t items = 0;
    double holding = 0, model = 0, peak = 0;
    {
        plat::JsonObject reply = plat::test::RunUntilComplete(api.GetConversations(), std::chrono::seconds(60));
        items = veltra::ExtractListArray(reply).Size();
        holding = RssMiB();
        peak = RssMiB("VmHWM:");
        // What the parsed reply itself takes, without the freed pages around it.
        ::malloc_trim(0);
        model = RssMiB();
    }
    plat::test::PumpUiFor(std::chrono::milliseconds(200));
    double released = RssMiB();
    ::malloc_trim(0);
    double trimmed = RssMiB();
    std::printf(
        "%3zu MB list (%zu conversations): before %.1f MiB, peak %.1f (+%.1f), holding the parsed reply %.1f (+%.1f; "
        "%.1f (+%.1f) after malloc_trim), after letting it go %.1f (+%.1f), after malloc_trim %.1f (+%.1f)\n",
        megabytes, items, before, peak, peak - before, holding, holding - before, model, model - before, released,
        released - before, trimmed, trimmed - before);
    std::fflush(stdout);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::size_t> sizes;
    bool transportOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--transport") transportOnly = true;
        else sizes.push_back(std::stoul(argv[i]));
    }
    if (sizes.empty()) sizes = {20, 30};

    std::string pattern = "/tmp/veltra-bench-XXXXXX";
    std::string folder = ::mkdtemp(pattern.data());
    plat::SetEnv(u"LOCALAPPDATA", plat::Utf8ToUtf16(folder));
    plat::CreateDirectories(plat::Utf8ToUtf16(folder + "/VeltraIM"));
    plat::WriteFileAtomic(
        plat::Utf8ToUtf16(folder + "/VeltraIM/auth.json"),
        R"({"accessToken":"at-1","refreshToken":"rt-1","deviceId":"dev-1","user":{"id":1,"nickname":"林晓"}})");
    plat::test::EnsureUiThread();
    for (std::size_t mb : sizes) Measure(mb, transportOnly);
    std::string remove = "rm -rf " + folder;
    return std::system(remove.c_str()) == 0 ? 0 : 1;
}
