// The chat detail actions against the local service: what each sends and
// changes, refusals that put the state back or change nothing, a second
// confirm while the first runs, and a list that moves under a slow reply.
#include <chrono>

#include "common/Dialogs.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/ui/ContentDialog.h"
#include "tests/chats/MessageViewFixture.h"
#include "tests/chats/OpenChatFixture.h"

using namespace veltra::test;
using namespace std::chrono_literals;

namespace {

class DetailActionsTest : public OpenChatFixture {
protected:
    void SetUp() override
    {
        OpenChatFixture::SetUp();
        veltra::SetInfoDialogObserverForTesting([this](const auto& dialog) {
            notices.push_back(plat::ui::unbox_value_or<std::u16string>(dialog->Content()));
            // Closed once it shows, so that the next notice shows too.
            plat::DispatcherQueue::GetForCurrentThread().TryEnqueue([dialog] { dialog->Hide(); });
        });
    }
    void TearDown() override
    {
        veltra::SetInfoDialogObserverForTesting({});
        OpenChatFixture::TearDown();
    }

    int Index(std::int64_t targetId, bool group = false) { return W().FindConv(targetId, group); }
    // The requests of that method and path in the log, with their bodies.
    std::vector<std::u16string> Bodies(const std::string& method, const std::string& path)
    {
        const plat::JsonObject reply =
            plat::JsonObject::Parse(m_svc->Control("GET", "/_control/requests?limit=200").body);
        std::vector<std::u16string> out;
        for (const plat::JsonObject& r : veltra::ListObjects(reply))
            if (r.GetNamedString(u"method") == plat::Utf8ToUtf16(method) &&
                r.GetNamedString(u"path") == plat::Utf8ToUtf16(path)) {
                const plat::JsonValue body = r.TryLookup(u"body");
                out.push_back(body && body.ValueType() == plat::JsonValueType::Object ? body.GetObject().Stringify()
                                                                                      : u"");
            }
        return out;
    }
    bool Settled(const std::string& method, const std::string& path, std::size_t n = 1)
    {
        return PumpUntil([&] { return Bodies(method, path).size() >= n; });
    }
    std::vector<std::u16string> notices;
};

TEST_F(DetailActionsTest, EachActionSendsItsRequestAndChangesItsChat)
{
    MainWindow& w = SignInQuietly();
    const int lina = Index(kLina);
    ASSERT_GE(lina, 0);
    const std::string conv = std::to_string(w.m_convs[lina].conversationId);

    w.SetConvMuted(lina, true);
    EXPECT_TRUE(w.m_convs[lina].muted);
    ASSERT_TRUE(Settled("PUT", "/api/messages/conversations/" + conv + "/mute"));
    EXPECT_EQ(Bodies("PUT", "/api/messages/conversations/" + conv + "/mute")[0], u"{\"isMuted\":true}");

    w.SetConvPinned(Index(kLina), false);
    ASSERT_TRUE(Settled("PUT", "/api/messages/conversations/" + conv + "/pin"));
    EXPECT_EQ(Bodies("PUT", "/api/messages/conversations/" + conv + "/pin")[0], u"{\"isPinned\":false}");

    w.ToggleBlockContact(Index(kLina), true);
    ASSERT_TRUE(Settled("PUT", "/api/friends/10004/block"));
    EXPECT_TRUE(w.m_convs[Index(kLina)].blocked);
    EXPECT_TRUE(w.m_chatBlocked.contains(u"p:10004"));
    w.ToggleBlockContact(Index(kLina), false);
    ASSERT_TRUE(Settled("DELETE", "/api/friends/10004/block"));
    EXPECT_FALSE(w.m_chatBlocked.contains(u"p:10004"));

    w.ClearChatHistory(Index(kProjectGroup, true));
    ASSERT_TRUE(Settled("POST", "/api/messages/clear"));
    EXPECT_EQ(Bodies("POST", "/api/messages/clear")[0], u"{\"targetId\":20001,\"chatType\":\"group\"}");
    ASSERT_TRUE(PumpUntil([&] {
        const auto& c = w.m_convs[Index(kProjectGroup, true)];
        return c.messages.empty() && c.historyLoaded;
    }));
    EXPECT_TRUE(w.m_convs[Index(kProjectGroup, true)].preview.empty());
    EXPECT_TRUE(w.m_convs[Index(kProjectGroup, true)].historyLoaded);

    const std::size_t before = w.m_convs.size();
    const std::string group = std::to_string(w.m_convs[Index(kProjectGroup, true)].conversationId);
    w.DeleteGroupChat(Index(kProjectGroup, true));
    ASSERT_TRUE(PumpUntil([&] { return Index(kProjectGroup, true) < 0; }));
    EXPECT_EQ(Bodies("DELETE", "/api/messages/conversations/" + group).size(), 1u);
    EXPECT_TRUE(Bodies("POST", "/api/groups/20001/leave").empty());
    EXPECT_EQ(w.m_convs.size(), before - 1);

    // A friend: the friend first, then the chat; the contact goes too.
    w.m_contactsMode = 0;
    const std::string wang = std::to_string(w.m_convs[Index(kWangfang)].conversationId);
    w.DeleteFriendChat(Index(kWangfang));
    ASSERT_TRUE(PumpUntil([&] { return Index(kWangfang) < 0; }));
    EXPECT_EQ(Bodies("DELETE", "/api/friends/10003").size(), 1u);
    EXPECT_EQ(Bodies("DELETE", "/api/messages/conversations/" + wang).size(), 1u);
    EXPECT_FALSE(w.m_contactById.contains(kWangfang));
    EXPECT_TRUE(notices.empty());
}

TEST_F(DetailActionsTest, RefusalsPutTheFlagBackOrChangeNothing)
{
    MainWindow& w = SignInQuietly();
    const int lina = Index(kLina);
    const bool pinned = w.m_convs[lina].pinned;
    Fault(
        R"({"pathPrefix":"/api/messages/conversations/","method":"PUT","status":500,"body":{"success":false,"error":"置顶失败"}})");
    w.SetConvPinned(lina, !pinned);
    EXPECT_EQ(w.m_convs[lina].pinned, !pinned) << "moved before the reply";
    ASSERT_TRUE(PumpUntil([&] { return !notices.empty(); }));
    EXPECT_EQ(w.m_convs[Index(kLina)].pinned, pinned);
    EXPECT_EQ(notices.back(), u"置顶失败");

    Fault(
        R"({"path":"/api/friends/10004/block","status":200,"body":{"success":false,"message":"","msg":"对方已注销"}})");
    w.ToggleBlockContact(Index(kLina), true);
    ASSERT_TRUE(PumpUntil([&] { return notices.size() == 2; }));
    EXPECT_FALSE(w.m_convs[Index(kLina)].blocked);
    EXPECT_FALSE(w.m_chatBlocked.contains(u"p:10004"));
    EXPECT_EQ(notices.back(), u"对方已注销");

    Fault(R"({"path":"/api/messages/clear","drop":true})");
    const std::size_t messages = w.m_convs[Index(kLina)].messages.size();
    w.ClearChatHistory(Index(kLina));
    ASSERT_TRUE(PumpUntil([&] { return notices.size() == 3; }));
    EXPECT_EQ(w.m_convs[Index(kLina)].messages.size(), messages);
    EXPECT_EQ(notices.back().substr(0, 4), u"网络错误") << "the failed envelope's own message";
    Fault(R"({"path":"/api/messages/clear","body":{"success":false,"message":""}})");
    w.ClearChatHistory(Index(kLina));
    ASSERT_TRUE(PumpUntil([&] { return notices.size() == 4; }));
    EXPECT_EQ(notices.back(), u"操作失败，请稍后重试");

    // The friend refused: neither the friend nor the chat goes.
    Fault(
        R"({"path":"/api/friends/10004","method":"DELETE","status":403,"body":{"success":false,"message":"不可删除"}})");
    w.DeleteFriendChat(Index(kLina));
    ASSERT_TRUE(PumpUntil([&] { return notices.size() == 5; }));
    EXPECT_GE(Index(kLina), 0);
    EXPECT_TRUE(w.m_contactById.contains(kLina));
    EXPECT_EQ(notices.back(), u"不可删除");
}

TEST_F(DetailActionsTest, ASecondConfirmWhileTheFirstRunsSendsNothing)
{
    MainWindow& w = SignInQuietly();
    const std::string conv = std::to_string(w.m_convs[Index(kLiuyang)].conversationId);
    Fault(R"({"pathPrefix":"/api/messages/conversations/","method":"DELETE","delayMs":300,"body":{"success":true}})");
    const std::size_t before = w.m_convs.size();
    w.DeleteGroupChat(Index(kLiuyang));
    w.DeleteGroupChat(Index(kLiuyang));
    ASSERT_TRUE(PumpUntil([&] { return Index(kLiuyang) < 0; }));
    plat::test::PumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(Bodies("DELETE", "/api/messages/conversations/" + conv).size(), 1u);
    EXPECT_EQ(w.m_convs.size(), before - 1);
}

TEST_F(DetailActionsTest, ALateReplyFindsItsChatAfterTheListMoved)
{
    MainWindow& w = SignInQuietly();
    const int liu = Index(kLiuyang);
    ASSERT_GT(liu, 0);
    for (ConvItem* c : {&w.m_convs[liu], &w.m_convs[0]}) {
        c->messages = {UiMsg{}};
        c->messages[0].text = u"留着";
        c->historyLoaded = true;
    }
    Fault(R"({"path":"/api/messages/clear","delayMs":300,"body":{"success":true}})");
    w.ClearChatHistory(liu);
    // A reload puts another chat at that index meanwhile.
    std::swap(w.m_convs[liu], w.m_convs[0]);
    ASSERT_TRUE(PumpUntil([&] { return w.m_convs[0].messages.empty(); }));
    EXPECT_EQ(w.m_convs[0].targetId, kLiuyang);
    EXPECT_EQ(w.m_convs[liu].messages.size(), 1u) << "the chat now at the old index keeps its messages";
}

TEST_F(DetailActionsTest, AnEmptyMemberListIsAskedForOncePerOpening)
{
    MainWindow& w = SignInQuietly();
    const int group = Index(kProjectGroup, true);
    Fault(R"({"path":"/api/groups/20001/members","times":20,"body":{"success":true,"data":{"list":[]}}})");
    w.m_groupMemberCache.erase(kProjectGroup);
    const int before = Logged("GET", "/api/groups/20001/members");
    w.OpenConversation(group);
    ASSERT_TRUE(PumpUntil([&] { return Logged("GET", "/api/groups/20001/members") == before + 1; }));
    for (int s = 0; s < 60; ++s) {
        plat::VirtualTime::Advance(1s);
        plat::test::PumpUntil([] { return false; }, 5ms);
    }
    EXPECT_EQ(Logged("GET", "/api/groups/20001/members"), before + 1);
    EXPECT_NE(TextsOf(w.DetailPanel()).find(u"邀请"), std::u16string::npos);
}

}  // namespace
