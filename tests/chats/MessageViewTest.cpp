// The message view: the tree of each kind of row (later code walks it by
// index), row keys, the sender lookup, the bubble width, the view kept at
// the newest message only while the user is at the bottom, and the bounded
// number of messages and rows a flood of pushes leaves.
#include <chrono>

#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Control.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ScrollViewer.h"
#include "tests/chats/MessageViewFixture.h"
#include "tests/support/ElementTree.h"

using namespace plat::ui;
using namespace veltra::test;
using winrt::VeltraIM::implementation::ContactItem;
using winrt::VeltraIM::implementation::GroupMemberItem;

namespace veltra::test {

std::u16string TextsOf(const std::shared_ptr<UIElement>& element)
{
    std::u16string out;
    std::function<void(const std::shared_ptr<UIElement>&)> walk = [&](const std::shared_ptr<UIElement>& e) {
        if (!e) return;
        if (auto text = std::dynamic_pointer_cast<TextBlock>(e)) {
            if (!out.empty()) out += u"|";
            out += text->Text();
        }
        if (auto border = std::dynamic_pointer_cast<Border>(e)) walk(border->Child());
        if (auto control = std::dynamic_pointer_cast<ContentControl>(e)) walk(control->ContentElement());
        if (auto panel = std::dynamic_pointer_cast<Panel>(e))
            for (std::size_t i = 0; i < panel->Children().Size(); ++i) walk(panel->Children().GetAt(i));
    };
    walk(element);
    return out;
}

std::shared_ptr<Grid> DetailRow(MainWindow& w, const std::u16string& label)
{
    auto rows = automation::FindAllIf(w, [&](UIElement& e) {
        auto* g = dynamic_cast<Grid*>(&e);
        if (!g || g->Height() != 34 || g->Children().Size() == 0) return false;
        auto* t = dynamic_cast<TextBlock*>(g->Children().GetAt(0).get());
        return t && t->Text() == label;
    });
    return rows.empty() ? nullptr : std::dynamic_pointer_cast<Grid>(rows.front());
}

std::shared_ptr<Button> CardButton(MainWindow& w, const std::u16string& text)
{
    if (w.OverlayHost()->Visibility() != Visibility::Visible) return nullptr;
    std::shared_ptr<Button> found;
    std::function<void(const std::shared_ptr<UIElement>&)> walk = [&](const std::shared_ptr<UIElement>& e) {
        if (!e || found) return;
        auto button = std::dynamic_pointer_cast<Button>(e);
        if (button && unbox_value_or<std::u16string>(button->Content()) == text) found = button;
        if (auto border = std::dynamic_pointer_cast<Border>(e)) walk(border->Child());
        if (auto panel = std::dynamic_pointer_cast<Panel>(e))
            for (std::size_t i = 0; i < panel->Children().Size(); ++i) walk(panel->Children().GetAt(i));
    };
    walk(w.OverlayHost());
    return found;
}

}  // namespace veltra::test

namespace {

using MessageViewTest = MessageViewFixture;

const char* Side(HorizontalAlignment a)
{
    return a == HorizontalAlignment::Right ? "R" : a == HorizontalAlignment::Left ? "L" : "C";
}

// The shape of a row in a few words: "system", or the side, the order of the
// line (bubble b, avatar a, quote stack q, named stack n(sender)) and the
// status line's side and margin.
std::string Shape(const std::shared_ptr<UIElement>& row)
{
    if (auto pill = std::dynamic_pointer_cast<Border>(row)) return "system";
    auto outer = std::dynamic_pointer_cast<StackPanel>(row);
    if (!outer) return "?";
    std::string s = Side(outer->HorizontalAlignment());
    auto line = ChildAt<StackPanel>(outer, 0);
    s += " [";
    for (std::size_t i = 0; line && i < line->Children().Size(); ++i) {
        auto child = line->Children().GetAt(i);
        if (std::dynamic_pointer_cast<Grid>(child)) s += "a";
        else if (std::dynamic_pointer_cast<Border>(child)) s += "b";
        else if (auto stack = std::dynamic_pointer_cast<StackPanel>(child)) {
            if (auto name = ChildAt<TextBlock>(stack, 0)) {
                s += "n(" + plat::Utf16ToUtf8(name->Text()) + ")";
                if (ChildAt<StackPanel>(stack, 1)) s += "q";
            } else {
                s += "q";
            }
        }
    }
    s += "]";
    if (outer->Children().Size() > 1) {
        auto status = ChildAt<TextBlock>(outer, outer->Children().Size() - 1);
        const Thickness m = status->Margin();
        s += " status " + std::string(Side(status->HorizontalAlignment())) + " " + std::to_string(int(m.Left)) + "," +
             std::to_string(int(m.Right));
    }
    return s;
}

TEST_F(MessageViewTest, RowTreeByKindOfMessage)
{
    UiMsg system = Text(u"以下为新消息", false, u"");
    system.isSystem = true;
    UiMsg cached = Text(u"来自成员", false);
    cached.senderId = 7;
    UiMsg friendNoName = Text(u"来自好友", false);
    friendNoName.senderId = 8;
    UiMsg unknown = Text(u"来自陌生人", false);
    unknown.senderId = 9;
    UiMsg recordNamed = unknown;
    recordNamed.senderName = u"孙悦";
    UiMsg quoteById = Text(u"回复", true);
    quoteById.replyToId = 5;
    UiMsg quoteByName = Text(u"回复", false);
    quoteByName.replySenderName = u"王芳";
    quoteByName.replyText = u"原文";
    UiMsg noMeta = Text(u"无状态", true, u"");

    struct Case {
        const char* name;
        bool group;
        UiMsg msg;
        std::string shape;
    };
    const Case cases[] = {
        {"system", false, system, "system"},
        {"own", false, Text(u"你好", true), "R [ba] status R 0,42"},
        {"other in a private chat", false, Text(u"你好", false), "L [ab] status L 42,0"},
        {"group member cached", true, cached, "L [an(小明)] status L 42,0"},
        // A member is never shown as the group.
        {"group friend without a name", true, friendNoName, "L [an(用户#8)] status L 42,0"},
        {"group sender unknown", true, unknown, "L [an(用户#9)] status L 42,0"},
        {"group sender unknown, named by its record", true, recordNamed, "L [an(孙悦)] status L 42,0"},
        {"own in a group has no name", true, Text(u"我说", true), "R [ba] status R 0,42"},
        {"quote by id", false, quoteById, "R [qa] status R 0,42"},
        {"quote by name only, in a group", true, quoteByName, "L [aq] status L 42,0"},
        {"empty meta", false, noMeta, "R [ba]"},
    };
    MainWindow& w = Build();
    w.m_groupMemberCache[20001] = {GroupMemberItem{.userId = 7, .name = u"小明"}};
    ContactItem friendItem;
    friendItem.id = 8;
    friendItem.avatar = u"http://127.0.0.1:9/a.png";
    w.m_contactById[8] = friendItem;
    for (const Case& c : cases) {
        w.m_convs = {Chat(c.group ? 20001 : 10002, c.group, {c.msg})};
        w.m_activeConv = 0;
        w.RenderMessages();
        ASSERT_EQ(w.MessagePanel()->Children().Size(), 1u) << c.name;
        EXPECT_EQ(Shape(Row(0)), c.shape) << c.name;
    }
    // The system pill's own look.
    w.m_convs = {Chat(10002, false, {system})};
    w.RenderMessages();
    auto pill = std::dynamic_pointer_cast<Border>(Row(0));
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->HorizontalAlignment(), HorizontalAlignment::Center);
    EXPECT_EQ(std::dynamic_pointer_cast<TextBlock>(pill->Child())->FontSize(), 11.5);
}

TEST_F(MessageViewTest, SenderLookupTable)
{
    MainWindow& w = Build();
    w.m_groupMemberCache[1] = {GroupMemberItem{.userId = 5, .name = u"", .avatar = u"m.png"},
                               GroupMemberItem{.userId = 5, .name = u"第二个"}};
    ContactItem a, b;
    a.id = 6;
    a.name = u"好友";
    b.id = 7;
    w.m_contactById[6] = a;
    w.m_contactById[7] = b;
    struct Case {
        std::int64_t group, user;
        bool found;
        std::u16string name, avatar;
    };
    for (const Case& c :
         {Case{1, 0, false, u"x", u"y"}, Case{1, 5, true, u"", u"m.png"}, Case{1, 6, true, u"好友", u""},
          Case{2, 6, true, u"好友", u""}, Case{2, 7, false, u"", u""}, Case{2, 8, false, u"x", u"y"}}) {
        std::u16string name = u"x", avatar = u"y";
        EXPECT_EQ(w.LookupSenderInfo(c.group, c.user, name, avatar), c.found) << c.group << "/" << c.user;
        EXPECT_EQ(name, c.name) << c.user;
        EXPECT_EQ(avatar, c.avatar) << c.user;
    }
}

TEST_F(MessageViewTest, RowKeysAreHandedOutOnceAndKept)
{
    MainWindow& w = Build();
    const std::int64_t base = w.m_nextRowKey;
    w.m_convs = {Chat(10002, false, {Text(u"a", false)}), Chat(10003, false, {Text(u"b", false)})};
    w.m_activeConv = 0;
    w.RenderMessages();
    EXPECT_EQ(w.m_convs[0].messages[0].rowKey, base);
    w.m_activeConv = 1;
    w.RenderMessages();
    EXPECT_EQ(w.m_convs[1].messages[0].rowKey, base + 1) << "keys run on across chats";
    w.m_activeConv = 0;
    w.RenderMessages();
    w.RebuildMessageRow(0);
    EXPECT_EQ(w.m_convs[0].messages[0].rowKey, base) << "kept on reopening and rebuilding";
    w.m_convs[0].messages.push_back(Text(u"c", true));
    w.m_convs[0].messages.push_back(Text(u"d", false));
    w.AppendMessageRow(1);
    w.AppendMessageRow(2);
    EXPECT_EQ(w.m_convs[0].messages[1].rowKey, base + 2);
    EXPECT_EQ(w.m_convs[0].messages[2].rowKey, base + 3);
}

TEST_F(MessageViewTest, StatusUpdatesReachOnlyRowsBuiltWithAStatusLine)
{
    MainWindow& w = OpenWith({Chat(10002, false, {Text(u"a", true, u""), Text(u"b", true, u"10:00 · 发送中")})});
    auto& msgs = w.m_convs[0].messages;
    msgs[0].meta = u"10:00 · 已送达";
    msgs[1].meta = u"10:00 · 已读";
    w.UpdateMessageRowStatus(0);
    w.UpdateMessageRowStatus(1);
    w.UpdateMessageRowStatus(2);  // no such row: nothing
    EXPECT_EQ(ChildAt<StackPanel>(Row(0), 0)->Children().Size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<StackPanel>(Row(0))->Children().Size(), 1u);
    EXPECT_EQ(ChildAt<TextBlock>(Row(1), 1)->Text(), u"10:00 · 已读");
    // The rebuilt row shows the new status.
    w.RebuildMessageRow(0);
    EXPECT_EQ(ChildAt<TextBlock>(Row(0), 1)->Text(), u"10:00 · 已送达");
}

TEST_F(MessageViewTest, OperationsOutsideTheOpenChatDoNothing)
{
    MainWindow& w = OpenWith({Chat(10002, false, {Text(u"a", false)})});
    const auto before = Row(0);
    for (int bad : {-1, 1}) {
        w.RebuildMessageRow(bad);
        w.AppendMessageRow(bad);
        w.UpdateMessageRowStatus(bad);
    }
    EXPECT_EQ(w.MessagePanel()->Children().Size(), 1u);
    EXPECT_EQ(Row(0), before);
    w.m_activeConv = 5;
    w.RenderMessages();
    EXPECT_EQ(w.MessagePanel()->Children().Size(), 0u) << "no open chat: an empty view";
}

TEST_F(MessageViewTest, BubbleWidthFollowsTheScroller)
{
    MainWindow& w = Build();
    w.ChatScroll()->Width(0);
    w.UpdateNow();
    EXPECT_EQ(w.BubbleMaxWidth(), 420) << "no width yet";
    for (auto [scroller, bubble] : {std::pair{200.0, 120.0}, std::pair{400.0, 302.0}, std::pair{700.0, 420.0}}) {
        w.ChatScroll()->Width(scroller);
        w.UpdateNow();
        ASSERT_EQ(w.ChatScroll()->ActualWidth(), scroller);
        EXPECT_EQ(w.BubbleMaxWidth(), bubble) << scroller;
    }
}

TEST_F(MessageViewTest, ANarrowedViewNarrowsEveryBubble)
{
    UiMsg quoted = Text(u"回复", true);
    quoted.replyToId = 5;
    UiMsg named = Text(u"很长的一条群消息，窗口变窄以后也要完整显示", false);
    named.senderId = 9;
    MainWindow& w = OpenWith({Chat(20001, true, {Text(u"直接", true), quoted, named})});
    w.Activate();
    w.ChatScroll()->Width(600);
    w.UpdateNow();
    ASSERT_EQ(w.BubbleMaxWidth(), 420);
    w.RenderMessages();
    w.ChatScroll()->Width(200);
    w.UpdateNow();
    auto line = [&](std::size_t i) { return ChildAt<StackPanel>(Row(i), 0); };
    EXPECT_EQ(ChildAt<Border>(line(0), 0)->MaxWidth(), 120) << "a bubble in the line";
    auto quoteStack = ChildAt<StackPanel>(line(1), 0);
    EXPECT_EQ(ChildAt<Border>(quoteStack, 1)->MaxWidth(), 120) << "under a quote card";
    auto nameStack = ChildAt<StackPanel>(line(2), 1);
    EXPECT_EQ(ChildAt<Border>(nameStack, 1)->MaxWidth(), 120) << "under a sender name";
}

class PinningTest : public MessageViewFixture {
protected:
    MainWindow& Tall()
    {
        std::vector<UiMsg> msgs;
        for (int i = 0; i < 60; ++i) msgs.push_back(Text(u"第 " + plat::Int64ToText(i) + u" 条", i % 2 == 0));
        MainWindow& w = OpenWith({Chat(10002, false, msgs)});
        w.Activate();
        w.UpdateNow();
        w.ScrollToBottom();
        return w;
    }
    // A chat of a thousand numbered texts, each with its id, shown.
    MainWindow& Thousand()
    {
        std::vector<UiMsg> msgs;
        for (int i = 0; i < 1000; ++i) {
            msgs.push_back(Text(u"第 " + plat::Int64ToText(i) + u" 条", i % 2 == 0));
            msgs.back().serverId = i + 1;
        }
        MainWindow& w = OpenWith({Chat(10002, false, msgs)});
        w.Activate();
        w.UpdateNow();
        return w;
    }
    void ScrollTo(double offset)
    {
        W().ChatScroll()->ChangeView(nullptr, &offset, nullptr, true);
        W().UpdateNow();
    }
    double Below() { return W().ChatScroll()->ScrollableHeight() - W().ChatScroll()->VerticalOffset(); }
    void TearDown() override
    {
        if (plat::VirtualTime::Active()) plat::VirtualTime::Uninstall();
        MessageViewFixture::TearDown();
    }
};

TEST_F(PinningTest, AtTheBottomWithin80PixelsNotAt81)
{
    MainWindow& w = Tall();
    const double end = w.ChatScroll()->ScrollableHeight();
    ASSERT_GT(end, 500);
    ScrollTo(end - 80);
    EXPECT_TRUE(w.m_atBottom);
    ScrollTo(end - 81);
    EXPECT_FALSE(w.m_atBottom);
}

TEST_F(PinningTest, AppendingScrollsToTheEndEvenWhenScrolledUp)
{
    MainWindow& w = Tall();
    ScrollTo(0);
    ASSERT_FALSE(w.m_atBottom);
    w.m_convs[0].messages.push_back(Text(u"新消息", true));
    w.AppendMessageRow(static_cast<int>(w.m_convs[0].messages.size()) - 1);
    w.UpdateNow();
    EXPECT_TRUE(w.m_atBottom);
    EXPECT_EQ(Below(), 0);
}

TEST_F(PinningTest, ARowThatGrowsKeepsTheViewAtTheBottomOnlyWhenItWasThere)
{
    MainWindow& w = Tall();
    ASSERT_EQ(Below(), 0);
    // A picture finishing its download makes the last row taller.
    auto grow = [&] {
        auto line = ChildAt<StackPanel>(Row(w.MessagePanel()->Children().Size() - 1), 0);
        line->MinHeight(line->ActualHeight() + 200);
        w.UpdateNow();
        w.UpdateNow();
    };
    grow();
    EXPECT_EQ(Below(), 0);

    ScrollTo(100);
    grow();
    EXPECT_EQ(w.ChatScroll()->VerticalOffset(), 100);
}

// A pushed text from that peer with that server id, as the service sends it.
void PushText(MainWindow& w, std::int64_t from, std::int64_t id)
{
    w.HandleRealtimeEvent(u"newMessage", plat::JsonObject::Parse(u"{\"id\":" + plat::Int64ToText(id) +
                                                                  u",\"senderId\":" + plat::Int64ToText(from) +
                                                                  u",\"content\":\"第 " + plat::Int64ToText(id) +
                                                                  u" 条\"}"));
}

// A flood into the open chat and into another loaded chat: each keeps its
// newest messages and at most 1000, the open one row for row and at the
// bottom; an own message the service has given no id stays.
TEST_F(PinningTest, AFloodOfPushesKeepsTheNewestThousandRowForRow)
{
    MainWindow& w = OpenWith({Chat(10002, false, {Text(u"还在发送", true, u"10:00 · 发送中")}), Chat(10003, false, {})});
    w.Activate();
    w.UpdateNow();
    for (std::int64_t id = 1; id <= 2500; ++id) {
        PushText(w, 10002, id);
        PushText(w, 10003, 100000 + id);
    }
    // What came at once is worked through in slices: half a second in a plain
    // build, and tens of seconds under the thread sanitizer on a busy machine.
    ASSERT_TRUE(plat::test::PumpUntil([&] { return w.m_realtimeBacklog.empty() && !w.m_realtimeSliceQueued; },
                                      std::chrono::seconds(120)));
    w.UpdateNow();

    const auto& kept = w.m_convs[0].messages;
    ASSERT_LE(kept.size(), 1000u);
    ASSERT_GE(kept.size(), 900u);
    ASSERT_EQ(w.MessagePanel()->Children().Size(), kept.size());
    EXPECT_EQ(kept.front().text, u"还在发送");
    for (std::size_t i = 1; i < kept.size(); ++i)
        ASSERT_EQ(kept[i].serverId, 2500 - static_cast<std::int64_t>(kept.size() - 1 - i)) << i;
    EXPECT_EQ(Below(), 0);
    // Rows far above the view wait as stand-ins: each is built as its own message.
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, kept.size() - 1}) {
        w.BuildMessageRowsNear(i);
        EXPECT_NE(TextsOf(Row(i)).find(kept[i].text), std::u16string::npos) << i;
    }

    const auto& other = w.m_convs[1].messages;
    EXPECT_LE(other.size(), 1000u);
    EXPECT_EQ(other.back().serverId, 102500);
}

// Scrolled up, the user reads on where he was while old rows leave above.
TEST_F(PinningTest, RowsLeavingAboveKeepTheReadRowInPlace)
{
    MainWindow& w = Thousand();
    ScrollTo(Row(500)->LayoutSlot().Y);
    // The row is built as the view comes near it.
    auto read = Row(500);
    ASSERT_TRUE(w.IsMessageRowBuilt(500));
    ASSERT_FALSE(w.m_atBottom);
    const double shownAt = read->LayoutSlot().Y - w.ChatScroll()->VerticalOffset();

    PushText(w, 10002, 5000);
    w.UpdateNow();
    ASSERT_LT(w.MessagePanel()->Children().Size(), 1000u);
    EXPECT_NEAR(read->LayoutSlot().Y - w.ChatScroll()->VerticalOffset(), shownAt, 1);
    EXPECT_FALSE(w.m_atBottom);
}

// A new width lays out the rows near the view, not every row built: the row
// read stays where it shows, and a row far away takes the width when the view
// comes near it.
TEST_F(PinningTest, ANewWidthLaysOutTheRowsNearTheViewAndTheOthersAsTheyComeNear)
{
    std::vector<UiMsg> msgs;
    for (int i = 0; i < 300; ++i)
        msgs.push_back(Text(u"第 " + plat::Int64ToText(i) +
                                u" 条：明天上午十点在三楼会议室开会，请大家带上周报、上周的数据和下季度的计划",
                            i % 2 == 0));
    MainWindow& w = OpenWith({Chat(10002, false, msgs)});
    w.Activate();
    w.ChatScroll()->Width(600);
    w.UpdateNow();
    // Every row built, as reading the chat from its start to its end leaves it.
    for (std::size_t i = 0; i < msgs.size(); i += 10) w.BuildMessageRowsNear(i);
    for (std::size_t i = 0; i < msgs.size(); ++i) ASSERT_TRUE(w.IsMessageRowBuilt(i)) << i;
    ScrollTo(Row(150)->LayoutSlot().Y + 5);
    ASSERT_FALSE(w.m_atBottom);
    auto read = Row(150);
    const double shownAt = read->LayoutSlot().Y - w.ChatScroll()->VerticalOffset();
    const auto layouts = [&](std::size_t i) {
        int asked = 0;
        for (TextBlock* t : AllIn<TextBlock>(*Row(i))) asked += t->LayoutsAskedForTesting();
        return asked;
    };
    std::vector<int> before;
    for (std::size_t i = 0; i < msgs.size(); ++i) before.push_back(layouts(i));
    const auto bubble = [&](std::size_t i) { return ChildAt<Border>(ChildAt<StackPanel>(Row(i), 0), i % 2 == 0 ? 0 : 1); };

    w.ChatScroll()->Width(200);
    w.UpdateNow();
    ASSERT_EQ(w.BubbleMaxWidth(), 120);
    std::size_t laidOut = 0;
    for (std::size_t i = 0; i < msgs.size(); ++i) laidOut += layouts(i) != before[i] ? 1 : 0;
    EXPECT_GT(laidOut, 0u);
    EXPECT_LT(laidOut, 60u) << "rows laid out again of " << msgs.size();
    EXPECT_EQ(bubble(150)->MaxWidth(), 120);
    EXPECT_NEAR(read->LayoutSlot().Y - w.ChatScroll()->VerticalOffset(), shownAt, 1);

    ScrollTo(0);
    EXPECT_EQ(bubble(0)->MaxWidth(), 120);
    EXPECT_LE(bubble(0)->ActualWidth(), 120);
}

// A short chat of long texts is built as a long one is: opened, the rows in
// view are built in that turn, those a view above them in the next, and the
// oldest as the view comes to them.
TEST_F(PinningTest, AShortChatOfLongTextsBuildsTheRowsInViewFirstAndTheOthersAsTheyComeNear)
{
    std::vector<UiMsg> msgs;
    for (int i = 0; i < 30; ++i) {
        std::u16string text = u"第 " + plat::Int64ToText(i) + u" 条：";
        while (text.size() < 300) text += u"明天上午十点在三楼会议室开会，请大家带上周报。";
        msgs.push_back(Text(text, i % 2 == 0));
    }
    MainWindow& w = OpenWith({Chat(10002, false, msgs)});
    w.Activate();
    w.UpdateNow();
    auto scroll = w.ChatScroll();
    const auto built = [&] {
        std::size_t n = 0;
        for (std::size_t i = 0; i < msgs.size(); ++i) n += w.IsMessageRowBuilt(i) ? 1 : 0;
        return n;
    };
    const auto builtInView = [&] {
        const double top = scroll->VerticalOffset(), bottom = top + scroll->ViewportHeight();
        std::size_t inView = 0;
        for (std::size_t i = 0; i < msgs.size(); ++i) {
            const Rect slot = Row(i)->LayoutSlot();
            if (slot.Y + slot.Height <= top || slot.Y >= bottom) continue;
            ++inView;
            EXPECT_TRUE(w.IsMessageRowBuilt(i)) << i;
        }
        return inView;
    };
    // Opened again in the laid-out window, as a switch to the chat does.
    w.RenderMessages();
    w.UpdateNow();
    EXPECT_EQ(Below(), 0);
    const std::size_t inView = builtInView(), first = built();
    ASSERT_GT(inView, 0u);
    EXPECT_LE(first, inView + 1);
    EXPECT_FALSE(w.IsMessageRowBuilt(0));

    ASSERT_TRUE(plat::test::PumpUntilPostedRan());
    w.UpdateNow();
    EXPECT_GT(built(), first);
    EXPECT_LT(built(), msgs.size());
    EXPECT_EQ(Below(), 0);

    ScrollTo(0);
    builtInView();
    EXPECT_TRUE(w.IsMessageRowBuilt(0));
}

// A chat of a thousand messages builds only the rows near its view: opened at
// the newest, scrolled to the oldest, and jumped to one in the middle, every
// row in view is built and shows its message, and few others are.
TEST_F(PinningTest, ALongChatBuildsOnlyTheRowsNearItsView)
{
    MainWindow& w = Thousand();
    auto scroll = w.ChatScroll();
    const auto check = [&](const char* where) {
        SCOPED_TRACE(where);
        std::size_t built = 0, inView = 0;
        const double top = scroll->VerticalOffset(), bottom = top + scroll->ViewportHeight();
        for (std::size_t i = 0; i < 1000; ++i) {
            built += w.IsMessageRowBuilt(i) ? 1 : 0;
            const Rect slot = Row(i)->LayoutSlot();
            if (slot.Y + slot.Height <= top || slot.Y >= bottom) continue;
            ++inView;
            ASSERT_TRUE(w.IsMessageRowBuilt(i)) << i;
            EXPECT_NE(TextsOf(Row(i)).find(w.m_convs[0].messages[i].text), std::u16string::npos) << i;
        }
        EXPECT_GT(inView, 3u);
        // The view and one above and one below it: about three views of rows.
        EXPECT_LE(built, 4 * inView + 8);
    };
    // Opened again in the laid-out window, as a switch to the chat does.
    w.RenderMessages();
    w.UpdateNow();
    EXPECT_EQ(Below(), 0);
    check("opened");
    EXPECT_TRUE(w.IsMessageRowBuilt(999));

    ScrollTo(0);
    check("at the oldest");
    EXPECT_TRUE(w.IsMessageRowBuilt(0));

    w.RenderMessages();
    w.UpdateNow();
    // The glide to it runs on the virtual clock, to its end.
    plat::VirtualTime::Install();
    ASSERT_TRUE(w.ScrollToMessage(500));
    // Built at once: the glide goes to its real place and its bubble lights up.
    EXPECT_TRUE(w.IsMessageRowBuilt(500));
    plat::ui::automation::AdvanceTime(w, std::chrono::milliseconds(600));
    check("jumped");
    const Rect target = Row(500)->LayoutSlot();
    EXPECT_GE(target.Y, scroll->VerticalOffset());
    EXPECT_LE(target.Y + target.Height, scroll->VerticalOffset() + scroll->ViewportHeight());
}

}  // namespace
