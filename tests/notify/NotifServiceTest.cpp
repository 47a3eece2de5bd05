// The notification service alone: toasts, the badge, the registration with its
// desktop entry, and the log, against the fake server.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "notify/WindowIcon.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/core/Environment.h"
#include "platform/core/Text.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/DesktopNotifications.h"
#include "tests/notify/NotifyFixture.h"

namespace veltra::test {
namespace {

using veltra::Notif;

// Drives the real service through its public calls and checks what the server received and what
// the log says. The helpers wait by pumping the loop, since answers from the bus arrive later than
// the call that asked for them.
class NotifServiceTest : public NotifyFixture {
protected:
    // Shows up in the log as "hwnd=4242", by which the tests recognise it.
    static constexpr Notif::WindowHandle kWindow = 4242;

    // Initialises the service as the window does, counting the activations.
    void Initialize()
    {
        // The first callback paints the badge for a count, the second receives the key of a
        // clicked toast. The second one writes to this fixture's own list.
        Notif::Instance().Initialize(
            kWindow, [](int count) { return winrt::VeltraIM::implementation::MakeBadgeIcon(count); },
            [this](std::u16string key) { m_activated.push_back(std::move(key)); });
    }
    // For tests that need a working registration. It lets the start's log lines come in first, so
    // that later counts of lines and calls begin from a settled state.
    void InitializeRegistered()
    {
        Initialize();
        ASSERT_TRUE(Pump([] { return Notif::Instance().Registered(); }));
    }
    // Shows a toast and waits for the server's answer to be logged.
    NotifyCall Toast(const std::u16string& title, const std::u16string& body, const std::u16string& key)
    {
        // Both counts are taken before the toast is shown, so an earlier toast's call or log line
        // can't end the wait.
        const std::size_t before = m_server->Calls().size();
        const int logged = static_cast<int>(LogLines().size());
        Notif::Instance().ShowToast(title, body, key);
        // The call is recorded on the server's side and the line is written after its answer has
        // come back, so either may be seen first. Waiting for both makes the returned call belong
        // to this toast.
        EXPECT_TRUE(
            Pump([&] { return m_server->Calls().size() > before && static_cast<int>(LogLines().size()) > logged; }));
        // After a failed wait there may be no call at all; an empty one, with id 0, lets the test
        // go on to its other checks.
        return m_server->Calls().empty() ? NotifyCall{} : m_server->Calls().back();
    }

    std::vector<std::u16string> m_activated;
};

// The same text takes three forms. The toast document always escapes it, the body escapes it only
// for a server that offers "body-markup", and the summary is sent as it is.
TEST_F(NotifServiceTest, ToastCarriesTheDocumentAndTheServerFields)
{
    struct Case {
        const char* name;
        std::vector<std::u16string> capabilities;
        std::u16string body;  // as the server receives it
    };
    // Holds the five characters that XML escapes, so a missing or doubled escape shows in the
    // comparison.
    const std::u16string text = u"A&B<C>\"D'E";
    const Case cases[] = {
        {"plain server", {u"body"}, u"A&B<C>\"D'E"},
        {"markup server", {u"body", u"body-markup"}, u"A&amp;B&lt;C&gt;&quot;D&apos;E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The service is reset before its server goes away, and then starts anew with the next
        // one, so each case sees its own capabilities.
        Notif::ResetForTesting();
        m_server.reset();
        StartServer(true, c.capabilities);
        InitializeRegistered();
        const NotifyCall call = Toast(text, text, u"p:10002");
        EXPECT_EQ(Notif::Instance().LastToastDocument(),
                  u"<toast><visual><binding template='ToastGeneric'><text hint-maxLines='1'>"
                  u"A&amp;B&lt;C&gt;&quot;D&apos;E</text><text>A&amp;B&lt;C&gt;&quot;D&apos;E</text>"
                  u"</binding></visual></toast>");
        EXPECT_EQ(call.appName, u"翎澜");
        EXPECT_EQ(call.icon, winrt::VeltraIM::implementation::ToastLogoPath());
        EXPECT_EQ(call.summary, u"A&B<C>\"D'E");
        EXPECT_EQ(call.body, c.body);
        // Actions travel as pairs of key and label. The single pair is "default", the click on the
        // notification itself, with an empty label.
        EXPECT_EQ(call.actions, (std::vector<std::u16string>{u"default", u""}));
        EXPECT_EQ(call.hints.at(u"desktop-entry"), u"Veltra.IM.App.v3");
        // -1 leaves the time on screen to the server.
        EXPECT_EQ(call.expireMs, -1);
        EXPECT_TRUE(Logged(R"(\[Toast\] shown\(classic\) title=A&B<C>"D'E)"));
        // The service's own sound is the fallback for a toast that couldn't be shown, so none is
        // played here.
        EXPECT_EQ(Notif::Instance().SoundsPlayed(), 0);
    }
}

// Follows a count to each place it appears: the description, the icon, the log and the launcher
// signal.
TEST_F(NotifServiceTest, BadgeCountsDescriptionsAndLauncherEntry)
{
    StartServer();
    // Before Initialize there is neither a taskbar nor a window, so the call only logs that it was
    // skipped.
    Notif::Instance().SetBadge(3);
    EXPECT_TRUE(Logged(R"(\[Badge\] skip \(taskbar=0 hwnd=0\))"));
    InitializeRegistered();
    struct Case {
        int count;
        std::u16string description;
        std::int64_t launcherCount;
        bool visible;
        std::string line;
    };
    // A negative count clears the badge just as 0 does. 99 and 100 stand on both sides of the
    // limit: the description changes to "99+", while the launcher still gets the exact 100.
    const Case cases[] = {
        {-1, u"", 0, false, R"(\[Badge\] clear hr=0x00000000)"},
        {0, u"", 0, false, R"(\[Badge\] clear hr=0x00000000)"},
        {99, u"未读消息", 99, true, R"(\[Badge\] set 99 icon=1 hr=0x00000000)"},
        {100, u"99+ 条未读", 100, true, R"(\[Badge\] set 100 icon=1 hr=0x00000000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Counted before the call: two cases send the same cleared state, so only a new signal
        // shows that this call sent one.
        const std::size_t heard = m_server->LauncherUpdates().size();
        const std::size_t lines = LogLines().size();
        Notif::Instance().SetBadge(c.count);
        EXPECT_EQ(Notif::Instance().BadgeDescription(), c.description);
        EXPECT_EQ(Notif::Instance().BadgeIcon() != nullptr, c.count > 0);
        // The line is there as soon as SetBadge returns, with no pumping. The launcher signal goes
        // over the bus and has to be waited for.
        ASSERT_EQ(LogLines().size(), lines + 1);
        EXPECT_TRUE(std::regex_match(LogLines().back(), std::regex(c.line))) << LogLines().back();
        ASSERT_TRUE(Pump([&] { return m_server->LauncherUpdates().size() > heard; }));
        const LauncherUpdate u = m_server->LauncherUpdates().back();
        EXPECT_EQ(u.appUri, u"application://Veltra.IM.App.v3.desktop");
        EXPECT_EQ(u.count, c.launcherCount);
        EXPECT_EQ(u.countVisible, c.visible);
    }
}

// Sends clicks that must be ignored among ones that count, then compares the whole list of keys. A
// key too many fails the test as surely as a missing one.
TEST_F(NotifServiceTest, ActivationPassesTheToastsOwnKeyOnly)
{
    StartServer();
    InitializeRegistered();
    const uint empty = Toast(u"无名", u"空", u"").id;
    const uint ours = Toast(u"张伟", u"在吗", u"p:10002").id;
    // Another program's notification and a second action of ours are not clicks on our toasts.
    m_server->EmitActionInvoked(ours + 100, u"default");
    // The id is right, but the action isn't "default".
    m_server->EmitActionInvoked(ours, u"reply");
    // A toast without a key is logged as clicked with an empty "conv=", but no key is passed on.
    m_server->EmitActionInvoked(empty, u"default");
    m_server->EmitActionInvoked(ours, u"default");
    // Once closed, the id is forgotten.
    m_server->EmitClosed(ours, 2);
    // The same click as before the close. It must not add a second "p:10002" to the list.
    m_server->EmitActionInvoked(ours, u"default");
    // The bus keeps the order: once the last click is in, every one before it was handled.
    const uint last = Toast(u"李娜", u"好", u"p:10004").id;
    // Serves as an end mark: without it, a wrongly accepted click could still be on its way when
    // the list is compared.
    m_server->EmitActionInvoked(last, u"default");
    ASSERT_TRUE(Pump([&] { return !m_activated.empty() && m_activated.back() == u"p:10004"; }));
    EXPECT_EQ(m_activated, (std::vector<std::u16string>{u"p:10002", u"p:10004"}));
    EXPECT_TRUE(Logged(R"(\[Invoked\] conv=)"));
    EXPECT_TRUE(Logged(R"(\[Invoked\] conv=p:10002)"));
}

// Checks a first start completely, with its log lines in order and the desktop entry key by key,
// and then that a second start repeats none of it.
TEST_F(NotifServiceTest, RegistrationWritesTheDesktopEntryOnce)
{
    StartServer();
    InitializeRegistered();
    const auto lines = LogLines();
    // The lines are patterns, so their dots are escaped; the icon's folder is left open because it
    // depends on where the build lies.
    const std::vector<std::string> expected = {
        R"(\[Init\] hwnd=4242 aumid=Veltra\.IM\.App\.v3)",
        R"(\[Init\] TaskbarList CoCreate=0x00000000 HrInit=0x00000000)",
        R"(\[Init\] AppNotificationManager\.Register OK)",
        R"(\[Aumid\] key=Veltra\.IM\.App\.v3)",
        R"(\[Aumid\] enriched DisplayName/IconUri icon=/.*/Assets/ToastLogo\.png)",
        R"(\[Shortcut\] save hr=0x00000000 path=)" + DataHome() + R"(/applications/Veltra\.IM\.App\.v3\.desktop)",
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i]))) << lines[i];

    const std::u16string path = plat::Utf8ToUtf16(DataHome() + "/applications/Veltra.IM.App.v3.desktop");
    const plat::desktop::DesktopEntryKeys keys = plat::desktop::ReadDesktopEntry(path);
    const std::u16string exe = plat::desktop::RunningExecutablePath();
    const plat::desktop::DesktopEntryKeys want = {
        {u"Type", u"Application"},
        {u"Name", u"翎澜"},
        {u"Icon", winrt::VeltraIM::implementation::ToastLogoPath()},
        {u"Exec", exe},  // a build path without reserved characters is written bare
        {u"Path", plat::ExecutableFolder()},
        {u"StartupWMClass", plat::desktop::WindowClassName()},
    };
    // Compares the whole map, so an additional key in the file fails as well.
    EXPECT_EQ(keys, want);
    EXPECT_EQ(plat::desktop::DeclaredDesktopFileName(), u"Veltra.IM.App.v3");

    // A second Initialize asks nothing and writes nothing.
    std::filesystem::remove(plat::Utf16ToUtf8(path));
    Initialize();
    // Nothing can be waited for when nothing should happen, so the loop runs for a while to let a
    // stray query or write show itself.
    plat::test::PumpUiFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(plat::Utf16ToUtf8(path)));
    EXPECT_EQ(m_server->InformationQueries(), 1);
    // The second call adds its opening line and nothing more.
    EXPECT_EQ(LogLines().size(), expected.size() + 1);
    EXPECT_TRUE(std::regex_match(LogLines().back(), std::regex(R"(\[Init\] hwnd=4242 aumid=Veltra\.IM\.App\.v3)")));
}

// Two layers apply in this order: quoting for Exec, then escaping for any value in the file. A
// backslash becomes two by the first and four by the second; a dollar sign gets one backslash,
// which the second layer doubles. A percent sign is doubled but needs no quotes by itself, whereas
// a space or an apostrophe does.
TEST_F(NotifServiceTest, ExecQuotingFollowsTheDesktopEntryRules)
{
    struct Case {
        std::u16string path, inFile;
    };
    const Case cases[] = {
        {u"/opt/veltra/VeltraIM", u"/opt/veltra/VeltraIM"},
        {u"/opt/my apps/VeltraIM", u"\"/opt/my apps/VeltraIM\""},
        {u"/opt/a\"b/VeltraIM", u"\"/opt/a\\\\\"b/VeltraIM\""},
        {u"/opt/a\\b/VeltraIM", u"\"/opt/a\\\\\\\\b/VeltraIM\""},
        {u"/opt/$HOME/VeltraIM", u"\"/opt/\\\\$HOME/VeltraIM\""},
        {u"/opt/100%/VeltraIM", u"/opt/100%%/VeltraIM"},
        {u"/opt/50% off/VeltraIM", u"\"/opt/50%% off/VeltraIM\""},
        {u"/opt/it's/VeltraIM", u"\"/opt/it's/VeltraIM\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::desktop::EscapeDesktopValue(plat::desktop::QuoteExecArgument(c.path)), c.inFile)
            << plat::Utf16ToUtf8(c.path);
}

// Whatever is missing, the user still hears one sound and the log names the reason. The cases
// differ in the taskbar line, which fails only without a bus, and in the toast's message.
TEST_F(NotifServiceTest, WithoutServerOrBusToastsOnlyDing)
{
    struct Case {
        const char* name;
        bool bus;
        std::string init, toast;
    };
    const Case cases[] = {
        {"bus without server", true, R"(\[Init\] TaskbarList CoCreate=0x00000000 HrInit=0x00000000)",
         R"(\[Toast\] Show hresult_error 0x80004005 : .+)"},
        {"no bus", false, R"(\[Init\] TaskbarList CoCreate=0x80004005 HrInit=0x80004005)",
         R"(\[Toast\] Show hresult_error 0x80004005 : no session bus)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Notif::ResetForTesting();
        m_server.reset();
        // In the first case a bus runs but nobody owns the notification name; in the second no
        // server object is made at all.
        if (c.bus) StartServer(false);
        Initialize();
        EXPECT_TRUE(Logged(c.init));
        ASSERT_TRUE(WaitLogged(R"(\[Init\] Register hresult_error 0x80004005 : .+)"));
        Notif::Instance().ShowToast(u"张伟", u"在吗", u"p:10002");
        ASSERT_TRUE(WaitLogged(c.toast));
        // Exactly 1 in each case, as the reset at the top of the loop also sets the count back.
        EXPECT_EQ(Notif::Instance().SoundsPlayed(), 1);
        EXPECT_FALSE(Notif::Instance().Registered());
        // The desktop entry is written only after a registration that worked.
        EXPECT_FALSE(std::filesystem::exists(DataHome() + "/applications"));
    }
    // Before Initialize: the sound alone.
    Notif::ResetForTesting();
    Notif::Instance().ShowToast(u"张伟", u"在吗", u"p:10002");
    // Logged at once, since without Initialize nothing is asked of a server.
    EXPECT_TRUE(Logged(R"(\[Toast\] no aumid, ding)"));
    EXPECT_EQ(Notif::Instance().SoundsPlayed(), 1);
}

// The server takes the calls but never replies. The service must neither block the UI thread nor
// report a failure before its time limit has passed.
TEST_F(NotifServiceTest, SilentServerBlocksNothingAndTimesOut)
{
    StartServer().SetMode(FakeNotificationServer::Mode::Silent);
    // Installed before Initialize, so that the time limits of both the registration and the toast
    // run on the virtual clock and the test needn't wait for them.
    plat::VirtualTime::Install();
    Initialize();
    Notif::Instance().ShowToast(u"张伟", u"在吗", u"p:10002");
    // The UI thread goes on while the server says nothing.
    ASSERT_TRUE(plat::test::PumpUntilPostedRan());
    // A silent server still records the call, which proves that the toast was sent and only the
    // answer is lacking.
    ASSERT_TRUE(Pump([&] { return m_server->Calls().size() == 1; }));
    // No line and no sound yet: the outcome is open until the limit is reached.
    EXPECT_FALSE(Logged(R"(\[Toast\].*)"));
    EXPECT_EQ(Notif::Instance().SoundsPlayed(), 0);

    // One step expires both pending calls, the registration's query and the toast, and only the
    // toast adds a sound.
    plat::VirtualTime::Advance(std::chrono::milliseconds(Notif::kReplyTimeoutMs));
    ASSERT_TRUE(WaitLogged(R"(\[Toast\] Show hresult_error 0x80004005 : no reply from the notification server)"));
    ASSERT_TRUE(WaitLogged(R"(\[Init\] Register hresult_error 0x80004005 : no reply from the notification server)"));
    EXPECT_EQ(Notif::Instance().SoundsPlayed(), 1);
    plat::VirtualTime::Uninstall();
}

// Text from outside may hold line breaks and control characters. Each must be escaped, or a title
// could begin a log line of its own.
TEST_F(NotifServiceTest, LogLinesAreOneLineOfUtf8Each)
{
    StartServer();
    InitializeRegistered();
    Toast(u"第一行\r\n第二行\t\x01", u"正文", u"p:1");
    // Written without a tag, hence the second alternative in the pattern below. The backslashes
    // test that the escape sign is itself escaped, which keeps a real "\r" in a path apart from an
    // escaped line break.
    Notif::Log(u"path=C:\\dir\u2028end\x7f");
    const std::regex line(R"(\d\d:\d\d:\d\d\.\d\d\d \[(Init|Aumid|Shortcut|Badge|Toast|Invoked)\] .*|)"
                          R"(\d\d:\d\d:\d\d\.\d\d\d path=.*)");
    for (const std::string& l : RawLogLines()) EXPECT_TRUE(std::regex_match(l, line)) << l;
    // In the pattern "\\r" stands for a backslash and the letter r, so the log must hold the
    // written escapes and not the characters.
    EXPECT_TRUE(Logged(R"(\[Toast\] shown\(classic\) title=第一行\\r\\n第二行\\t\\x01)"));
    // The single backslash in the path comes out as two, which the pattern writes as four.
    EXPECT_TRUE(Logged(R"(path=C:\\\\dir\\u2028end\\x7F)"));
    // Each line ends in CR LF, and no CR stands anywhere else.
    std::ifstream in(plat::Utf16ToUtf8(Notif::LogPath()), std::ios::binary);
    // Skips what the log held before this test; only the bytes from there on are checked.
    in.seekg(static_cast<std::streamoff>(m_logStart));
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes.ends_with("\r\n"));
    // Equal counts together with the loop below prove the rule: if a CR stands before every LF and
    // there are no more CRs than LFs, none is left over.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\r'), std::count(bytes.begin(), bytes.end(), '\n'));
    for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1))
        EXPECT_TRUE(at > 0 && bytes[at - 1] == '\r') << "a bare LF at byte " << at;
}

// First uses a real bus at the fallback address from end to end, then tests only the choice of the
// address, and last the escaping of a socket's path.
TEST_F(NotifServiceTest, WithoutTheAddressTheUserBusInTheRuntimeFolderServes)
{
    namespace fs = std::filesystem;
    // The desktop's user bus at $XDG_RUNTIME_DIR/bus, its address not in the environment.
    StartServer(true, {u"body", u"actions"}, "unix:path=" + RuntimeDir() + "/bus");
    // Removed after the bus is up, so that the service has nothing but the runtime folder to find
    // it by.
    plat::UnsetEnv(u"DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(plat::desktop::SessionBusAddress(), "unix:path=" + RuntimeDir() + "/bus");
    InitializeRegistered();
    EXPECT_EQ(Toast(u"张伟", u"在吗", u"p:10002").summary, u"张伟");
    Notif::Instance().SetBadge(4);
    ASSERT_TRUE(Pump([&] { return !m_server->LauncherUpdates().empty(); }));
    EXPECT_EQ(m_server->LauncherUpdates().back().count, 4);

    // Where the variable is set it wins; a runtime folder without a socket of ours gives none.
    const std::string other = RuntimeDir() + "/其他 folder";
    fs::create_directories(other);
    struct Case {
        const char* name;
        std::optional<std::u16string> address, runtime;
        bool fileAsBus;
        std::string expected;
    };
    // An empty variable counts as unset and falls back to the folder. A relative folder, a missing
    // bus and a file that is no socket each give an empty address. The last two cases share a
    // folder and the file stays there, so the case without a bus must come first.
    const Case cases[] = {
        {"the variable", u"unix:path=/elsewhere", plat::Utf8ToUtf16(RuntimeDir()), false, "unix:path=/elsewhere"},
        {"an empty variable", u"", plat::Utf8ToUtf16(RuntimeDir()), false, "unix:path=" + RuntimeDir() + "/bus"},
        {"no runtime folder", std::nullopt, std::nullopt, false, ""},
        {"a relative runtime folder", std::nullopt, u"run", false, ""},
        {"a folder without a bus", std::nullopt, plat::Utf8ToUtf16(other), false, ""},
        {"a plain file for a bus", std::nullopt, plat::Utf8ToUtf16(other), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An absent value removes the variable, which is a different state from setting it to an
        // empty one.
        if (c.address) plat::SetEnv(u"DBUS_SESSION_BUS_ADDRESS", *c.address);
        else plat::UnsetEnv(u"DBUS_SESSION_BUS_ADDRESS");
        if (c.runtime) plat::SetEnv(u"XDG_RUNTIME_DIR", *c.runtime);
        else plat::UnsetEnv(u"XDG_RUNTIME_DIR");
        if (c.fileAsBus) std::ofstream(other + "/bus") << "x";
        EXPECT_EQ(plat::desktop::SessionBusAddress(), c.expected);
    }
    // A socket in a folder whose name needs escaping.
    plat::UnsetEnv(u"DBUS_SESSION_BUS_ADDRESS");
    const std::string spaced = RuntimeDir() + "/a b";
    fs::create_directories(spaced);
    // The socket is only bound, never listened on: its presence in the folder is enough for the
    // address to be given.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    const std::string socketPath = spaced + "/bus";
    // The path field is short and has a fixed size. The strict comparison leaves room for the
    // closing zero, which the copy below includes.
    ASSERT_LT(socketPath.size(), sizeof where.sun_path);
    std::memcpy(where.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    plat::SetEnv(u"XDG_RUNTIME_DIR", plat::Utf8ToUtf16(spaced));
    // The space becomes "%20", as a bus address has to escape it.
    EXPECT_EQ(plat::desktop::SessionBusAddress(), "unix:path=" + RuntimeDir() + "/a%20b/bus");
    ::close(fd);
    // Puts the fixture's own folder back in place of the one with the space.
    plat::SetEnv(u"XDG_RUNTIME_DIR", plat::Utf8ToUtf16(RuntimeDir()));
}

}  // namespace
}  // namespace veltra::test
