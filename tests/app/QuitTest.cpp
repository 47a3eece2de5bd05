// The built client on a virtual display (Xvfb, no window manager) against the
// local service, its window closed as a desktop's close button closes it (a
// WM_DELETE_WINDOW client message), in the states a user closes it in: the
// program must end with status 0 within a few seconds, whatever is in flight.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/DevService.h"
#include "tests/support/VirtualDisplay.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Generous for a loaded machine; a user sees the end well within two seconds.
constexpr auto kEndLimit = 10s;
constexpr auto kStateLimit = 60s;

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, bool quiet)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& e : extraEnv) {
        const std::string name = e.substr(0, e.find('=') + 1);
        std::erase_if(env, [&](const std::string& v) { return v.starts_with(name); });
        env.push_back(e);
    }
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits for the process to end; its wait status, or nothing when it lives on.
std::optional<int> WaitForEnd(pid_t pid, Clock::duration limit)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

bool WaitFor(const std::function<bool()>& done, Clock::duration limit = kStateLimit)
{
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::string Describe(int status)
{
    if (WIFEXITED(status)) return "status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

// The virtual display, started once for the suite.
pid_t g_server = -1;
std::string g_display;

bool StartDisplay()
{
    g_display = veltra::test::StartVirtualDisplay("1280x800x24", g_server);
    return !g_display.empty();
}

class Display {
public:
    Display() : m_c(xcb_connect(g_display.c_str(), nullptr)) {}
    ~Display() { xcb_disconnect(m_c); }
    bool Ok() const { return !xcb_connection_has_error(m_c); }

    xcb_atom_t Atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    // The shown top-level window of the process (no window manager reparents it).
    xcb_window_t ShownWindowOf(pid_t pid)
    {
        const xcb_atom_t pidAtom = Atom("_NET_WM_PID");
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        auto* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, screen->root), nullptr);
        if (!tree) return XCB_NONE;
        xcb_window_t found = XCB_NONE;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_NONE; ++i) {
            auto* attrs = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, children[i]), nullptr);
            const bool shown = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attrs);
            if (!shown) continue;
            auto* prop = xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            if (prop && xcb_get_property_value_length(prop) == 4 &&
                *static_cast<std::uint32_t*>(xcb_get_property_value(prop)) == static_cast<std::uint32_t>(pid))
                found = children[i];
            std::free(prop);
        }
        std::free(tree);
        return found;
    }

    // What a desktop's close button sends: WM_PROTOCOLS with WM_DELETE_WINDOW.
    void SendDelete(xcb_window_t window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = Atom("WM_PROTOCOLS");
        event.data.data32[0] = Atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(m_c);
    }

private:
    xcb_connection_t* m_c;
};

// The client's own window coordinates of what a case clicks (a 1024 × 700
// window at the origin, as the client opens it).
struct Point {
    int x, y;
};
constexpr Point kSecondChatRow{200, 195};  // 张伟, below the pinned chat
constexpr Point kClearHistoryRow{818, 512};  // in the open chat's panel: asks "清空聊天记录" in a dialog

struct Case {
    const char* name;
    bool signedIn = true;
    bool fakeDevices = true;
    // Brings the running client into the state; false when it did not get there.
    std::function<bool(veltra::test::DevService&, pid_t client, xcb_window_t window)> reach;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class QuitTest : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartDisplay()) << "cannot start Xvfb"; }
    static void TearDownTestSuite()
    {
        if (g_server > 0) {
            ::kill(g_server, SIGTERM);
            ::waitpid(g_server, nullptr, 0);
        }
    }

    void SetUp() override
    {
        m_svc = &veltra::test::DevService::Shared();
        m_svc->Reset();
        m_root = fs::temp_directory_path() / ("veltra-quit-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(testing::UnitTest::GetInstance()->random_seed()) + "-" +
                                              std::to_string(++s_counter));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "VeltraIM");
    }
    void TearDown() override
    {
        if (m_client > 0) {
            ::kill(m_client, SIGKILL);
            ::waitpid(m_client, nullptr, 0);
        }
        m_svc->Control("POST", "/_control/release");
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    // A stored sign-in as demo, as the client keeps it (a plain token is read as one from an older file).
    void StoreSignIn()
    {
        m_svc->Configure(R"({"checkSignature":false})");
        const auto reply = m_svc->Control("POST", "/api/users/login", R"({"username":"demo","password":"demo123"})");
        m_svc->Configure(R"({"checkSignature":true})");
        ASSERT_EQ(reply.status, 200) << reply.body;
        const auto field = [&](const std::string& key) {
            const std::size_t at = reply.body.find("\"" + key + "\":\"");
            const std::size_t from = at + key.size() + 4;
            return at == std::string::npos ? std::string() : reply.body.substr(from, reply.body.find('"', from) - from);
        };
        const std::size_t user = reply.body.find("\"user\":");
        const std::size_t userEnd = reply.body.find('}', user);
        ASSERT_NE(user, std::string::npos);
        std::ofstream(m_root / "VeltraIM" / "auth.json")
            << R"({"accessToken":")" << field("token") << R"(","refreshToken":")" << field("refreshToken")
            << R"(","user":)" << reply.body.substr(user + 7, userEnd - user - 6) << "}";
    }

    veltra::test::DevService* m_svc = nullptr;
    fs::path m_root;
    pid_t m_client = -1;
    static inline int s_counter = 0;
};

int Connections(veltra::test::DevService& svc)
{
    const auto reply = svc.Control("GET", "/_control/connections?userId=10001");
    const std::size_t at = reply.body.find("\"count\":");
    return at == std::string::npos ? 0 : std::atoi(reply.body.c_str() + at + 8);
}

bool Click(xcb_window_t window, Point p)
{
    const pid_t pid = Spawn({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(p.x),
                             std::to_string(p.y), "click", "1"},
                            {"DISPLAY=" + g_display}, true);
    const auto status = WaitForEnd(pid, 30s);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// Signed in, its list loaded and its realtime channel open.
bool Idle(veltra::test::DevService& svc)
{
    return WaitFor([&] { return Connections(svc) > 0 && svc.CountFor("/api/messages/conversations") > 0; });
}

TEST_P(QuitTest, ClosingTheWindowEndsTheProgramWithStatusZero)
{
    const Case& c = GetParam();
    if (c.signedIn) {
        ASSERT_NO_FATAL_FAILURE(StoreSignIn());
    }
    std::vector<std::string> env{"DISPLAY=" + g_display, "QT_QPA_PLATFORM=xcb",
                                 "LOCALAPPDATA=" + m_root.string(), "VELTRA_API_BASE_URL=" + m_svc->BaseUrlUtf8()};
    env.push_back(c.fakeDevices ? "VELTRA_MEDIA_DEVICES=fake" : "VELTRA_MEDIA_DEVICES=");
    m_client = Spawn({VELTRA_CLIENT}, env, false);
    ASSERT_GT(m_client, 0);

    Display display;
    ASSERT_TRUE(display.Ok());
    xcb_window_t window = XCB_NONE;
    ASSERT_TRUE(WaitFor([&] { return (window = display.ShownWindowOf(m_client)) != XCB_NONE; }))
        << "the client's window was never shown";
    ASSERT_TRUE(c.reach(*m_svc, m_client, window)) << "the client never reached the state " << c.name;

    const auto closed = Clock::now();
    display.SendDelete(window);
    const std::optional<int> status = WaitForEnd(m_client, kEndLimit);
    ASSERT_TRUE(status) << "the client still runs " << std::chrono::duration_cast<std::chrono::seconds>(kEndLimit).count()
                        << " s after its window was closed";
    m_client = -1;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the client ended with " << Describe(*status);
    std::printf("[ %s ] ended %lld ms after the close\n", c.name,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed).count()));
}

const Case kCases[] = {
    {"SignInScreen", false, true, [](auto&, pid_t, xcb_window_t) { return true; }},
    {"SignedInIdle", true, true, [](auto& svc, pid_t, xcb_window_t) { return Idle(svc); }},
    {"PicturesDecoding", true, true,
     [](veltra::test::DevService& svc, pid_t, xcb_window_t window) {
         if (!Idle(svc)) return false;
         // A chat of distinct pictures, opened: they download and decode as the window closes.
         for (int i = 0; i < 24; ++i)
             svc.Control("POST", "/_control/send-message",
                         R"({"fromId":10002,"targetId":10001,"messageType":"image","content":"","mediaUrl":"/uploads/seed/whiteboard.png?n=)" +
                             std::to_string(i) + R"("})");
         const int before = svc.CountFor("/api/messages");
         return Click(window, kSecondChatRow) && WaitFor([&] { return svc.CountFor("/api/messages") > before; });
     }},
    {"RequestsHeldBySlowService", true, true,
     [](veltra::test::DevService& svc, pid_t, xcb_window_t) {
         if (!Idle(svc)) return false;
         svc.Control("POST", "/_control/fault", R"({"pathPrefix":"/api/","hold":true,"times":1000})");
         // The next look at the list (a pushed message asks for it) waits for the service.
         svc.Control("POST", "/_control/send-message", R"({"fromId":10003,"targetId":10001,"content":"在吗"})");
         return WaitFor([&] { return svc.Control("GET", "/_control/held").body.find("\"seq\"") != std::string::npos; });
     }},
    {"BurstOfMessages", true, true,
     [](veltra::test::DevService& svc, pid_t, xcb_window_t) {
         if (!Idle(svc)) return false;
         return svc.Control("POST", "/_control/burst", R"({"userId":10001,"messages":3000,"fromId":10002})").status ==
                200;
     }},
    {"SoundStartingFakeDevices", true, true,
     [](veltra::test::DevService& svc, pid_t, xcb_window_t) {
         if (!Idle(svc)) return false;
         return svc.Control("POST", "/_control/send-message", R"({"fromId":10003,"targetId":10001,"content":"叮"})")
                    .status == 200;
     }},
    {"SoundStartingRealDevices", true, false,
     [](veltra::test::DevService& svc, pid_t, xcb_window_t) {
         if (!Idle(svc)) return false;
         return svc.Control("POST", "/_control/send-message", R"({"fromId":10003,"targetId":10001,"content":"叮"})")
                    .status == 200;
     }},
    {"DialogOpen", true, true,
     [](veltra::test::DevService& svc, pid_t, xcb_window_t window) {
         // Once the first chat's history is asked for, its panel is shown.
         return Idle(svc) && WaitFor([&] { return svc.CountFor("/api/messages") > 0; }) &&
                Click(window, kClearHistoryRow);
     }},
};

INSTANTIATE_TEST_SUITE_P(States, QuitTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
