// Opening a chat against the local service: what it shows, what it resets and
// which requests it starts (the service's request log is the witness), and
// finding or making a chat from another page.
#include <gtest/gtest.h>

#include "common/Format.h"
#include "notify/Notif.h"
#include "tests/chats/OpenChatFixture.h"

using namespace plat::ui;
using namespace veltra::test;

namespace {

// Drives a signed-in main window through opening chats and compares what it then holds and shows
// with the requests the service recorded. The tests write state straight into the window's chat
// list, call OpenConversation or OpenOrCreateChat, and read the interface back through small
// helpers. What the call changes at once is checked right after it; what depends on a reply is
// checked after pumping the UI loop until a flag or cache entry appears. Where a request must not
// go out, the loop is pumped a little longer first, so that a late one would still be counted.
bool Visible(const std::shared_ptr<UIElement>& e)
{
    return e->Visibility() == Visibility::Visible;
}

// The row's time and, with unread messages, its badge.
std::uint32_t RightColumnSize(const std::shared_ptr<Border>& row)
{
    // Tied to the row's layout: a Border around a Grid whose third child is the right-hand
    // StackPanel. A row built differently needs this helper changed with it.
    auto grid = std::dynamic_pointer_cast<Grid>(row->Child());
    return std::dynamic_pointer_cast<StackPanel>(grid->Children().GetAt(2))->Children().Size();
}

Color FillOf(const std::shared_ptr<Shape>& shape)
{
    return std::dynamic_pointer_cast<SolidColorBrush>(shape->Fill())->Color();
}

using ConvOpeningTest = OpenChatFixture;

}  // namespace

TEST_F(ConvOpeningTest, OpeningClearsTheUnreadAndSendsOneReadMark)
{
    MainWindow& w = SignInQuietly();
    struct Case {
        std::int64_t conversationId;
        int marks;
    };
    // Id 5 gives one read mark. Id 0, a chat the service has not numbered yet, has nothing to
    // mark, yet its unread is still cleared on screen.
    for (const Case c : {Case{5, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.conversationId);
        // Both passes count the same path, and the second expects 0, so the first pass's mark has
        // to be wiped here.
        m_svc->Control("POST", "/_control/counts/reset");
        const int i = Unloaded();
        w.m_convs[i].unread = 3;
        w.m_convs[i].conversationId = c.conversationId;
        // The fields were set behind the window's back, so the row and the total are redrawn by
        // hand. The total read below then includes these 3 unread: a badge of 8 must become 5.
        w.RenderConvList();
        w.UpdateUnreadBadge();
        const int total = veltra::Notif::Instance().Badge();
        ASSERT_EQ(RightColumnSize(w.m_convRows[i]), 2u);

        w.OpenConversation(i);
        EXPECT_EQ(w.m_activeConv, i);
        EXPECT_EQ(w.m_convs[i].unread, 0);
        EXPECT_EQ(RightColumnSize(w.m_convRows[i]), 1u);
        EXPECT_EQ(veltra::Notif::Instance().Badge(), total - 3);
        ASSERT_TRUE(PumpUntil([&] { return w.m_convs[i].historyLoaded; }));
        // Loaded history does not prove that the requests are over; this leaves time for a second
        // read mark to show up.
        plat::test::PumpUiFor(std::chrono::milliseconds(50));
        EXPECT_EQ(Count("/api/messages/conversations/5/read"), c.marks);
        EXPECT_EQ(Logged("PUT", "/api/messages/conversations/0/read"), 0);
    }
}

TEST_F(ConvOpeningTest, OpeningFillsTheHeaderAndDropsTheDraftOfTheChatLeft)
{
    MainWindow& w = SignInQuietly();
    const int i = Unloaded();
    // A long title is never shortened in the placeholder.
    std::u16string title;
    // Seven characters forty times make 280 UTF-16 units, long enough for the header to cut the
    // title.
    for (int k = 0; k < 40; ++k) title += u"很长的会话名称";
    w.m_convs[i].title = title;
    w.m_convs[i].online = true;
    // From here to the open, everything it should reset is put in the opposite state: a reply, an
    // attachment, merging off, both panels hidden. Otherwise the checks could pass on defaults.
    w.m_reply.active = true;
    w.m_reply.messageId = 7;
    w.ReplyBar()->Visibility(Visibility::Visible);
    w.m_attachments.push_back({true, u"/tmp/a.png", u"a.png", 10});
    w.m_mergeImages = false;
    w.AttachTrayPanel()->Children().Append(make<Border>());
    w.AttachTray()->Visibility(Visibility::Visible);
    w.ChatArea()->Visibility(Visibility::Collapsed);
    w.DetailPanelScroll()->Visibility(Visibility::Collapsed);

    w.OpenConversation(i);
    EXPECT_EQ(w.ComposerBox()->PlaceholderText(), u"发送消息给 " + title + u"（可粘贴或拖入图片/文件）");
    // The header shows the title's start, "…" after it; the placeholder keeps it whole.
    EXPECT_EQ(w.ChatTitleText()->Text(), title.substr(0, veltra::kLineUnits) + u"…");
    EXPECT_EQ(w.ChatStatusText()->Text(), u"在线");
    EXPECT_EQ(FillOf(w.ChatOnlineDot()), (Color{255, 16, 185, 129}));
    EXPECT_TRUE(Visible(w.ChatArea()));
    EXPECT_TRUE(Visible(w.DetailPanelScroll()));
    EXPECT_FALSE(w.m_reply.active);
    EXPECT_EQ(w.m_reply.messageId, 0);
    EXPECT_FALSE(Visible(w.ReplyBar()));
    EXPECT_TRUE(w.m_attachments.empty());
    EXPECT_TRUE(w.m_mergeImages);
    EXPECT_EQ(w.AttachTrayPanel()->Children().Size(), 0u);
    EXPECT_FALSE(Visible(w.AttachTray()));

    w.m_convs[i].online = false;
    // The same chat is opened while already active: the header must still be filled again from the
    // changed item.
    w.OpenConversation(i);
    EXPECT_EQ(w.ChatStatusText()->Text(), u"离线");
    EXPECT_EQ(FillOf(w.ChatOnlineDot()), (Color{255, 176, 176, 176}));

    // A peer's direction override cannot turn the rest of the hint around.
    w.m_convs[i].title = u"\u202Eexe.txt\u2066群";
    w.OpenConversation(i);
    EXPECT_EQ(w.ComposerBox()->PlaceholderText(), u"发送消息给 exe.txt群（可粘贴或拖入图片/文件）");
}

TEST_F(ConvOpeningTest, AnIndexOutsideTheListChangesNothing)
{
    MainWindow& w = SignInQuietly();
    const int active = w.m_activeConv;
    const std::u16string title = w.ChatTitleText()->Text();
    // A successful open clears the reply, so its survival shows that the index is rejected before
    // any reset.
    w.m_reply.active = true;
    // The nearest bad values on either side: with 6 chats the valid indexes are 0 to 5, and -1 and
    // 6 are tried.
    for (int index : {-1, static_cast<int>(w.m_convs.size())}) {
        w.OpenConversation(index);
        EXPECT_EQ(w.m_activeConv, active) << index;
        EXPECT_EQ(w.ChatTitleText()->Text(), title) << index;
        EXPECT_TRUE(w.m_reply.active) << index;
    }
}

TEST_F(ConvOpeningTest, OneHistoryRequestPerChatUntilItIsLoaded)
{
    MainWindow& w = SignInQuietly();
    const int i = Unloaded();
    const std::int64_t target = w.m_convs[i].targetId;
    // Two quick opens: the second finds the request running.
    w.OpenConversation(i);
    w.OpenConversation(i);
    ASSERT_TRUE(PumpUntil([&] { return w.m_convs[i].historyLoaded; }));
    EXPECT_EQ(HistoryAsks(target), 1);
    EXPECT_EQ(w.MessagePanel()->Children().Size(), w.m_convs[i].messages.size());
    // A loaded chat asks for none.
    w.OpenConversation(w.m_activeConv == 0 ? 1 : 0);
    w.OpenConversation(i);
    plat::test::PumpUiFor(std::chrono::milliseconds(100));
    EXPECT_EQ(HistoryAsks(target), 1);
}

TEST_F(ConvOpeningTest, AGroupLoadsItsDetailsOnlyWhenItsMembersAreNotCached)
{
    MainWindow& w = SignInQuietly();
    const int g = w.FindConv(kProjectGroup, true);
    w.OpenConversation(g);
    // History and members arrive by separate replies, in either order, so both are awaited.
    ASSERT_TRUE(PumpUntil([&] { return w.m_convs[g].historyLoaded && w.m_groupMemberCache.contains(kProjectGroup); }));
    EXPECT_EQ(Count("/api/groups/20001"), 1);
    EXPECT_EQ(w.m_groupMemberCache.at(kProjectGroup).size(), 5u);

    // Cached: opened again, nothing is asked.
    w.OpenConversation(w.FindConv(kZhangwei, false));
    w.OpenConversation(g);
    plat::test::PumpUiFor(std::chrono::milliseconds(100));
    EXPECT_EQ(Count("/api/groups/20001"), 1);

    // Not cached any more: asked again, and the open group's view and detail
    // panel are built again with the members.
    w.m_groupMemberCache.erase(kProjectGroup);
    w.OpenConversation(g);
    // Taken before the loop is pumped, so these are the elements drawn without the members.
    // Holding them also keeps their addresses from being reused, which makes the comparisons below
    // reliable.
    const auto firstRow = w.MessagePanel()->Children().GetAt(0);
    const auto firstDetail = w.DetailPanel()->Children().GetAt(0);
    ASSERT_TRUE(PumpUntil([&] { return w.m_groupMemberCache.contains(kProjectGroup); }));
    EXPECT_EQ(Count("/api/groups/20001"), 2);
    EXPECT_NE(w.MessagePanel()->Children().GetAt(0), firstRow);
    EXPECT_NE(w.DetailPanel()->Children().GetAt(0), firstDetail);
    const auto& owner = w.m_groupMemberCache.at(kProjectGroup).front();
    EXPECT_EQ(owner.userId, 10001);
    EXPECT_EQ(owner.name, u"林晓");
    EXPECT_EQ(owner.role, u"owner");
}

TEST_F(ConvOpeningTest, OfflineAChatIsShownFromMemoryWithoutRequests)
{
    MainWindow& w = SignInQuietly();
    m_svc->Control("POST", "/_control/counts/reset");
    // Set after sign-in, which needs the service, and after the counts are cleared.
    w.m_online = false;
    struct Case {
        bool group;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        const int i = c.group ? w.FindConv(kBadmintonGroup, true) : Unloaded();
        // Unloaded history, a service id and an empty member cache are each a reason to send a
        // request when online, so the zero counts below come from being offline.
        w.m_convs[i].historyLoaded = false;
        w.m_convs[i].conversationId = 9;
        w.m_groupMemberCache.clear();
        UiMsg held;
        held.text = u"留在内存里的话";
        w.m_convs[i].messages = {held, held};
        w.OpenConversation(i);
        EXPECT_EQ(w.ChatTitleText()->Text(), w.m_convs[i].title);
        EXPECT_EQ(w.MessagePanel()->Children().Size(), 2u);
    }
    plat::test::PumpUiFor(std::chrono::milliseconds(100));
    EXPECT_EQ(Count("/api/messages"), 0);
    EXPECT_EQ(Count("/api/messages/conversations/9/read"), 0);
    EXPECT_EQ(Count("/api/groups/20002"), 0);
}

TEST_F(ConvOpeningTest, OpenOrCreateChatFindsOrMakesTheChatAndOpensItOnTheChatsPage)
{
    MainWindow& w = SignInQuietly();
    struct Case {
        const char* name;
        std::int64_t targetId;
        bool isGroup;
        bool made;  // else the chat found is opened
    };
    // A chat is identified by its id together with its kind: the project group's id with isGroup
    // false finds no chat and makes a private one.
    const Case cases[] = {
        {"an existing private chat", kWangfang, false, false},
        {"an existing group", kProjectGroup, true, false},
        {"a peer with a group's id", kProjectGroup, false, true},
        {"a group with a peer's id", kZhangwei, true, true},
        {"a new peer", 10007, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the contacts page, so that the switch to the chats page can be seen.
        w.SelectNav(1);
        // Read again for each case, because chats made by earlier cases stay in the list.
        const std::size_t size = w.m_convs.size();
        const int found = w.FindConv(c.targetId, c.isGroup);
        w.OpenOrCreateChat(c.targetId, u"新的会话", u"", c.isGroup, u"vl_x", u"签名");
        EXPECT_TRUE(Visible(w.ChatsPage()));
        EXPECT_FALSE(Visible(w.ContactsPage()));
        ASSERT_EQ(w.m_convs.size(), size + (c.made ? 1 : 0));
        // A new chat goes to the front and moves the others down by one; a chat that was found
        // keeps its index.
        const int index = c.made ? 0 : found;
        EXPECT_EQ(w.m_activeConv, index);
        const ConvItem& conv = w.m_convs[index];
        EXPECT_EQ(conv.targetId, c.targetId);
        EXPECT_EQ(conv.isGroup, c.isGroup);
        EXPECT_EQ(w.ChatTitleText()->Text(), conv.title);
        EXPECT_EQ(w.m_convRows.size(), w.m_convs.size());
        if (c.made) {
            EXPECT_EQ(conv.title, u"新的会话");
            EXPECT_EQ(conv.accountNo, u"vl_x");
            EXPECT_EQ(conv.signature, u"签名");
            // Making a chat is local: its service id stays 0 until the service supplies one.
            EXPECT_EQ(conv.conversationId, 0);
        }
    }
    // Id 0 does nothing, not even the page switch.
    w.SelectNav(1);
    const std::size_t size = w.m_convs.size();
    const int active = w.m_activeConv;
    w.OpenOrCreateChat(0, u"无", u"", false, u"", u"");
    EXPECT_TRUE(Visible(w.ContactsPage()));
    EXPECT_EQ(w.m_convs.size(), size);
    EXPECT_EQ(w.m_activeConv, active);
}
