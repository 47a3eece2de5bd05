// The window's glue: the unread total, the toast's suppression, sound and
// flash, the body cut, and a clicked toast opening its chat.
#include <climits>

#include "notify/WindowIcon.h"
#include "platform/async/TestLoop.h"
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
    enum class Place { Front, Behind, Minimised };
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
        w.AppWindow().SetForegroundForTesting(c.place == Place::Front);
        if (c.place == Place::Minimised) w.AppWindow().Minimize();
        const int toasts = Notif::Instance().ToastsRequested();
        const int sounds = Notif::Instance().SoundsPlayed();
        const int flashes = w.AppWindow().AttentionRequests();
        w.ShowMessageToast(c.index, w.m_convs[c.index].title, u"新消息");
        EXPECT_EQ(Notif::Instance().ToastsRequested() - toasts, c.toast ? 1 : 0);
        // The window's sound, and without the service's window the toast's own "ding" too.
        EXPECT_EQ(Notif::Instance().SoundsPlayed() - sounds, c.toast ? (c.serviceHasWindow ? 1 : 2) : 0);
        EXPECT_EQ(w.AppWindow().AttentionRequests() - flashes, c.flash ? 1 : 0);
    }
    // Outside the list: nothing at all.
    const int toasts = Notif::Instance().ToastsRequested();
    w.ShowMessageToast(-1, u"x", u"y");
    w.ShowMessageToast(static_cast<int>(w.m_convs.size()), u"x", u"y");
    EXPECT_EQ(Notif::Instance().ToastsRequested(), toasts);
}

TEST_F(NotificationGlueTest, BodyIsCutAtFiftyUnitsWithoutSplittingAPair)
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
    ASSERT_TRUE(Pump([&] {
        return m_svc->Control("GET", "/_control/connections?userId=10001").body.find("\"count\":0") ==
               std::string::npos;
    }));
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
