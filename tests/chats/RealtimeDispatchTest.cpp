// The realtime events in the chats, pushed through the local service under
// each spelling of their names and each style of payload keys: new messages,
// presence, read receipts, revokes, sign-out and friend requests; a blocked
// peer's messages, which show nothing; and what arrives in a chat whose
// history comes back empty, which shows.
#include <gtest/gtest.h>

#include "platform/ui/Automation.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Image.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Shapes.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/Window.h"
#include "tests/chats/RealtimeFixture.h"
#include "tests/support/ElementTree.h"

using namespace plat::ui;
using namespace veltra::test;

namespace {

// names: which spelling of every event; keys: the payload's key style.
struct Style {
    int names;
    const char* keys;
};

class RealtimeDispatchTest : public RealtimeFixture, public ::testing::WithParamInterface<Style> {
protected:
    MainWindow& Start()
    {
        MainWindow& w = SignInLive();
        EventStyle(R"({"names":)" + std::to_string(GetParam().names) + R"(,"keys":")" + GetParam().keys + R"("})");
        return w;
    }
};

UiMsg Own(std::int64_t id, const std::u16string& meta)
{
    UiMsg m;
    m.mine = true;
    m.serverId = id;
    m.text = u"我的话";
    m.meta = meta;
    return m;
}

TEST_P(RealtimeDispatchTest, NewMessagesLandInTheirChat)
{
    MainWindow& w = Start();
    const int zhang = OpenLoaded(kZhangwei);
    w.AppWindow().SetForegroundForTesting(true);
    const int project = w.FindConv(kProjectGroup, true), badminton = w.FindConv(kBadmintonGroup, true);
    const int wang = w.FindConv(kWangfang, false);
    ASSERT_FALSE(w.m_convs[wang].historyLoaded);

    struct Case {
        const char* name;
        std::string data;
        int conv;  // -1: nothing changes
        std::u16string preview;
    };
    const std::vector<Case> cases = {
        // Sent from another device into a group held here: only the drop keeps it out.
        {"own echo in a group",
         R"({"id":91001,"senderId":10001,"groupId":20001,"chatType":"group","content":"我自己"})", -1, u""},
        {"own echo", R"({"id":91010,"senderId":10001,"receiverId":10002,"chatType":"private","content":"我自己"})", -1,
         u""},
        {"group", R"({"id":91002,"senderId":10002,"groupId":20001,"chatType":"group","content":"群里"})", project,
         u"群里"},
        {"groupchat to a receiver",
         R"({"id":91003,"senderId":10002,"receiverId":20002,"chatType":"groupchat","content":"球场"})", badminton,
         u"球场"},
        {"group id without type", R"({"id":91004,"senderId":10003,"groupId":20001,"content":"没类型"})", project,
         u"没类型"},
        {"unknown target", R"({"id":91005,"senderId":99999,"receiverId":10001,"chatType":"private","content":"谁"})",
         -1, u""},
        {"history not loaded", R"({"id":91006,"senderId":10003,"chatType":"private","content":"未加载"})", wang,
         u"未加载"},
        {"image without content", R"({"id":91007,"senderId":10003,"messageType":"image","mediaUrl":"/x.png"})", wang,
         u"[图片]"},
        {"file named by content",
         R"({"id":91008,"senderId":10003,"messageType":"file","content":"report.pdf","mediaUrl":"/r.pdf"})", wang,
         u"report.pdf"},
        {"empty text", R"({"id":91009,"senderId":10003,"content":""})", wang, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ConvItem> before = w.m_convs;
        const int toasts = Toasts();
        Push("newMessage", c.data);
        if (c.conv < 0) {
            for (std::size_t i = 0; i < before.size(); ++i) {
                EXPECT_EQ(w.m_convs[i].preview, before[i].preview);
                EXPECT_EQ(w.m_convs[i].unread, before[i].unread);
                EXPECT_EQ(w.m_convs[i].messages.size(), before[i].messages.size());
            }
            EXPECT_EQ(Toasts(), toasts);
            continue;
        }
        const ConvItem& conv = w.m_convs[c.conv];
        EXPECT_EQ(conv.preview, c.preview);
        EXPECT_EQ(conv.unread, before[c.conv].unread + 1);
        // Held whether or not the chat's history is in.
        EXPECT_EQ(conv.messages.size(), before[c.conv].messages.size() + 1);
        // A muted chat counts the message but raises no toast.
        EXPECT_EQ(Toasts(), toasts + (conv.muted ? 0 : 1));
        EXPECT_GT(conv.lastTimeMs, 0);
    }
    // The open chat's panel never moved: still one row per message.
    EXPECT_EQ(w.MessagePanel()->Children().Size(), w.m_convs[zhang].messages.size());
}

TEST_P(RealtimeDispatchTest, TheOpenChatCountsUnreadOnlyWhenTheUserCannotSeeIt)
{
    MainWindow& w = Start();
    const int zhang = OpenLoaded(kZhangwei);
    const std::int64_t known = w.m_convs[zhang].messages.front().serverId;
    const std::string readPath =
        "/api/messages/conversations/" + std::to_string(w.m_convs[zhang].conversationId) + "/read";
    ASSERT_TRUE(PumpUntil([&] { return Logged("PUT", readPath) == 1; })) << "opening reads it";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int unread, toasts, readMarks;
    };
    const std::vector<Case> cases = {
        {"in view", [&] { w.AppWindow().SetForegroundForTesting(true); }, 0, 0, 1},
        {"minimised",
         [&] {
             w.AppWindow().SetForegroundForTesting(true);
             w.AppWindow().Minimize();
         },
         1, 1, 0},
        {"another window in front",
         [&] {
             w.AppWindow().Restore();
             w.AppWindow().SetForegroundForTesting(false);
         },
         1, 1, 0},
        {"another page in front",
         [&] {
             w.AppWindow().SetForegroundForTesting(true);
             w.OnNavSettingsClick(nullptr, {});
         },
         1, 1, 0},
    };
    int id = 92000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        w.m_convs[zhang].unread = 0;
        const std::size_t held = w.m_convs[zhang].messages.size();
        const int toasts = Toasts();
        const int marks = Logged("PUT", readPath);
        Push("newMessage", R"({"id":)" + std::to_string(++id) + R"(,"senderId":10002,"content":"看得见吗"})");
        EXPECT_EQ(w.m_convs[zhang].unread, c.unread);
        EXPECT_EQ(Toasts(), toasts + c.toasts);
        plat::test::PumpUiFor(std::chrono::milliseconds(50));
        EXPECT_TRUE(PumpUntil([&] { return Logged("PUT", readPath) == marks + c.readMarks; }));
        ASSERT_EQ(w.m_convs[zhang].messages.size(), held + 1);
        const UiMsg& added = w.m_convs[zhang].messages.back();
        EXPECT_EQ(added.serverId, id);
        EXPECT_EQ(added.text, u"看得见吗");
        EXPECT_FALSE(added.mine);
        EXPECT_NE(added.rowKey, 0);
        EXPECT_EQ(w.MessagePanel()->Children().Size(), held + 1);
    }

    // Back on the chats page the open chat is read, as opening it reads it.
    const int marks = Logged("PUT", readPath);
    const int badge = veltra::Notif::Instance().Badge();
    w.OnNavChatsClick(nullptr, {});
    EXPECT_EQ(w.m_convs[zhang].unread, 0);
    EXPECT_EQ(veltra::Notif::Instance().Badge(), badge - 1);
    EXPECT_TRUE(PumpUntil([&] { return Logged("PUT", readPath) == marks + 1; }));

    // A message already held only moves the preview and the time.
    w.AppWindow().SetForegroundForTesting(false);
    w.m_convs[zhang].unread = 0;
    const std::size_t held = w.m_convs[zhang].messages.size();
    const int toasts = Toasts();
    Push("newMessage", R"({"id":)" + std::to_string(known) + R"(,"senderId":10002,"content":"又来一遍"})");
    EXPECT_EQ(w.m_convs[zhang].preview, u"又来一遍");
    EXPECT_EQ(w.m_convs[zhang].unread, 0);
    EXPECT_EQ(w.m_convs[zhang].messages.size(), held);
    EXPECT_EQ(Toasts(), toasts);
}

TEST_P(RealtimeDispatchTest, PresenceReadReceiptsAndRevokes)
{
    MainWindow& w = Start();
    const int zhang = OpenLoaded(kZhangwei);
    const int project = OpenLoaded(kProjectGroup, true);

    // Presence: the payload's flag wins over the name; groups never change;
    // only the row's dot follows, the list is not built again.
    const int wang = w.FindConv(kWangfang, false);
    w.m_convs[wang].online = false;
    w.RenderConvList();
    const auto row = w.m_convRows[wang];
    const auto dotIsGreen = [&] {
        auto avatar = std::dynamic_pointer_cast<Grid>(w.m_convRowAvatars[wang]);
        auto dot = std::dynamic_pointer_cast<Ellipse>(avatar->Children().GetAt(avatar->Children().Size() - 1));
        return std::dynamic_pointer_cast<SolidColorBrush>(dot->Fill())->Color() == Color{255, 16, 185, 129};
    };
    ASSERT_FALSE(dotIsGreen());
    Push("userOffline", R"({"userId":10003,"isOnline":true})");
    EXPECT_TRUE(w.m_convs[wang].online);
    EXPECT_TRUE(dotIsGreen());
    Push("userOnline", R"({"userId":10003})");
    Push("userOffline", R"({"userId":10003})");
    EXPECT_FALSE(w.m_convs[wang].online);
    EXPECT_FALSE(dotIsGreen());
    EXPECT_EQ(w.m_convRows[wang], row) << "the row stays, its dot changes";
    Push("userOnline", R"({"userId":20001})");
    EXPECT_FALSE(w.m_convs[project].online);

    // Read receipts: only "已送达" turns into "已读"; my own receipt is ignored.
    auto& zm = w.m_convs[zhang].messages;
    zm.push_back(Own(93001, u"09:05 · 已送达"));
    zm.push_back(Own(0, u"09:06 · 发送中"));
    zm.push_back(Own(0, u"已送达"));
    w.OpenConversation(zhang);
    Push("messages_read", R"({"readerId":10001,"chatType":"private"})");
    EXPECT_EQ(w.m_convs[zhang].messages[zm.size() - 3].meta, u"09:05 · 已送达");
    Push("messages_read", R"({"readerId":10002,"chatType":"private"})");
    const auto& after = w.m_convs[zhang].messages;
    EXPECT_EQ(after[after.size() - 3].meta, u"09:05 · 已读");
    EXPECT_EQ(after[after.size() - 2].meta, u"09:06 · 发送中");
    EXPECT_EQ(after.back().meta, u"已读");
    auto status = std::dynamic_pointer_cast<StackPanel>(w.MessagePanel()->Children().GetAt(after.size() - 3));
    ASSERT_TRUE(status);
    EXPECT_EQ(std::dynamic_pointer_cast<TextBlock>(status->Children().GetAt(status->Children().Size() - 1))->Text(),
              u"09:05 · 已读");
    // In a group any reader marks all mine.
    auto& pm = w.m_convs[project].messages;
    pm.push_back(Own(93002, u"10:00 · 已送达"));
    pm.push_back(Own(93003, u"10:01 · 已送达"));
    // My own mark of the group, from another device, says nothing about my messages.
    Push("messages_read", R"({"readerId":10001,"chatType":"group","groupId":20001})");
    EXPECT_EQ(w.m_convs[project].messages.back().meta, u"10:01 · 已送达");
    Push("messages_read", R"({"readerId":10005,"chatType":"group","groupId":20001})");
    EXPECT_EQ(w.m_convs[project].messages[pm.size() - 2].meta, u"10:00 · 已读");
    EXPECT_EQ(w.m_convs[project].messages.back().meta, u"10:01 · 已读");

    // Revokes: the operator decides for the peer's messages; mine always read as mine.
    struct Case {
        const char* name;
        bool mine;
        std::string op;
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {"peer's by me", false, R"(,"operatorId":10001)", u"你撤回了一条消息"},
        {"peer's by the peer", false, R"(,"operatorId":10002)", u"对方撤回了一条消息"},
        {"peer's, no operator", false, "", u"对方撤回了一条消息"},
        {"mine by another", true, R"(,"operatorId":10002)", u"你撤回了一条消息"},
    };
    std::int64_t id = 94000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiMsg m = Own(++id, u"");
        m.mine = c.mine;
        m.type = u"image";
        m.mediaUrl = u"http://x/y.png";
        m.replyToId = 5;
        m.replyText = u"引用";
        w.m_convs[zhang].messages.push_back(m);
        w.OpenConversation(zhang);
        Push("messageRevoked", R"({"messageId":)" + std::to_string(id) + c.op + "}");
        const UiMsg& r = w.m_convs[zhang].messages.back();
        EXPECT_TRUE(r.isSystem);
        EXPECT_EQ(r.text, c.text);
        EXPECT_TRUE(r.type.empty() && r.mediaUrl.empty() && r.replyToId == 0 && r.replyText.empty());
        EXPECT_EQ(w.m_convs[zhang].preview, c.text);
    }
}

TEST_P(RealtimeDispatchTest, FriendRequestsReloadAndSignOutEndsTheSession)
{
    MainWindow& w = Start();
    for (const char* name : {"friendRequest", "friend_request", "newFriendRequest"}) {
        SCOPED_TRACE(name);
        const int asks = Count("/api/friends/requests");
        m_svc->Control("POST", "/_control/push",
                       std::string(R"({"userId":10001,"event":")") + name + R"(","data":{}})");
        EXPECT_TRUE(PumpUntil([&] { return Count("/api/friends/requests") == asks + 1; }));
    }
    const char* signOut = GetParam().names % 2 == 0 ? "forceDisconnected" : "force_disconnect";
    m_svc->Control("POST", "/_control/push", std::string(R"({"userId":10001,"event":")") + signOut + R"(","data":{}})");
    EXPECT_TRUE(PumpUntil([&] { return w.LoginOverlay()->Visibility() == Visibility::Visible; }));
    EXPECT_FALSE(w.m_online);
    EXPECT_TRUE(w.m_convs.empty());
}

// The service's own pushes in each style: a message another user sends.
TEST_P(RealtimeDispatchTest, AMessageSentByAnotherUserArrives)
{
    MainWindow& w = Start();
    const int wang = OpenLoaded(kWangfang);
    w.AppWindow().SetForegroundForTesting(false);
    const std::size_t held = w.m_convs[wang].messages.size();
    const int unread = w.m_convs[wang].unread;
    SendAs(kWangfang, R"("targetId":10001,"content":"来自王芳")");
    ASSERT_EQ(w.m_convs[wang].messages.size(), held + 1);
    const UiMsg& m = w.m_convs[wang].messages.back();
    EXPECT_EQ(m.text, u"来自王芳");
    EXPECT_EQ(m.senderId, kWangfang);
    EXPECT_GT(m.serverId, 0);
    EXPECT_EQ(w.m_convs[wang].preview, u"来自王芳");
    EXPECT_EQ(w.m_convs[wang].unread, unread + 1);
    EXPECT_EQ(w.MessagePanel()->Children().Size(), held + 1);
    // The row moves up to the first place after the pinned ones and their divider.
    std::uint32_t pinned = 0;
    for (const ConvItem& c : w.m_convs) pinned += c.pinned ? 1 : 0;
    EXPECT_TRUE(PumpUntil([&] {
        auto& rows = w.ConvListPanel()->Children();
        return rows.Size() > pinned + 1 && rows.GetAt(pinned + 1) == w.m_convRows[wang];
    }));
}

using RealtimeReadTest = RealtimeFixture;

// Messages seen in the open chat are read on the service too, so that its
// count does not bring them back at the next list load; a burst asks once
// and once more after it.
TEST_F(RealtimeReadTest, MessagesSeenInTheOpenChatAreMarkedReadOnTheServiceCoalesced)
{
    MainWindow& w = SignInLive();
    const int zhang = OpenLoaded(kZhangwei);
    w.AppWindow().SetForegroundForTesting(true);
    const std::string readPath =
        "/api/messages/conversations/" + std::to_string(w.m_convs[zhang].conversationId) + "/read";
    ASSERT_TRUE(PumpUntil([&] { return w.m_readMarks.empty(); }));
    const int marks = Logged("PUT", readPath);
    // The first read mark is held back while the burst comes.
    Fault(R"({"method":"PUT","path":")" + readPath + R"(","pass":true,"delayMs":400,"times":1})");
    for (int i = 0; i < 4; ++i) SendAs(kZhangwei, R"("targetId":10001,"content":"连发)" + std::to_string(i) + "\"");
    EXPECT_EQ(w.m_convs[zhang].unread, 0);
    ASSERT_TRUE(PumpUntil([&] { return w.m_readMarks.empty(); }));
    EXPECT_EQ(Logged("PUT", readPath), marks + 2) << "one in flight and one after it";

    // The service counts nothing unread in that chat.
    const auto listed = m_svc->Control(
        "POST", "/_control/as-user",
        R"({"userId":10001,"method":"GET","path":"/api/messages/conversations"})");
    const plat::JsonObject reply = plat::JsonObject::Parse(plat::Utf8ToUtf16(listed.body));
    bool found = false;
    for (const plat::JsonObject& c : veltra::ListObjects(reply)) {
        if (veltra::JsonGetInt64Any(c, {u"targetId"}) != kZhangwei) continue;
        found = true;
        EXPECT_EQ(veltra::JsonGetInt64Any(c, {u"unreadCount"}), 0);
    }
    EXPECT_TRUE(found);
}

using RealtimeBlockTest = RealtimeFixture;

TEST_F(RealtimeBlockTest, ABlockedPeerIsRefusedByTheServiceAndShowsNothingHere)
{
    MainWindow& w = SignInLive();
    w.AppWindow().SetForegroundForTesting(false);
    const int wang = OpenLoaded(kWangfang);
    w.ToggleBlockContact(wang, true);
    OpenLoaded(kZhangwei);
    ASSERT_TRUE(PumpUntil([&] { return Logged("PUT", "/api/friends/10003/block") == 1; }));
    plat::test::PumpUiFor(std::chrono::milliseconds(50));

    // The service refuses her messages to the one who blocked her.
    const ControlReply refused =
        m_svc->Control("POST", "/_control/send-message", R"({"fromId":10003,"targetId":10001,"content":"在吗"})");
    EXPECT_EQ(refused.status, 403) << refused.body;
    // One that reaches the window anyway shows nothing: no message, preview, unread or toast.
    const ConvItem before = w.m_convs[w.FindConv(kWangfang, false)];
    const int toasts = Toasts();
    Push("newMessage", R"({"id":93001,"senderId":10003,"receiverId":10001,"chatType":"private","content":"还在吗"})");
    const ConvItem& after = w.m_convs[w.FindConv(kWangfang, false)];
    EXPECT_EQ(after.messages.size(), before.messages.size());
    EXPECT_EQ(after.preview, before.preview);
    EXPECT_EQ(after.unread, before.unread);
    EXPECT_EQ(Toasts(), toasts);
    // Her words in a group still arrive.
    Push("newMessage", R"({"id":93002,"senderId":10003,"groupId":20001,"chatType":"group","content":"群里见"})");
    EXPECT_EQ(w.m_convs[w.FindConv(kProjectGroup, true)].preview, u"群里见");
    EXPECT_EQ(Toasts(), toasts + 1);
}

// Two accounts on one machine: demo blocks 刘洋 and signs out, 王芳 signs in
// and gets his messages; demo's flag comes back only with demo.
TEST_F(RealtimeBlockTest, OneAccountsBlockNeverHidesAnotherAccountsMessages)
{
    auto sendAs = [&](std::int64_t from, std::int64_t to, const std::string& text) {
        const ControlReply r = m_svc->Control("POST", "/_control/send-message",
                                              R"({"fromId":)" + std::to_string(from) + R"(,"targetId":)" +
                                                  std::to_string(to) + R"(,"content":")" + text + R"("})");
        EXPECT_EQ(r.status, 200) << r.body;
    };
    auto signInAs = [&](MainWindow& w, const std::u16string& account, std::int64_t id) {
        w.OnLogoutClick(nullptr, {});
        w.AccountBox()->Text(account);
        w.PasswordField()->Password(u"demo123");
        w.LoginButton()->RaiseClick();
        ASSERT_TRUE(PumpUntil([&] {
            const auto r = m_svc->Control("GET", "/_control/connections?userId=" + std::to_string(id));
            return SignedInAndLoaded(w) && !w.m_resyncRunning && r.body.find("\"count\":1") != std::string::npos;
        })) << SignInState(w);
    };
    // 刘洋 wrote to 王芳 before: her list holds his chat.
    sendAs(kLiuyang, kWangfang, "你好");
    MainWindow& w = SignInQuietly();
    w.ToggleBlockContact(w.FindConv(kLiuyang, false), true);
    ASSERT_TRUE(PumpUntil([&] { return Logged("PUT", "/api/friends/10005/block") == 1; }));

    signInAs(w, u"wangfang", kWangfang);
    w.AppWindow().SetForegroundForTesting(false);
    const int liu = w.FindConv(kLiuyang, false);
    ASSERT_GE(liu, 0);
    EXPECT_FALSE(w.m_convs[liu].blocked);
    const int unread = w.m_convs[liu].unread, toasts = Toasts();
    sendAs(kLiuyang, kWangfang, "第一条");
    sendAs(kLiuyang, kWangfang, "第二条");
    ASSERT_TRUE(PumpUntil([&] { return w.m_convs[w.FindConv(kLiuyang, false)].unread == unread + 2; }));
    EXPECT_EQ(w.m_convs[w.FindConv(kLiuyang, false)].preview, u"第二条");
    EXPECT_GT(Toasts(), toasts);
    // Her panel for him offers to block him; it does not say he is blocked.
    w.OpenConversation(w.FindConv(kLiuyang, false));
    auto panelSays = [&](const std::u16string& text) {
        return plat::ui::automation::FindAllIf(w, [&](plat::ui::UIElement& e) {
                   auto* t = dynamic_cast<plat::ui::TextBlock*>(&e);
                   return t && t->Text() == text;
               }).size();
    };
    EXPECT_EQ(panelSays(u"已拉黑"), 0u);
    EXPECT_EQ(panelSays(u"拉黑"), 1u);

    signInAs(w, u"demo", 10001);
    EXPECT_TRUE(w.m_convs[w.FindConv(kLiuyang, false)].blocked);
}

INSTANTIATE_TEST_SUITE_P(Styles, RealtimeDispatchTest,
                         ::testing::Values(Style{0, "camel"}, Style{1, "snake"}, Style{2, "other"}),
                         [](const auto& info) { return std::string(info.param.keys); });

}  // namespace

using RealtimeEmptyHistoryTest = RealtimeFixture;

// A service that keeps no history answers every page empty, while the chat's
// row shows a message. What arrives in the open chat is shown at once all the
// same, a picture fetched too; the empty page is asked again a few times,
// unsaid, and then believed: what arrived stays, and nothing asks again.
TEST_F(RealtimeEmptyHistoryTest, WhatArrivesInAChatWhoseHistoryComesEmptyIsShownAndTheEmptinessBelieved)
{
    MainWindow& w = SignInLive();
    // Only the opening and the back-off ask for the history.
    ++w.m_prefetchSeq;
    const int i = Unloaded();
    ConvItem& conv = w.m_convs[i];
    const std::int64_t target = conv.targetId;
    ASSERT_FALSE(conv.isGroup);
    ASSERT_FALSE(conv.preview.empty());
    Fault(R"({"method":"GET","path":"/api/messages","query":{"targetId":")" + std::to_string(target) +
          R"("},"times":1000,"body":{"success":true,"data":{"list":[]}}})");
    w.OpenConversation(i);
    ASSERT_TRUE(PumpUntil([&] { return HistoryAsks(target) == 1 && conv.historyFailed && !conv.historyLoading; }));
    // The service answered: no failure is said.
    EXPECT_FALSE(w.m_historyNote && w.m_historyNote->Visibility() == Visibility::Visible);

    const std::string to = R"("targetId":10001,)";
    SendAs(target, to + R"("content":"历史为空也要看见")");
    SendAs(target, to + R"("messageType":"image","mediaUrl":"/uploads/seed/westlake-1.png")");
    const auto shown = [&] {
        std::vector<std::u16string> texts;
        for (const UiMsg& m : conv.messages) texts.push_back(m.type == u"image" ? m.mediaUrl : m.text);
        return texts;
    };
    const std::u16string picture = m_svc->BaseUrl() + u"/uploads/seed/westlake-1.png";
    const std::vector<std::u16string> arrived = {u"历史为空也要看见", picture};
    EXPECT_EQ(shown(), arrived);
    EXPECT_EQ(w.MessagePanel()->Children().Size(), 2u);
    ASSERT_TRUE(PumpUntil([&] {
        for (const auto& image : automation::FindAll<Image>(w)) {
            auto bitmap = std::dynamic_pointer_cast<BitmapImage>(image->Source());
            if (bitmap && bitmap->UriSource() == picture && bitmap->IsLoaded()) return true;
        }
        return false;
    })) << "the picture is fetched and shown";

    // Asked again at 2, 4 and 8 s; the fourth empty page is believed.
    const auto advance = [](int ms) {
        plat::VirtualTime::Advance(std::chrono::milliseconds(ms));
        plat::test::PumpUiFor(std::chrono::milliseconds(30));
    };
    for (int asks = 2; asks <= 4; ++asks) {
        advance(1000 << (asks - 1));
        ASSERT_TRUE(PumpUntil([&] { return HistoryAsks(target) == asks && !conv.historyLoading; })) << asks;
    }
    EXPECT_TRUE(conv.historyLoaded);
    EXPECT_FALSE(w.m_historyNote && w.m_historyNote->Visibility() == Visibility::Visible);
    EXPECT_EQ(shown(), arrived);
    EXPECT_EQ(w.MessagePanel()->Children().Size(), 2u);
    SendAs(target, to + R"("content":"之后的")");
    EXPECT_EQ(conv.messages.back().text, u"之后的");
    EXPECT_EQ(w.MessagePanel()->Children().Size(), 3u);
    // The next back-off would have asked at 16 s.
    advance(16000);
    EXPECT_EQ(HistoryAsks(target), 4) << "believed, it is asked no more";
}

using GroupSenderTest = RealtimeFixture;

// The member list cannot be fetched when a new member (孙悦) writes: her
// messages, pushed or fetched, are named and pictured from their records,
// never as the group. The failed fetch is asked again, by her next message a
// while later and by a reconnection; once the members come, the panel's
// count follows.
TEST_F(GroupSenderTest, ANewMembersMessagesAreNamedFromTheirRecordsWhileTheMembersCannotBeFetched)
{
    MainWindow& w = SignInLive();
    const int g = w.FindConv(kProjectGroup, true);
    ASSERT_GE(g, 0);
    w.OpenConversation(g);
    ASSERT_TRUE(PumpUntil([&] { return w.m_groupMemberCache.contains(kProjectGroup); }));
    const std::size_t before = w.m_groupMemberCache[kProjectGroup].size();
    const std::u16string groupName = w.m_convs[g].title;
    const std::string membersFault =
        R"({"method":"GET","path":"/api/groups/20001/members","times":1000,"status":500,"body":{"success":false}})";
    Fault(membersFault);
    const auto r = m_svc->Control(
        "POST", "/_control/as-user",
        R"({"userId":10002,"method":"POST","path":"/api/groups/20001/invite","body":{"userIds":[10008]}})");
    ASSERT_EQ(r.status, 200) << r.body;
    const auto membersAsked = [&] { return Logged("GET", "/api/groups/20001/members"); };
    const auto idle = [&] {
        return !w.m_groupDetailLoading[kProjectGroup] && !w.m_convs[w.FindConv(kProjectGroup, true)].historyLoading;
    };
    const int asked = membersAsked();
    const std::string toGroup = R"("targetId":20001,"chatType":"group",)";
    SendAs(10008, toGroup + R"("content":"大家好")");
    ASSERT_TRUE(PumpUntil([&] { return membersAsked() == asked + 1 && idle(); }));

    const auto named = [&](const std::u16string& text) {
        const ConvItem& conv = w.m_convs[w.FindConv(kProjectGroup, true)];
        const auto m = std::find_if(conv.messages.begin(), conv.messages.end(),
                                    [&](const UiMsg& msg) { return msg.text == text; });
        if (m == conv.messages.end()) return std::u16string(u"(none)");
        EXPECT_FALSE(m->senderAvatar.empty());
        return w.SenderLabelOf(*m);
    };
    const auto rowsName = [&](const std::u16string& name) {
        const std::vector<std::u16string> texts = TextsIn(*w.MessagePanel());
        return std::find(texts.begin(), texts.end(), name) != texts.end();
    };
    EXPECT_EQ(named(u"大家好"), u"孙悦");
    EXPECT_TRUE(rowsName(u"孙悦"));
    EXPECT_FALSE(rowsName(groupName));

    // The history fetched again names her from its records.
    w.m_convs[w.FindConv(kProjectGroup, true)].historyLoaded = false;
    w.LoadHistory(w.FindConv(kProjectGroup, true));
    ASSERT_TRUE(PumpUntil([&] { return w.m_convs[w.FindConv(kProjectGroup, true)].historyLoaded; }));
    EXPECT_EQ(named(u"大家好"), u"孙悦");
    EXPECT_TRUE(rowsName(u"孙悦"));
    EXPECT_FALSE(rowsName(groupName));

    // Her next message, a while after the failure, asks again: now answered.
    m_svc->Control("DELETE", "/_control/faults");
    plat::VirtualTime::Advance(std::chrono::seconds(6));
    SendAs(10008, toGroup + R"("content":"我是新来的")");
    ASSERT_TRUE(PumpUntil([&] { return w.m_groupMemberCache[kProjectGroup].size() == before + 1 && idle(); }));
    EXPECT_EQ(w.m_convs[w.FindConv(kProjectGroup, true)].memberCount, static_cast<std::int32_t>(before + 1));
    const std::vector<std::u16string> panel = TextsIn(*w.DetailPanel());
    EXPECT_NE(std::find(panel.begin(), panel.end(), u"群聊 · " + plat::Int64ToText(before + 1) + u" 位成员"),
              panel.end());
    EXPECT_EQ(named(u"我是新来的"), u"孙悦");

    // A fetch that fails again is asked again at the next resynchronisation.
    Fault(membersFault);
    const int again = membersAsked();
    w.LoadGroupDetail(kProjectGroup);
    ASSERT_TRUE(PumpUntil([&] { return membersAsked() == again + 1 && idle(); }));
    m_svc->Control("DELETE", "/_control/faults");
    plat::VirtualTime::Advance(std::chrono::seconds(6));
    ASSERT_TRUE(PumpUntil([&] { return !w.m_resyncRunning; }));
    w.ResyncConversations();
    ASSERT_TRUE(PumpUntil([&] { return membersAsked() == again + 2 && !w.m_resyncRunning && idle(); }));
    EXPECT_FALSE(w.m_groupMembersFetchFailedMs.contains(kProjectGroup));
}
