// Signing in and out against the local service: both sign-in screens, the SMS
// countdown on virtual time, a stored sign-in, sign-out, forced log-out,
// expiry seen by any request, network return (also while signed out) and the
// activation throttle, a failed reload under a shown list, and work of an
// ended session that must not land in the next one.
#include <chrono>
#include <functional>
#include <set>

#include "common/Config.h"
#include "common/Dialogs.h"
#include "common/JsonHelpers.h"
#include "notify/Notif.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "platform/net/NetworkInformation.h"
#include "platform/ui/ContentDialog.h"
#include "service/Api.h"
#include "tests/support/DevService.h"
#include "tests/support/ShownNotices.h"
#include "tests/support/WindowFixture.h"

using namespace plat::ui;
using namespace std::chrono_literals;
using veltra::test::DevService;
using veltra::test::WindowFixture;
using winrt::VeltraIM::implementation::MainWindow;

namespace {

bool Visible(const std::shared_ptr<UIElement>& e)
{
    return e->Visibility() == Visibility::Visible;
}

class SignInTest : public veltra::test::ServiceWindowFixture {
protected:
    static bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
    {
        return plat::test::PumpUntil(done, limit);
    }

    // Types into the password form and presses the sign-in button.
    void PasswordSignIn(MainWindow& w, const std::u16string& account, const std::u16string& password)
    {
        w.AccountBox()->Text(account);
        w.PasswordField()->Password(password);
        w.LoginButton()->RaiseClick();
    }
    void SignInThroughTheScreen(MainWindow& w)
    {
        PasswordSignIn(w, u"demo", u"demo123");
        ASSERT_TRUE(PumpUntil([&] { return SignedInAndLoaded(w); }));
    }
    // The error line, once no request is running any more.
    std::u16string ErrorAfterSignIn(MainWindow& w)
    {
        EXPECT_TRUE(PumpUntil([&] { return w.LoginButton()->IsEnabled(); }));
        return Visible(w.LoginErrorBox()) ? w.LoginErrorText()->Text() : u"";
    }
    // The demo account's realtime connections, as the service counts them.
    int RealtimeConnections() const
    {
        const auto reply = m_svc->Control("GET", "/_control/connections?userId=10001");
        return static_cast<int>(plat::JsonObject::Parse(reply.body).GetNamedObject(u"data").GetNamedNumber(u"count"));
    }
    std::string AuthJson() const
    {
        return plat::ReadFileBytes(plat::Utf8ToUtf16((AppFolderPath() / "auth.json").string()));
    }
};

}  // namespace

TEST_F(SignInTest, PasswordSignInEntersTheAppWithTheServicesConversations)
{
    MainWindow& w = Build();
    // Answered late, so that the request is still running when the click returns.
    m_svc->Control("POST", "/_control/fault", R"({"path":"/api/users/login","pass":true,"delayMs":300})");
    PasswordSignIn(w, u"  demo\t", u"demo123");
    // Busy while the request runs: only the sign-in button is disabled.
    EXPECT_FALSE(w.LoginButton()->IsEnabled());
    EXPECT_TRUE(Visible(w.LoginProgress()));
    EXPECT_TRUE(w.CodeTab()->IsEnabled());
    ASSERT_TRUE(PumpUntil([&] { return SignedInAndLoaded(w); }));
    EXPECT_FALSE(Visible(w.LoginProgress()));
    EXPECT_TRUE(w.m_online);
    EXPECT_EQ(w.m_myName, u"林晓");
    EXPECT_EQ(w.NavAvatarHost()->Children().Size(), 1u);
    ASSERT_FALSE(w.m_convs.empty());
    for (const auto& c : w.m_convs) EXPECT_GT(c.targetId, 0) << "a demo conversation survived";
    EXPECT_EQ(w.m_convRows.size(), w.m_convs.size());
    EXPECT_EQ(w.m_activeConv, 0);
    EXPECT_TRUE(Visible(w.ChatArea()));
    EXPECT_TRUE(w.m_refreshTimer.IsEnabled());
    EXPECT_NE(AuthJson().find("accessToken"), std::string::npos);
}

TEST_F(SignInTest, EachSignInFailureShowsItsText)
{
    struct Case {
        const char* name;
        bool codeMode;
        std::u16string first, second;
        std::string fault;  // a reply the service gives once instead of its own
        std::u16string error;
    };
    const Case cases[] = {
        {"empty account", false, u"", u"demo123", "", u"请输入账号和密码"},
        {"account of spaces", false, u"   ", u"demo123", "", u"请输入账号和密码"},
        {"empty password", false, u"demo", u"", "", u"请输入账号和密码"},
        {"wrong password", false, u"demo", u"nope", "", u"账号或密码错误"},
        {"password of spaces is sent as typed", false, u"demo", u"   ", "", u"账号或密码错误"},
        {"empty code", true, u"13800000000", u" ", "", u"请输入手机号和验证码"},
        {"wrong code", true, u"13800000000", u"000000", "", u"验证码错误或已过期"},
        {"refusal without a message", false, u"demo", u"demo123",
         R"({"path":"/api/users/login","status":400,"body":{"success":false}})", u"登录失败，请检查账号或网络"},
        {"success without a token", false, u"demo", u"demo123",
         R"({"path":"/api/users/login","status":200,"body":{"success":true,"data":{"user":{"id":10001}}}})",
         u"登录失败，请检查账号或网络"},
        {"success without a user", false, u"demo", u"demo123",
         R"({"path":"/api/users/login","status":200,"body":{"success":true,"data":{"accessToken":"a","refreshToken":"r"}}})",
         u"登录失败，请检查账号或网络"},
        {"unreadable reply", false, u"demo", u"demo123", R"({"path":"/api/users/login","status":500,"raw":"oops"})",
         u"无法解析响应(500)"},
    };
    MainWindow& w = Build();
    for (const Case& c : cases) {
        if (!c.fault.empty()) m_svc->Control("POST", "/_control/fault", c.fault);
        w.SetLoginMode(c.codeMode);
        if (c.codeMode) {
            w.PhoneBox()->Text(c.first);
            w.CodeBox()->Text(c.second);
            w.LoginButton()->RaiseClick();
        } else {
            PasswordSignIn(w, c.first, c.second);
        }
        EXPECT_EQ(ErrorAfterSignIn(w), c.error) << c.name;
        EXPECT_TRUE(Visible(w.LoginOverlay())) << c.name;
        EXPECT_FALSE(veltra::Api::Instance().HasSignIn()) << c.name;
        EXPECT_FALSE(w.m_online) << c.name;
    }
    // The fields keep what was typed.
    EXPECT_EQ(w.AccountBox()->Text(), u"demo");
}

TEST_F(SignInTest, SmsCodeSignInWithItsCountdown)
{
    MainWindow& w = Build();
    w.CodeTab()->RaiseClick();
    w.SendCodeButton()->RaiseClick();
    EXPECT_EQ(w.LoginErrorText()->Text(), u"请输入手机号");
    w.PhoneBox()->Text(u" 13800000000 ");
    plat::VirtualTime::Install();
    // Answered late, so the request in flight can be seen on any machine.
    m_svc->Control("POST", "/_control/fault",
                   R"({"path":"/api/users/login/send-code","delayMs":300,"body":{"success":true}})");
    w.SendCodeButton()->RaiseClick();
    EXPECT_EQ(w.SendCodeText()->Text(), u"发送中");
    w.SendCodeButton()->RaiseClick();  // a second tap while the first is in flight sends nothing
    ASSERT_TRUE(PumpUntil([&] { return w.m_codeCountdown == 60; }));
    EXPECT_EQ(Count("/api/users/login/send-code"), 1);
    EXPECT_EQ(w.SendCodeText()->Text(), u"60s");
    // An earlier error stays visible after a successful request.
    EXPECT_TRUE(Visible(w.LoginErrorBox()));

    w.PhoneBox()->Text(u"");
    w.SendCodeButton()->RaiseClick();  // counting: nothing, not even the empty-phone text
    EXPECT_EQ(Count("/api/users/login/send-code"), 1);
    w.PhoneBox()->Text(u"13800000000");

    plat::VirtualTime::Advance(1s);
    plat::test::PumpUiFor(5ms);
    EXPECT_EQ(w.SendCodeText()->Text(), u"59s");
    for (int i = 0; i < 58; ++i) {
        plat::VirtualTime::Advance(1s);
        plat::test::PumpUiFor(1ms);
    }
    EXPECT_EQ(w.SendCodeText()->Text(), u"1s");
    plat::VirtualTime::Advance(1s);
    plat::test::PumpUiFor(5ms);
    EXPECT_EQ(w.SendCodeText()->Text(), u"获取验证码");
    EXPECT_EQ(w.m_codeCountdown, 0);
    EXPECT_FALSE(w.m_codeTimer.IsEnabled());
    plat::VirtualTime::Uninstall();

    // The service's own answer this time: it sends the code to sign in with.
    w.SendCodeButton()->RaiseClick();
    ASSERT_TRUE(PumpUntil([&] { return w.m_codeCountdown > 0 && !w.m_codeSending; }));
    const auto sms = m_svc->Control("GET", "/_control/sms?phone=13800000000");
    const plat::JsonObject reply = plat::JsonObject::Parse(sms.body);
    std::u16string code = veltra::JsonGetStringAny(reply, {u"code"});
    if (code.empty()) code = veltra::JsonGetStringAny(veltra::JsonGetObject(reply, u"data"), {u"code"});
    ASSERT_FALSE(code.empty()) << sms.body;
    w.CodeBox()->Text(u" " + code + u" ");
    w.LoginButton()->RaiseClick();
    ASSERT_TRUE(PumpUntil([&] { return SignedInAndLoaded(w); }));
    EXPECT_EQ(w.m_myName, u"林晓");
}

TEST_F(SignInTest, AStoredSignInEntersAtOnce)
{
    ASSERT_TRUE(veltra::IsSuccess(plat::test::RunUntilComplete(veltra::Api::Instance().Login(u"demo", u"demo123"))));
    // The list answers late: a reply fast enough to be there before the load
    // awaits it would be taken at once, inside the window's construction.
    m_svc->Control("POST", "/_control/fault",
                   R"({"method":"GET","path":"/api/messages/conversations","delayMs":300,)"
                   R"("body":{"success":true,"data":[{"targetId":10002,"name":"张伟"}]}})");
    MainWindow& w = Build();
    EXPECT_FALSE(Visible(w.LoginOverlay()));
    EXPECT_FALSE(Visible(w.ChatArea()));
    EXPECT_EQ(w.m_activeConv, -1);
    for (const auto& c : w.m_convs) EXPECT_GT(c.targetId, 0);
    ASSERT_TRUE(PumpUntil([&] { return w.m_convsLoaded; }));
    EXPECT_FALSE(w.m_convs.empty());
}

TEST_F(SignInTest, SignOutReturnsToTheSignInScreenAndKeepsTheDeviceId)
{
    MainWindow& w = Build();
    SignInThroughTheScreen(w);
    const std::u16string deviceId = veltra::Api::Instance().DeviceId();
    ASSERT_FALSE(deviceId.empty());
    ASSERT_TRUE(Visible(w.NavChatsBadge()));
    w.CodeTab()->RaiseClick();
    w.SetLoginError(u"旧的错误");
    w.OnLogoutClick(nullptr, {});
    EXPECT_TRUE(Visible(w.LoginOverlay()));
    EXPECT_FALSE(w.m_loginMode);
    EXPECT_FALSE(Visible(w.LoginErrorBox()));
    EXPECT_FALSE(w.m_online);
    EXPECT_TRUE(w.m_convs.empty());
    // No count of the account that left stays on the rail or the taskbar.
    EXPECT_FALSE(Visible(w.NavChatsBadge()));
    EXPECT_EQ(veltra::Notif::Instance().Badge(), 0);
    EXPECT_FALSE(w.m_refreshTimer.IsEnabled());
    EXPECT_FALSE(veltra::Api::Instance().HasSignIn());
    const std::string auth = AuthJson();
    EXPECT_EQ(auth.find("accessToken\":\"e"), std::string::npos);
    EXPECT_NE(auth.find(plat::Utf16ToUtf8(deviceId)), std::string::npos);

    // Another account in the same process: its own name, its own list.
    PasswordSignIn(w, u"zhangwei", u"demo123");
    ASSERT_TRUE(PumpUntil([&] { return SignedInAndLoaded(w); }));
    EXPECT_EQ(w.m_myName, u"张伟");
    EXPECT_TRUE(w.m_refreshTimer.IsEnabled());
    EXPECT_EQ(veltra::Api::Instance().DeviceId(), deviceId);
}

TEST_F(SignInTest, SigningOutLeavesNothingOfTheAccountUnderTheSignInScreen)
{
    MainWindow& w = Build();
    // The eye left open while typing.
    w.TogglePasswordReveal();
    SignInThroughTheScreen(w);
    EXPECT_EQ(w.PasswordField()->Password(), u"") << "not kept once signed in";
    EXPECT_EQ(w.PasswordField()->PasswordRevealMode(), PasswordRevealMode::Hidden);

    // What the account shows: its chats, friends, requests, its name and number.
    ASSERT_TRUE(PumpUntil([&] { return Visible(w.NavContactsBadge()) && !w.m_contacts.empty(); }));
    std::vector<std::u16string> own = {w.m_myName};
    for (const auto& c : w.m_convs) {
        own.push_back(c.title);
        if (!c.accountNo.empty()) own.push_back(c.accountNo);
    }
    for (const auto& c : w.m_contacts) own.push_back(c.name);
    for (const auto& r : w.m_friendRequests) own.push_back(r.peerName);
    const std::u16string myNumber =
        veltra::JsonGetStringAny(veltra::Api::Instance().CurrentUser(), {u"accountNo", u"account", u"username"});
    if (!myNumber.empty()) own.push_back(myNumber);
    // Every page visited, a draft typed, a search typed, the settings page left open.
    w.ComposerBox()->Text(u"还没发出去的草稿");
    own.push_back(u"还没发出去的草稿");
    w.OnNavContactsClick(nullptr, {});
    w.ContactSearchBox()->Text(u"张");
    w.OnNavCallsClick(nullptr, {});
    w.OnNavFavoritesClick(nullptr, {});
    w.OnNavSettingsClick(nullptr, {});
    plat::test::PumpUiFor(100ms);

    std::erase_if(own, [](const std::u16string& name) { return name.empty(); });
    // Signing in emptied the boxes already: what they hold now only signing out can clear.
    w.PasswordField()->Password(u"demo123");
    w.CodeBox()->Text(u"123456");
    w.TogglePasswordReveal();
    w.OnLogoutClick(nullptr, {});
    EXPECT_FALSE(Visible(w.ChatArea()));
    EXPECT_FALSE(Visible(w.DetailPanelScroll()));
    EXPECT_EQ(w.DetailPanel()->Children().Size(), 0u);
    EXPECT_EQ(w.PasswordField()->Password(), u"");
    EXPECT_EQ(w.CodeBox()->Text(), u"");
    EXPECT_EQ(w.PasswordField()->PasswordRevealMode(), PasswordRevealMode::Hidden);
    EXPECT_FALSE(Visible(w.NavContactsBadge()));
    EXPECT_FALSE(Visible(w.RequestBadge()));
    EXPECT_EQ(w.NavAvatarHost()->Children().Size(), 0u);
    // Page by page, nothing shown under the sign-in screen names the account or what it held.
    for (int page = 5; page >= 0; --page) {
        w.SelectNav(page);
        if (page == 0) {
            // Nothing is open: the chat and its panel are hidden as after a fresh start.
            w.ChatArea()->Visibility(Visibility::Collapsed);
            w.DetailPanelScroll()->Visibility(Visibility::Collapsed);
        }
        std::vector<std::u16string> shown;
        std::function<void(UIElement&)> walk = [&](UIElement& e) {
            if (e.Visibility() != Visibility::Visible || &e == w.LoginOverlay().get()) return;
            if (auto* t = dynamic_cast<TextBlock*>(&e)) shown.push_back(t->Text());
            if (auto* t = dynamic_cast<TextBox*>(&e)) shown.push_back(t->Text());
            for (std::size_t i = 0, n = e.VisualChildCount(); i < n; ++i)
                if (UIElement* c = e.VisualChild(i)) walk(*c);
        };
        walk(*w.RootGrid());
        for (const std::u16string& text : shown)
            for (const std::u16string& name : own)
                EXPECT_EQ(text.find(name), std::u16string::npos)
                    << "page " << page << ": " << plat::Utf16ToUtf8(text) << " shows " << plat::Utf16ToUtf8(name);
    }

    // The next account on the same machine: her name, exactly her chats, no draft of the last one's.
    PasswordSignIn(w, u"wangfang", u"demo123");
    ASSERT_TRUE(PumpUntil([&] { return SignedInAndLoaded(w); }));
    EXPECT_EQ(w.m_myName, u"王芳");
    EXPECT_EQ(w.ComposerBox()->Text(), u"");
    const auto listed = plat::JsonObject::Parse(
        m_svc->Control("POST", "/_control/as-user",
                       R"({"userId":10003,"method":"GET","path":"/api/messages/conversations"})")
            .body);
    std::multiset<std::u16string> hers, shown;
    for (const plat::JsonObject& o : veltra::ListObjects(listed))
        hers.insert(winrt::VeltraIM::implementation::ConvFromJson(o).title);
    for (const auto& c : w.m_convs) shown.insert(c.title);
    EXPECT_EQ(shown, hers);
}

TEST_F(SignInTest, AForcedLogOutPushedByTheServiceSignsOut)
{
    MainWindow& w = Build();
    SignInThroughTheScreen(w);
    ASSERT_TRUE(PumpUntil([&] {
        const auto r = m_svc->Control("GET", "/_control/connections?userId=10001");
        return r.body.find("\"count\":0") == std::string::npos && r.body.find("\"count\"") != std::string::npos;
    })) << "the realtime client did not connect";
    m_svc->Control("POST", "/_control/force-logout", R"({"userId":10001})");
    ASSERT_TRUE(PumpUntil([&] { return Visible(w.LoginOverlay()); }));
    EXPECT_FALSE(Visible(w.LoginErrorBox()));  // no message
    EXPECT_FALSE(veltra::Api::Instance().HasSignIn());
    EXPECT_FALSE(w.m_online);
}

// A notice shown, one waiting behind it and a confirmation of the ended
// session close with it: none stands over the sign-in screen, and the next
// session's notices show as ever.
TEST_F(SignInTest, AForcedLogOutClosesTheSessionsDialogs)
{
    veltra::test::ShownNotices notices;
    std::vector<std::u16string>& shown = notices.texts;
    MainWindow& w = Build();
    SignInThroughTheScreen(w);
    ASSERT_TRUE(PumpUntil([&] { return RealtimeConnections() > 0; })) << "the realtime client did not connect";
    const auto openDialogs = [&] { return OpenContentDialogs(*w.Content()->XamlRoot()).size(); };
    struct Case {
        const char* name;
        std::function<void()> open;
        std::vector<std::u16string> notices;  // the notices shown, ever
    };
    const Case cases[] = {
        {"a notice and one waiting",
         [&] {
             veltra::ShowInfoDialog(w.Content(), u"删除失败：请稍后重试");
             veltra::ShowInfoDialog(w.Content(), u"转发失败");
         },
         {u"删除失败：请稍后重试"}},
        {"a confirmation", [&] { w.DeleteMessage(0); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        if (!w.m_online) SignInThroughTheScreen(w);
        ASSERT_TRUE(PumpUntil([&] { return RealtimeConnections() > 0; }));
        c.open();
        ASSERT_EQ(openDialogs(), 1u);
        m_svc->Control("POST", "/_control/force-logout", R"({"userId":10001})");
        ASSERT_TRUE(PumpUntil([&] { return Visible(w.LoginOverlay()); }));
        EXPECT_EQ(openDialogs(), 0u);
        plat::test::PumpUiFor(100ms);
        EXPECT_EQ(openDialogs(), 0u) << "a waiting notice showed after the sign-out";
        EXPECT_EQ(shown, c.notices);
    }
    // The next session says its own.
    SignInThroughTheScreen(w);
    shown.clear();
    veltra::ShowInfoDialog(w.Content(), u"转发失败");
    EXPECT_EQ(openDialogs(), 1u);
    EXPECT_EQ(shown, std::vector<std::u16string>{u"转发失败"});
    veltra::CloseDialogs(w.Content());
}

TEST_F(SignInTest, AnExpiredSessionWithADeadRefreshAsksToSignInAgain)
{
    ASSERT_TRUE(veltra::IsSuccess(plat::test::RunUntilComplete(veltra::Api::Instance().Login(u"demo", u"demo123"))));
    m_svc->ExpireTokens(true);
    MainWindow& w = Build();
    ASSERT_TRUE(PumpUntil([&] { return Visible(w.LoginOverlay()); }));
    EXPECT_EQ(ErrorAfterSignIn(w), u"登录已过期，请重新登录");
    EXPECT_FALSE(w.m_online);
}

TEST_F(SignInTest, NetworkReturnResynchronisesOnceAndActivationAtMostEvery20Seconds)
{
    MainWindow& w = Build();
    // Before any sign-in activations do nothing.
    w.OnActivated(WindowActivatedEventArgs(WindowActivationState::CodeActivated));
    EXPECT_EQ(w.m_lastResyncMs, 0);
    SignInThroughTheScreen(w);
    // The realtime client refreshes the token before it connects, and its
    // connection resynchronises (a list read after the sign-in's): let both be
    // done, so that the lists counted below are the network return's only.
    ASSERT_TRUE(PumpUntil([&] {
        return RealtimeConnections() == 1 && Count("/api/messages/conversations") >= 2 && !w.m_resyncRunning;
    }));
    plat::VirtualTime::Install();
    m_svc->Control("POST", "/_control/counts/reset");
    const auto resyncs = [&] { return Count("/api/auth/refresh"); };

    // Losing the connection does nothing; regaining it resynchronises at once.
    plat::NetworkInformation::FakeChange(plat::NetworkConnectivityLevel::None);
    plat::test::PumpUiFor(50ms);
    EXPECT_EQ(w.m_lastResyncMs, 0);
    plat::NetworkInformation::FakeChange(plat::NetworkConnectivityLevel::InternetAccess);
    ASSERT_TRUE(PumpUntil([&] { return resyncs() == 1 && Count("/api/users/profile") == 1; }));
    const std::int64_t first = w.m_lastResyncMs;
    EXPECT_EQ(first, plat::SteadyNowMs());
    // The profile refresh's list and the resynchronisation's: that one has run to its end.
    ASSERT_TRUE(PumpUntil([&] { return !w.m_resyncRunning && Count("/api/messages/conversations") >= 2; }));

    // Activations within 20 seconds do nothing; at 20 seconds one runs.
    w.OnActivated(WindowActivatedEventArgs(WindowActivationState::PointerActivated));
    plat::VirtualTime::Advance(19999ms);
    w.OnActivated(WindowActivatedEventArgs(WindowActivationState::CodeActivated));
    plat::test::PumpUiFor(100ms);
    EXPECT_EQ(resyncs(), 1);
    EXPECT_EQ(w.m_lastResyncMs, first);
    plat::VirtualTime::Advance(1ms);
    w.OnActivated(WindowActivatedEventArgs(WindowActivationState::Deactivated));
    EXPECT_EQ(w.m_lastResyncMs, first);
    w.OnActivated(WindowActivatedEventArgs(WindowActivationState::CodeActivated));
    EXPECT_EQ(w.m_lastResyncMs, first + 20000);
    // Until its list arrives: a refresh still under way would be shared, not repeated.
    const int loads = Count("/api/messages/conversations");
    ASSERT_TRUE(PumpUntil(
        [&] { return resyncs() == 2 && Count("/api/messages/conversations") > loads && !w.m_resyncRunning; }));

    // A regained connection forces one even within the 20 seconds.
    plat::NetworkInformation::FakeChange(plat::NetworkConnectivityLevel::InternetAccess);
    ASSERT_TRUE(PumpUntil([&] { return resyncs() == 3; })) << resyncs();
}

TEST_F(SignInTest, NetworkReturnBeforeTheFirstLoadRetriesIt)
{
    // Virtual time: the reload timer never fires by itself, so only the
    // network return can bring the list.
    plat::VirtualTime::Install();
    m_svc->Control("POST", "/_control/fault",
                   R"({"path":"/api/messages/conversations","status":502,"raw":"down","times":10})");
    MainWindow& w = Build();
    PasswordSignIn(w, u"demo", u"demo123");
    ASSERT_TRUE(PumpUntil([&] { return w.m_reloadDelayMs == 4000; }));
    auto status = std::dynamic_pointer_cast<TextBlock>(w.ConvListPanel()->Children().GetAt(0));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->Text(), u"网络异常，正在重连…");
    // The realtime client has refreshed the token, connected and failed to
    // resynchronise too, so the list is still unloaded when the network returns.
    ASSERT_TRUE(PumpUntil(
        [&] { return RealtimeConnections() == 1 && Count("/api/messages/conversations") >= 2 && !w.m_resyncRunning; }));
    ASSERT_FALSE(w.m_convsLoaded);
    m_svc->Control("DELETE", "/_control/faults");
    m_svc->Control("POST", "/_control/counts/reset");
    plat::NetworkInformation::FakeChange(plat::NetworkConnectivityLevel::InternetAccess);
    ASSERT_TRUE(PumpUntil([&] { return w.m_convsLoaded; }));
    EXPECT_EQ(w.m_reloadDelayMs, 2000);
    EXPECT_FALSE(w.m_reloadTimer.IsEnabled());
    // No token refresh and no socket kick on that path.
    EXPECT_EQ(Count("/api/auth/refresh"), 0);
}

TEST_F(SignInTest, TheProfileIsRefreshedEverySixtySeconds)
{
    MainWindow& w = Build();
    SignInThroughTheScreen(w);
    plat::VirtualTime::Install();
    m_svc->Control("POST", "/_control/counts/reset");
    plat::VirtualTime::Advance(59s);
    plat::test::PumpUiFor(50ms);
    EXPECT_EQ(Count("/api/users/profile"), 0);
    plat::VirtualTime::Advance(1s);
    ASSERT_TRUE(
        PumpUntil([&] { return Count("/api/users/profile") == 1 && Count("/api/messages/conversations") >= 1; }));
    w.OnLogoutClick(nullptr, {});
    plat::VirtualTime::Advance(60s);
    plat::test::PumpUiFor(100ms);
    EXPECT_EQ(Count("/api/users/profile"), 1);
}

TEST_F(SignInTest, WorkOfASignedOutSessionDoesNotLandInTheNext)
{
    MainWindow& w = Build();
    // The list load answers late; the user signs out before it does.
    m_svc->Control("POST", "/_control/fault", R"({"path":"/api/messages/conversations","delayMs":600,"times":1})");
    PasswordSignIn(w, u"demo", u"demo123");
    ASSERT_TRUE(PumpUntil([&] { return !Visible(w.LoginOverlay()); }));
    w.OnLogoutClick(nullptr, {});
    plat::test::PumpUiFor(900ms);
    EXPECT_TRUE(w.m_convs.empty());
    EXPECT_FALSE(Visible(w.LoginErrorBox())) << plat::Utf16ToUtf8(w.LoginErrorText()->Text());
    EXPECT_FALSE(w.m_convsLoaded);

    // A failed first load arms the reload timer; signing out stops it.
    m_svc->Control("POST", "/_control/fault",
                   R"({"path":"/api/messages/conversations","status":502,"raw":"down","times":1})");
    PasswordSignIn(w, u"demo", u"demo123");
    ASSERT_TRUE(PumpUntil([&] { return w.m_reloadTimer && w.m_reloadTimer.IsEnabled(); }));
    ASSERT_EQ(w.ConvListPanel()->Children().Size(), 1u);
    w.OnLogoutClick(nullptr, {});
    EXPECT_FALSE(w.m_reloadTimer.IsEnabled());
    plat::test::PumpUiFor(2500ms);
    EXPECT_FALSE(Visible(w.LoginErrorBox()));
    EXPECT_TRUE(w.m_convs.empty());
}

TEST_F(SignInTest, NetworkReturnAndActivationWhileSignedOutDoNothing)
{
    // The list never loads (neither the first load nor the resynchronisation
    // of the realtime connection) before the user signs out.
    m_svc->Control("POST", "/_control/fault",
                   R"({"path":"/api/messages/conversations","status":502,"raw":"down","times":10})");
    MainWindow& w = Build();
    PasswordSignIn(w, u"demo", u"demo123");
    // The realtime client's token refresh too has reached the service: one
    // still on its way would be counted below.
    ASSERT_TRUE(PumpUntil([&] {
        return w.m_reloadTimer && w.m_reloadTimer.IsEnabled() && Count("/api/auth/refresh") == 1;
    }));
    w.OnLogoutClick(nullptr, {});
    ASSERT_FALSE(w.m_convsLoaded);
    // Halfway through an SMS sign-in.
    w.CodeTab()->RaiseClick();
    w.PhoneBox()->Text(u"13800000000");
    m_svc->Control("POST", "/_control/counts/reset");
    const std::int64_t lastResync = w.m_lastResyncMs;

    plat::NetworkInformation::FakeChange(plat::NetworkConnectivityLevel::InternetAccess);
    plat::test::PumpUiFor(300ms);
    w.OnActivated(WindowActivatedEventArgs(WindowActivationState::CodeActivated));
    plat::test::PumpUiFor(300ms);
    EXPECT_EQ(Count("/api/messages/conversations"), 0);
    EXPECT_EQ(Count("/api/auth/refresh"), 0);
    EXPECT_EQ(w.m_lastResyncMs, lastResync);
    EXPECT_FALSE(w.m_online);
    EXPECT_TRUE(w.m_loginMode);
    EXPECT_FALSE(Visible(w.LoginErrorBox())) << plat::Utf16ToUtf8(w.LoginErrorText()->Text());
}

TEST_F(SignInTest, ASignInLostByAnyRequestAsksToSignInAgainAndStopsTheRealtimeClient)
{
    struct Case {
        const char* name;
        std::function<void(MainWindow&)> request;
    };
    const Case cases[] = {
        {"a send",
         [](MainWindow& w) {
             plat::test::RunUntilComplete(veltra::Api::Instance().SendTextMessage(
                 w.m_convs.at(0).targetId, u"private", u"在吗", u"c-1", 0, 0, u"", u"", u""));
         }},
        {"the profile refresh", [](MainWindow& w) { w.RefreshProfiles(); }},
    };
    MainWindow& w = Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignInThroughTheScreen(w);
        ASSERT_TRUE(PumpUntil([&] { return RealtimeConnections() == 1; })) << "the realtime client did not connect";
        m_svc->ExpireTokens(true);
        c.request(w);
        ASSERT_TRUE(PumpUntil([&] { return Visible(w.LoginOverlay()); }));
        EXPECT_TRUE(Visible(w.LoginErrorBox()));
        EXPECT_EQ(w.LoginErrorText()->Text(), u"登录已过期，请重新登录");
        EXPECT_FALSE(w.m_online);
        EXPECT_TRUE(PumpUntil([&] { return RealtimeConnections() == 0; })) << "the realtime client still runs";
    }
}

TEST_F(SignInTest, AFailedReloadKeepsTheShownListAndTheNextNetworkReturnResyncs)
{
    MainWindow& w = Build();
    SignInThroughTheScreen(w);
    // The load, then the resynchronisation the realtime connection starts.
    ASSERT_TRUE(PumpUntil([&] { return Count("/api/messages/conversations") == 2 && !w.m_resyncRunning; }));
    const std::size_t rows = w.m_convRows.size();
    ASSERT_GT(rows, 1u);
    const auto statusLine = [&] {
        for (std::uint32_t i = 0; i < w.ConvListPanel()->Children().Size(); ++i)
            if (auto line = std::dynamic_pointer_cast<TextBlock>(w.ConvListPanel()->Children().GetAt(i)))
                return line->Text();
        return std::u16string();
    };

    // The resynchronisation sees a conversation it does not know; the reload that follows fails.
    m_svc->Control(
        "POST", "/_control/fault",
        R"({"path":"/api/messages/conversations","body":{"success":true,"data":{"list":[{"targetId":99999,"chatType":"private","targetName":"新朋友"}]}}})");
    m_svc->Control("POST", "/_control/fault", R"({"path":"/api/messages/conversations","status":502,"raw":"down"})");
    w.ResyncConversations();
    ASSERT_TRUE(PumpUntil(
        [&] { return Count("/api/messages/conversations") == 4 && !w.m_convsLoading && !w.m_resyncRunning; }));
    plat::test::PumpUiFor(50ms);
    EXPECT_TRUE(w.m_convsLoaded);
    EXPECT_EQ(w.m_convRows.size(), rows);
    EXPECT_EQ(statusLine(), u"");
    EXPECT_FALSE(w.m_reloadTimer && w.m_reloadTimer.IsEnabled());

    // A network return resynchronises (refreshing the token first), as for a loaded list.
    m_svc->Control("POST", "/_control/counts/reset");
    plat::NetworkInformation::FakeChange(plat::NetworkConnectivityLevel::InternetAccess);
    ASSERT_TRUE(
        PumpUntil([&] { return Count("/api/auth/refresh") == 1 && Count("/api/messages/conversations") >= 1; }));
    EXPECT_EQ(w.m_convRows.size(), rows);
}
