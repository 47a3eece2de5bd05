// The chat detail actions against the local service: what each sends and
// changes, refusals that put the state back or change nothing, a second
// confirm while the first runs, a list that moves under a slow reply or an
// open confirmation, and a panel left open by a late delete.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "common/Dialogs.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ContentDialog.h"
#include "tests/chats/MessageViewFixture.h"
#include "tests/chats/OpenChatFixture.h"
#include "tests/support/ParseThreads.h"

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
    // The service unpins or pins demo's chat with 李娜, then the window
    // reloads its list: her chat moves, another takes her place.
    void MoveLinaByAReload()
    {
        MainWindow& w = W();
        const int before = Index(kLina);
        ASSERT_GE(before, 0);
        const ConvItem& lina = w.m_convs[before];
        AsDemo("PUT", "/api/messages/conversations/" + std::to_string(lina.conversationId) + "/pin",
               lina.pinned ? R"({"isPinned":false})" : R"({"isPinned":true})");
        w.LoadConversations();
        ASSERT_TRUE(PumpUntil([&] { return !w.m_convsLoading && Index(kLina) != before; }));
    }
    void AsDemo(const std::string& method, const std::string& path, const std::string& body = "{}")
    {
        const auto r = m_svc->Control(
            "POST", "/_control/as-user",
            R"({"userId":10001,"method":")" + method + R"(","path":")" + path + R"(","body":)" + body + "}");
        ASSERT_EQ(r.status, 200) << r.body;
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
    // Only the pin is refused (the open chat's read mark goes to the same
    // folder), and its reply is held until the row was seen to move: on a
    // busy machine the reply could otherwise be in before the flag is read.
    const std::string conv = std::to_string(w.m_convs[lina].conversationId);
    Fault(R"({"path":"/api/messages/conversations/)" + conv +
          R"(/pin","method":"PUT","status":500,"hold":true,"body":{"success":false,"error":"置顶失败"}})");
    w.SetConvPinned(lina, !pinned);
    EXPECT_EQ(w.m_convs[lina].pinned, !pinned) << "moved before the reply";
    ASSERT_TRUE(PumpUntil([&] {
        return !veltra::ListObjects(plat::JsonObject::Parse(m_svc->Control("GET", "/_control/held").body)).empty();
    }));
    EXPECT_EQ(w.m_convs[lina].pinned, !pinned);
    m_svc->Control("POST", "/_control/release");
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

TEST_F(DetailActionsTest, AConfirmationActsOnItsChatAfterAReloadMovedIt)
{
    MainWindow& w = SignInQuietly();
    struct Case {
        const char16_t* row;
        const char16_t* confirm;
        std::string method, path;
    } cases[] = {
        {u"清空记录", u"清空", "POST", "/api/messages/clear"},
        {u"拉黑", u"拉黑", "PUT", "/api/friends/10004/block"},
        {u"删除好友", u"删除", "DELETE", "/api/friends/10004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::Utf16ToUtf8(c.row));
        w.OpenConversation(Index(kLina));
        Tap(DetailRow(w, c.row));
        auto confirm = CardButton(w, c.confirm);
        ASSERT_NE(confirm, nullptr);
        MoveLinaByAReload();
        confirm->RaiseClick();
        ASSERT_TRUE(Settled(c.method, c.path));
        ASSERT_TRUE(PumpUntil([&] { return w.OverlayHost()->Visibility() == plat::ui::Visibility::Collapsed; }));
    }
    EXPECT_EQ(Bodies("POST", "/api/messages/clear")[0], u"{\"targetId\":10004,\"chatType\":\"private\"}");
    EXPECT_TRUE(w.m_chatBlocked.contains(u"p:10004"));
    ASSERT_TRUE(PumpUntil([&] { return Index(kLina) < 0; }));
    // Nobody else was touched.
    EXPECT_TRUE(Bodies("DELETE", "/api/friends/10002").empty());
    EXPECT_EQ(w.m_chatBlocked.size(), 1u);
    EXPECT_GE(Index(kZhangwei), 0);
    EXPECT_TRUE(notices.empty());
}

TEST_F(DetailActionsTest, TheBackgroundPickerPaintsItsChatAfterAReloadMovedIt)
{
    MainWindow& w = SignInQuietly();
    w.OpenConversation(Index(kLina));
    Tap(DetailRow(w, u"聊天背景"));
    // The tile: a Border around the swatch and its label.
    auto night = plat::ui::automation::FindAllIf(w, [](plat::ui::UIElement& e) {
        auto* tile = dynamic_cast<plat::ui::Border*>(&e);
        auto stack = tile ? std::dynamic_pointer_cast<plat::ui::StackPanel>(tile->Child()) : nullptr;
        return stack && stack->Children().Size() == 2 && TextsOf(stack->Children().GetAt(1)) == u"夜空";
    });
    ASSERT_EQ(night.size(), 1u);
    MoveLinaByAReload();
    Tap(night[0]);
    EXPECT_EQ(w.m_chatBg.size(), 1u);
    EXPECT_TRUE(w.m_chatBg.contains(u"p:10004"));
}

TEST_F(DetailActionsTest, AConfirmationWhoseChatIsGoneOrWhoseSessionEndedDoesNothing)
{
    MainWindow& w = SignInQuietly();
    w.OpenConversation(Index(kLina));
    Tap(DetailRow(w, u"删除好友"));
    auto confirm = CardButton(w, u"删除");
    ASSERT_NE(confirm, nullptr);
    // The service drops her chat; the reload takes it out of the list.
    AsDemo("DELETE", "/api/messages/conversations/" + std::to_string(w.m_convs[Index(kLina)].conversationId));
    w.LoadConversations();
    ASSERT_TRUE(PumpUntil([&] { return !w.m_convsLoading && Index(kLina) < 0; }));
    confirm->RaiseClick();
    EXPECT_EQ(w.OverlayHost()->Visibility(), plat::ui::Visibility::Collapsed) << "the card closes";

    // A card of an ended session: its chat is still listed, and nothing happens to it.
    w.OpenConversation(Index(kWangfang));
    Tap(DetailRow(w, u"拉黑"));
    auto block = CardButton(w, u"拉黑");
    ASSERT_NE(block, nullptr);
    ++w.m_session;
    block->RaiseClick();
    plat::test::PumpUntil([] { return false; }, 200ms);
    EXPECT_FALSE(w.m_convs[Index(kWangfang)].blocked);
    for (const char* path : {"/api/friends/10004", "/api/friends/10002", "/api/friends/10003/block"}) {
        EXPECT_TRUE(Bodies("DELETE", path).empty()) << path;
        EXPECT_TRUE(Bodies("PUT", path).empty()) << path;
    }
}

TEST_F(DetailActionsTest, APanelLeftOpenByALateDeleteActsOnTheChatItShows)
{
    MainWindow& w = SignInQuietly();
    // 张伟's deletion is answered late; meanwhile the user opens 王芳, after him in the list.
    Fault(R"({"path":"/api/friends/10002","method":"DELETE","delayMs":300,"pass":true})");
    ASSERT_LT(Index(kZhangwei), Index(kWangfang));
    w.DeleteFriendChat(Index(kZhangwei));
    w.OpenConversation(Index(kWangfang));
    ASSERT_TRUE(PumpUntil([&] { return Index(kZhangwei) < 0; }));
    ASSERT_EQ(w.m_activeConv, Index(kWangfang)) << "王芳 stays open";

    // The panel drawn for 王芳 acts on 王芳, not on the chat now at her old place.
    auto toggles = plat::ui::automation::FindAll<plat::ui::ToggleSwitch>(w);
    ASSERT_EQ(toggles.size(), 2u);
    const bool pinned = w.m_convs[Index(kWangfang)].pinned;
    toggles[0]->IsOn(!pinned);
    EXPECT_EQ(w.m_convs[Index(kWangfang)].pinned, !pinned);
    Tap(DetailRow(w, u"拉黑"));
    EXPECT_NE(TextsOf(w.OverlayHost()).find(u"王芳"), std::u16string::npos)
        << plat::Utf16ToUtf8(TextsOf(w.OverlayHost()));
    auto confirm = CardButton(w, u"拉黑");
    ASSERT_NE(confirm, nullptr);
    confirm->RaiseClick();
    ASSERT_TRUE(Settled("PUT", "/api/friends/10003/block"));
    EXPECT_TRUE(w.m_convs[Index(kWangfang)].blocked);
    EXPECT_EQ(w.m_chatBlocked.size(), 1u);
}

TEST_F(DetailActionsTest, DeletingAGroupChatLeavesTheGroupUnlessTheServiceRefuses)
{
    MainWindow& w = SignInQuietly();
    // A member: the group is left, then the chat goes.
    const std::string badminton = std::to_string(w.m_convs[Index(kBadmintonGroup, true)].conversationId);
    w.OpenConversation(Index(kBadmintonGroup, true));
    Tap(DetailRow(w, u"删除并退出"));
    auto leave = CardButton(w, u"删除");
    ASSERT_NE(leave, nullptr);
    leave->RaiseClick();
    ASSERT_TRUE(PumpUntil([&] { return Index(kBadmintonGroup, true) < 0; }));
    EXPECT_EQ(Bodies("POST", "/api/groups/20002/leave").size(), 1u);
    EXPECT_EQ(Bodies("DELETE", "/api/messages/conversations/" + badminton).size(), 1u);

    // The owner: the service refuses to let them leave, and nothing is deleted.
    const std::string project = std::to_string(w.m_convs[Index(kProjectGroup, true)].conversationId);
    w.OpenConversation(Index(kProjectGroup, true));
    Tap(DetailRow(w, u"删除并退出"));
    auto refused = CardButton(w, u"删除");
    ASSERT_NE(refused, nullptr);
    refused->RaiseClick();
    ASSERT_TRUE(PumpUntil([&] { return !notices.empty(); }));
    EXPECT_EQ(notices.back(), u"群主不能退出群聊，请先解散群聊");
    EXPECT_EQ(Bodies("POST", "/api/groups/20001/leave").size(), 1u);
    EXPECT_TRUE(Bodies("DELETE", "/api/messages/conversations/" + project).empty());
    EXPECT_GE(Index(kProjectGroup, true), 0);
    EXPECT_EQ(w.OverlayHost()->Visibility(), plat::ui::Visibility::Collapsed);
}

// An action of two requests whose session ends between them: the second never
// goes out under the next account's token.
TEST_F(DetailActionsTest, AnActionWhoseSessionEndsBetweenItsRequestsSendsNoMore)
{
    struct Case {
        const char* name;
        std::string slow;  // a fault that answers the first request late
        void (*start)(MainWindow&);
        std::string method, next;  // the request (by path prefix) that must not follow
        int firstOfKind;           // how many of them the first request itself makes
    };
    const Case cases[] = {
        {"a friend and the chat", R"({"path":"/api/friends/10002","method":"DELETE","delayMs":400,"pass":true})",
         [](MainWindow& w) { w.DeleteFriendChat(w.FindConv(kZhangwei, false)); }, "DELETE",
         "/api/messages/conversations/", 0},
        {"leaving a group and its chat", R"({"path":"/api/groups/20002/leave","delayMs":400,"pass":true})",
         [](MainWindow& w) { w.DeleteGroupChat(w.FindConv(kBadmintonGroup, true)); }, "DELETE",
         "/api/messages/conversations/", 0},
        {"forwarding a set picture by picture", R"({"path":"/api/messages","method":"POST","delayMs":400,"pass":true})",
         [](MainWindow& w) {
             UiMsg set;
             set.type = u"imageset";
             for (const char16_t* url : {u"/uploads/a.png", u"/uploads/b.png", u"/uploads/c.png"}) {
                 winrt::VeltraIM::implementation::ImageSetItem item;
                 item.url = url;
                 set.setItems.push_back(item);
             }
             w.ForwardMessage(set, kLina);
         },
         "POST", "/api/messages", 1},
    };
    MainWindow& w = SignInQuietly();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) {
            // demo again, for the next case.
            w.OnLogoutClick(nullptr, {});
            SignIn();
        }
        const auto sent = [&] {
            const plat::JsonObject reply =
                plat::JsonObject::Parse(m_svc->Control("GET", "/_control/requests?limit=200").body);
            int n = 0;
            for (const plat::JsonObject& r : veltra::ListObjects(reply))
                n += r.GetNamedString(u"method") == plat::Utf8ToUtf16(c.method) &&
                     r.GetNamedString(u"path").starts_with(plat::Utf8ToUtf16(c.next));
            return n;
        };
        const int before = sent();
        Fault(c.slow);
        c.start(w);
        // A forced sign-out, then the next account signs in while the reply is slow.
        w.OnLogoutClick(nullptr, {});
        w.AccountBox()->Text(u"wangfang");
        w.PasswordField()->Password(u"demo123");
        w.LoginButton()->RaiseClick();
        ASSERT_TRUE(PumpUntil([&] { return SignedInAndLoaded(w) && w.m_myName == u"王芳"; }));
        plat::test::PumpUntil([] { return false; }, 800ms);
        EXPECT_EQ(sent(), before + c.firstOfKind);
    }
}

// Pin and mute of a chat whose service id is still to be learnt: the service
// signs demo out and wangfang signs in while the list that gives the id is
// held back. Nothing is sent for his chat under her sign-in, and she hears
// nothing of it.
TEST_F(DetailActionsTest, APinOrMuteWaitingForItsChatsIdEndsWithItsSignIn)
{
    struct Case {
        const char* name;
        void (*act)(MainWindow&, int);
        const char16_t* path;  // how the request that must not go ends
    };
    const Case cases[] = {
        {"聊天置顶", [](MainWindow& w, int at) { w.SetConvPinned(at, !w.m_convs[at].pinned); }, u"/pin"},
        {"消息免打扰", [](MainWindow& w, int at) { w.SetConvMuted(at, !w.m_convs[at].muted); }, u"/mute"},
    };
    MainWindow& w = SignInQuietly();
    const auto log = [&] {
        return veltra::ListObjects(plat::JsonObject::Parse(m_svc->Control("GET", "/_control/requests?limit=200").body));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) {
            w.OnLogoutClick(nullptr, {});
            SignIn();
        }
        const int lina = Index(kLina);
        ASSERT_GE(lina, 0);
        w.m_convs[lina].conversationId = 0;
        notices.clear();
        Fault(R"({"method":"GET","path":"/api/messages/conversations","pass":true,"hold":true})");
        c.act(w, lina);
        double held = 0;
        ASSERT_TRUE(PumpUntil([&] {
            const auto list = veltra::ListObjects(plat::JsonObject::Parse(m_svc->Control("GET", "/_control/held").body));
            if (!list.empty()) held = list[0].GetNamedNumber(u"seq", 0);
            return held > 0;
        }));
        m_svc->Control("POST", "/_control/tokens/expire", R"({"userId":10001,"refresh":true})");
        w.OnLogoutClick(nullptr, {});
        w.AccountBox()->Text(u"wangfang");
        w.PasswordField()->Password(u"demo123");
        w.LoginButton()->RaiseClick();
        ASSERT_TRUE(PumpUntil([&] { return SignedInAndLoaded(w) && w.m_myName == u"王芳"; }));

        m_svc->Control("POST", "/_control/release");
        ASSERT_TRUE(PumpUntil([&] {
            for (const plat::JsonObject& r : log())
                if (r.GetNamedNumber(u"seq", 0) == held) return r.HasKey(u"status");
            return false;
        }));
        const auto sentForIt = [&] {
            int n = 0;
            for (const plat::JsonObject& r : log())
                n += r.GetNamedNumber(u"seq", 0) > held && r.GetNamedString(u"method") == u"PUT" &&
                     r.GetNamedString(u"path").ends_with(c.path);
            return n;
        };
        // What would follow the reply comes within a few turns of the loop.
        plat::test::PumpUntil([&] { return !notices.empty() || sentForIt() > 0; }, 1s);
        EXPECT_EQ(sentForIt(), 0);
        EXPECT_TRUE(notices.empty()) << plat::Utf16ToUtf8(notices.empty() ? u"" : notices[0]);
    }
}

namespace {

// Holds the next conversation list read off the UI thread until Open(), or
// until it goes; later reads pass.
class ListReadGate {
public:
    ListReadGate()
    {
        veltra::SetParseObserverForTesting([state = m_state](veltra::ParseSite site) {
            if (site != veltra::ParseSite::ConversationList) return;
            std::unique_lock lock(state->mutex);
            if (!std::exchange(state->armed, false)) return;
            state->reached = true;
            state->changed.wait(lock, [&] { return state->open; });
        });
    }
    ~ListReadGate()
    {
        Open();
        veltra::SetParseObserverForTesting({});
    }
    ListReadGate(const ListReadGate&) = delete;
    ListReadGate& operator=(const ListReadGate&) = delete;
    bool Reached() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->reached;
    }
    void Open()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->open = true;
        m_state->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool armed = true, reached = false, open = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace

// A pin waiting for its chat's id: demo signs out and wangfang signs in while
// the service's list that gives it is read on the pool. The id is demo's: her
// own chat with the same peer, started here, does not take it, and nothing
// is sent for either.
TEST_F(DetailActionsTest, AChatsIdReadAfterItsSignInEndedGoesToNoChat)
{
    MainWindow& w = SignInQuietly();
    const int lina = Index(kLina);
    ASSERT_GE(lina, 0);
    w.m_convs[lina].conversationId = 0;
    ListReadGate gate;
    w.SetConvPinned(lina, true);
    ASSERT_TRUE(PumpUntil([&] { return gate.Reached(); }));

    w.OnLogoutClick(nullptr, {});
    w.AccountBox()->Text(u"wangfang");
    w.PasswordField()->Password(u"demo123");
    w.LoginButton()->RaiseClick();
    ASSERT_TRUE(PumpUntil([&] { return SignedInAndLoaded(w) && w.m_myName == u"王芳"; }));
    ASSERT_LT(Index(kLina), 0) << "wangfang has no chat with 李娜 yet";
    w.OpenOrCreateChat(kLina, u"李娜", u"", false, u"", u"");
    const double before = [&] {
        const auto log = veltra::ListObjects(
            plat::JsonObject::Parse(m_svc->Control("GET", "/_control/requests?limit=200").body));
        return log.empty() ? 0.0 : log.back().GetNamedNumber(u"seq", 0);
    }();

    gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return w.m_convFlagsSending == 0; }));
    EXPECT_EQ(w.m_convs[Index(kLina)].conversationId, 0);
    for (const plat::JsonObject& r :
         veltra::ListObjects(plat::JsonObject::Parse(m_svc->Control("GET", "/_control/requests?limit=200").body)))
        // Reads of the new sign-in's own chats may go out meanwhile; no pin may.
        EXPECT_FALSE(r.GetNamedNumber(u"seq", 0) > before && r.GetNamedString(u"method") == u"PUT" &&
                     r.GetNamedString(u"path").ends_with(u"/pin"))
            << plat::Utf16ToUtf8(r.Stringify());
}

// A chat started here (from the contacts, say) learns its service id from the
// send's reply or, failing that, from the service's list; what cannot be sent
// is never shown as done.
TEST_F(DetailActionsTest, AChatStartedHereLearnsItsIdAndActsOnTheService)
{
    constexpr std::int64_t kChenjing = 10006;
    MainWindow& w = SignInQuietly();
    ASSERT_LT(Index(kChenjing), 0) << "陈静 has no chat yet";
    w.OpenOrCreateChat(kChenjing, u"陈静", u"", false, u"", u"");

    // Nothing on the service yet: the pin goes back and says so, nothing is sent.
    w.SetConvPinned(Index(kChenjing), true);
    ASSERT_TRUE(PumpUntil([&] { return !notices.empty(); }));
    EXPECT_FALSE(w.m_convs[Index(kChenjing)].pinned);
    EXPECT_EQ(notices.back(), u"操作失败，请稍后重试");

    // The first message: its reply names the chat.
    w.ComposerBox()->Text(u"你好");
    w.DoSendMessage();
    ASSERT_TRUE(PumpUntil([&] { return w.m_convs[Index(kChenjing)].conversationId > 0; }));
    const std::string conv = std::to_string(w.m_convs[Index(kChenjing)].conversationId);
    w.SetConvPinned(Index(kChenjing), true);
    ASSERT_TRUE(Settled("PUT", "/api/messages/conversations/" + conv + "/pin"));
    EXPECT_TRUE(w.m_convs[Index(kChenjing)].pinned);

    // A reply without the id: the service's list gives it, read off the UI thread.
    {
        ParseThreads reads;
        w.m_convs[Index(kChenjing)].conversationId = 0;
        w.SetConvMuted(Index(kChenjing), true);
        ASSERT_TRUE(Settled("PUT", "/api/messages/conversations/" + conv + "/mute"));
        EXPECT_EQ(std::to_string(w.m_convs[Index(kChenjing)].conversationId), conv);
        EXPECT_EQ(reads.Reads(veltra::ParseSite::ConversationList), 1);
        EXPECT_EQ(reads.ReadsOnThisThread(veltra::ParseSite::ConversationList), 0);
    }

    // Deleting the friend deletes the chat on the service too.
    w.m_convs[Index(kChenjing)].conversationId = 0;
    w.DeleteFriendChat(Index(kChenjing));
    ASSERT_TRUE(PumpUntil([&] { return Index(kChenjing) < 0; }));
    EXPECT_EQ(Bodies("DELETE", "/api/friends/10006").size(), 1u);
    EXPECT_EQ(Bodies("DELETE", "/api/messages/conversations/" + conv).size(), 1u);
    EXPECT_EQ(notices.size(), 1u);
}

// The group chat's "群聊 · N 位成员" follows its member list, as "成员 · N" does,
// after an invitation and after a removal.
TEST_F(DetailActionsTest, TheGroupChatsCountFollowsInvitationsAndRemovals)
{
    MainWindow& w = SignInQuietly();
    w.OpenConversation(Index(kProjectGroup, true));
    ASSERT_TRUE(PumpUntil([&] { return w.m_groupMemberCache.contains(kProjectGroup); }));
    struct Case {
        const char* name;
        void (*act)(MainWindow&);
        std::size_t members;
    };
    const Case cases[] = {
        {"invited", [](MainWindow& w) { w.DoInviteMembers(kProjectGroup, {10006}); }, 6},
        {"removed", [](MainWindow& w) { w.DoRemoveGroupMember(kProjectGroup, 10006); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act(w);
        ASSERT_TRUE(PumpUntil([&] { return w.m_groupMemberCache[kProjectGroup].size() == c.members; }));
        const std::u16string n = plat::Int64ToText(static_cast<std::int64_t>(c.members));
        EXPECT_EQ(w.m_convs[Index(kProjectGroup, true)].memberCount, static_cast<std::int32_t>(c.members));
        const std::u16string texts = TextsOf(w.DetailPanel());
        EXPECT_NE(texts.find(u"群聊 · " + n + u" 位成员"), std::u16string::npos) << plat::Utf16ToUtf8(texts);
        EXPECT_NE(texts.find(u"· " + n), std::u16string::npos);
    }
}
