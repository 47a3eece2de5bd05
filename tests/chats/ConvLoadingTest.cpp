// Loading the conversation list against the local service: what a load puts
// in place and starts, the reload back-off, failures, and reloads that keep
// the chats already loaded.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "notify/Notif.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "service/Api.h"
#include "tests/support/ParseThreads.h"
#include "tests/support/WindowFixture.h"

using namespace std::chrono_literals;
using namespace plat::ui;
using winrt::VeltraIM::implementation::ConvItem;
using winrt::VeltraIM::implementation::MainWindow;
using winrt::VeltraIM::implementation::UiMsg;

namespace {

bool Visible(const std::shared_ptr<UIElement>& e)
{
    return e->Visibility() == Visibility::Visible;
}

bool PumpUntil(const std::function<bool()>& done)
{
    return plat::test::PumpUntil(done, std::chrono::seconds(10));
}

int IndexOf(const MainWindow& w, std::int64_t targetId, bool isGroup = false)
{
    for (std::size_t i = 0; i < w.m_convs.size(); ++i)
        if (w.m_convs[i].targetId == targetId && w.m_convs[i].isGroup == isGroup) return static_cast<int>(i);
    return -1;
}

std::u16string StatusLine(MainWindow& w)
{
    if (w.ConvListPanel()->Children().Size() != 1) return u"";
    auto line = std::dynamic_pointer_cast<TextBlock>(w.ConvListPanel()->Children().GetAt(0));
    return line ? line->Text() : u"";
}

constexpr std::int64_t kZhangwei = 10002, kWangfang = 10003, kLina = 10004, kSunyue = 10008;
constexpr std::int64_t kProjectGroup = 20001, kBadmintonGroup = 20002;

class ConvLoadingTest : public veltra::test::ServiceWindowFixture {
protected:
    void Fault(const std::string& json) { m_svc->Control("POST", "/_control/fault", json); }
    void StartSignIn(MainWindow& w)
    {
        w.AccountBox()->Text(u"demo");
        w.PasswordField()->Password(u"demo123");
        w.LoginButton()->RaiseClick();
    }
    // Opens the conversation and waits for its history.
    void OpenLoaded(MainWindow& w, std::int64_t targetId)
    {
        const int i = IndexOf(w, targetId);
        ASSERT_GE(i, 0);
        w.OpenConversation(i);
        ASSERT_TRUE(PumpUntil([&] { return w.m_convs[i].historyLoaded; }));
        ASSERT_FALSE(w.m_convs[i].messages.empty());
    }
};

}  // namespace

TEST_F(ConvLoadingTest, ALoadPutsTheListInPlaceAndStartsWhatFollows)
{
    MainWindow& w = Build();
    SignIn();
    ASSERT_EQ(w.m_convs.size(), 7u);
    // The top of the list opens: the pinned chat.
    ASSERT_EQ(w.m_activeConv, IndexOf(w, kLina));
    EXPECT_EQ(w.ChatTitleText()->Text(), u"李娜");
    EXPECT_TRUE(Visible(w.ChatArea()));
    EXPECT_EQ(w.m_convRows.size(), 7u);
    // Unread: 1 + 1 + 2 (muted counts too).
    EXPECT_TRUE(Visible(w.NavChatsBadge()));
    EXPECT_EQ(w.NavChatsBadgeText()->Text(), u"4");
    EXPECT_EQ(veltra::Notif::Instance().Badge(), 4);
    // The histories are fetched one after another, and both groups, which
    // have no picture, get their member collages.
    EXPECT_TRUE(PumpUntil([&] {
        for (const ConvItem& c : w.m_convs)
            if (!c.historyLoaded) return false;
        return true;
    }));
    EXPECT_TRUE(PumpUntil([&] {
        return !w.m_convs[IndexOf(w, kProjectGroup, true)].memberAvatars.empty() &&
               !w.m_convs[IndexOf(w, kBadmintonGroup, true)].memberAvatars.empty();
    }));

    // The friend list and the requests follow: one request waits for an answer.
    ASSERT_TRUE(PumpUntil([&] { return w.m_friendRequests.size() == 4 && w.m_contacts.size() == 6; }));
    EXPECT_TRUE(Visible(w.NavContactsBadge()));
    EXPECT_EQ(w.NavContactsBadgeText()->Text(), u"1");

    // The contact cache fills what a private chat lacks, and only that.
    const int z = IndexOf(w, kZhangwei);
    w.m_convs[z].accountNo.clear();
    w.m_convs[z].nickname.clear();
    w.m_convs[z].signature = u"自己的签名";
    w.RefreshContactCache();
    ASSERT_TRUE(PumpUntil([&] { return !w.m_convs[z].accountNo.empty(); }));
    EXPECT_EQ(w.m_convs[z].accountNo, u"vl_10002");
    EXPECT_EQ(w.m_convs[z].nickname, u"张伟");
    EXPECT_EQ(w.m_convs[z].signature, u"自己的签名");
}

// The service's replies and the conversation list are read on the pool: on
// the UI thread a list of thousands held the window for tens of milliseconds.
TEST_F(ConvLoadingTest, RepliesAndTheListAreReadOffTheUiThread)
{
    veltra::test::ParseThreads reads;
    MainWindow& w = Build();
    SignIn();
    w.LoadConversations();
    ASSERT_TRUE(PumpUntil([&] { return !w.m_convsLoading; }));
    EXPECT_GE(reads.Reads(veltra::ParseSite::ServiceReply), 3);
    EXPECT_EQ(reads.ReadsOnThisThread(veltra::ParseSite::ServiceReply), 0);
    EXPECT_GE(reads.Reads(veltra::ParseSite::ConversationList), 2);
    EXPECT_EQ(reads.ReadsOnThisThread(veltra::ParseSite::ConversationList), 0);
}

TEST_F(ConvLoadingTest, AnEmptyListOpensNothingAndStillFetchesTheFriendRequests)
{
    struct Case {
        const char* name;
        bool loadedBefore;
    };
    for (const Case c : {Case{"first load", false}, Case{"reload", true}}) {
        SCOPED_TRACE(c.name);
        if (m_window) {
            W().OnLogoutClick(nullptr, {});
            m_svc->Reset();
        }
        m_svc->Control("POST", "/_control/counts/reset");
        MainWindow& w = m_window ? W() : Build();
        if (!c.loadedBefore) m_svc->Control("POST", "/_control/bulk-seed", R"({"conversations":0,"messages":0})");
        SignIn();
        if (c.loadedBefore) {
            ASSERT_TRUE(Visible(w.ChatArea()));
            ASSERT_TRUE(PumpUntil([&] { return Count("/api/friends/requests") == 1; }));
            Fault(R"({"path":"/api/messages/conversations","body":{"success":true,"data":{"list":[]}}})");
            w.LoadConversations();
            ASSERT_TRUE(PumpUntil([&] { return w.m_convs.empty(); }));
        }
        EXPECT_EQ(w.ConvListPanel()->Children().Size(), 0u);
        EXPECT_TRUE(w.m_convRows.empty());
        EXPECT_EQ(w.MessagePanel()->Children().Size(), 0u);
        EXPECT_FALSE(Visible(w.ChatArea()));
        EXPECT_TRUE(PumpUntil([&] { return Count("/api/friends/requests") == (c.loadedBefore ? 2 : 1); }));
        EXPECT_TRUE(PumpUntil([&] { return w.m_friendRequests.size() == 4; }));
    }
}

TEST_F(ConvLoadingTest, FailedFirstLoadsBackOffAndASuccessResetsTheDelay)
{
    plat::VirtualTime::Install();
    Fault(R"({"path":"/api/messages/conversations","status":502,"raw":"down","times":100})");
    MainWindow& w = Build();
    StartSignIn(w);
    // Each failure arms the timer and doubles the next delay. (The realtime
    // client's resynchronisations read the list too, and fail alike.)
    const auto armed = [&](int delay) {
        return PumpUntil(
            [&] { return w.m_reloadTimer && w.m_reloadTimer.IsEnabled() && w.m_reloadDelayMs == delay * 2; });
    };
    ASSERT_TRUE(armed(2000));
    for (int delay : {2000, 4000, 8000}) {
        // A resynchronisation that fails meanwhile leaves the status line.
        w.ResyncConversations();
        ASSERT_TRUE(PumpUntil([&] { return !w.m_resyncRunning; }));
        EXPECT_EQ(w.m_reloadTimer.Interval(), std::chrono::milliseconds(delay));
        EXPECT_EQ(StatusLine(w), u"网络异常，正在重连…");
        plat::VirtualTime::Advance(std::chrono::milliseconds(delay - 1));
        plat::test::PumpUiFor(20ms);
        EXPECT_TRUE(w.m_reloadTimer.IsEnabled()) << delay;
        if (delay == 8000) m_svc->Control("DELETE", "/_control/faults");
        plat::VirtualTime::Advance(1ms);
        if (delay < 8000) {
            ASSERT_TRUE(armed(delay * 2)) << delay;
        }
    }
    ASSERT_TRUE(PumpUntil([&] { return w.m_convsLoaded; }));
    EXPECT_EQ(w.m_reloadDelayMs, 2000);
    EXPECT_FALSE(w.m_reloadTimer.IsEnabled());
    EXPECT_EQ(w.m_convs.size(), 7u);
}

// A refused reply, and a successful one without its list, whose list is no
// array or holds no object, are failed loads: the list and the open chat stay
// as they are.
TEST_F(ConvLoadingTest, AFailureAfterALoadChangesNothing)
{
    MainWindow& w = Build();
    SignIn();
    // Without the realtime client no resynchronisation reads the list meanwhile.
    w.m_socketClient.Stop();
    ASSERT_TRUE(PumpUntil([&] { return !w.m_resyncRunning; }));
    OpenLoaded(w, kZhangwei);
    const std::size_t convs = w.m_convs.size();
    const int active = w.m_activeConv;
    const std::size_t held = w.m_convs[active].messages.size();
    for (const char* reply : {
             R"("status":502,"raw":"down")",
             R"("body":{"success":true,"data":{"list":"x","total":7}})",
             R"("body":{"success":true,"data":{"list":[1,"a",null,[]]}})",
             R"("body":{"success":true,"data":5})",
             R"("body":{"success":true})",
             R"("body":{"success":true,"data":null})",
             R"("body":{"success":true,"data":{}})",
             R"("body":{"success":true,"data":{"total":7,"page":1}})",
         }) {
        SCOPED_TRACE(reply);
        Fault(std::string(R"({"path":"/api/messages/conversations",)") + reply + "}");
        const int before = Count("/api/messages/conversations");
        w.LoadConversations();
        ASSERT_TRUE(PumpUntil([&] { return Count("/api/messages/conversations") > before && !w.m_convsLoading; }));
        plat::test::PumpUiFor(20ms);
        EXPECT_EQ(Count("/api/messages/conversations"), before + 1);
        EXPECT_TRUE(w.m_convsLoaded);
        ASSERT_EQ(w.m_convs.size(), convs);
        EXPECT_EQ(w.m_convRows.size(), convs);
        EXPECT_EQ(w.ConvListPanel()->Children().Size(), convs + 1);  // and the pinned divider
        EXPECT_EQ(StatusLine(w), u"");
        EXPECT_EQ(w.m_activeConv, active);
        EXPECT_TRUE(Visible(w.ChatArea()));
        EXPECT_TRUE(w.m_convs[active].historyLoaded);
        EXPECT_EQ(w.MessagePanel()->Children().Size(), held);
        EXPECT_FALSE(w.m_reloadTimer && w.m_reloadTimer.IsEnabled());
        EXPECT_EQ(w.m_reloadDelayMs, 2000);
        EXPECT_FALSE(Visible(w.LoginOverlay()));
    }
}

TEST_F(ConvLoadingTest, AFailureWithTheSignInGoneAsksToSignInAgain)
{
    struct Case {
        const char* name;
        bool onlyUser;  // else the service refuses the tokens
    };
    for (const Case c : {Case{"tokens refused", false}, Case{"only the user object is empty", true}}) {
        SCOPED_TRACE(c.name);
        if (m_window) m_svc->Reset();
        MainWindow& w = m_window ? W() : Build();
        SignIn();
        if (c.onlyUser) {
            const std::u16string path = plat::Utf8ToUtf16((AppFolderPath() / "auth.json").string());
            plat::JsonObject auth = plat::JsonObject::Parse(plat::ReadFileBytes(path));
            auth.Remove(u"user");
            plat::WriteFileAtomic(path, auth.StringifyUtf8());
            veltra::Api::ResetForTesting();
            ASSERT_FALSE(veltra::Api::Instance().AccessToken().empty());
            ASSERT_FALSE(veltra::Api::Instance().HasSignIn());
            Fault(R"({"path":"/api/messages/conversations","status":502,"raw":"down"})");
        } else {
            m_svc->ExpireTokens(true);
        }
        w.LoadConversations();
        ASSERT_TRUE(PumpUntil([&] { return Visible(w.LoginOverlay()); }));
        EXPECT_TRUE(Visible(w.LoginErrorBox()));
        EXPECT_EQ(w.LoginErrorText()->Text(), u"登录已过期，请重新登录");
        EXPECT_FALSE(w.m_online);
        EXPECT_TRUE(w.m_convs.empty());
    }
}

TEST_F(ConvLoadingTest, AReloadKeepsTheLoadedChatsAndTheOpenOne)
{
    MainWindow& w = Build();
    SignIn();
    OpenLoaded(w, kWangfang);
    OpenLoaded(w, kZhangwei);
    // An own message the service never took, a reply being written and an attachment.
    UiMsg unsent;
    unsent.mine = true;
    unsent.failed = true;
    unsent.text = u"没发出去的话";
    unsent.meta = u"发送失败";
    w.m_convs[w.m_activeConv].messages.push_back(unsent);
    w.RenderMessages();
    w.m_reply.active = true;
    w.m_reply.messageId = 40002;
    w.m_attachments.push_back({true, u"/tmp/a.png", u"a.png", 10});
    const std::size_t held = w.m_convs[w.m_activeConv].messages.size();
    const std::size_t wangfangHeld = w.m_convs[IndexOf(w, kWangfang)].messages.size();
    ASSERT_TRUE(PumpUntil([&] { return !w.m_resyncRunning; }));

    // A new peer writes: the resynchronisation meets a conversation it does
    // not know and reloads the list. The history fetches that follow fail
    // (the prefetch asks for the others too).
    Fault(R"({"method":"GET","path":"/api/messages","status":502,"raw":"down","times":100})");
    m_svc->Control("POST", "/_control/send-message", R"({"fromId":10008,"targetId":10001,"content":"你好，我是孙悦"})");
    const int fetches = Count("/api/messages");
    w.ResyncConversations();
    ASSERT_TRUE(PumpUntil([&] { return IndexOf(w, kSunyue) >= 0 && Count("/api/messages") > fetches; }));
    ASSERT_TRUE(PumpUntil([&] { return !w.m_convs[w.m_activeConv].historyLoading; }));
    const ConvItem& open = w.m_convs[w.m_activeConv];
    EXPECT_EQ(open.targetId, kZhangwei);
    EXPECT_EQ(w.ChatTitleText()->Text(), open.title);
    ASSERT_EQ(open.messages.size(), held);
    EXPECT_EQ(open.messages.back().text, u"没发出去的话");
    EXPECT_EQ(w.MessagePanel()->Children().Size(), held);
    EXPECT_FALSE(open.historyLoaded);
    EXPECT_TRUE(w.m_reply.active);
    EXPECT_EQ(w.m_reply.messageId, 40002);
    EXPECT_EQ(w.m_attachments.size(), 1u);
    // The chat not open keeps its messages too, to be fetched again.
    const ConvItem& other = w.m_convs[IndexOf(w, kWangfang)];
    EXPECT_EQ(other.messages.size(), wangfangHeld);
    EXPECT_FALSE(other.historyLoaded);

    // The next reload fetches the history: the page, then the unsent message.
    m_svc->Control("DELETE", "/_control/faults");
    w.LoadConversations();
    ASSERT_TRUE(PumpUntil([&] { return w.m_convs[w.m_activeConv].historyLoaded; }));
    const ConvItem& again = w.m_convs[w.m_activeConv];
    EXPECT_EQ(again.targetId, kZhangwei);
    ASSERT_EQ(again.messages.size(), held);
    EXPECT_EQ(again.messages.back().text, u"没发出去的话");
    EXPECT_GT(again.messages[again.messages.size() - 2].serverId, 0);
    EXPECT_EQ(w.MessagePanel()->Children().Size(), held);
    EXPECT_TRUE(w.m_reply.active);
}

TEST_F(ConvLoadingTest, AReloadWithoutTheOpenChatOpensTheTopRow)
{
    MainWindow& w = Build();
    SignIn();
    OpenLoaded(w, kZhangwei);
    w.m_reply.active = true;
    // The list comes back without 张伟, its top row (display order) last in the reply.
    // Every time: the realtime connection's resynchronisation may ask for the list
    // too, before the reload, when it connects late on a busy machine.
    Fault(R"({"path":"/api/messages/conversations","times":100,"body":{"success":true,"data":{"list":[
        {"id":1,"chatType":"private","targetId":10003,"targetName":"王芳","lastMessageTime":"2026-01-02T00:00:00Z"},
        {"id":2,"chatType":"private","targetId":10005,"targetName":"洋洋","lastMessageTime":"2026-01-03T00:00:00Z"}]}}})");
    w.LoadConversations();
    ASSERT_TRUE(PumpUntil([&] { return w.m_convs.size() == 2; }));
    EXPECT_EQ(w.m_activeConv, 1);
    EXPECT_EQ(w.ChatTitleText()->Text(), u"洋洋");
    EXPECT_FALSE(w.m_reply.active);
}
