// The built client on a virtual display (Xvfb, no window manager) against the
// local service, its window closed as a desktop's close button closes it (a
// WM_DELETE_WINDOW client message), in the states a user closes it in, each
// seen on screen, in the service's log or among the client's threads before
// the close: the program must end with status 0 within two seconds, whatever
// is in flight, in order (its end reports no thread left running), and take
// every process it started with it; and what it put on the clipboard stays
// there for the desktop's clipboard manager.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/DevService.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/VirtualDisplay.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// What a user waits at most; the end's own bound is a second, so a loaded
// machine has one more for the windows, the libraries and the exit. A
// sanitizer slows that work about twice over and checks for leaks at exit.
constexpr auto kEndLimit = veltra::test::kSanitized ? 4s : 2s;
constexpr auto kStateLimit = 60s;

// The standard error goes to `errPath` (nowhere when empty), or else stays the test's own.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, bool quiet,
            const std::string& errPath = {})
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
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.empty() ? "/dev/null" : errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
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

// The processes whose parent is `pid`, with their names as the kernel keeps them.
std::vector<std::pair<pid_t, std::string>> ChildrenOf(pid_t pid)
{
    std::vector<std::pair<pid_t, std::string>> children;
    DIR* proc = ::opendir("/proc");
    if (!proc) return children;
    while (dirent* e = ::readdir(proc)) {
        const pid_t child = static_cast<pid_t>(std::atoi(e->d_name));
        if (child <= 0) continue;
        std::ifstream in("/proc/" + std::string(e->d_name) + "/stat");
        std::string stat;
        std::getline(in, stat);
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
        if (std::atoi(stat.c_str() + close + 4) == pid)
            children.emplace_back(child, stat.substr(open + 1, close - open - 1));
    }
    ::closedir(proc);
    return children;
}

bool Alive(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// The state letter of the process's thread of that name ('R' running, 'S' asleep, ...), 0 when it has none.
char ThreadState(pid_t pid, const std::string& name)
{
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
        std::ifstream in(task.path() / "comm");
        std::string comm;
        if (!std::getline(in, comm) || comm != name) continue;
        std::ifstream statIn(task.path() / "stat");
        std::string stat;
        std::getline(statIn, stat);
        const std::size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
    }
    return 0;
}

bool HasThread(pid_t pid, const std::string& name)
{
    return ThreadState(pid, name) != 0;
}

// The thread has slept through half a second of looks: its work is done.
bool ThreadSettled(pid_t pid, const std::string& name)
{
    auto asleepSince = Clock::now();
    return WaitFor([&] {
        if (ThreadState(pid, name) != 'S') asleepSince = Clock::now();
        return Clock::now() - asleepSince >= 500ms;
    });
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

xcb_atom_t AtomNamed(xcb_connection_t* c, const char* name)
{
    auto* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

xcb_window_t OwnerOf(xcb_connection_t* c, xcb_atom_t selection)
{
    auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t{XCB_NONE};
    std::free(reply);
    return owner;
}

class Display {
public:
    Display() : m_c(xcb_connect(g_display.c_str(), nullptr)) {}
    ~Display() { xcb_disconnect(m_c); }
    bool Ok() const { return !xcb_connection_has_error(m_c); }

    xcb_atom_t Atom(const char* name) { return AtomNamed(m_c, name); }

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

    // The window's property as it is now (its bytes), empty when it has none.
    std::string Property(xcb_window_t window, const char* name)
    {
        auto* prop = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 22), nullptr);
        std::string bytes;
        if (prop)
            bytes.assign(static_cast<const char*>(xcb_get_property_value(prop)),
                         static_cast<std::size_t>(xcb_get_property_value_length(prop)));
        std::free(prop);
        return bytes;
    }

    // The brightness of one pixel of the window (red + green + blue), or -1.
    int Brightness(xcb_window_t window, int x, int y)
    {
        auto* image =
            xcb_get_image_reply(m_c,
                                xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(x),
                                              static_cast<std::int16_t>(y), 1, 1, ~0u),
                                nullptr);
        int sum = -1;
        if (image && xcb_get_image_data_length(image) >= 3) {
            const std::uint8_t* p = xcb_get_image_data(image);
            sum = p[0] + p[1] + p[2];
        }
        std::free(image);
        return sum;
    }

    xcb_window_t SelectionOwner(const char* selection) { return OwnerOf(m_c, Atom(selection)); }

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

// A desktop's clipboard manager: it owns CLIPBOARD_MANAGER, and when a
// program about to end asks it to SAVE_TARGETS, takes the clipboard's text
// from that program there and then, so a paste after the end still finds it.
class ClipboardManager {
public:
    ClipboardManager() : m_c(xcb_connect(g_display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(m_c)) return;
        m_manager = Atom("CLIPBOARD_MANAGER");
        m_saveTargets = Atom("SAVE_TARGETS");
        m_clipboard = Atom("CLIPBOARD");
        m_utf8 = Atom("UTF8_STRING");
        m_into = Atom("VELTRA_SAVED");
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_set_selection_owner(m_c, m_window, m_manager, XCB_CURRENT_TIME);
        m_ok = OwnerOf(m_c, m_manager) == m_window;
        if (m_ok) m_thread = std::thread([this] { Serve(); });
    }
    ~ClipboardManager()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        xcb_disconnect(m_c);
    }
    bool Ok() const { return m_ok; }

    // The text taken from a program as it ended, if one asked.
    std::optional<std::string> Saved()
    {
        std::lock_guard lock(m_mutex);
        return m_saved;
    }

private:
    xcb_atom_t Atom(const char* name) { return AtomNamed(m_c, name); }

    xcb_generic_event_t* NextEvent(Clock::time_point deadline)
    {
        while (!m_stop && Clock::now() < deadline) {
            if (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) return e;
            if (xcb_connection_has_error(m_c)) return nullptr;
            std::this_thread::sleep_for(5ms);
        }
        return nullptr;
    }

    void Serve()
    {
        while (xcb_generic_event_t* e = NextEvent(Clock::time_point::max())) {
            if ((e->response_type & 0x7f) == XCB_SELECTION_REQUEST)
                Answer(*reinterpret_cast<xcb_selection_request_event_t*>(e));
            std::free(e);
        }
    }

    void Answer(const xcb_selection_request_event_t& request)
    {
        xcb_atom_t property = XCB_ATOM_NONE;
        if (request.selection == m_manager && request.target == m_saveTargets) {
            if (std::optional<std::string> text = TakeText()) {
                std::lock_guard lock(m_mutex);
                m_saved = std::move(text);
                property = request.property;
            }
        }
        xcb_selection_notify_event_t done{};
        done.response_type = XCB_SELECTION_NOTIFY;
        done.time = request.time;
        done.requestor = request.requestor;
        done.selection = request.selection;
        done.target = request.target;
        done.property = property;
        xcb_send_event(m_c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&done));
        xcb_flush(m_c);
    }

    // Asks the clipboard's owner for its text, which it answers while it waits for the manager.
    std::optional<std::string> TakeText()
    {
        xcb_convert_selection(m_c, m_window, m_clipboard, m_utf8, m_into, XCB_CURRENT_TIME);
        xcb_flush(m_c);
        const auto deadline = Clock::now() + 3s;
        while (xcb_generic_event_t* e = NextEvent(deadline)) {
            const bool answered = (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
            const bool refused =
                answered && reinterpret_cast<xcb_selection_notify_event_t*>(e)->property == XCB_ATOM_NONE;
            std::free(e);
            if (refused) return std::nullopt;
            if (!answered) continue;
            auto* prop = xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 1, m_window, m_into, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 20), nullptr);
            std::optional<std::string> text;
            if (prop)
                text.emplace(static_cast<const char*>(xcb_get_property_value(prop)),
                             static_cast<std::size_t>(xcb_get_property_value_length(prop)));
            std::free(prop);
            return text;
        }
        return std::nullopt;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_manager = XCB_ATOM_NONE, m_saveTargets = XCB_ATOM_NONE, m_clipboard = XCB_ATOM_NONE,
               m_utf8 = XCB_ATOM_NONE, m_into = XCB_ATOM_NONE;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::optional<std::string> m_saved;
    std::thread m_thread;
};

// The client's own window coordinates of what a case clicks (a 1024 × 700
// window at the origin, as the client opens it).
struct Point {
    int x, y;
};
constexpr Point kSecondChatRow{200, 195};  // 张伟, below the pinned chat
constexpr Point kClearHistoryRow{818, 512};  // in the open chat's panel: asks "清空聊天记录" in a dialog
constexpr Point kSettingsNav{32, 563};  // 设置, in the navigation bar
constexpr Point kStorageTab{145, 299};  // 存储与同步, in the settings list
constexpr Point kDownloadFolder{600, 172};  // 下载文件夹: the folder dialog opens
constexpr Point kCorner{6, 694};  // a pixel no dialog covers: a dialog's smoke darkens it
constexpr Point kComposer{520, 668};  // the open chat's text box

struct Case {
    const char* name;
    bool signedIn = true;
    bool fakeDevices = true;
    // Brings the running client into the state and sees it there; false when it did not get there.
    std::function<bool(veltra::test::DevService&, pid_t client, xcb_window_t window, Display& display)> reach;
    // A thread the end may give up on in this state, with whatever waits on
    // the same library (it then ends the process as it is).
    const char* mayOutliveEnd = nullptr;
    // Text the case copies, which the desktop's clipboard manager must hold once the client has ended.
    const char* copies = nullptr;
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
            g_server = -1;
        }
    }

    void SetUp() override
    {
        if (g_display.empty()) GTEST_SKIP() << "no virtual display";
        try {
            auto& svc = veltra::test::DevService::Shared();
            svc.Reset();
            m_svc = &svc;
        } catch (const std::exception& e) {
            FAIL() << "the local service cannot start: " << e.what();
        }
        m_root = fs::temp_directory_path() / ("veltra-quit-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(testing::UnitTest::GetInstance()->random_seed()) + "-" +
                                              std::to_string(++s_counter));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "VeltraIM");
    }
    void TearDown() override
    {
        // What a failed case left: the client and whatever it started.
        if (m_client > 0) {
            for (const auto& [child, name] : ChildrenOf(m_client)) ::kill(child, SIGKILL);
            ::kill(m_client, SIGKILL);
            ::waitpid(m_client, nullptr, 0);
        }
        for (pid_t child : m_children) ::kill(child, SIGKILL);
        if (m_svc) m_svc->Control("POST", "/_control/release");
        std::error_code ignored;
        if (!m_root.empty()) fs::remove_all(m_root, ignored);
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
    std::vector<pid_t> m_children;  // what the client had started when its window closed
    static inline int s_counter = 0;
};

int Connections(veltra::test::DevService& svc)
{
    const auto reply = svc.Control("GET", "/_control/connections?userId=10001");
    const std::size_t at = reply.body.find("\"count\":");
    return at == std::string::npos ? 0 : std::atoi(reply.body.c_str() + at + 8);
}

bool Xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    const pid_t pid = Spawn(args, {"DISPLAY=" + g_display}, true);
    const auto status = WaitForEnd(pid, 30s);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

bool Click(xcb_window_t window, Point p)
{
    return Xdotool(
        {"mousemove", "--window", std::to_string(window), std::to_string(p.x), std::to_string(p.y), "click", "1"});
}

// Keys go where the pointer is (no window manager gives the focus).
bool Type(const std::string& text)
{
    return Xdotool({"type", "--delay", "20", text});
}

// Signed in, its list loaded and its realtime channel open.
bool Idle(veltra::test::DevService& svc)
{
    return WaitFor([&] { return Connections(svc) > 0 && svc.CountFor("/api/messages/conversations") > 0; });
}

// A text from 李娜 arrives and is shown: the window's icon takes the new
// unread count in the turn that alerts (and plays the sound).
bool TextShown(veltra::test::DevService& svc, xcb_window_t window, Display& display)
{
    const std::string icon = display.Property(window, "_NET_WM_ICON");
    return svc.Control("POST", "/_control/send-message", R"({"fromId":10003,"targetId":10001,"content":"叮"})")
                   .status == 200 &&
           WaitFor([&] { return display.Property(window, "_NET_WM_ICON") != icon; });
}

// The first chat's panel is shown once its history is asked for.
bool ChatOpen(veltra::test::DevService& svc)
{
    return Idle(svc) && WaitFor([&] { return svc.CountFor("/api/messages") > 0; });
}

// The smoke of a dialog over the window darkens what it covers.
bool DialogShown(xcb_window_t window, Display& display, int before)
{
    return WaitFor([&] { return display.Brightness(window, kCorner.x, kCorner.y) < before * 9 / 10; });
}

pid_t FileDialogOf(pid_t client)
{
    for (const auto& [child, name] : ChildrenOf(client))
        if (std::string("veltra-file-dialog").starts_with(name)) return child;
    return -1;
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
    const fs::path errors = m_root / "stderr.txt";
    std::optional<ClipboardManager> clipboard;
    if (c.copies) {
        ASSERT_TRUE(clipboard.emplace().Ok()) << "cannot be the display's clipboard manager";
    }
    m_client = Spawn({VELTRA_CLIENT}, env, true, errors.string());
    ASSERT_GT(m_client, 0);

    Display display;
    ASSERT_TRUE(display.Ok());
    xcb_window_t window = XCB_NONE;
    ASSERT_TRUE(WaitFor([&] { return (window = display.ShownWindowOf(m_client)) != XCB_NONE; }))
        << "the client's window was never shown";
    ASSERT_TRUE(c.reach(*m_svc, m_client, window, display)) << "the client never reached the state " << c.name;

    for (const auto& [child, name] : ChildrenOf(m_client)) m_children.push_back(child);
    const auto closed = Clock::now();
    display.SendDelete(window);
    const std::optional<int> status = WaitForEnd(m_client, kEndLimit);
    ASSERT_TRUE(status) << "the client still runs " << std::chrono::duration_cast<std::chrono::seconds>(kEndLimit).count()
                        << " s after its window was closed";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed);
    m_client = -1;
    const std::string said = ReadAll(errors);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "the client ended with " << Describe(*status) << "; it said:\n"
        << said;
    for (pid_t child : m_children) EXPECT_FALSE(Alive(child)) << "process " << child << " outlived the client";
    if (c.copies) {
        EXPECT_EQ(clipboard->Saved(), std::optional<std::string>(c.copies))
            << "the clipboard manager was not handed the copied text";
    }
    // The end names what it gave up on; only a state that may leave a thread busy past the bound allows it.
    const std::size_t report = said.find("the end: ");
    if (report != std::string::npos) {
        const std::string line = said.substr(report, said.find('\n', report) - report);
        EXPECT_TRUE(c.mayOutliveEnd && line.find(c.mayOutliveEnd) != std::string::npos)
            << "the end did not stop in order: " << line;
    }
    std::printf("[ %s ] ended %lld ms after the close\n", c.name, static_cast<long long>(took.count()));
}

const Case kCases[] = {
    {"SignInScreen", false, true, [](auto&, pid_t, xcb_window_t, Display&) { return true; }},
    {"SignedInIdle", true, true, [](auto& svc, pid_t, xcb_window_t, Display&) { return Idle(svc); }},
    {"PicturesDecoding", true, true,
     [](veltra::test::DevService& svc, pid_t client, xcb_window_t window, Display&) {
         if (!Idle(svc)) return false;
         // A chat of distinct pictures, opened: they download and decode as the window closes.
         for (int i = 0; i < 24; ++i)
             svc.Control("POST", "/_control/send-message",
                         R"({"fromId":10002,"targetId":10001,"messageType":"image","content":"","mediaUrl":"/uploads/seed/whiteboard.png?n=)" +
                             std::to_string(i) + R"("})");
         // The picture decoders take a name as their first decode begins.
         return Click(window, kSecondChatRow) && WaitFor([&] { return HasThread(client, "veltra-decode"); });
     }},
    {"RequestsHeldBySlowService", true, true,
     [](veltra::test::DevService& svc, pid_t, xcb_window_t, Display&) {
         if (!Idle(svc)) return false;
         svc.Control("POST", "/_control/fault", R"({"pathPrefix":"/api/","hold":true,"times":1000})");
         // The next look at the list (a pushed message asks for it) waits for the service.
         svc.Control("POST", "/_control/send-message", R"({"fromId":10003,"targetId":10001,"content":"在吗"})");
         return WaitFor([&] { return svc.Control("GET", "/_control/held").body.find("\"seq\"") != std::string::npos; });
     }},
    {"BurstOfMessages", true, true,
     [](veltra::test::DevService& svc, pid_t, xcb_window_t window, Display& display) {
         if (!Idle(svc)) return false;
         const std::string icon = display.Property(window, "_NET_WM_ICON");
         return svc.Control("POST", "/_control/burst", R"({"userId":10001,"messages":3000,"fromId":10002})").status ==
                    200 &&
                WaitFor([&] { return display.Property(window, "_NET_WM_ICON") != icon; });
     }},
    {"SoundStartingFakeDevices", true, true,
     [](veltra::test::DevService& svc, pid_t, xcb_window_t window, Display& display) {
         return Idle(svc) && TextShown(svc, window, display);
     }},
    // The first player on real devices is built on a thread of its own, which
    // a busy machine may keep at it past the end's bound.
    {"SoundStartingRealDevices", true, false,
     [](veltra::test::DevService& svc, pid_t client, xcb_window_t window, Display& display) {
         return Idle(svc) && TextShown(svc, window, display) &&
                WaitFor([&] { return HasThread(client, "veltra-player"); });
     },
     "the player thread"},
    // The player built and the sound under way: its thread must end in order.
    {"SoundPlayingRealDevices", true, false,
     [](veltra::test::DevService& svc, pid_t client, xcb_window_t window, Display& display) {
         return Idle(svc) && TextShown(svc, window, display) &&
                WaitFor([&] { return HasThread(client, "veltra-player"); }) && ThreadSettled(client, "veltra-player");
     }},
    {"DialogOpen", true, true,
     [](veltra::test::DevService& svc, pid_t, xcb_window_t window, Display& display) {
         if (!ChatOpen(svc)) return false;
         const int before = display.Brightness(window, kCorner.x, kCorner.y);
         return Click(window, kClearHistoryRow) && DialogShown(window, display, before);
     }},
    // Text copied in the open chat's box: the windowing library hands it to
    // the clipboard manager as it ends with the application object.
    {"TextCopied", true, true,
     [](veltra::test::DevService& svc, pid_t, xcb_window_t window, Display& display) {
         return ChatOpen(svc) && Click(window, kComposer) && Type("keep me after the close") &&
                Xdotool({"key", "ctrl+a", "ctrl+c"}) &&
                WaitFor([&] { return display.SelectionOwner("CLIPBOARD") != XCB_NONE; });
     },
     nullptr, "keep me after the close"},
    // 设置 → 存储与同步 → 下载文件夹: the desktop's folder dialog, in a helper process.
    {"FolderDialogOpen", true, true,
     [](veltra::test::DevService& svc, pid_t client, xcb_window_t window, Display& display) {
         pid_t helper = -1;
         return Idle(svc) && Click(window, kSettingsNav) && Click(window, kStorageTab) &&
                Click(window, kDownloadFolder) && WaitFor([&] { return (helper = FileDialogOf(client)) > 0; }) &&
                WaitFor([&] { return display.ShownWindowOf(helper) != XCB_NONE; });
     }},
};

INSTANTIATE_TEST_SUITE_P(States, QuitTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
