// Catching up after a reconnection, against the local service: when it runs
// at all, a conversation not held reloads the list (a message from one starts
// it within seconds, coalesced), and the loaded chats take
// the messages they have not seen, in their place, with previews, times,
// unread counts and rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/Format.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ScrollViewer.h"
#include "tests/chats/RealtimeFixture.h"
#include "tests/support/ElementTree.h"

using namespace plat::ui;
using namespace veltra::test;

namespace {

class ResyncTest : public RealtimeFixture {
protected:
    int Lists() { return Logged("GET", "/api/messages/conversations"); }

    // The service's log after `seq`, in order: "L" for a list read, "H" for a
    // history ask of one of those chats; and the last seq it holds.
    std::string Trail(double seq, std::initializer_list<std::int64_t> chats)
    {
        std::string trail;
        for (const plat::JsonObject& r : Requests()) {
            if (r.GetNamedNumber(u"seq") <= seq || r.GetNamedString(u"method") != u"GET") continue;
            const std::u16string path = r.GetNamedString(u"path");
            const std::int64_t target =
                veltra::JsonGetInt64Any(r.GetNamedObject(u"query", plat::JsonObject()), {u"targetId"});
            if (path == u"/api/messages/conversations") trail += 'L';
            else if (path == u"/api/messages" && std::find(chats.begin(), chats.end(), target) != chats.end())
                trail += 'H';
        }
        return trail;
    }
    double LastSeq()
    {
        const std::vector<plat::JsonObject> requests = Requests();
        return requests.empty() ? 0 : requests.back().GetNamedNumber(u"seq");
    }
    std::vector<plat::JsonObject> Requests()
    {
        return veltra::ListObjects(
            plat::JsonObject::Parse(m_svc->Control("GET", "/_control/requests?limit=200").body));
    }

    // Runs one resynchronisation and waits for its end.
    void Resync()
    {
        W().ResyncConversations();
        ASSERT_TRUE(PumpUntil([&] { return !W().m_resyncRunning && !W().m_convsLoading; }));
    }

    // A message stored as `from` sent it, not pushed to anyone (the window's
    // realtime client is stopped); its record as the service answered it.
    plat::JsonObject Stored(std::int64_t from, std::int64_t to, const std::string& content)
    {
        const auto reply = m_svc->Control("POST", "/_control/send-message",
                                          R"({"fromId":)" + std::to_string(from) + R"(,"targetId":)" +
                                              std::to_string(to) + R"(,"content":")" + content + R"("})");
        return plat::JsonObject::Parse(plat::Utf8ToUtf16(reply.body)).GetNamedObject(u"data");
    }

    // Virtual time passes in quarter seconds until the peer's chat is in, at most three seconds.
    bool ChatInWithin3s(std::int64_t peer)
    {
        MainWindow& w = W();
        for (int step = 0; step < 12 && w.FindConv(peer, false) < 0; ++step) {
            plat::VirtualTime::Advance(std::chrono::milliseconds(250));
            plat::test::PumpUntil([&] { return w.FindConv(peer, false) >= 0 && !w.m_convsLoading; },
                                  std::chrono::milliseconds(50));
        }
        return w.FindConv(peer, false) >= 0;
    }
};

TEST_F(ResyncTest, RunsOnlyOnlineAndOneAtATime)
{
    MainWindow& w = SignInQuietly();
    const int lists = Lists();
    w.m_online = false;
    Resync();
    w.m_online = true;
    w.m_resyncRunning = true;
    w.ResyncConversations();
    plat::test::PumpUiFor(std::chrono::milliseconds(100));
    EXPECT_EQ(Lists(), lists);
    w.m_resyncRunning = false;

    // Two starts in a row: the second finds the first running.
    w.ResyncConversations();
    w.ResyncConversations();
    ASSERT_TRUE(PumpUntil([&] { return !w.m_resyncRunning; }));
    EXPECT_EQ(Lists(), lists + 1);
}

TEST_F(ResyncTest, AReconnectionResynchronisesOnce)
{
    MainWindow& w = SignInLive();
    const int lists = Lists();
    m_svc->Control("POST", "/_control/close", R"({"userId":10001,"mode":"terminate"})");
    // The reconnect waits out its back-off on the test's clock, which moves
    // only once the drop is seen and only as far as the back-off needs: a
    // minute on, the profile refresh would read the list too.
    std::chrono::milliseconds passed{0};
    ASSERT_TRUE(PumpUntil([&] {
        if (*m_drops >= 1 && passed < std::chrono::seconds(10)) {
            plat::VirtualTime::Advance(std::chrono::milliseconds(100));
            passed += std::chrono::milliseconds(100);
        }
        return *m_connects == 2 && !w.m_resyncRunning;
    }));
    EXPECT_EQ(Lists(), lists + 1);
}

TEST_F(ResyncTest, AConversationNotHeldReloadsTheListWithoutRefetching)
{
    struct Case {
        const char* name;
        std::string listed;
        bool reloads;
    };
    // 张伟 is held as a peer: a group of the same id is another conversation.
    const std::vector<Case> cases = {
        {"all known", R"({"targetId":10002,"chatType":"private"},{"targetId":20001,"chatType":"group"})", false},
        {"a group with a peer's id", R"({"targetId":10002,"chatType":"private"},{"targetId":10002,"chatType":"group"})",
         true},
        {"a new peer", R"({"targetId":99999,"chatType":"private","targetName":"新朋友"})", true},
        {"no target", R"({"chatType":"private"},{"target":{}})", false},
    };
    MainWindow& w = SignInQuietly();
    OpenLoaded(kProjectGroup, true);
    OpenLoaded(kZhangwei);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double since = LastSeq();
        Fault(R"({"path":"/api/messages/conversations","body":{"success":true,"data":{"list":[)" + c.listed + "]}}}");
        // The reload fails, so that no fetch of its own mixes with the resynchronisation's.
        if (c.reloads) Fault(R"({"path":"/api/messages/conversations","status":502,"raw":"down"})");
        w.ResyncConversations();
        ASSERT_TRUE(PumpUntil([&] { return !w.m_resyncRunning && !w.m_convsLoading; }));
        // Ended at the list, which the reload read again: no chat was fetched.
        EXPECT_EQ(Trail(since, {kProjectGroup, kZhangwei}), c.reloads ? "LL" : "LHH");
    }
}

// A chat started here (from the contacts) that the service has since made:
// the resynchronisation's list gives it its id, and nothing is reloaded.
TEST_F(ResyncTest, AChatStartedHereLearnsItsIdFromTheList)
{
    constexpr std::int64_t kChenjing = 10006;
    MainWindow& w = SignInQuietly();
    w.OpenOrCreateChat(kChenjing, u"陈静", u"", false, u"", u"");
    const plat::JsonObject sent = plat::JsonObject::Parse(plat::Utf8ToUtf16(
        m_svc->Control("POST", "/_control/as-user",
                       R"({"userId":10001,"method":"POST","path":"/api/messages","body":{"targetId":10006,)"
                       R"("chatType":"private","content":"你好"}})")
            .body));
    const auto id = static_cast<std::int64_t>(sent.GetNamedObject(u"data").GetNamedNumber(u"conversationId"));
    ASSERT_GT(id, 0);
    const int lists = Lists();
    Resync();
    EXPECT_EQ(w.m_convs[w.FindConv(kChenjing, false)].conversationId, id);
    EXPECT_EQ(Lists(), lists + 1);
}

TEST_F(ResyncTest, AMessageOfAChatNotHeldBringsItsRowUnreadAndToastWithinSeconds)
{
    MainWindow& w = SignInLive();
    w.AppWindow().SetForegroundForTesting(false);
    const auto settled = [&] { return PumpUntil([&] { return !w.m_resyncRunning && !w.m_convsLoading; }); };
    const int toasts = Toasts();
    // 陈静 is a friend without a chat here.
    ASSERT_LT(w.FindConv(10006, false), 0);
    SendAs(10006, R"("targetId":10001,"content":"第一次联系")");
    ASSERT_TRUE(ChatInWithin3s(10006));
    ASSERT_TRUE(settled());
    const ConvItem& chen = w.m_convs[w.FindConv(10006, false)];
    EXPECT_EQ(chen.unread, 1);
    EXPECT_EQ(chen.preview, u"第一次联系");
    EXPECT_TRUE(PumpUntil([&] { return Toasts() == toasts + 1; })) << Toasts() - toasts;

    // A second newcomer three seconds later is not held off by the window's
    // activation spacing.
    plat::VirtualTime::Advance(std::chrono::seconds(3));
    SendAs(10007, R"("targetId":10001,"content":"我是赵磊")");
    ASSERT_TRUE(ChatInWithin3s(10007));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(PumpUntil([&] { return Toasts() == toasts + 2; })) << Toasts() - toasts;

    // Two more at once, right after that resynchronisation: coalesced into
    // the one that follows it, not dropped.
    const auto added = plat::JsonObject::Parse(
        plat::Utf8ToUtf16(m_svc->Control("POST", "/_control/friends", R"({"count":1})").body));
    const auto newcomer = static_cast<std::int64_t>(added.GetNamedObject(u"data").GetNamedArray(u"ids").GetNumberAt(0));
    const int lists = Lists();
    ASSERT_LT(plat::SteadyNowMs() - w.m_lastResyncSoonMs, 750);
    SendAs(10008, R"("targetId":10001,"content":"我是孙悦")");
    SendAs(newcomer, R"("targetId":10001,"content":"新朋友")");
    plat::test::PumpUiFor(std::chrono::milliseconds(100));
    EXPECT_EQ(Lists(), lists) << "coalesced";
    ASSERT_TRUE(ChatInWithin3s(10008));
    ASSERT_TRUE(settled());
    EXPECT_GE(w.FindConv(newcomer, false), 0);
    EXPECT_EQ(Lists(), lists + 2) << "one resynchronisation and its reload";
    EXPECT_TRUE(PumpUntil([&] { return Toasts() == toasts + 4; })) << Toasts() - toasts;
}

// The reload a newcomer's message brings puts the list in place in one
// turn and raises the held toast in the next: a first sound loads the media
// backend, too much on top of a list of thousands.
TEST_F(ResyncTest, AHeldPushesToastFollowsTheReloadsTurn)
{
    MainWindow& w = SignInLive();
    w.AppWindow().SetForegroundForTesting(false);
    const int toasts = Toasts();
    w.m_heldPushesSession = w.m_session;
    w.m_heldPushes.push_back(plat::JsonObject::Parse(u"{\"id\":1,\"senderId\":10006,\"content\":\"第一次联系\"}"));
    std::vector<ConvItem> list = w.m_convs;
    ConvItem chen;
    chen.targetId = 10006;
    chen.title = u"陈静";
    list.push_back(chen);
    w.ApplyLoadedConversations(std::move(list));
    ASSERT_GE(w.FindConv(10006, false), 0);
    EXPECT_EQ(Toasts(), toasts) << "not in the reload's turn";
    EXPECT_TRUE(PumpUntil([&] { return Toasts() == toasts + 1; }));
    EXPECT_TRUE(w.m_heldPushes.empty());
}

// A newcomer's message that comes while a list load is out, answered by a
// list from before it: it waits for the reload due after it and has its toast.
TEST_F(ResyncTest, AMessageOfAChatNotHeldThatComesDuringAListLoadWaitsForTheNext)
{
    MainWindow& w = SignInLive();
    w.AppWindow().SetForegroundForTesting(false);
    const auto before = m_svc->Control("POST", "/_control/as-user",
                                       R"({"userId":10001,"method":"GET","path":"/api/messages/conversations"})");
    Fault(R"({"method":"GET","path":"/api/messages/conversations","delayMs":500,"body":)" + before.body + "}");
    const int toasts = Toasts();
    w.LoadConversations();
    SendAs(10006, R"("targetId":10001,"content":"加载时来的")");
    ASSERT_TRUE(PumpUntil([&] { return !w.m_convsLoading; }));
    ASSERT_LT(w.FindConv(10006, false), 0) << "the old list came";
    ASSERT_TRUE(ChatInWithin3s(10006));
    EXPECT_TRUE(PumpUntil([&] { return Toasts() == toasts + 1; })) << Toasts() - toasts;
}

TEST_F(ResyncTest, AClosedChatTakesWhatItMissedWithUnreadPreviewAndTime)
{
    MainWindow& w = SignInQuietly();
    const int zhang = OpenLoaded(kZhangwei);
    OpenLoaded(kWangfang);
    ConvItem& conv = w.m_convs[zhang];
    const std::size_t held = conv.messages.size();
    const int unread = conv.unread;
    // An own message still sending stays last.
    UiMsg pending;
    pending.mine = true;
    pending.sending = true;
    pending.text = u"发送中的话";
    conv.messages.push_back(pending);
    const std::int64_t listTime = conv.lastTimeMs;

    Stored(kZhangwei, 10001, "第一条");
    Stored(kZhangwei, 10001, "第二条");
    const plat::JsonObject own = Stored(10001, kZhangwei, "我也说一句");
    Resync();
    const ConvItem& after = w.m_convs[zhang];
    ASSERT_EQ(after.messages.size(), held + 4);
    EXPECT_EQ(after.messages[held].text, u"第一条");
    EXPECT_EQ(after.messages[held + 1].text, u"第二条");
    EXPECT_EQ(after.messages[held + 2].text, u"我也说一句");
    EXPECT_TRUE(after.messages[held + 2].mine);
    EXPECT_EQ(after.messages.back().text, u"发送中的话");
    EXPECT_EQ(after.unread, unread + 2);
    EXPECT_EQ(after.preview, u"我也说一句");
    const std::int64_t seconds = veltra::ParseTimestamp(own.GetNamedString(u"createdAt"));
    EXPECT_EQ(after.lastTimeMs, std::max(listTime, seconds * 1000));
    EXPECT_EQ(after.timeText, veltra::FormatMsgTime(after.lastTimeMs / 1000));

    // Nothing new: nothing changes.
    const std::size_t now = after.messages.size();
    Resync();
    EXPECT_EQ(w.m_convs[zhang].messages.size(), now);
    EXPECT_EQ(w.m_convs[zhang].unread, unread + 2);
}

TEST_F(ResyncTest, FoundMessagesTakeTheirPlaceByIdAndNeverGoBackInTime)
{
    MainWindow& w = SignInQuietly();
    w.AppWindow().SetForegroundForTesting(true);
    const int zhang = OpenLoaded(kZhangwei);
    ConvItem& conv = w.m_convs[zhang];
    const std::int64_t newest = conv.messages.back().serverId;
    // A message pushed earlier with a high id, and a list time ahead of anything found.
    UiMsg pushed;
    pushed.serverId = newest + 1000;
    pushed.text = u"推送来的";
    conv.messages.push_back(pushed);
    conv.lastTimeMs = 4102444800000;  // 2100
    w.RenderMessages();
    const std::u16string preview = conv.preview;

    // The page: one record found, one without an id, one held already.
    Fault(R"({"method":"GET","path":"/api/messages","times":2,"body":{"success":true,"data":[)"
          R"({"id":)" +
          std::to_string(newest + 1) +
          R"(,"senderId":10002,"content":"补上的","createdAt":"2026-01-01T10:00:00Z"},)"
          R"({"senderId":10002,"content":"没有编号"},)"
          R"({"id":)" +
          std::to_string(newest) + R"(,"senderId":10002,"content":"已有的"}]}})");
    w.m_atBottom = false;
    const double offset = w.ChatScroll()->VerticalOffset();
    Resync();
    const ConvItem& after = w.m_convs[zhang];
    ASSERT_GE(after.messages.size(), 2u);
    EXPECT_EQ(after.messages[after.messages.size() - 2].text, u"补上的");
    EXPECT_EQ(after.messages.back().text, u"推送来的");
    EXPECT_EQ(after.preview, preview) << "the newest message is still the pushed one";
    EXPECT_EQ(after.lastTimeMs, 4102444800000);
    EXPECT_EQ(after.unread, 0) << "the open chat counts nothing";
    // The row went in at its message's place; the reader's place stayed.
    ASSERT_EQ(w.MessagePanel()->Children().Size(), after.messages.size());
    EXPECT_EQ(w.ChatScroll()->VerticalOffset(), offset);

    // The id-less record is never added, however often it comes.
    Resync();
    for (const UiMsg& m : w.m_convs[zhang].messages) EXPECT_NE(m.text, u"没有编号");
    EXPECT_EQ(w.m_convs[zhang].messages.size(), after.messages.size());
}

// What the open chat takes while the user sees it is read on the service
// too; behind another page or window, or minimised, it counts as unread and
// nothing is marked read, as for a pushed message.
TEST_F(ResyncTest, TheOpenChatIsReadOnlyWhenSeenAndCountsUnreadOtherwise)
{
    MainWindow& w = SignInQuietly();
    const int zhang = OpenLoaded(kZhangwei);
    const std::string readPath =
        "/api/messages/conversations/" + std::to_string(w.m_convs[zhang].conversationId) + "/read";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int unread, readMarks;
    };
    const std::vector<Case> cases = {
        {"seen", [&] { w.AppWindow().SetForegroundForTesting(true); }, 0, 1},
        {"behind the settings page", [&] { w.SelectNav(5); }, 2, 0},
        {"minimised",
         [&] {
             w.SelectNav(0);
             w.AppWindow().Minimize();
         },
         2, 0},
        {"another window in front",
         [&] {
             w.AppWindow().Restore();
             w.AppWindow().SetForegroundForTesting(false);
         },
         2, 0},
    };
    ASSERT_TRUE(veltra::Notif::Instance().Window()) << "the notifications know the window";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        w.m_convs[zhang].unread = 0;
        ASSERT_TRUE(PumpUntil([&] { return w.m_readMarks.empty(); }));
        const int marks = Logged("PUT", readPath);
        Stored(kZhangwei, 10001, "补一");
        Stored(kZhangwei, 10001, "补二");
        Resync();
        ASSERT_TRUE(PumpUntil([&] { return w.m_readMarks.empty(); }));
        EXPECT_EQ(w.m_convs[zhang].unread, c.unread);
        EXPECT_EQ(Logged("PUT", readPath), marks + c.readMarks);
    }
}

// The list a resynchronisation reads is the service's word on pins: one made
// on another device shows, one the service never stored goes; one sent from
// here that is still on its way stays.
TEST_F(ResyncTest, PinsFollowTheListUnlessOneIsOnItsWay)
{
    MainWindow& w = SignInQuietly();
    const auto at = [&](std::int64_t peer) { return w.FindConv(peer, false); };
    const auto pinned = [&](std::int64_t peer) { return w.m_convs[at(peer)].pinned; };
    const auto pinPath = [&](std::int64_t peer) {
        return "/api/messages/conversations/" + std::to_string(w.m_convs[at(peer)].conversationId) + "/pin";
    };
    const auto settled = [&] { return PumpUntil([&] { return w.m_convFlagsSending == 0; }); };
    ASSERT_FALSE(pinned(kWangfang));

    // Another device pins 王芳: her row joins the pinned ones, above every other.
    const auto r = m_svc->Control("POST", "/_control/as-user",
                                  R"({"userId":10001,"method":"PUT","path":")" + pinPath(kWangfang) +
                                      R"(","body":{"isPinned":true}})");
    ASSERT_EQ(r.status, 200) << r.body;
    Resync();
    EXPECT_TRUE(pinned(kWangfang));
    const std::vector<int> order = w.ConvDisplayOrder();
    const auto place = [&](int index) { return std::find(order.begin(), order.end(), index) - order.begin(); };
    for (std::size_t k = 0; k < w.m_convs.size(); ++k)
        if (!w.m_convs[k].pinned) {
            EXPECT_LT(place(at(kWangfang)), place(static_cast<int>(k))) << k;
        }

    // A pin the service answered but never stored.
    Fault(R"({"method":"PUT","pathPrefix":"/api/messages/conversations/","body":{"success":true}})");
    w.SetConvPinned(at(kLiuyang), true);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(pinned(kLiuyang));
    Resync();
    EXPECT_FALSE(pinned(kLiuyang));

    // A pin held back on its way while the list is read and answered.
    Fault(R"({"method":"PUT","pathPrefix":"/api/messages/conversations/","pass":true,"delayMs":3000})");
    w.SetConvPinned(at(kZhangwei), true);
    Resync();
    EXPECT_TRUE(pinned(kZhangwei));
    ASSERT_TRUE(settled());
    Resync();
    EXPECT_TRUE(pinned(kZhangwei));
}

// 张伟 renames 周末羽毛球 on the service: the next resynchronisation's list
// names it so in its row, the open chat's header and its panel.
TEST_F(ResyncTest, ARenamedChatTakesTheListsName)
{
    MainWindow& w = SignInQuietly();
    const auto shows = [](UIElement& root, const std::u16string& text) {
        const std::vector<std::u16string> texts = TextsIn(root);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    const int chat = w.FindConv(kBadmintonGroup, true);
    ASSERT_GE(chat, 0);
    w.OpenConversation(chat);
    ASSERT_TRUE(shows(*w.ConvListPanel(), u"周末羽毛球"));
    const auto r =
        m_svc->Control("POST", "/_control/as-user",
                       R"({"userId":10002,"method":"PUT","path":"/api/groups/20002","body":{"name":"周日羽毛球"}})");
    ASSERT_EQ(r.status, 200) << r.body;
    Resync();
    const int now = w.FindConv(kBadmintonGroup, true);
    EXPECT_EQ(w.m_convs[now].title, u"周日羽毛球");
    EXPECT_EQ(w.ChatTitleText()->Text(), u"周日羽毛球");
    EXPECT_TRUE(shows(*w.ConvListPanel(), u"周日羽毛球"));
    EXPECT_FALSE(shows(*w.ConvListPanel(), u"周末羽毛球"));
    EXPECT_TRUE(shows(*w.DetailPanel(), u"周日羽毛球"));
    EXPECT_FALSE(shows(*w.DetailPanel(), u"周末羽毛球"));
}

// A list entry that gives its chat no name renames nothing: the chat keeps
// its name rather than taking a placeholder, and its peer's nickname.
TEST_F(ResyncTest, AListEntryWithoutANameKeepsTheChatsName)
{
    MainWindow& w = SignInQuietly();
    const int group = w.FindConv(kBadmintonGroup, true), peer = w.FindConv(kZhangwei, false);
    ASSERT_GE(group, 0);
    ASSERT_GE(peer, 0);
    const std::u16string nickname = w.m_convs[peer].nickname;
    ASSERT_FALSE(nickname.empty());
    m_svc->Control("POST", "/_control/verbatim", R"({"conversations":[
        {"id":1,"chatType":"group","targetId":20002,"lastMessage":"x","lastMessageTime":"2026-01-02T00:00:00Z"},
        {"id":2,"chatType":"private","targetId":10002,"lastMessage":"y","lastMessageTime":"2026-01-01T00:00:00Z"}]})");
    Resync();
    EXPECT_EQ(w.m_convs[w.FindConv(kBadmintonGroup, true)].title, u"周末羽毛球");
    EXPECT_EQ(w.m_convs[w.FindConv(kZhangwei, false)].title, u"张伟");
    EXPECT_EQ(w.m_convs[w.FindConv(kZhangwei, false)].nickname, nickname);
}

TEST_F(ResyncTest, ARemarkSavedWhileTheListIsOnItsWayKeepsItsName)
{
    MainWindow& w = SignInQuietly();
    const int zhang = w.FindConv(kZhangwei, false);
    ASSERT_GE(zhang, 0);
    // The list is read at once, its reply held: it names 张伟 as before.
    m_svc->Control("POST", "/_control/fault",
                   R"({"method":"GET","path":"/api/messages/conversations","pass":true,"late":true,"hold":true})");
    const int asked = Lists();
    w.ResyncConversations();
    ASSERT_TRUE(PumpUntil([&] { return Lists() > asked; }));
    w.SaveContactRemark(zhang, u"张总", {});
    ASSERT_TRUE(PumpUntil([&] { return w.m_convs[w.FindConv(kZhangwei, false)].title == u"张总"; }));
    m_svc->Control("POST", "/_control/release");
    ASSERT_TRUE(PumpUntil([&] { return !w.m_resyncRunning && !w.m_convsLoading; }));
    EXPECT_EQ(w.m_convs[w.FindConv(kZhangwei, false)].title, u"张总");
    // The next list, asked after the save, is the service's word again.
    Resync();
    EXPECT_EQ(w.m_convs[w.FindConv(kZhangwei, false)].title, u"张总");
}

TEST_F(ResyncTest, TheOpenChatAtTheBottomFollowsTheNewRows)
{
    MainWindow& w = SignInQuietly();
    const int zhang = OpenLoaded(kZhangwei);
    for (int i = 0; i < 6; ++i) Stored(kZhangwei, 10001, "新消息" + std::to_string(i));
    w.m_atBottom = true;
    Resync();
    const ConvItem& conv = w.m_convs[zhang];
    ASSERT_EQ(w.MessagePanel()->Children().Size(), conv.messages.size());
    EXPECT_EQ(conv.messages.back().text, u"新消息5");
    EXPECT_NE(conv.messages.back().rowKey, 0);
    w.ChatScroll()->UpdateLayout();
    EXPECT_DOUBLE_EQ(w.ChatScroll()->VerticalOffset(), w.ChatScroll()->ScrollableHeight());
}

}  // namespace

// A text given up on that the service stored all the same: its stored copy,
// known by the client message id it was posted with, takes the failed
// bubble's place, whether a history page, a resynchronisation or the service's
// push of the own message brings it: one bubble, delivered.
TEST_F(ResyncTest, AStoredCopyOfAnOwnTextGivenUpOnTakesTheFailedBubblesPlace)
{
    enum class Via { HistoryPage, Resync, Push };
    MainWindow& w = SignInQuietly();
    const int zhang = OpenLoaded(kZhangwei);
    ConvItem& conv = w.m_convs[zhang];
    for (Via via : {Via::HistoryPage, Via::Resync, Via::Push}) {
        SCOPED_TRACE(static_cast<int>(via));
        const std::u16string text = u"slow" + plat::Int64ToText(static_cast<int>(via));
        Fault(R"({"method":"POST","path":"/api/messages","status":502,"raw":"bad gateway"})");
        w.ComposerBox()->Text(text);
        w.DoSendMessage();
        ASSERT_TRUE(PumpUntil([&] { return conv.messages.back().meta.ends_with(u"发送失败"); }));
        const std::u16string clientId = conv.messages.back().clientId;
        ASSERT_FALSE(clientId.empty());

        // The service holds it under that id, as if the post had gone through unanswered.
        const plat::JsonObject stored =
            plat::JsonObject::Parse(plat::Utf8ToUtf16(
                                        m_svc->Control("POST", "/_control/as-user",
                                                       R"({"userId":10001,"method":"POST","path":"/api/messages",)"
                                                       R"("body":{"targetId":10002,"chatType":"private","content":")" +
                                                           plat::Utf16ToUtf8(text) + R"(","clientMessageId":")" +
                                                           plat::Utf16ToUtf8(clientId) + R"("}})")
                                            .body))
                .GetNamedObject(u"data");
        const auto storedId = static_cast<std::int64_t>(stored.GetNamedNumber(u"id"));
        ASSERT_GT(storedId, 0);

        switch (via) {
        case Via::HistoryPage:
            conv.historyLoaded = false;
            w.LoadHistory(zhang);
            ASSERT_TRUE(PumpUntil([&] { return conv.historyLoaded; }));
            break;
        case Via::Resync: Resync(); break;
        case Via::Push: w.HandleRealtimeEvent(u"newMessage", stored); break;
        }
        int copies = 0;
        for (const UiMsg& m : conv.messages) {
            if (m.text != text) continue;
            ++copies;
            EXPECT_EQ(m.serverId, storedId);
            EXPECT_FALSE(m.failed);
            EXPECT_TRUE(m.meta.ends_with(u" · 已送达")) << plat::Utf16ToUtf8(m.meta);
        }
        EXPECT_EQ(copies, 1);
        EXPECT_EQ(w.MessagePanel()->Children().Size(), conv.messages.size());
    }
}

// A text typed and sent that the service stores while its answer is late: the
// copy the next resynchronisation brings is the very post, under the client
// message id the bubble holds, so it takes the bubble's place; the late answer
// then finds a settled message and changes nothing.
TEST_F(ResyncTest, AnOwnTextStoredWhileItsAnswerIsLateIsOneBubble)
{
    MainWindow& w = SignInQuietly();
    const int zhang = OpenLoaded(kZhangwei);
    ConvItem& conv = w.m_convs[zhang];
    const std::u16string text = u"回复迟到的一句";
    Fault(R"({"method":"POST","path":"/api/messages","pass":true,"late":true,"hold":true})");
    w.ComposerBox()->Text(text);
    w.DoSendMessage();
    ASSERT_TRUE(PumpUntil([&] {
        return !veltra::ListObjects(plat::JsonObject::Parse(m_svc->Control("GET", "/_control/held").body)).empty();
    }));
    ASSERT_TRUE(conv.messages.back().meta.ends_with(u"发送中"));
    const std::u16string clientId = conv.messages.back().clientId;

    const auto copies = [&] {
        return std::count_if(conv.messages.begin(), conv.messages.end(),
                             [&](const UiMsg& m) { return m.text == text; });
    };
    Resync();
    EXPECT_EQ(copies(), 1);
    EXPECT_EQ(conv.messages.back().clientId, clientId);
    EXPECT_GT(conv.messages.back().serverId, 0);
    EXPECT_TRUE(conv.messages.back().meta.ends_with(u" · 已送达")) << plat::Utf16ToUtf8(conv.messages.back().meta);

    m_svc->Control("POST", "/_control/release");
    // The send holds the window until it has taken its answer in.
    ASSERT_TRUE(plat::test::PumpUntil([&] { return m_window.use_count() == 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(copies(), 1);
    EXPECT_TRUE(conv.messages.back().meta.ends_with(u" · 已送达"));
    EXPECT_EQ(w.MessagePanel()->Children().Size(), conv.messages.size());
}
