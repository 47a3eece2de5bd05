// Replies: what BeginReply keeps of each kind of message and how the bar shows
// it, the sender's label, and the quote card's live lookup, fallbacks and tap.
#include <gtest/gtest.h>

#include "common/KeptText.h"
#include "platform/ui/Grid.h"
#include "platform/ui/TextBlock.h"
#include "tests/chats/MessageViewFixture.h"

using namespace plat::ui;
using namespace veltra::test;

namespace {

// The fixed ids matter to the tests: 31 is the messageId expected after BeginReply, and 10002 is
// the target of the private chats opened below. Tests that need another id or sender overwrite it
// afterwards.
UiMsg Msg(const std::u16string& type, const std::u16string& text, const std::u16string& fileName = u"")
{
    UiMsg m;
    m.type = type;
    m.text = text;
    m.fileName = fileName;
    m.serverId = 31;
    m.senderId = 10002;
    return m;
}

// The quote card's line: name, separator and preview runs joined.
std::u16string CardLine(const std::shared_ptr<UIElement>& card)
{
    // Follows the card's layout: a Border holding a Grid whose second child is the text line. A
    // change to that layout in MakeQuoteCard has to be matched here.
    auto grid = std::dynamic_pointer_cast<Grid>(std::dynamic_pointer_cast<Border>(card)->Child());
    auto line = std::dynamic_pointer_cast<TextBlock>(grid->Children().GetAt(1));
    std::u16string out;
    for (std::size_t i = 0; i < line->Inlines().Size(); ++i)
        out += std::dynamic_pointer_cast<Run>(line->Inlines().GetAt(i))->Text();
    return out;
}

using RepliesTest = MessageViewFixture;

// The cases run on one window with no ClearReply between them, so each BeginReply must fully
// replace the reply before it.
TEST_F(RepliesTest, BeginReplyKeepsAPreviewByType)
{
    const std::u16string longText(200, u'字');
    // 79 units, then an emoji whose two units straddle the cut at 80.
    const std::u16string emojiAcross = std::u16string(79, u'a') + u"\U0001F600" + u"尾";
    struct Case {
        UiMsg msg;
        std::u16string preview;
        std::u16string type;
    };
    // Media types give a bracketed label, and a file without a name gets no trailing space. An
    // image set keeps its own text, an empty type is recorded as text, and line breaks survive.
    // Text is cut at 80 units, but never inside a surrogate pair: 79 letters plus a two-unit emoji
    // make 81, so the whole emoji goes and 79 units remain.
    const Case cases[] = {
        {Msg(u"image", u""), u"[图片]", u"image"},
        {Msg(u"file", u"", u"a.pdf"), u"[文件] a.pdf", u"file"},
        {Msg(u"file", u""), u"[文件]", u"file"},
        {Msg(u"voice", u""), u"[语音]", u"voice"},
        {Msg(u"video", u""), u"[视频]", u"video"},
        {Msg(u"imageset", u"三张"), u"三张", u"imageset"},
        {Msg(u"", u"第一行\n第二行"), u"第一行\n第二行", u"text"},
        {Msg(u"text", longText), longText.substr(0, 80), u"text"},
        {Msg(u"text", emojiAcross), std::u16string(79, u'a'), u"text"},
    };
    MainWindow& w = OpenWith({Chat(10002, false, {})});
    for (const Case& c : cases) {
        w.BeginReply(c.msg);
        EXPECT_EQ(w.m_reply.preview, c.preview);
        EXPECT_EQ(w.m_reply.type, c.type);
        EXPECT_EQ(w.m_reply.messageId, 31);
    }
    // The last case leaves the bar showing; clearing must drop its content as well as collapse it.
    EXPECT_EQ(w.ReplyBar()->Visibility(), Visibility::Visible);
    w.ClearReply();
    EXPECT_FALSE(w.m_reply.active);
    EXPECT_EQ(w.ReplyBar()->Visibility(), Visibility::Collapsed);
    EXPECT_EQ(w.ReplyBar()->Child(), nullptr);
}

// Walks the label's fallbacks in a group: own message, cached member name, the name on the
// message, then the bare user id. Each BeginReply works the label out afresh, so the steps can
// share one window.
TEST_F(RepliesTest, SenderLabelAndBar)
{
    UiMsg mine = Msg(u"text", u"");
    mine.mine = true;
    UiMsg member = Msg(u"text", u"在吗");
    member.senderId = 10003;
    UiMsg stranger = member;
    stranger.senderId = 10099;
    MainWindow& w = OpenWith({Chat(20001, true, {})});
    // Only 10003 is put in the group's member cache; 10099 stays absent so that the stranger
    // reaches the later fallbacks.
    w.m_groupMemberCache[20001] = {{}};
    w.m_groupMemberCache[20001][0].userId = 10003;
    w.m_groupMemberCache[20001][0].name = u"王芳";

    w.BeginReply(mine);
    EXPECT_EQ(w.m_reply.senderLabel, u"我");
    EXPECT_EQ(TextsOf(w.ReplyBar()->Child()), u"回复 自己|(空消息)");
    w.BeginReply(member);
    EXPECT_EQ(w.m_reply.senderLabel, u"王芳");  // the member, not the group
    // One the members lack is named by the record, never as the group.
    w.BeginReply(stranger);
    EXPECT_EQ(w.m_reply.senderLabel, u"用户#10099");
    EXPECT_EQ(TextsOf(w.ReplyBar()->Child()), u"回复 用户#10099|在吗");
    stranger.senderName = u"孙悦";
    w.BeginReply(stranger);
    EXPECT_EQ(w.m_reply.senderLabel, u"孙悦");
    // With no conversation open the label is the generic one, even though the message still
    // carries a sender name.
    w.m_activeConv = -1;
    w.BeginReply(stranger);
    EXPECT_EQ(w.m_reply.senderLabel, u"对方");
}

// A quoted message found in the open chat supplies both name and text, overriding the snapshot
// stored in the quoting message.
TEST_F(RepliesTest, QuoteCardPrefersTheLoadedMessage)
{
    UiMsg quoted = Msg(u"text", u"现在的文字");
    quoted.mine = true;
    quoted.serverId = 77;
    UiMsg quoting;
    quoting.replyToId = 77;
    quoting.replySenderName = u"张伟";
    quoting.replyText = u"当时的文字";
    quoting.replyType = u"text";
    // No loaded message has id 78, so the card is built from the snapshot: the type adds the file
    // label, and the missing sender name becomes 原消息.
    UiMsg unloaded;
    unloaded.replyToId = 78;
    unloaded.replyType = u"file";
    unloaded.replyText = u"b.docx";
    // Has neither an id to look up nor any text, which leads to the placeholder for both name and
    // preview.
    UiMsg snapshotOnly;
    snapshotOnly.replyType = u"text";
    MainWindow& w = OpenWith({Chat(10002, false, {quoted})});

    EXPECT_EQ(CardLine(w.MakeQuoteCard(quoting)), u"我  ·  现在的文字");
    EXPECT_EQ(CardLine(w.MakeQuoteCard(unloaded)), u"原消息  ·  [文件] b.docx");
    EXPECT_EQ(CardLine(w.MakeQuoteCard(snapshotOnly)), u"原消息  ·  [消息]");
    // Without an active conversation there is nowhere to look up 77, so the same quoting message
    // now shows its snapshot.
    w.m_activeConv = -1;
    EXPECT_EQ(CardLine(w.MakeQuoteCard(quoting)), u"张伟  ·  当时的文字");
}

// The card shows two lines: a quoted long text lays out only its start.
TEST_F(RepliesTest, QuoteCardOfALongTextTakesItsStart)
{
    const std::u16string longText(500'000, u'x');
    UiMsg quoted = Msg(u"text", longText);
    quoted.serverId = 77;
    UiMsg quoting;
    quoting.replyToId = 77;
    quoting.replyType = u"text";
    MainWindow& w = OpenWith({Chat(10002, false, {quoted})});
    const std::u16string line = CardLine(w.MakeQuoteCard(quoting));
    // The extra 32 units leave room for the name and separator around the preview. The check after
    // it keeps the limit from being met by an empty or far too short line.
    EXPECT_LE(line.size(), veltra::kPreviewUnits + 32);
    EXPECT_NE(line.find(longText.substr(0, 100)), std::u16string::npos);
}

// The tap is raised straight on the card's input object, so no pointer routing is involved. The
// handler must mark it handled, and since message 77 is already loaded no jump stays in progress.
TEST_F(RepliesTest, QuoteCardTapStartsTheJumpAndStops)
{
    UiMsg quoted = Msg(u"text", u"原话");
    quoted.serverId = 77;
    UiMsg quoting = Msg(u"text", u"回话");
    quoting.serverId = 78;
    quoting.replyToId = 77;
    MainWindow& w = OpenWith({Chat(10002, false, {quoted, quoting})});
    auto card = w.MakeQuoteCard(quoting);
    GestureRoutedEventArgs args(Point{1, 1});
    args.SetOriginalSource(card);
    card->InputIfAny()->Tapped.Raise(card, args);
    EXPECT_TRUE(args.Handled());
    EXPECT_FALSE(w.m_jumping);  // loaded: shown at once, nothing fetched
    // With no replyToId there is nothing to jump to, so the card gets no input object at all.
    UiMsg plain;
    plain.replySenderName = u"张伟";
    EXPECT_EQ(w.MakeQuoteCard(plain)->InputIfAny(), nullptr);
}

}  // namespace
