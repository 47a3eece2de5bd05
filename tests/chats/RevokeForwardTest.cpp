// Revoking an own message within its time, on the test's clock, and
// forwarding a message to a friend; the requests are read back from the local
// service's log.
#include <gtest/gtest.h>

#include "common/Dialogs.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/ui/Automation.h"
#include "platform/ui/ContentDialog.h"
#include "platform/ui/ItemsControls.h"
#include "platform/ui/TextBlock.h"
#include "tests/chats/OpenChatFixture.h"
#include "tests/support/ElementTree.h"

using namespace plat::ui;
using namespace veltra::test;

namespace {

// Drives the window's revoke and forward methods directly and judges them from three sides: the
// notices shown, the messages and previews held in the window, and the requests the local service
// logged. Each revoke test first plants an own message through a helper that opens the chat and
// has the service store the same text, so the bubble carries an id the service knows. Counts taken
// before an action mark where its own requests or notices begin. Notices close themselves as soon
// as they are shown, so a test waits for their number to grow rather than for a dialog to be
// there.
class RevokeForwardTest : public OpenChatFixture {
protected:
    void SetUp() override
    {
        OpenChatFixture::SetUp();
        veltra::SetInfoDialogObserverForTesting([this](const std::shared_ptr<ContentDialog>& d) {
            m_dialogs.push_back(unbox_value_or<std::u16string>(d->Content()));
            // Closed once shown, so that the next notice can show.
            plat::DispatcherQueue::GetForCurrentThread().TryEnqueue([d] { d->Hide(); });
        });
    }
    void TearDown() override
    {
        // The observer's lambda holds `this`, so it is taken out before the fixture goes down; a
        // notice shown later would otherwise push into a destroyed vector.
        veltra::SetInfoDialogObserverForTesting({});
        OpenChatFixture::TearDown();
    }

    // The chat with 张伟 open and loaded, with one own message the service holds.
    int OpenWithOwn(UiMsg& own)
    {
        MainWindow& w = W();
        const int i = w.FindConv(kZhangwei, false);
        w.OpenConversation(i);
        EXPECT_TRUE(PumpUntil([&] { return w.m_convs[i].historyLoaded; }));
        // The service stores the message but the window gets its bubble by hand below, with the id
        // from this reply. A revoke of that id then meets a message that really exists there.
        const auto reply = m_svc->Control("POST", "/_control/send-message",
                                          R"({"fromId":10001,"targetId":10002,"content":"要撤回的话"})");
        own.serverId = veltra::JsonGetInt64Any(
            plat::JsonObject::Parse(plat::Utf8ToUtf16(reply.body)).GetNamedObject(u"data"), {u"id"});
        own.mine = true;
        own.text = u"要撤回的话";
        own.meta = u"12:00 · 已送达";
        own.createdMs = plat::SystemNowMs();
        w.m_convs[i].messages.push_back(own);
        w.RenderMessages();
        // Copied back after rendering, so the caller's copy also has anything the rendering set on
        // the held one.
        own = w.m_convs[i].messages.back();
        return i;
    }

    // Counts only revokes of `m_revokeId`, so a test must set that from its own message before it
    // asks.
    int Revokes() { return Logged("DELETE", "/api/messages/" + std::to_string(m_revokeId) + "/revoke"); }

    // Bodies of the messages posted since `since` (the count of POSTs before).
    std::vector<plat::JsonObject> Posted(int since)
    {
        // `since` indexes into this page of the log, so the page has to reach back to the test's
        // first POST: a session kept within 200 requests meets that.
        const plat::JsonObject reply =
            plat::JsonObject::Parse(m_svc->Control("GET", "/_control/requests?limit=200").body);
        std::vector<plat::JsonObject> out;
        for (const plat::JsonObject& r : veltra::ListObjects(reply))
            if (r.GetNamedString(u"method") == u"POST" && r.GetNamedString(u"path") == u"/api/messages")
                out.push_back(r.GetNamedObject(u"body", plat::JsonObject()));
        // With `since` 3 and two new posts, this returns the entries at 3 and 4. Wait for Posts()
        // to rise first: the list must hold at least `since` entries for the iterator to be valid.
        return std::vector<plat::JsonObject>(out.begin() + since, out.end());
    }
    // Counts the same method and path that Posted() filters by, which is what lets one's count
    // serve as the other's start.
    int Posts() { return Logged("POST", "/api/messages"); }

    // The text of each notice in the order shown; the tests index into it and use its size to tell
    // that another one came.
    std::vector<std::u16string> m_dialogs;
    std::int64_t m_revokeId = 0;
};

TEST_F(RevokeForwardTest, RevokingWithinTheTimeTurnsTheMessageIntoItsLine)
{
    MainWindow& w = SignInQuietly();
    UiMsg own;
    const int i = OpenWithOwn(own);
    m_revokeId = own.serverId;

    // Taken when the menu opened at 129 s, clicked at 131 s: too late, nothing sent.
    UiMsg copy = own;
    // 129 s of age plus the 2 s advanced next makes 131 s when RevokeMessage runs. The age is thus
    // taken at the click, not when the copy was made.
    copy.createdMs = plat::SystemNowMs() - 129000;
    plat::VirtualTime::Advance(std::chrono::seconds(2));
    w.RevokeMessage(copy);
    ASSERT_TRUE(PumpUntil([&] { return m_dialogs.size() == 1; }));
    EXPECT_EQ(m_dialogs[0], u"该消息已超过 2 分钟，无法撤回");
    // Not own, a system line, no id yet.
    for (auto change :
         {+[](UiMsg& m) { m.mine = false; }, +[](UiMsg& m) { m.isSystem = true; }, +[](UiMsg& m) { m.serverId = 0; }}) {
        UiMsg other = own;
        // The unary plus turns each lambda into a plain function pointer, giving the three one
        // common type, which the braced list needs.
        change(other);
        const std::size_t shown = m_dialogs.size();
        // `other` is only about two seconds old, so a refusal here comes from the one changed
        // field and not from its age.
        w.RevokeMessage(other);
        ASSERT_TRUE(PumpUntil([&] { return m_dialogs.size() == shown + 1; }));
    }
    // Someone else's message and a system line get the same text as a late one; only a message
    // without an id is told to wait.
    EXPECT_EQ(m_dialogs[1], u"该消息已超过 2 分钟，无法撤回");
    EXPECT_EQ(m_dialogs[2], u"该消息已超过 2 分钟，无法撤回");
    EXPECT_EQ(m_dialogs[3], u"消息还在发送中，请稍后再撤回");
    EXPECT_EQ(Revokes(), 0);

    // At 129 s the request goes; the success converts the message and the preview.
    copy.createdMs = plat::SystemNowMs() - 129000;
    // The age is set again from the clock as it stands after the advance. Only this copy is passed
    // in, yet the message held in the chat is the one converted.
    w.RevokeMessage(copy);
    ASSERT_TRUE(PumpUntil([&] { return w.m_convs[i].messages.back().isSystem; }));
    EXPECT_EQ(Revokes(), 1);
    EXPECT_EQ(w.m_convs[i].messages.back().text, u"你撤回了一条消息");
    EXPECT_EQ(w.m_convs[i].messages.back().serverId, own.serverId);
    EXPECT_EQ(w.m_convs[i].preview, u"你撤回了一条消息");
    // Still one row per message: the line replaces the bubble, neither adding a row nor leaving
    // one out.
    EXPECT_EQ(w.MessagePanel()->Children().Size(), w.m_convs[i].messages.size());
    // The four notices are those of the refusals above; a successful revoke shows none.
    EXPECT_EQ(m_dialogs.size(), 4u);
}

TEST_F(RevokeForwardTest, ARefusalShowsTheServicesTextAndChangesNothing)
{
    MainWindow& w = SignInQuietly();
    UiMsg own;
    const int i = OpenWithOwn(own);
    m_revokeId = own.serverId;
    // No time at all (own media before the history is read again) passes the check.
    own.createdMs = 0;
    struct Case {
        std::string body;
        std::u16string shown;
    };
    // The reply's text may come under `message`, `error` or `msg`, and the last case, with none of
    // them, gets the window's own wording. Each body has one key at most, so no order between them
    // is tested.
    const std::vector<Case> cases = {
        {R"({"success":false,"message":"超过时限"})", u"超过时限"},
        {R"({"success":false,"error":"无权撤回"})", u"无权撤回"},
        {R"({"success":false,"msg":"已撤回"})", u"已撤回"},
        {R"({"success":false})", u"撤回失败，可能已超过 2 分钟时限"},
    };
    const std::string path = "/api/messages/" + std::to_string(own.serverId) + "/revoke";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Fault(R"({"method":"DELETE","path":")" + path + R"(","status":400,"body":)" + c.body + "}");
        const std::size_t shown = m_dialogs.size();
        w.RevokeMessage(own);
        ASSERT_TRUE(PumpUntil([&] { return m_dialogs.size() == shown + 1; }));
        EXPECT_EQ(m_dialogs.back(), c.shown);
        EXPECT_FALSE(w.m_convs[i].messages.back().isSystem);
    }
    // Every one of the four tries reached the service, so the refusals came from its replies and
    // not from the local time check.
    EXPECT_EQ(Revokes(), static_cast<int>(cases.size()));
}

TEST_F(RevokeForwardTest, ARevokeConvertsEveryCopyAndMovesOnlyALastPreview)
{
    MainWindow& w = SignInQuietly();
    UiMsg own;
    const int i = OpenWithOwn(own);
    ConvItem& conv = w.m_convs[i];
    // An earlier message: the preview stays.
    const std::u16string preview = conv.preview = u"最后一条";
    // The own message was appended last, so the first one in the chat is certainly not the one the
    // preview stands for.
    const std::int64_t earlier = conv.messages.front().serverId;
    const std::vector<ConvItem> before = w.m_convs;
    w.MarkMessageRevoked(earlier, false);
    EXPECT_TRUE(w.m_convs[i].messages.front().isSystem);
    EXPECT_EQ(w.m_convs[i].preview, preview);
    // Unknown and invalid ids change nothing.
    const std::vector<ConvItem> now = w.m_convs;
    for (std::int64_t id : {std::int64_t{987654321}, std::int64_t{0}, std::int64_t{-5}}) {
        // A message not yet stored has a `serverId` of 0, so 0 must match nothing; otherwise one
        // call could convert every message still waiting for its id.
        w.MarkMessageRevoked(id, true);
        for (std::size_t c = 0; c < now.size(); ++c) {
            ASSERT_EQ(w.m_convs[c].messages.size(), now[c].messages.size());
            for (std::size_t k = 0; k < now[c].messages.size(); ++k)
                EXPECT_EQ(w.m_convs[c].messages[k].isSystem, now[c].messages[k].isSystem);
        }
    }
    // An image set loses its images; its row is rebuilt as a line.
    UiMsg set;
    set.type = u"imageset";
    set.serverId = 777001;
    // The set shares its id with its first image, 777001, and revoking that id converts the whole
    // set, the second image included.
    set.setItems = {{u"http://x/1.png", u"", 777001}, {u"http://x/2.png", u"", 777002}};
    w.m_convs[i].messages.push_back(set);
    // Rendered before the revoke, so that there is an image row to be rebuilt.
    w.RenderMessages();
    w.MarkMessageRevoked(777001, false);
    const UiMsg& line = w.m_convs[i].messages.back();
    EXPECT_TRUE(line.isSystem && line.setItems.empty() && line.type.empty());
    EXPECT_EQ(line.text, u"对方撤回了一条消息");
    EXPECT_EQ(w.m_convs[i].preview, u"对方撤回了一条消息");
    // Rows and messages share their indexes, so the last row belongs to the revoked set; the cast
    // to Border tells a line from a bubble.
    auto row = std::dynamic_pointer_cast<Border>(w.MessagePanel()->Children().GetAt(w.m_convs[i].messages.size() - 1));
    ASSERT_TRUE(row) << "a system line is a pill";
}

// ---- forwarding ------------------------------------------------------------

UiMsg Media(const std::u16string& type, const std::u16string& url)
{
    UiMsg m;
    m.type = type;
    m.mediaUrl = url;
    m.fileName = type == u"file" ? u"报告.pdf" : u"";
    // Only a voice message has a duration, which the forward must carry over as `mediaDuration`.
    // The text is the same for every type, since the tests tell media by type and URL.
    m.durationSec = type == u"voice" ? 7 : 0;
    m.text = u"[语音]";
    return m;
}

TEST_F(RevokeForwardTest, ForwardsSendByUrlOrAsPlainText)
{
    MainWindow& w = SignInQuietly();
    UiMsg voice = Media(u"voice", u"http://127.0.0.1/uploads/seed/voice-1.wav");
    int since = Posts();
    w.ForwardMessage(voice, kWangfang);
    ASSERT_TRUE(PumpUntil([&] { return Posts() == since + 1; }));
    plat::JsonObject body = Posted(since).at(0);
    EXPECT_EQ(body.GetNamedString(u"messageType"), u"voice");
    EXPECT_EQ(body.GetNamedString(u"mediaUrl"), voice.mediaUrl);
    EXPECT_EQ(body.GetNamedNumber(u"mediaDuration"), 7);
    EXPECT_EQ(body.GetNamedNumber(u"targetId"), kWangfang);
    EXPECT_EQ(body.GetNamedString(u"chatType"), u"private");

    // An image set: each uploaded image by its URL, the one not uploaded left out.
    UiMsg set;
    set.type = u"imageset";
    set.text = u"[图片]";
    set.setItems = {{u"http://h/1.png", u"", 1}, {u"", u"/tmp/2.png", 0}, {u"http://h/3.png", u"", 3}};
    since = Posts();
    w.ForwardMessage(set, kWangfang);
    // Three items, one with an empty URL, make two posts, and they keep the order of the set.
    ASSERT_TRUE(PumpUntil([&] { return Posts() == since + 2; }));
    auto images = Posted(since);
    EXPECT_EQ(images[0].GetNamedString(u"messageType"), u"image");
    EXPECT_EQ(images[0].GetNamedString(u"mediaUrl"), u"http://h/1.png");
    EXPECT_EQ(images[1].GetNamedString(u"mediaUrl"), u"http://h/3.png");

    // A reply's text goes without its quote; each forward has its own client id.
    UiMsg reply;
    reply.text = u"我同意";
    reply.replyToId = 40001;
    reply.replySenderName = u"张伟";
    reply.replyText = u"明天开会";
    since = Posts();
    // The second forward starts without waiting for the first, so the two posts are alike in all
    // but their client ids.
    w.ForwardMessage(reply, kWangfang);
    w.ForwardMessage(reply, kWangfang);
    ASSERT_TRUE(PumpUntil([&] { return Posts() == since + 2; }));
    auto texts = Posted(since);
    for (const auto& t : texts) {
        EXPECT_EQ(t.GetNamedString(u"content"), u"我同意");
        EXPECT_EQ(t.GetNamedString(u"messageType"), u"text");
        EXPECT_FALSE(t.HasKey(u"replyToId"));
        EXPECT_FALSE(t.HasKey(u"replySnapshot"));
        EXPECT_EQ(t.GetNamedString(u"clientMessageId").front(), u'{');
    }
    EXPECT_NE(texts[0].GetNamedString(u"clientMessageId"), texts[1].GetNamedString(u"clientMessageId"));
    EXPECT_TRUE(m_dialogs.empty());

    // Nothing is added locally.
    for (const ConvItem& c : w.m_convs)
        for (const UiMsg& m : c.messages) EXPECT_NE(m.text, u"我同意");

    // A refusal shows the service's text.
    Fault(R"({"method":"POST","path":"/api/messages","status":403,"body":{"success":false,"message":"对方拒收"}})");
    w.ForwardMessage(reply, kWangfang);
    ASSERT_TRUE(PumpUntil([&] { return m_dialogs.size() == 1; }));
    EXPECT_EQ(m_dialogs[0], u"对方拒收");
}

// A friend's remark "\u202Egpj.exe陈静" would read "静陈exe.jpg" in the picker.
TEST_F(RevokeForwardTest, ThePickerNamesTheFriendsWithoutDirectionControlsOrMarks)
{
    MainWindow& w = SignInQuietly();
    ASSERT_TRUE(PumpUntil([&] { return w.m_contacts.size() >= 2; }));
    // Written straight into the contacts, so the cleaning has to happen when the picker builds its
    // rows. The second name has a mark in front and one inside, and both must go.
    w.m_contacts[0].name = u"\u202Egpj.exe陈静";
    w.m_contacts[1].name = u"\u200Fpdf\u200F.exe";
    UiMsg text;
    text.text = u"转一下";
    w.ForwardMessagePicker(text);
    const auto lists = automation::FindAll<ListView>(w);
    ASSERT_EQ(lists.size(), 1u);
    std::vector<std::u16string> names;
    for (std::uint32_t i = 0; i < 2; ++i)
        for (auto* t : AllIn<TextBlock>(*as<UIElement>(lists[0]->Items().GetAt(i))))
            if (t->FontSize() == 14) names.push_back(t->Text());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"gpj.exe陈静", u"pdf.exe"}));
    veltra::CloseDialogs(w.Content());
}

TEST_F(RevokeForwardTest, ThePickerOffersTheFriendsAndSendsOnce)
{
    MainWindow& w = SignInQuietly();
    ASSERT_TRUE(PumpUntil([&] { return !w.m_contacts.empty(); }));
    const auto dialogs = [&] { return automation::FindAll<ContentDialog>(w); };

    // Media not uploaded (or failed) has nothing to forward: no picker.
    for (const UiMsg& m : {Media(u"image", u""), Media(u"file", u"")}) {
        w.ForwardMessagePicker(m);
        // No wait is needed: the picker is already in the tree when the call returns, as the check
        // after the text message below shows.
        EXPECT_TRUE(dialogs().empty());
    }
    UiMsg text;
    text.text = u"转一下";
    w.ForwardMessagePicker(text);
    ASSERT_EQ(dialogs().size(), 1u);
    auto dialog = dialogs()[0];
    EXPECT_EQ(unbox_value_or<std::u16string>(dialog->Title()), u"转发给");
    EXPECT_EQ(dialog->CloseButtonText(), u"取消");
    const auto lists = [&] { return automation::FindAll<ListView>(w); };
    ASSERT_EQ(lists().size(), 1u);
    auto list = lists()[0];
    ASSERT_EQ(list->Items().Size(), w.m_contacts.size());

    // An item without a friend id only closes.
    const int since = Posts();
    auto stray = make<StackPanel>();
    // The clicked item's Tag carries the friend's id, and 0 stands for none.
    stray->Tag(box_value(std::int64_t{0}));
    list->RaiseItemClick(box_value(stray));
    EXPECT_TRUE(PumpUntil([&] { return dialogs().empty(); }));
    // Leaves time for a wrongly sent post to reach the log before the count is compared.
    plat::test::PumpUiFor(std::chrono::milliseconds(100));
    EXPECT_EQ(Posts(), since);

    w.ForwardMessagePicker(text);
    ASSERT_EQ(dialogs().size(), 1u);
    // Looked up again, because the earlier list belonged to the picker that has closed.
    list = lists().at(0);
    list->RaiseItemClick(list->Items().GetAt(0));
    ASSERT_TRUE(PumpUntil([&] { return Posts() == since + 1; }));
    EXPECT_TRUE(PumpUntil([&] { return dialogs().empty(); }));
    EXPECT_EQ(Posted(since).at(0).GetNamedNumber(u"targetId"), w.m_contacts[0].id);

    // The picker sits over the window in the window's theme, the names in it too.
    for (bool dark : {true, false}) {
        w.ApplyTheme(dark);
        w.ForwardMessagePicker(text);
        ASSERT_EQ(dialogs().size(), 1u);
        const ElementTheme theme = dark ? ElementTheme::Dark : ElementTheme::Light;
        EXPECT_EQ(dialogs()[0]->ActualTheme(), theme);
        const auto inDialog = automation::FindAllIf(w, [&](UIElement& e) {
            auto* t = dynamic_cast<TextBlock*>(&e);
            if (!t || t->Text() != w.m_contacts[0].name) return false;
            // The same name can also stand elsewhere in the window, so only a text whose chain of
            // parents reaches the dialog counts.
            for (UIElement* up = t; up; up = up->Parent())
                if (up == dialogs()[0].get()) return true;
            return false;
        });
        ASSERT_EQ(inDialog.size(), 1u);
        EXPECT_EQ(static_cast<TextBlock&>(*inDialog[0]).ActualTheme(), theme);
        // Closed before the next theme's round, which expects exactly one dialog.
        dialogs()[0]->Hide();
        ASSERT_TRUE(PumpUntil([&] { return dialogs().empty(); }));
    }

    // No friends: nothing opens.
    w.m_contacts.clear();
    w.ForwardMessagePicker(text);
    EXPECT_TRUE(dialogs().empty());
}

}  // namespace
