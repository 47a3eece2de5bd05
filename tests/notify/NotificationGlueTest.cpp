// The window's glue: the unread total, the toast's suppression, sound and
// flash, the body cut, and a clicked toast opening its chat.
#include <algorithm>
#include <climits>
#include <regex>

#include "notify/WindowIcon.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/core/LocalTime.h"
#include "platform/core/Text.h"
#include "platform/ui/Window.h"
#include "tests/notify/NotifyFixture.h"

namespace veltra::test {
namespace {

using veltra::Notif;
using namespace plat::ui;

class NotificationGlueTest : public NotifyFixture {
protected:
    MainWindow& Start()
    {
        StartServer();
        return SignedIn();
    }
    // A toast through the window; waits until the server has it.
    NotifyCall ToastFor(int index, const std::u16string& text)
    {
        const std::size_t before = m_server->Calls().size();
        W().ShowMessageToast(index, W().m_convs[index].title, text);
        EXPECT_TRUE(Pump([&] { return m_server->Calls().size() > before; }));
        const NotifyCall call = m_server->Calls().empty() ? NotifyCall{} : m_server->Calls().back();
        // Shown once the service has the server's answer.
        EXPECT_TRUE(Pump([&] { return Notif::Instance().HoldsToast(call.id); }));
        return call;
    }
    // Sets the unread counts of the first conversations, zero elsewhere.
    void SetUnread(const std::vector<std::int32_t>& counts)
    {
        auto& convs = W().m_convs;
        for (std::size_t i = 0; i < convs.size(); ++i) convs[i].unread = i < counts.size() ? counts[i] : 0;
    }
    int AddConv(bool group, std::int64_t target, const std::u16string& title)
    {
        ConvItem c;
        c.isGroup = group;
        c.targetId = target;
        c.title = title;
        W().m_convs.push_back(c);
        return static_cast<int>(W().m_convs.size()) - 1;
    }
};

TEST_F(NotificationGlueTest, UnreadTotalOnRailLauncherAndWindowIcon)
{
    MainWindow& w = Start();
    struct Case {
        const char* name;
        std::vector<std::int32_t> counts;
        std::u16string rail;  // empty: collapsed
        std::int32_t total;
        std::u16string description;
    };
    const Case cases[] = {
        {"3, 0 and -2", {3, 0, -2}, u"3", 3, u"未读消息"},
        {"100", {60, 40}, u"99+", 100, u"99+ 条未读"},
        {"huge counts do not wrap", {INT32_MAX, INT32_MAX, 5}, u"99+", INT32_MAX, u"99+ 条未读"},
        {"negative only", {-5, INT32_MIN}, u"", 0, u""},
        {"none", {}, u"", 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUnread(c.counts);
        const std::size_t heard = m_server->LauncherUpdates().size();
        w.UpdateUnreadBadge();
        EXPECT_EQ(w.NavChatsBadge()->Visibility(), c.rail.empty() ? Visibility::Collapsed : Visibility::Visible);
        if (!c.rail.empty()) {
            EXPECT_EQ(w.NavChatsBadgeText()->Text(), c.rail);
        }
        EXPECT_EQ(Notif::Instance().Badge(), c.total);
        EXPECT_EQ(Notif::Instance().BadgeDescription(), c.description);
        // The sign-in's own update may still be on its way: wait for the one that says this total.
        ASSERT_TRUE(Pump([&] {
            const auto updates = m_server->LauncherUpdates();
            return updates.size() > heard && updates.back().count == c.total;
        }));
        EXPECT_EQ(m_server->LauncherUpdates().back().count, c.total);
        ASSERT_TRUE(w.m_windowIconHandle);
        EXPECT_EQ(*w.m_windowIconHandle, *winrt::VeltraIM::implementation::MakeWindowIcon(c.total));
    }
}

TEST_F(NotificationGlueTest, SuppressionMatrix)
{
    MainWindow& w = Start();
    const int open = 0, other = 1;
    ASSERT_GE(w.m_convs.size(), 2u);
    // Minimised from the front: the desktop may leave it the focus, but nobody sees it.
    enum class Place { Front, Behind, Minimised, MinimisedFromTheFront };
    struct Case {
        const char* name;
        int index;
        Place place;
        bool serviceHasWindow;
        bool toast, flash;
    };
    const Case cases[] = {
        {"open, front", open, Place::Front, true, false, false},
        {"open, behind", open, Place::Behind, true, true, true},
        {"open, minimised", open, Place::Minimised, true, true, true},
        {"open, minimised from the front", open, Place::MinimisedFromTheFront, true, true, true},
        {"other, front", other, Place::Front, true, true, false},
        {"other, behind", other, Place::Behind, true, true, true},
        {"other, minimised", other, Place::Minimised, true, true, true},
        {"open, front, no handle", open, Place::Front, false, false, false},
        {"open, behind, no handle", open, Place::Behind, false, false, false},
        {"open, minimised, no handle", open, Place::Minimised, false, false, false},
        {"other, front, no handle", other, Place::Front, false, true, false},
        {"other, behind, no handle", other, Place::Behind, false, true, false},
        {"other, minimised, no handle", other, Place::Minimised, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.serviceHasWindow) Notif::ResetForTesting();
        w.m_activeConv = open;
        w.AppWindow().Restore();
        w.AppWindow().SetForegroundForTesting(c.place == Place::Front || c.place == Place::MinimisedFromTheFront);
        if (c.place == Place::Minimised || c.place == Place::MinimisedFromTheFront) w.AppWindow().Minimize();
        const int toasts = Notif::Instance().ToastsRequested();
        const int sounds = Notif::Instance().SoundsPlayed();
        const int flashes = w.AppWindow().AttentionRequests();
        w.ShowMessageToast(c.index, w.m_convs[c.index].title, u"新消息");
        EXPECT_EQ(Notif::Instance().ToastsRequested() - toasts, c.toast ? 1 : 0);
        // The window's sound, once: without the service's window the toast does not ding as well.
        EXPECT_EQ(Notif::Instance().SoundsPlayed() - sounds, c.toast ? 1 : 0);
        EXPECT_EQ(w.AppWindow().AttentionRequests() - flashes, c.flash ? 1 : 0);
    }
    // Outside the list: nothing at all.
    const int toasts = Notif::Instance().ToastsRequested();
    w.ShowMessageToast(-1, u"x", u"y");
    w.ShowMessageToast(static_cast<int>(w.m_convs.size()), u"x", u"y");
    EXPECT_EQ(Notif::Instance().ToastsRequested(), toasts);
}

// The wall clock at that local time of a day far from any clock change.
std::int64_t LocalMs(int hour, int minute)
{
    const std::int64_t noonUtc = plat::FromUtcCivil(2026, 6, 15, 12, 0, 0);
    const auto local = plat::ToLocalCivil(noonUtc);
    const int shown = local ? local->hour * 60 + local->minute : 12 * 60;
    return (noonUtc + (hour * 60 + minute - shown) * 60) * 1000;
}

struct VirtualClockScope {
    VirtualClockScope() { plat::VirtualTime::Install(); }
    ~VirtualClockScope() { plat::VirtualTime::Uninstall(); }
};

TEST_F(NotificationGlueTest, AlertsFollowTheSwitchesTheQuietHoursAndTheMute)
{
    MainWindow& w = Start();
    const int open = 0, other = 1;
    ASSERT_GE(w.m_convs.size(), 2u);
    w.m_activeConv = open;
    // Behind other windows: everything the settings allow shows.
    w.AppWindow().SetForegroundForTesting(false);
    struct Case {
        const char* name;
        bool notify, sound, quiet;
        std::u16string from, to;
        int hour, minute;
        bool muted;
        bool toast, ding, flash;
    };
    const Case cases[] = {
        {"defaults", true, true, false, u"22:00", u"08:00", 12, 0, false, true, true, true},
        {"desktop notifications off", false, true, false, u"22:00", u"08:00", 12, 0, false, false, true, true},
        {"sound off", true, false, false, u"22:00", u"08:00", 12, 0, false, true, false, true},
        {"quiet hours off, inside the hours", true, true, false, u"22:00", u"08:00", 23, 30, false, true, true, true},
        {"quiet before midnight", true, true, true, u"22:00", u"08:00", 23, 30, false, false, false, false},
        {"quiet at the start", true, true, true, u"22:00", u"08:00", 22, 0, false, false, false, false},
        {"quiet after midnight", true, true, true, u"22:00", u"08:00", 7, 59, false, false, false, false},
        {"the end is outside", true, true, true, u"22:00", u"08:00", 8, 0, false, true, true, true},
        {"outside, at noon", true, true, true, u"22:00", u"08:00", 12, 0, false, true, true, true},
        {"a day span, inside", true, true, true, u"09:00", u"18:00", 17, 59, false, false, false, false},
        {"a day span, after", true, true, true, u"09:00", u"18:00", 18, 0, false, true, true, true},
        {"a day span, before", true, true, true, u"09:00", u"18:00", 8, 59, false, true, true, true},
        {"the whole day", true, true, true, u"00:00", u"23:59", 12, 0, false, false, false, false},
        {"equal start and end: all day, at noon", true, true, true, u"08:00", u"08:00", 12, 0, false, false, false,
         false},
        {"equal start and end: all day, a minute before", true, true, true, u"08:00", u"08:00", 7, 59, false, false,
         false, false},
        {"loose typing", true, true, true, u" 9\uFF1A00", u"18:00 ", 12, 0, false, false, false, false},
        {"unreadable hours", true, true, true, u"明天早上", u"08:00", 12, 0, false, true, true, true},
        {"muted chat", true, true, false, u"22:00", u"08:00", 12, 0, true, false, false, true},
        {"everything off and muted", false, false, true, u"00:00", u"23:59", 12, 0, true, false, false, false},
    };
    VirtualClockScope clock;
    const std::u16string title = w.m_convs[other].title;
    const std::size_t callsBefore = m_server->Calls().size();
    int toasts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        veltra::AppSettings settings;
        settings.desktopNotify = c.notify;
        settings.soundOnMessage = c.sound;
        settings.dndEnabled = c.quiet;
        settings.dndStart = c.from;
        settings.dndEnd = c.to;
        w.m_settings = settings;
        w.m_convs[other].muted = c.muted;
        plat::VirtualTime::Install(LocalMs(c.hour, c.minute));
        // The dispatcher counts the message first; the alerts never change that count.
        w.m_convs[other].unread += 1;
        std::int32_t total = 0;
        for (const ConvItem& conv : w.m_convs) total += std::max(conv.unread, 0);
        const int requested = Notif::Instance().ToastsRequested();
        const int sounds = Notif::Instance().SoundsPlayed();
        const int flashes = w.AppWindow().AttentionRequests();
        w.ShowMessageToast(other, title, u"新消息");
        EXPECT_EQ(Notif::Instance().ToastsRequested() - requested, c.toast ? 1 : 0);
        EXPECT_EQ(Notif::Instance().SoundsPlayed() - sounds, c.ding ? 1 : 0);
        EXPECT_EQ(w.AppWindow().AttentionRequests() - flashes, c.flash ? 1 : 0);
        EXPECT_EQ(Notif::Instance().Badge(), total);
        EXPECT_EQ(w.NavChatsBadge()->Visibility(), Visibility::Visible);
        toasts += c.toast ? 1 : 0;
    }
    // On the bus: exactly the toasts the table allows. A last toast of the
    // service's own closes the count, the bus keeping the order.
    Notif::Instance().ShowToast(u"结束", u"", u"");
    ASSERT_TRUE(Pump([&] { return !m_server->Calls().empty() && m_server->Calls().back().summary == u"结束"; }));
    const auto calls = m_server->Calls();
    EXPECT_EQ(static_cast<int>(std::count_if(calls.begin() + static_cast<std::ptrdiff_t>(callsBefore), calls.end(),
                                             [&](const NotifyCall& call) { return call.summary == title; })),
              toasts);
}

TEST_F(NotificationGlueTest, AToastThatFailsDoesNotDingASecondTime)
{
    MainWindow& w = Build();
    SignIn();
    w.AppWindow().SetForegroundForTesting(false);
    for (const bool serverPresent : {false, true}) {
        SCOPED_TRACE(serverPresent ? "a server that never answers" : "a bus without a server");
        // A fresh service on a fresh bus, as at the window's start.
        Notif::ResetForTesting();
        m_server.reset();
        StartServer(serverPresent);
        w.m_notifInitialized = false;
        w.InitNotifications();
        ASSERT_TRUE(Pump([&] { return Notif::Instance().Registered() || Logged(R"(\[Init\] Register .*)"); }));
        if (serverPresent) m_server->SetMode(FakeNotificationServer::Mode::Silent);
        VirtualClockScope clock;
        const std::size_t lines = LogLines().size();
        const int sounds = Notif::Instance().SoundsPlayed();
        w.ShowMessageToast(1, w.m_convs[1].title, u"新消息");
        EXPECT_EQ(Notif::Instance().SoundsPlayed() - sounds, 1);
        // A silent server's time runs out on the platform clock.
        plat::VirtualTime::Advance(std::chrono::milliseconds(Notif::kReplyTimeoutMs));
        const std::regex failed(R"(\[Toast\] Show hresult_error 0x80004005 : .+)");
        ASSERT_TRUE(Pump([&] {
            const auto now = LogLines();
            return std::any_of(now.begin() + static_cast<std::ptrdiff_t>(std::min(lines, now.size())), now.end(),
                               [&](const std::string& l) { return std::regex_match(l, failed); });
        }));
        EXPECT_EQ(Notif::Instance().SoundsPlayed() - sounds, 1);
    }
}

TEST_F(NotificationGlueTest, BodyIsCutAtFiftyUnitsWithoutSplittingAPairOrDirectionControls)
{
    MainWindow& w = Start();
    w.AppWindow().SetForegroundForTesting(false);
    const std::u16string fifty(50, u'字');
    const std::u16string emoji = u"😀";
    struct Case {
        const char* name;
        std::u16string text, body;
    };
    const Case cases[] = {
        {"50 units whole", fifty, fifty},
        {"51 units cut", fifty + u"尾", fifty + u"…"},
        {"emoji across the cut", std::u16string(49, u'a') + emoji + u"b", std::u16string(49, u'a') + u"…"},
        {"emoji ending at the cut", std::u16string(48, u'a') + emoji + u"b", std::u16string(48, u'a') + emoji + u"…"},
        {"emoji text of exactly 50 units", std::u16string(48, u'a') + emoji, std::u16string(48, u'a') + emoji},
        // A direction control would show "\u202Eexe.txt" as "txt.exe"; they take no room in the body either.
        {"direction controls left out", u"\u202Aa\u202Bb\u202Cc\u202D\u202Eexe.txt\u2066\u2067\u2068d\u2069",
         u"abcexe.txtd"},
        {"controls do not count toward the cut", std::u16string(60, u'\u202E') + fifty + u"\u2069", fifty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToastFor(1, c.text).body, c.body);
    }
}

TEST_F(NotificationGlueTest, ConvKeysAndToastActivation)
{
    MainWindow& w = Start();
    const int p12 = AddConv(false, 12, u"私聊12");
    const int g12 = AddConv(true, 12, u"群12");
    const int gone = AddConv(false, 77, u"将删除");
    w.RenderConvList();
    EXPECT_EQ(w.ConvKey(p12), u"p:12");
    EXPECT_EQ(w.ConvKey(g12), u"g:12");
    EXPECT_EQ(w.ConvKey(-1), u"");
    EXPECT_EQ(w.ConvKey(static_cast<int>(w.m_convs.size())), u"");

    w.AppWindow().SetForegroundForTesting(false);
    const uint groupToast = ToastFor(g12, u"群里有人说话").id;
    const uint goneToast = ToastFor(gone, u"这个会话会被删掉").id;
    w.m_convs.erase(w.m_convs.begin() + gone);
    w.RenderConvList();

    // A chat gone: the window comes back, nothing opens.
    w.AppWindow().Minimize();
    const int active = w.m_activeConv;
    m_server->EmitActionInvoked(goneToast, u"default");
    ASSERT_TRUE(WaitLogged(R"(\[Invoked\] conv=p:77)"));
    ASSERT_TRUE(Pump([&] { return !w.AppWindow().IsMinimized(); }));
    EXPECT_EQ(w.m_activeConv, active);

    // An empty key does nothing, the window stays down.
    w.AppWindow().Minimize();
    w.OnToastActivated(u"");
    EXPECT_TRUE(w.AppWindow().IsMinimized());

    // The group's toast opens the group, not the private chat with the same id, and restores the window.
    m_server->EmitActionInvoked(groupToast, u"default");
    ASSERT_TRUE(Pump([&] { return w.m_activeConv == g12; }));
    EXPECT_FALSE(w.AppWindow().IsMinimized());
}

TEST_F(NotificationGlueTest, LeavingTheSignedInStateClearsEveryBadge)
{
    MainWindow& w = Start();
    SetUnread({5});
    w.UpdateUnreadBadge();
    ASSERT_EQ(w.NavChatsBadge()->Visibility(), Visibility::Visible);
    w.ResetToSignIn();
    EXPECT_EQ(w.NavChatsBadge()->Visibility(), Visibility::Collapsed);
    EXPECT_EQ(Notif::Instance().Badge(), 0);
    ASSERT_TRUE(w.m_windowIconHandle);
    EXPECT_EQ(*w.m_windowIconHandle, *winrt::VeltraIM::implementation::MakeWindowIcon(0));
    ASSERT_TRUE(
        Pump([&] { return !m_server->LauncherUpdates().empty() && m_server->LauncherUpdates().back().count == 0; }));
}

TEST_F(NotificationGlueTest, PushedMessageReachesNotifyAndItsActionOpensTheChat)
{
    MainWindow& w = Start();
    // A message the catch-up finds raises no toast: it is sent once the
    // connection's catch-up has ended.
    ASSERT_TRUE(RestartRealtimeCaughtUp(w));
    w.AppWindow().SetForegroundForTesting(false);
    const int zhang = w.FindConv(10002, false);
    ASSERT_GE(zhang, 0);
    m_svc->Control("POST", "/_control/send-message", R"({"fromId":10002,"targetId":10001,"content":"晚上一起吃饭吗"})");
    ASSERT_TRUE(Pump([&] { return !m_server->Calls().empty(); }));
    const NotifyCall call = m_server->Calls().back();
    ASSERT_TRUE(Pump([&] { return Notif::Instance().HoldsToast(call.id); }));
    ASSERT_NE(w.m_activeConv, zhang);
    EXPECT_EQ(call.summary, w.m_convs[zhang].title);
    EXPECT_EQ(call.body, u"晚上一起吃饭吗");
    m_server->EmitActionInvoked(call.id, u"default");
    ASSERT_TRUE(Pump([&] { return w.m_activeConv == w.FindConv(10002, false); }));
    EXPECT_EQ(w.m_convs[w.m_activeConv].unread, 0);
}

}  // namespace
}  // namespace veltra::test
