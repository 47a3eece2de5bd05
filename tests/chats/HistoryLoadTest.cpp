// Loading a chat's history against the local service: the page in order with
// its image sets merged, empty and failed pages, what a page keeps of the
// messages held, and late pages that find their chat again after the list
// changed under them.
#include <gtest/gtest.h>

#include "notify/Notif.h"
#include "platform/net/NetworkInformation.h"
#include "platform/ui/Border.h"
#include "platform/ui/TextBlock.h"
#include "tests/chats/OpenChatFixture.h"

using namespace plat::ui;
using namespace veltra::test;

namespace {

UiMsg Held(std::int64_t serverId, const std::u16string& text)
{
    UiMsg m;
    m.serverId = serverId;
    m.text = text;
    return m;
}

// A page of the history of 张伟 (newest first, as the service lists it) answered by a fault.
std::string PageFault(const std::string& records, int delayMs = 0)
{
    return R"({"method":"GET","path":"/api/messages","delayMs":)" + std::to_string(delayMs) +
           R"(,"body":{"success":true,"data":[)" + records + "]}}";
}

std::string TextRecord(int id, const std::string& text)
{
    return R"({"id":)" + std::to_string(id) + R"(,"senderId":10002,"messageType":"text","content":")" + text +
           R"(","createdAt":"2026-01-01T10:00:00Z"})";
}

std::vector<std::u16string> Texts(const ConvItem& conv)
{
    std::vector<std::u16string> out;
    for (const UiMsg& m : conv.messages) out.push_back(m.text);
    return out;
}

using HistoryLoadTest = OpenChatFixture;

// A page asked for 王芳 answers late, after the list changed under it.
class LatePageTest : public OpenChatFixture {
protected:
    enum class Change { Insertion, Reload, Gone, SignedOut, NewerPageIn };

    void Run(Change change)
    {
        MainWindow& w = SignInQuietly();
        const int i = w.FindConv(kWangfang, false);
        ASSERT_FALSE(w.m_convs[i].historyLoaded);
        const int delayMs = change == Change::SignedOut ? 2500 : 400;
        Fault(PageFault(TextRecord(777, "迟到的一页"), delayMs));
        w.LoadHistory(i);
        ASSERT_TRUE(PumpUntil([&] { return HistoryAsks(kWangfang) == 1; }));

        switch (change) {
        case Change::Insertion: w.OpenOrCreateChat(10007, u"赵磊", u"", false, u"", u""); break;
        case Change::Reload:
        case Change::Gone: {
            // The service's list as a reload brings it: fresh records, the
            // chat asked for at another place or not at all.
            std::vector<ConvItem> list;
            for (std::int64_t id : {kLiuyang, kTeam, kZhangwei}) {
                ConvItem fresh;
                fresh.targetId = id;
                fresh.title = u"会话";
                list.push_back(fresh);
            }
            if (change == Change::Reload) list[(i + 1) % 3].targetId = kWangfang;
            // Offline, so that the reload starts no history of its own.
            w.m_online = false;
            w.ApplyLoadedConversations(list);
            w.m_online = true;
            break;
        }
        case Change::NewerPageIn:
            // A reload's fresh record asked again and got its page first.
            w.m_convs[i].historyLoading = false;
            w.m_convs[i].historyLoaded = true;
            w.m_convs[i].messages = {Held(778, u"新的一页")};
            break;
        case Change::SignedOut:
            w.OnLogoutClick(nullptr, {});
            SignIn();
            w.m_socketClient.Stop();
            // The new session's own requests are answered; its 王芳 waits for a history.
            ASSERT_TRUE(PumpUntil([&] {
                for (const auto& c : w.m_convs)
                    if (c.historyLoading) return false;
                return true;
            }));
            w.m_convs[w.FindConv(kWangfang, false)].historyLoaded = false;
            break;
        }
        const int at = w.FindConv(kWangfang, false);
        plat::test::PumpUiFor(std::chrono::milliseconds(delayMs + 300));
        for (std::size_t k = 0; k < w.m_convs.size(); ++k) {
            const auto& messages = w.m_convs[k].messages;
            const bool late = !messages.empty() && messages.back().text == u"迟到的一页";
            EXPECT_EQ(late, static_cast<int>(k) == at && change != Change::SignedOut && change != Change::NewerPageIn)
                << k;
        }
        if (change == Change::Insertion || change == Change::Reload) {
            ASSERT_GE(at, 0);
            EXPECT_NE(at, i);
            EXPECT_TRUE(w.m_convs[at].historyLoaded);
        }
    }
};

}  // namespace

TEST_F(HistoryLoadTest, APageListedNewestFirstIsShownOldestFirstWithItsImageSetsMerged)
{
    MainWindow& w = SignInQuietly();
    std::string set;
    for (int k : {2, 1, 0})
        set += R"({"id":)" + std::to_string(502 + k) +
               R"(,"senderId":10002,"messageType":"image","content":"","mediaUrl":"/uploads/seed/westlake-)" +
               std::to_string(k + 1) + R"(.png","clientMessageId":"set|s1|)" + std::to_string(k) +
               R"(|3|{g}","createdAt":"2026-01-01T10:00:00Z"},)";
    Fault(PageFault(TextRecord(506, "最新") + "," + TextRecord(505, "其次") + "," + set + TextRecord(501, "最早")));
    const int i = Unloaded();
    w.OpenConversation(i);
    ASSERT_TRUE(PumpUntil([&] { return w.m_convs[i].historyLoaded; }));
    const ConvItem& conv = w.m_convs[i];
    ASSERT_EQ(conv.messages.size(), 4u);
    EXPECT_EQ(conv.messages[0].text, u"最早");
    EXPECT_EQ(conv.messages[1].type, u"imageset");
    ASSERT_EQ(conv.messages[1].setItems.size(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_NE(conv.messages[1].setItems[k].url.find(u"westlake-" + plat::Int64ToText(k + 1)), std::u16string::npos);
    EXPECT_EQ(conv.messages[2].text, u"其次");
    EXPECT_EQ(conv.messages[3].text, u"最新");
    EXPECT_EQ(w.MessagePanel()->Children().Size(), 4u);
}

TEST_F(HistoryLoadTest, AnEmptyPageEmptiesTheChatAndAFailureLeavesItToBeAskedAgain)
{
    MainWindow& w = SignInQuietly();
    const int i = Unloaded();
    const std::int64_t target = w.m_convs[i].targetId;
    w.m_convs[i].messages = {Held(3, u"旧的一条"), Held(4, u"旧的二条")};

    Fault(R"({"method":"GET","path":"/api/messages","status":502,"raw":"down"})");
    w.OpenConversation(i);
    ASSERT_TRUE(PumpUntil([&] { return HistoryAsks(target) == 1 && !w.m_convs[i].historyLoading; }));
    EXPECT_FALSE(w.m_convs[i].historyLoaded);
    EXPECT_EQ(Texts(w.m_convs[i]), (std::vector<std::u16string>{u"旧的一条", u"旧的二条"}));

    // Opened again, it is asked again; this time the page is empty, and the
    // list named no last message for it.
    w.m_convs[i].preview.clear();
    Fault(PageFault(""));
    w.OpenConversation(w.m_activeConv == 0 ? 1 : 0);
    w.OpenConversation(i);
    ASSERT_TRUE(PumpUntil([&] { return w.m_convs[i].historyLoaded; }));
    EXPECT_EQ(HistoryAsks(target), 2);
    EXPECT_TRUE(w.m_convs[i].messages.empty());
    EXPECT_EQ(w.MessagePanel()->Children().Size(), 0u);
}

// Whether the message area says a load failed.
bool FailureSaid(MainWindow& w)
{
    return w.m_historyNote && w.m_historyNote->Visibility() == Visibility::Visible;
}

// An empty page of a chat the list says holds messages is no answer yet:
// asked again, but the service answered, so no failure is said; and the page
// that then comes counts nothing unread.
TEST_F(HistoryLoadTest, AnEmptyFirstPageOfAChatWithMessagesIsAskedAgainUnsaidAndCountsNothing)
{
    MainWindow& w = SignInQuietly();
    const int first = w.m_activeConv;
    const int i = Unloaded();
    ConvItem& conv = w.m_convs[i];
    ASSERT_FALSE(conv.preview.empty());
    Fault(PageFault(""));
    w.OpenConversation(i);
    ASSERT_TRUE(PumpUntil([&] { return conv.historyFailed && !conv.historyLoading; }));
    EXPECT_FALSE(conv.historyLoaded);
    EXPECT_FALSE(FailureSaid(w));

    // The user goes on to another chat; the reconnection fills this one.
    w.OpenConversation(first);
    const int badge = veltra::Notif::Instance().Badge();
    w.ResyncConversations();
    ASSERT_TRUE(PumpUntil([&] { return conv.historyLoaded && !w.m_resyncRunning; }));
    EXPECT_FALSE(conv.messages.empty());
    EXPECT_EQ(conv.unread, 0);
    EXPECT_EQ(veltra::Notif::Instance().Badge(), badge);
}

// Empty first pages of a chat whose row shows a message are no answer at
// first: nothing is said, the page is asked again after a back-off that grows,
// and opening the chat asks too, until the messages come. (Empty for good,
// they are believed after a few: RealtimeDispatchTest.)
TEST_F(HistoryLoadTest, EmptyFirstPagesOfAChatWithMessagesAreAskedAgainWithBackOffUntilTheyCome)
{
    MainWindow& w = SignInQuietly();
    // The prefetch ends at its next step: only the back-off and the opening ask.
    ++w.m_prefetchSeq;
    const int first = w.m_activeConv;
    const int i = Unloaded();
    ConvItem& conv = w.m_convs[i];
    const std::int64_t target = conv.targetId;
    ASSERT_FALSE(conv.preview.empty());
    Fault(R"({"method":"GET","path":"/api/messages","times":3,"body":{"success":true,"data":{"list":[]}}})");
    const auto failedAfter = [&](int asks) {
        return PumpUntil([&] { return HistoryAsks(target) == asks && conv.historyFailed && !conv.historyLoading; });
    };
    const auto advance = [](int ms) {
        plat::VirtualTime::Advance(std::chrono::milliseconds(ms));
        plat::test::PumpUiFor(std::chrono::milliseconds(30));
    };
    w.OpenConversation(i);
    ASSERT_TRUE(failedAfter(1));

    // The first wait is 2 s: not asked before it, asked at it; empty again, still said.
    advance(1900);
    EXPECT_EQ(HistoryAsks(target), 1);
    advance(100);
    ASSERT_TRUE(failedAfter(2));
    EXPECT_FALSE(conv.historyLoaded);
    EXPECT_FALSE(FailureSaid(w));

    // Opened again, it is asked at once; a third empty page.
    w.OpenConversation(first);
    w.OpenConversation(i);
    ASSERT_TRUE(failedAfter(3));
    EXPECT_FALSE(FailureSaid(w));

    // The next wait is 4 s from the second ask; then the messages come.
    advance(3900);
    EXPECT_EQ(HistoryAsks(target), 3);
    advance(100);
    ASSERT_TRUE(PumpUntil([&] { return conv.historyLoaded; }));
    EXPECT_FALSE(conv.messages.empty());
    EXPECT_FALSE(FailureSaid(w));
    EXPECT_EQ(w.MessagePanel()->Children().Size(), conv.messages.size());

    // Loaded, it is asked no more.
    advance(30000);
    EXPECT_EQ(HistoryAsks(target), 4);
}

// Empty first pages believed: the pane shows the row's last message, not a
// blank; a page with messages replaces it. A later run of empty pages (the
// chat loaded again) is counted afresh: its first page is not believed at once.
TEST_F(HistoryLoadTest, ABelievedEmptyHistoryShowsTheRowsLastMessageAndEachRunIsCountedAfresh)
{
    MainWindow& w = SignInQuietly();
    ++w.m_prefetchSeq;
    const int i = Unloaded();
    ConvItem& conv = w.m_convs[i];
    const std::int64_t target = conv.targetId;
    const std::u16string preview = conv.preview;
    ASSERT_FALSE(preview.empty());
    Fault(R"({"method":"GET","path":"/api/messages","times":1000,"body":{"success":true,"data":{"list":[]}}})");
    const auto emptyPages = [&](int asks) {
        return PumpUntil([&] { return HistoryAsks(target) == asks && !conv.historyLoading; });
    };
    w.OpenConversation(i);
    for (int asks = 1; asks <= 4; ++asks) {
        if (asks > 1) w.LoadHistory(i);
        ASSERT_TRUE(emptyPages(asks)) << asks;
        EXPECT_FALSE(FailureSaid(w)) << asks;
        EXPECT_EQ(conv.historyLoaded, asks == 4) << asks;
    }
    ASSERT_EQ(conv.messages.size(), 1u);
    EXPECT_EQ(conv.messages[0].text, preview);
    EXPECT_EQ(w.MessagePanel()->Children().Size(), 1u);
    EXPECT_EQ(conv.preview, preview);

    // Loaded again later: one empty page is no answer yet.
    conv.historyLoaded = false;
    conv.messages.clear();
    w.RenderMessages();
    w.LoadHistory(i);
    ASSERT_TRUE(emptyPages(5));
    EXPECT_FALSE(conv.historyLoaded);
    EXPECT_TRUE(conv.historyFailed);
    EXPECT_FALSE(FailureSaid(w));

    // The messages come: they replace the row's last message.
    m_svc->Control("DELETE", "/_control/faults");
    w.LoadHistory(i);
    ASSERT_TRUE(PumpUntil([&] { return conv.historyLoaded; }));
    ASSERT_FALSE(conv.messages.empty());
    for (const UiMsg& m : conv.messages) EXPECT_GT(m.serverId, 0);
}

// A page of far more records than the 30 asked for: the first 30 are taken.
TEST_F(HistoryLoadTest, APageLongerThanAskedIsReadOnlyAsFarAsAsked)
{
    MainWindow& w = SignInQuietly();
    std::string records;
    for (int id = 600; id > 500; --id) records += (records.empty() ? "" : ",") + TextRecord(id, std::to_string(id));
    Fault(PageFault(records));
    const int i = Unloaded();
    w.OpenConversation(i);
    ASSERT_TRUE(PumpUntil([&] { return w.m_convs[i].historyLoaded; }));
    const ConvItem& conv = w.m_convs[i];
    ASSERT_EQ(conv.messages.size(), 30u);
    EXPECT_EQ(conv.messages.front().text, u"571");
    EXPECT_EQ(conv.messages.back().text, u"600");
    EXPECT_EQ(w.MessagePanel()->Children().Size(), 30u);
}

// The open chat's first history fails at start: the message area says so, and
// the next network return or resynchronisation asks again, whatever the fault.
TEST_F(HistoryLoadTest, AFailedLoadOfTheOpenChatIsSaidAndAskedAgainAtTheNextResync)
{
    const char* faults[] = {
        R"("status":500,"body":{"success":false})",
        R"("status":200,"raw":"{\"success\":true,\"data\":[{\"id\":1,")",
        R"("status":200,"raw":"<html><body>maintenance</body></html>")",
        R"("body":{"success":true,"data":{"list":"x","total":3}})",
        R"("body":{"success":true,"data":{"list":[1,"x",null,[]]}})",
        // A success without the list it answers for is no empty page.
        R"("body":{"success":true})",
        R"("body":{"success":true,"data":null})",
        R"("body":{"success":true,"data":{}})",
        R"("body":{"success":true,"data":{"total":7,"page":1}})",
        R"("status":502,"raw":"bad gateway")",
        R"("status":503,"raw":"unavailable")",
        R"("status":408,"raw":"timeout")",
        R"("status":429,"body":{"success":false,"message":"慢点"})",
    };
    const auto fault = [&](const char* f) {
        // A few over: the network layer may ask again on its own.
        Fault(std::string(R"({"method":"GET","path":"/api/messages","times":4,)") + f + "}");
    };
    plat::VirtualTime::Install();
    MainWindow& w = Build();
    fault(faults[0]);
    SignIn();
    w.m_socketClient.Stop();
    for (std::size_t k = 0; k < std::size(faults); ++k) {
        SCOPED_TRACE(faults[k]);
        const int open = w.m_activeConv;
        ConvItem& conv = w.m_convs[open];
        if (k > 0) {
            conv.historyLoaded = false;
            conv.messages.clear();
            w.RenderMessages();
            fault(faults[k]);
            w.LoadHistory(open);
        }
        ASSERT_TRUE(PumpUntil([&] { return conv.historyFailed && !conv.historyLoading; }));
        EXPECT_FALSE(conv.historyLoaded);
        ASSERT_TRUE(w.m_historyNote);
        EXPECT_EQ(w.m_historyNote->Visibility(), Visibility::Visible);
        EXPECT_EQ(std::dynamic_pointer_cast<TextBlock>(w.m_historyNote->Child())->Text(),
                  u"消息加载失败，网络恢复后将自动重试");
        EXPECT_EQ(w.MessagePanel()->Children().Size(), 0u);

        m_svc->Control("DELETE", "/_control/faults");
        // Every other time the network comes back; else the window resynchronises.
        if (k % 2 == 0) {
            plat::NetworkInformation::FakeChange(plat::NetworkConnectivityLevel::InternetAccess);
        } else {
            ASSERT_TRUE(PumpUntil([&] { return !w.m_resyncRunning; }));
            w.ResyncConversations();
        }
        ASSERT_TRUE(PumpUntil([&] { return w.m_convs[open].historyLoaded && !w.m_resyncRunning; }));
        EXPECT_FALSE(w.m_convs[open].historyFailed);
        EXPECT_EQ(w.m_historyNote->Visibility(), Visibility::Collapsed);
        EXPECT_EQ(w.MessagePanel()->Children().Size(), w.m_convs[open].messages.size());
        EXPECT_GT(w.MessagePanel()->Children().Size(), 0u);
    }
}

TEST_F(HistoryLoadTest, APageKeepsWhatArrivedWhileItWasAskedForAndOwnMessagesNotSent)
{
    MainWindow& w = SignInQuietly();
    const int i = Unloaded();
    const std::int64_t target = w.m_convs[i].targetId;
    // Held before the request: replaced by the page, also one newer than the
    // page (the service no longer has it).
    w.m_convs[i].messages = {Held(900, u"旧的"), Held(960, u"服务上已删除的")};
    Fault(PageFault(TextRecord(902, "页二") + "," + TextRecord(901, "页一"), 300));
    w.LoadHistory(i);
    ASSERT_TRUE(PumpUntil([&] { return HistoryAsks(target) == 1; }));

    // While the page is on its way: a pushed message the page has, a newer
    // one, an own message that failed and one still sending.
    auto& held = w.m_convs[i].messages;
    held.push_back(Held(901, u"页一"));
    held.push_back(Held(950, u"新到的"));
    UiMsg failed;
    failed.mine = true;
    failed.failed = true;
    failed.text = u"发送失败的";
    failed.localKey = u"pending:{1}";
    failed.meta = u"10:00 · 发送失败";
    held.push_back(failed);
    UiMsg sending = failed;
    sending.failed = false;
    sending.sending = true;
    sending.text = u"发送中的";
    held.push_back(sending);

    ASSERT_TRUE(PumpUntil([&] { return w.m_convs[i].historyLoaded; }));
    const ConvItem& conv = w.m_convs[i];
    EXPECT_EQ(Texts(conv), (std::vector<std::u16string>{u"页一", u"页二", u"新到的", u"发送失败的", u"发送中的"}));
    ASSERT_EQ(conv.messages.size(), 5u);
    EXPECT_TRUE(conv.messages[3].failed);
    EXPECT_EQ(conv.messages[3].localKey, u"pending:{1}");
    EXPECT_EQ(conv.messages[3].meta, u"10:00 · 发送失败");
    EXPECT_TRUE(conv.messages[4].sending);
}

// Texts typed and sent while the chat's first page failed: one the service
// refused, one whose answer is still awaited. The page that comes on the
// retry knows neither, and both stay after it as they read.
TEST_F(HistoryLoadTest, TextsSentWhileThePageFailedStayAfterTheRetriedPage)
{
    MainWindow& w = SignInQuietly();
    const int i = Unloaded();
    const std::int64_t target = w.m_convs[i].targetId;
    Fault(R"({"method":"GET","path":"/api/messages","status":502,"raw":"down"})");
    w.OpenConversation(i);
    ASSERT_TRUE(PumpUntil([&] { return HistoryAsks(target) == 1 && w.m_convs[i].historyFailed; }));

    const auto send = [&](const std::u16string& text) {
        w.ComposerBox()->Text(text);
        w.DoSendMessage();
    };
    Fault(R"({"method":"POST","path":"/api/messages","status":502,"raw":"down"})");
    send(u"发送失败的");
    ASSERT_TRUE(PumpUntil([&] { return w.m_convs[i].messages.back().meta.ends_with(u"发送失败"); }));
    Fault(R"({"method":"POST","path":"/api/messages","status":502,"raw":"down","hold":true})");
    send(u"发送中的");
    ASSERT_TRUE(PumpUntil([&] {
        return !veltra::ListObjects(plat::JsonObject::Parse(m_svc->Control("GET", "/_control/held").body)).empty();
    }));

    w.RetryFailedHistories();
    ASSERT_TRUE(PumpUntil([&] { return w.m_convs[i].historyLoaded; }));
    const ConvItem& conv = w.m_convs[i];
    ASSERT_GE(conv.messages.size(), 3u);
    const UiMsg& failed = conv.messages[conv.messages.size() - 2];
    const UiMsg& sending = conv.messages.back();
    EXPECT_EQ(failed.text, u"发送失败的");
    EXPECT_TRUE(failed.meta.ends_with(u" · 发送失败")) << plat::Utf16ToUtf8(failed.meta);
    EXPECT_EQ(sending.text, u"发送中的");
    EXPECT_TRUE(sending.meta.ends_with(u" · 发送中")) << plat::Utf16ToUtf8(sending.meta);
    EXPECT_EQ(w.MessagePanel()->Children().Size(), conv.messages.size());
    m_svc->Control("POST", "/_control/release");
}

TEST_F(LatePageTest, AfterAChatWasAddedAtTheTopItLandsOnItsChat)
{
    Run(Change::Insertion);
}

TEST_F(LatePageTest, AfterAReloadMovedTheChatItLandsOnIt)
{
    Run(Change::Reload);
}

TEST_F(LatePageTest, AfterAReloadWithoutTheChatItIsDropped)
{
    Run(Change::Gone);
}

TEST_F(LatePageTest, AfterSigningOutAndInItIsDropped)
{
    Run(Change::SignedOut);
}

TEST_F(LatePageTest, AfterANewerPageCameItIsDropped)
{
    Run(Change::NewerPageIn);
    EXPECT_EQ(Texts(W().m_convs[W().FindConv(kWangfang, false)]), (std::vector<std::u16string>{u"新的一页"}));
}
