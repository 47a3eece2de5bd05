// The chat search: the hint, A-to-Z folding only, the keyword as typed, the 50
// newest hits, no system lines, the labels and times, and which rows jump.
#include <gtest/gtest.h>

#include "platform/core/Text.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/TextInputs.h"
#include "tests/chats/MessageViewFixture.h"

using namespace plat::ui;
using namespace veltra::test;

namespace {

// Finds the parts of the open search card by position: child 0 of its grid is the hint, 1 the
// keyword field, 2 the scrolling results. Moving a part in the card means changing these helpers,
// and they work only while the card is open.
class ChatSearchTest : public MessageViewFixture {
protected:
    std::shared_ptr<Grid> CardGrid()
    {
        auto card = std::dynamic_pointer_cast<Border>(W().OverlayHost()->Children().GetAt(0));
        return std::dynamic_pointer_cast<Grid>(card->Child());
    }
    std::shared_ptr<StackPanel> Results()
    {
        auto scroll = std::dynamic_pointer_cast<ScrollViewer>(CardGrid()->Children().GetAt(2));
        return std::dynamic_pointer_cast<StackPanel>(scroll->Content());
    }
    void Type(const std::u16string& keyword)
    {
        auto field = std::dynamic_pointer_cast<Border>(CardGrid()->Children().GetAt(1));
        auto grid = std::dynamic_pointer_cast<Grid>(field->Child());
        // The text box is found by type, so its place among the field's other children is free.
        // Setting its text replaces the previous keyword as a whole.
        for (std::size_t i = 0; i < grid->Children().Size(); ++i)
            if (auto box = std::dynamic_pointer_cast<TextBox>(grid->Children().GetAt(i))) box->Text(keyword);
    }
    // Each row's texts, top to bottom.
    std::vector<std::u16string> Rows()
    {
        std::vector<std::u16string> out;
        auto panel = Results();
        for (std::size_t i = 0; i < panel->Children().Size(); ++i) out.push_back(TextsOf(panel->Children().GetAt(i)));
        return out;
    }
};

TEST_F(ChatSearchTest, KeywordsAsTyped)
{
    UiMsg system;
    system.isSystem = true;
    system.text = u"你撤回了一条消息";
    // The label's read mark must not reach the result row, which shows "09:15" alone.
    UiMsg own = Text(u"Hello 团队", true, u"09:15 · 已读");
    std::vector<UiMsg> messages = {Text(u"hello world", false, u""), Text(u"école", false), own, system,
                                   Text(u"中文消息", false)};
    MainWindow& w = OpenWith({Chat(20001, true, messages)});
    w.ShowChatSearch(0);
    EXPECT_EQ(TextsOf(CardGrid()->Children().GetAt(0)), u"在「项目讨论组」中搜索");

    struct Case {
        std::u16string keyword;
        std::vector<std::u16string> rows;
    };
    // Hits come newest first, so "HELLO" lists the own message before the older one. A keyword of
    // blanks counts as none, but otherwise its spaces matter: " world" is found inside "hello
    // world", while " hello" is found nowhere. A message without a time gets a row without the
    // dot.
    const Case cases[] = {
        {u"", {u"输入关键词开始搜索"}},
        {u"  \t", {u"输入关键词开始搜索"}},
        {u"HELLO", {u"我|·|09:15|Hello 团队", u"项目讨论组|hello world"}},
        {u" world", {u"项目讨论组|hello world"}},
        {u" hello", {u"没有匹配的消息"}},
        {u"ÉCOLE", {u"没有匹配的消息"}},  // only A to Z fold
        {u"école", {u"项目讨论组|·|10:00|école"}},
        {u"中文", {u"项目讨论组|·|10:00|中文消息"}},
        {u"撤回", {u"没有匹配的消息"}},
    };
    for (const Case& c : cases) {
        Type(c.keyword);
        EXPECT_EQ(Rows(), c.rows) << plat::Utf16ToUtf8(c.keyword);
    }
}

TEST_F(ChatSearchTest, FiftyNewestAndOnlyDeliveredRowsJump)
{
    std::vector<UiMsg> messages;
    for (int i = 1; i <= 60; ++i) {
        UiMsg m = Text(u"第" + plat::Utf8ToUtf16(std::to_string(i)) + u"条", false);
        // Only the last message lacks a server id, which makes it the first result row.
        m.serverId = i == 60 ? 0 : i;
        messages.push_back(m);
    }
    MainWindow& w = OpenWith({Chat(10002, false, messages)});
    w.ShowChatSearch(0);
    Type(u"条");
    const auto rows = Rows();
    // All 60 messages match, and the newest 50 run from 60 down to 11.
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows.front(), u"张伟|·|10:00|第60条");
    EXPECT_EQ(rows.back(), u"张伟|·|10:00|第11条");
    // The newest has no server id: its row stays inert.
    auto tap = [](const std::shared_ptr<UIElement>& row) {
        // Raises the tap on the row itself, without going through pointer hit testing. A row
        // without input handling gets nothing, which is how the inert one passes.
        GestureRoutedEventArgs args(Point{1, 1});
        args.SetOriginalSource(row);
        if (auto* in = row->InputIfAny()) in->Tapped.Raise(row, args);
    };
    tap(Results()->Children().GetAt(0));
    EXPECT_EQ(w.OverlayHost()->Children().Size(), 1u);
    // The second row is message 59, which has a server id.
    tap(Results()->Children().GetAt(1));
    EXPECT_EQ(w.OverlayHost()->Children().Size(), 0u);  // closed, and the jump begun

    // Only index 0 exists. The card was closed just before, so an empty overlay host proves that
    // none was opened.
    w.ShowChatSearch(5);  // not a chat: nothing opens
    EXPECT_EQ(w.OverlayHost()->Children().Size(), 0u);
}

}  // namespace
