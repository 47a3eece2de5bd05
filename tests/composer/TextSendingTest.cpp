// Text sending: the echo, its meta line as the answer settles it, the request
// it makes, and the chat it belongs to whatever happens to the list meanwhile.
#include "platform/ui/Automation.h"
#include "tests/composer/ComposerFixture.h"

namespace veltra::test {
namespace {

using namespace plat::ui;

class TextSendingTest : public ComposerFixture {};

TEST_F(TextSendingTest, TheMetaLineTellsHowEachSendEnded)
{
    MainWindow& w = OpenChat(kZhangwei);
    struct Case {
        const char* name;
        std::string fault;  // a control-door fault for the post, or none
        bool online;
        std::u16string status;
        int posts;
    } cases[] = {
        {"success", "", true, u" · 已送达", 1},
        {"refusal",
         R"({"method":"POST","path":"/api/messages","status":400,"body":{"success":false,"message":"不行"},"delayMs":100})",
         true, u" · 发送失败", 1},
        {"transport failure", R"({"method":"POST","path":"/api/messages","drop":true,"delayMs":100})", true,
         u" · 发送失败", 1},
        // Signed out in a chat of the service: nothing went out, so nothing reads as delivered.
        {"offline real chat", "", false, u" · 发送失败", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t posts = Posts().size();
        // Every answer is held back, so the pending line is seen however fast the service is.
        if (!c.fault.empty()) Fault(c.fault);
        else if (c.online) Fault(R"({"method":"POST","path":"/api/messages","pass":true,"delayMs":100})");
        w.m_online = c.online;
        Send(u"  你好\n第二行 \n");
        const UiMsg& echo = Messages().back();
        EXPECT_EQ(echo.text, u"你好\n第二行");
        EXPECT_TRUE(echo.mine);
        EXPECT_EQ(Status(echo), c.online ? u" · 发送中" : c.status);
        ASSERT_TRUE(PumpUntil([&] { return Status(Messages().back()) != u" · 发送中"; }));
        EXPECT_EQ(Status(Messages().back()), c.status);
        EXPECT_EQ(Messages().back().meta.size(), 5 + c.status.size());  // "hh:mm" before it
        plat::test::PumpUiFor(std::chrono::milliseconds(30));
        EXPECT_EQ(Posts().size(), posts + c.posts);
        EXPECT_EQ(w.ComposerBox()->Text(), u"");
        EXPECT_EQ(w.m_convs[w.m_activeConv].preview, u"你好\n第二行");
    }
    // The delivered one carries the service's id; the post had the text and a braced client id.
    const plat::JsonObject post = Posts().front();
    EXPECT_EQ(post.GetNamedString(u"content"), u"你好\n第二行");
    EXPECT_EQ(post.GetNamedNumber(u"receiverId"), kZhangwei);
    const std::u16string id = post.GetNamedString(u"clientMessageId");
    EXPECT_EQ(id.size(), 38u);
    EXPECT_EQ(id.front(), u'{');
    EXPECT_EQ(id.find_first_of(u"ABCDEF"), std::u16string::npos);
}

TEST_F(TextSendingTest, BlankTextSendsNothingAndEmptiesTheBox)
{
    MainWindow& w = OpenChat(kZhangwei);
    const std::size_t before = Messages().size();
    const std::size_t posts = Posts().size();
    for (const char16_t* blank : {u"", u" ", u"  \n\t \r\n"}) {
        Send(blank);
        EXPECT_EQ(Messages().size(), before) << plat::Utf16ToUtf8(blank);
        EXPECT_EQ(w.ComposerBox()->Text(), u"");
    }
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    EXPECT_EQ(Posts().size(), posts);
}

TEST_F(TextSendingTest, ADemoChatShowsDeliveredAndSendsNothing)
{
    MainWindow& w = Build();
    ASSERT_GE(w.m_activeConv, 0);
    ASSERT_LE(w.m_convs[w.m_activeConv].targetId, 0);
    Send(u"hello");
    EXPECT_EQ(Status(Messages().back()), u" · 已送达");
    EXPECT_EQ(Messages().back().text, u"hello");
}

TEST_F(TextSendingTest, TwoTextsAnsweredOutOfOrderSettleTheirOwnEchoes)
{
    OpenChat(kZhangwei);
    // The first post is answered late with an id of its own; the second at once.
    Fault(R"({"method":"POST","path":"/api/messages","status":200,"delayMs":400,)"
          R"("body":{"success":true,"data":{"id":777001}}})");
    const int posted = Logged("POST", "/api/messages");
    Send(u"第一条");
    // Each post has a connection of its own: the second goes only once the
    // first (the one held back) has arrived, or it could arrive first.
    ASSERT_TRUE(PumpUntil([&] { return Logged("POST", "/api/messages") > posted; }));
    Send(u"第二条");
    const std::size_t n = Messages().size();
    ASSERT_TRUE(PumpUntil([&] { return Status(Messages()[n - 1]) == u" · 已送达"; }));
    EXPECT_EQ(Status(Messages()[n - 2]), u" · 发送中");  // still waiting for its own answer
    const std::int64_t second = Messages()[n - 1].serverId;
    EXPECT_GT(second, 0);
    EXPECT_NE(second, 777001);
    ASSERT_TRUE(PumpUntil([&] { return Status(Messages()[n - 2]) == u" · 已送达"; }));
    EXPECT_EQ(Messages()[n - 2].serverId, 777001);
    EXPECT_EQ(Messages()[n - 1].serverId, second);
}

TEST_F(TextSendingTest, AFreshTextIsRevokedThroughItsBubblesMenu)
{
    MainWindow& w = OpenChat(kZhangwei);
    Send(u"这条发错了");
    ASSERT_TRUE(PumpUntil([&] { return Status(Messages().back()) == u" · 已送达"; }));
    const std::int64_t id = Messages().back().serverId;
    ASSERT_GT(id, 0);
    // The bubble was built before the answer: its menu still takes the answer's id.
    const auto inMessages = [&](UIElement& e) {
        for (UIElement* p = e.Parent(); p; p = p->Parent())
            if (p == w.MessagePanel().get()) return true;
        return false;
    };
    const auto texts = automation::FindAllIf(w, [&](UIElement& e) {
        auto* t = dynamic_cast<TextBlock*>(&e);
        return t && t->Text() == u"这条发错了" && inMessages(e);
    });
    ASSERT_EQ(texts.size(), 1u);
    automation::RightClick(w, *texts[0]);
    auto revoke = automation::FindByText(w, u"撤回");
    ASSERT_NE(revoke, nullptr);
    automation::Click(w, *revoke);
    ASSERT_TRUE(PumpUntil([&] { return Messages().back().isSystem; }));
    EXPECT_EQ(Messages().back().text, u"你撤回了一条消息");
    EXPECT_EQ(Logged("DELETE", "/api/messages/" + std::to_string(id) + "/revoke"), 1);
}

TEST_F(TextSendingTest, TheReplySnapshotFollowsTheQuote)
{
    using winrt::VeltraIM::implementation::ReplyState;
    MainWindow& w = OpenChat(kZhangwei);
    w.m_myName = u"演示用户";
    struct Case {
        const char* name;
        ReplyState reply;
        bool snapshot;
        std::u16string sentName;
    } cases[] = {
        {"own message quoted", {true, 5, 10001, u"我", u"原文", u"text"}, true, u"演示用户"},
        {"peer quoted", {true, 6, kZhangwei, u"张伟", u"[图片]", u"image"}, true, u"张伟"},
        {"quote without an id", {true, 0, kZhangwei, u"张伟", u"原文", u"text"}, false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.m_reply = c.reply;
        Send(u"回复");
        // The echo's quote keeps the label as shown; the bar is cleared at once.
        EXPECT_EQ(Messages().back().replySenderName, c.reply.senderLabel);
        EXPECT_EQ(Messages().back().replyToId, c.reply.messageId);
        EXPECT_FALSE(w.m_reply.active);
        ASSERT_TRUE(PumpUntil([&] { return Status(Messages().back()) != u" · 发送中"; }));
        const plat::JsonObject post = Posts().back();
        EXPECT_EQ(post.HasKey(u"replySnapshot"), c.snapshot);
        EXPECT_EQ(post.HasKey(u"replyToId"), c.snapshot);
        if (!c.snapshot) continue;
        EXPECT_EQ(post.GetNamedNumber(u"replyToId"), c.reply.messageId);
        const plat::JsonObject snap = post.GetNamedObject(u"replySnapshot");
        EXPECT_EQ(snap.GetNamedString(u"senderName"), c.sentName);
        EXPECT_EQ(snap.GetNamedString(u"content"), c.reply.preview);
        EXPECT_EQ(snap.GetNamedString(u"messageType"), c.reply.type);
    }
}

TEST_F(TextSendingTest, ShiftEnterAndAnEnterThatEndsACompositionSendNothing)
{
    MainWindow& w = OpenChat(kZhangwei);
    const std::size_t before = Messages().size();
    w.ComposerBox()->Focus(FocusState::Programmatic);
    w.ComposerBox()->Text(u"你好");
    automation::PressKey(w, VirtualKey::Enter, VirtualKeyModifiers::Shift);
    EXPECT_EQ(Messages().size(), before);
    automation::Compose(w, u"ni");
    automation::PressKey(w, VirtualKey::Enter);
    EXPECT_EQ(Messages().size(), before);
    automation::Commit(w, u"你");
    automation::PressKey(w, VirtualKey::Enter);
    ASSERT_EQ(Messages().size(), before + 1);
    EXPECT_NE(Messages().back().text.find(u"你好"), std::u16string::npos);
}

TEST_F(TextSendingTest, OnePressSendsTheTrayAndTheText)
{
    MainWindow& w = OpenChat(kZhangwei);
    const std::size_t before = Messages().size();
    w.AddTrayFile(MakeFile("周报.txt", 10), u"周报.txt", 10);
    w.RenderAttachTray();
    Send(u"附件在此");
    EXPECT_TRUE(w.m_attachments.empty());
    EXPECT_EQ(w.AttachTray()->Visibility(), Visibility::Collapsed);
    // The file's bubble comes once its size is read: before the text's echo
    // or after it, as the pool happens to answer.
    const auto file = [&]() -> const UiMsg* {
        for (std::size_t i = before; i < Messages().size(); ++i)
            if (Messages()[i].type == u"file") return &Messages()[i];
        return nullptr;
    };
    ASSERT_TRUE(PumpUntil([&] { return Messages().size() == before + 2 && file() && !file()->sending; }));
    const UiMsg& text = Messages()[&Messages()[before] == file() ? before + 1 : before];
    EXPECT_EQ(text.text, u"附件在此");
    EXPECT_EQ(Status(*file()), u" · 已送达");
    ASSERT_TRUE(PumpUntil([&] { return Posts().size() == 2; }));
}

// The chat of a waiting text leaves its place in the list (or the list), and
// the user sends a text in the chat that took that place: each answer
// settles its own echo and the first lands nowhere else.
class TextListChangeTest : public TextSendingTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TextListChangeTest, AnAnswerAfterTheListChangedLandsInNoOtherChat)
{
    const bool removed = GetParam();
    MainWindow& w = OpenChat(kZhangwei);
    const int at = w.m_activeConv;
    Fault(R"({"method":"POST","path":"/api/messages","status":200,"delayMs":300,)"
          R"("body":{"success":true,"data":{"id":888001}}})");
    Fault(R"({"method":"POST","path":"/api/messages","status":200,"delayMs":1500,)"
          R"("body":{"success":true,"data":{"id":888002}}})");
    Send(u"路上");
    MoveToEnd(at);
    if (removed) {
        w.m_convs.pop_back();
        w.m_activeConv = 0;
    }
    const std::int64_t other = w.m_convs[at].targetId;
    const bool otherGroup = w.m_convs[at].isGroup;
    Open(other, otherGroup);
    ASSERT_EQ(w.m_activeConv, at);
    Send(u"另一个聊天");

    plat::test::PumpUiFor(std::chrono::milliseconds(700));
    const UiMsg& second = w.m_convs[at].messages.back();
    EXPECT_EQ(second.text, u"另一个聊天");
    EXPECT_EQ(Status(second), u" · 发送中");
    EXPECT_EQ(second.serverId, 0);
    const int first = w.FindConv(kZhangwei, false);
    EXPECT_EQ(first >= 0, !removed);
    if (first >= 0) {
        EXPECT_EQ(Status(w.m_convs[first].messages.back()), u" · 已送达");
        EXPECT_EQ(w.m_convs[first].messages.back().serverId, 888001);
    }
    ASSERT_TRUE(PumpUntil([&] { return Status(w.m_convs[at].messages.back()) == u" · 已送达"; }));
    EXPECT_EQ(w.m_convs[at].messages.back().serverId, 888002);
}

INSTANTIATE_TEST_SUITE_P(MovedOrRemoved, TextListChangeTest, ::testing::Values(false, true));

}  // namespace
}  // namespace veltra::test
