// The conversation list on the element tree: order, divider, rows, badges,
// tints, filters and search, and the three levels of update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Brushes.h"
#include "platform/core/Text.h"
#include "platform/ui/Automation.h"
#include "tests/support/WindowFixture.h"

using namespace plat::ui;
using winrt::VeltraIM::implementation::ConvItem;
using winrt::VeltraIM::implementation::MainWindow;

namespace {

struct ConvSpec {
    std::u16string title;
    bool pinned = false;
    std::int64_t lastTimeMs = 0;
    std::int32_t unread = 0;
    bool isGroup = false;
    std::u16string preview{};
    bool muted = false;
    bool official = false;
};

std::vector<ConvItem> Convs(const std::vector<ConvSpec>& conversations)
{
    std::vector<ConvItem> convs;
    std::int64_t id = 1;
    for (const ConvSpec& s : conversations) {
        ConvItem c;
        c.targetId = id++;
        c.title = s.title;
        c.pinned = s.pinned;
        c.lastTimeMs = s.lastTimeMs;
        c.unread = s.unread;
        c.isGroup = s.isGroup;
        c.preview = s.preview;
        c.muted = s.muted;
        c.official = s.official;
        c.timeText = u"10:0" + plat::Utf8ToUtf16(std::to_string(id % 10));
        convs.push_back(std::move(c));
    }
    return convs;
}

bool Visible(const std::shared_ptr<UIElement>& e)
{
    return e->Visibility() == Visibility::Visible;
}

std::shared_ptr<Grid> RowGrid(const std::shared_ptr<Border>& row)
{
    return std::dynamic_pointer_cast<Grid>(row->Child());
}

std::shared_ptr<Grid> TitleGrid(const std::shared_ptr<Border>& row)
{
    auto text = std::dynamic_pointer_cast<StackPanel>(RowGrid(row)->Children().GetAt(1));
    return std::dynamic_pointer_cast<Grid>(text->Children().GetAt(0));
}

std::u16string PreviewText(const std::shared_ptr<Border>& row)
{
    auto text = std::dynamic_pointer_cast<StackPanel>(RowGrid(row)->Children().GetAt(1));
    return std::dynamic_pointer_cast<TextBlock>(text->Children().GetAt(1))->Text();
}

std::shared_ptr<StackPanel> RightColumn(const std::shared_ptr<Border>& row)
{
    return std::dynamic_pointer_cast<StackPanel>(RowGrid(row)->Children().GetAt(2));
}

std::shared_ptr<UIElement> PinnedBar(const std::shared_ptr<Border>& row)
{
    return RowGrid(row)->Children().GetAt(3);
}

Color ColorOf(const std::shared_ptr<Brush>& brush)
{
    auto solid = std::dynamic_pointer_cast<SolidColorBrush>(brush);
    return solid ? solid->Color() : Color{0, 0, 0, 0};
}

constexpr Color kSelected{77, 166, 229, 208};
constexpr Color kPinned{20, 245, 158, 11};
constexpr Color kNone{0, 0, 0, 0};

class ConvListTest : public veltra::test::WindowFixture {
protected:
    MainWindow& Show(const std::vector<ConvSpec>& conversations, int active = -1)
    {
        MainWindow& w = m_window ? W() : Build();
        w.m_convs = Convs(conversations);
        w.m_activeConv = active;
        w.RenderConvList();
        CheckInvariant(w);
        return w;
    }

    // The panel as text: a row by its index ("(i)" when collapsed), "|" for the
    // divider ("(|)" when collapsed).
    static std::string Layout(MainWindow& w)
    {
        std::string out;
        for (const auto& child : w.ConvListPanel()->Children()) {
            if (!out.empty()) out += ' ';
            auto row = std::dynamic_pointer_cast<Border>(child);
            const Object tag = row ? row->Tag() : Object();
            if (!tag.has_value()) {
                out += Visible(child) ? "|" : "(|)";
                continue;
            }
            const std::string index = std::to_string(unbox_value_or<std::int32_t>(tag, -1));
            out += Visible(row) ? index : "(" + index + ")";
        }
        return out;
    }

    // Every conversation has its row and avatar; the panel holds those rows
    // and at most one divider.
    static void CheckInvariant(MainWindow& w)
    {
        ASSERT_EQ(w.m_convRows.size(), w.m_convs.size());
        ASSERT_EQ(w.m_convRowAvatars.size(), w.m_convs.size());
        std::size_t rows = 0, dividers = 0;
        for (const auto& child : w.ConvListPanel()->Children()) {
            auto row = std::dynamic_pointer_cast<Border>(child);
            if (row && row->Tag().has_value()) {
                const int i = unbox_value_or<std::int32_t>(row->Tag(), -1);
                ASSERT_GE(i, 0);
                EXPECT_EQ(w.m_convRows.at(i), row);
                EXPECT_EQ(RowGrid(row)->Children().GetAt(0), w.m_convRowAvatars.at(i));
                ++rows;
            } else {
                ++dividers;
            }
        }
        EXPECT_EQ(rows, w.m_convs.size());
        EXPECT_LE(dividers, 1u);
    }
};

}  // namespace

TEST_F(ConvListTest, OrderAndDivider)
{
    struct Case {
        const char* name;
        std::vector<ConvSpec> convs;
        int filter;
        std::u16string query;
        std::string layout;
    };
    const Case cases[] = {
        {"pinned first, then the latest, one divider",
         {{u"a", false, 100}, {u"b", true, 50}, {u"c", false, 300}, {u"d", true, 70}},
         0,
         u"",
         "3 1 | 2 0"},
        {"a blank query keeps the divider", {{u"a", false, 100}, {u"b", true, 50}}, 0, u" \t ", "1 | 0"},
        {"only pinned", {{u"a", true, 1}, {u"b", true, 2}}, 0, u"", "1 0"},
        {"only unpinned", {{u"a", false, 1}, {u"b", false, 2}}, 0, u"", "1 0"},
        {"ties keep their order",
         {{u"a", false, 5}, {u"b", true, 5}, {u"c", false, 5}, {u"d", true, 5}},
         0,
         u"",
         "1 3 | 0 2"},
        {"no time sorts last", {{u"a", false, 0}, {u"b", false, 9}}, 0, u"", "1 0"},
        {"a tab other than all has no divider", {{u"a", false, 1, 1}, {u"b", true, 2, 1}}, 1, u"", "1 0"},
        {"a search has no divider", {{u"ab", false, 1}, {u"ab", true, 2}}, 0, u"a", "1 0"},
        {"collapsed rows keep their place",
         {{u"x", true, 9}, {u"y", false, 1, 2}, {u"z", true, 2, 1}},
         1,
         u"",
         "(0) 2 1"},
    };
    for (const Case& c : cases) {
        MainWindow& w = m_window ? W() : Build();
        w.m_convFilter = c.filter;
        w.m_convQuery = c.query;
        Show(c.convs);
        EXPECT_EQ(Layout(w), c.layout) << c.name;
        // The in-place refresh lays out the same rows the same way.
        w.RefreshConvRows();
        EXPECT_EQ(Layout(w), c.layout) << c.name << " (refreshed)";
        CheckInvariant(w);
    }
}

TEST_F(ConvListTest, UnreadBadges)
{
    struct Case {
        std::int32_t unread;
        bool muted;
        const char16_t* text;  // nullptr: no badge
    };
    const Case cases[] = {{0, false, nullptr},  {1, false, u"1"},     {99, false, u"99"}, {100, false, u"99+"},
                          {250, false, u"99+"}, {-3, false, nullptr}, {7, true, u"7"}};
    for (const Case& c : cases) {
        MainWindow& w = Show({{u"a", false, 1, c.unread, false, u"", c.muted}});
        auto right = RightColumn(w.m_convRows[0]);
        EXPECT_EQ(std::dynamic_pointer_cast<TextBlock>(right->Children().GetAt(0))->Text(), w.m_convs[0].timeText);
        ASSERT_EQ(right->Children().Size(), c.text ? 2u : 1u) << c.unread;
        if (!c.text) continue;
        auto badge = std::dynamic_pointer_cast<Border>(right->Children().GetAt(1));
        auto label = std::dynamic_pointer_cast<TextBlock>(badge->Child());
        EXPECT_EQ(label->Text(), c.text);
        const Color background = c.muted ? Color{255, 255, 255, 255} : Color{255, 250, 81, 81};
        const Color text = c.muted ? Color{255, 154, 154, 154} : Color{255, 255, 255, 255};
        EXPECT_TRUE(ColorOf(badge->Background()) == background) << c.unread;
        EXPECT_TRUE(ColorOf(label->Foreground()) == text) << c.unread;
        EXPECT_EQ(badge->BorderThickness().Left, c.muted ? 1 : 0);
    }
}

TEST_F(ConvListTest, OpeningMovesTheTintAndThePinnedBar)
{
    MainWindow& w = Show({{u"置顶", true, 1}, {u"普通", false, 2}, {u"置顶二", true, 3}}, 0);
    const auto check = [&](const char* when, std::vector<Color> tints, std::vector<bool> bars) {
        for (std::size_t i = 0; i < tints.size(); ++i) {
            EXPECT_TRUE(ColorOf(w.m_convRows[i]->Background()) == tints[i]) << when << " row " << i;
            EXPECT_EQ(Visible(PinnedBar(w.m_convRows[i])), bars[i]) << when << " row " << i;
        }
    };
    check("rendered", {kSelected, kNone, kPinned}, {false, false, true});
    // A tap on a row opens its conversation.
    Tap(w.m_convRows[1]);
    EXPECT_EQ(w.m_activeConv, 1);
    check("second opened", {kPinned, kSelected, kPinned}, {true, false, true});
    Tap(w.m_convRows[2]);
    check("third opened", {kPinned, kNone, kSelected}, {true, false, false});
    w.RefreshConvRows();
    check("refreshed", {kPinned, kNone, kSelected}, {true, false, false});
}

TEST_F(ConvListTest, SearchAndTabs)
{
    const std::vector<ConvSpec> convs = {
        {u"xABCx", false, 4, 0, false, u"你好"},
        {u"群 abc", false, 3, 2, true, u""},
        {u"王芳", false, 2, 5, false, u"see Abc"},
        {u"é 组", false, 1, 0, true, u""},
    };
    struct Case {
        const char* name;
        const char* tab;  // the tab tapped, by its Tag
        std::u16string query;
        std::string layout;
    };
    const Case cases[] = {
        {"all", "all", u"", "0 1 2 3"},
        {"ABC in titles and previews, A to Z lower-cased", "all", u"  ABC ", "0 1 2 (3)"},
        {"blank", "all", u" \r\n", "0 1 2 3"},
        {"preview only", "all", u"see", "(0) (1) 2 (3)"},
        {"only A to Z are lower-cased", "all", u"É", "(0) (1) (2) (3)"},
        {"other letters match as typed", "all", u"é", "(0) (1) (2) 3"},
        {"no match leaves no rows shown", "all", u"不存在", "(0) (1) (2) (3)"},
        {"unread", "unread", u"", "(0) 1 2 (3)"},
        {"groups", "groups", u"", "(0) 1 (2) 3"},
        {"groups and a search", "groups", u"abc", "(0) 1 (2) (3)"},
        {"a tab without a known tag is all", "other", u"", "0 1 2 3"},
    };
    MainWindow& w = Show(convs);
    const std::shared_ptr<Border> tabs[] = {w.FilterAllTab(), w.FilterUnreadTab(), w.FilterGroupsTab()};
    const std::shared_ptr<TextBlock> labels[] = {w.FilterAllText(), w.FilterUnreadText(), w.FilterGroupsText()};
    for (const Case& c : cases) {
        auto tab = make<Border>();
        tab->Tag(box_value(plat::Utf8ToUtf16(c.tab)));
        w.OnFilterTabTapped(tab);
        w.ConvSearchBox()->Text(c.query);  // raises TextChanged, bound to the search
        EXPECT_EQ(w.m_convQuery, c.query) << c.name;
        EXPECT_EQ(Layout(w), c.layout) << c.name;
        for (int i = 0; i < 3; ++i) {
            const bool active = i == w.m_convFilter;
            if (active) EXPECT_EQ(tabs[i]->Background(), veltra::BrushRes(u"SelectedBrush")) << c.name << " tab " << i;
            else EXPECT_EQ(ColorOf(tabs[i]->Background()).A, 0) << c.name << " tab " << i;
            EXPECT_EQ(labels[i]->Foreground(), veltra::BrushRes(active ? u"TextPrimaryBrush" : u"TextMutedBrush"))
                << c.name << " tab " << i;
        }
    }
    // The markup's own tabs carry the tags.
    Tap(w.FilterUnreadTab());
    EXPECT_EQ(w.m_convFilter, 1);
    Tap(w.FilterGroupsTab());
    EXPECT_EQ(w.m_convFilter, 2);
    Tap(w.FilterAllTab());
    EXPECT_EQ(w.m_convFilter, 0);
}

// The divider parts the pinned chats from the rest in the whole list only: a
// search or a tab hides it, and the whole list shows it again, also when the
// list was first drawn narrowed.
TEST_F(ConvListTest, TheDividerFollowsSearchAndTabs)
{
    MainWindow& w = Show({{u"ab", false, 1}, {u"ab", true, 2}});
    ASSERT_EQ(Layout(w), "1 | 0");
    w.ConvSearchBox()->Text(u"a");
    EXPECT_EQ(Layout(w), "1 (|) 0");
    w.ConvSearchBox()->Text(u"");
    EXPECT_EQ(Layout(w), "1 | 0");
    Tap(w.FilterGroupsTab());
    EXPECT_EQ(Layout(w), "(1) (|) (0)");
    w.RenderConvList();
    EXPECT_EQ(Layout(w), "(1) (0)");
    Tap(w.FilterAllTab());
    EXPECT_EQ(Layout(w), "1 | 0");
}

TEST_F(ConvListTest, OneRowAndTheInPlaceRefresh)
{
    MainWindow& w = Show({{u"官方", true, 9, 0, false, u"旧", true, true}, {u"b", false, 5}, {u"c", false, 3}}, 0);
    const std::vector<std::shared_ptr<Border>> rows = w.m_convRows;
    const auto avatar = w.m_convRowAvatars[2];

    // A new message in the last conversation: its row changes in place and
    // moves to the top of the unpinned rows.
    w.m_convs[2].preview = u"新的\n  消息";
    w.m_convs[2].unread = 3;
    w.m_convs[2].timeText = u"12:00";
    w.m_convs[2].lastTimeMs = 20;
    w.UpdateConvRow(2);
    EXPECT_EQ(PreviewText(rows[2]), u"新的 消息");
    ASSERT_EQ(RightColumn(rows[2])->Children().Size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<TextBlock>(RightColumn(rows[2])->Children().GetAt(0))->Text(), u"12:00");
    EXPECT_EQ(Layout(w), "0 | 1 2");  // the order waits for the refresh
    w.RefreshConvRows();
    EXPECT_EQ(Layout(w), "0 | 2 1");
    EXPECT_EQ(w.m_convRows, rows);  // the same rows, not new ones
    EXPECT_EQ(w.m_convRowAvatars[2], avatar);
    CheckInvariant(w);

    // Pin and mute change in place; the official badge stays.
    w.m_convs[0].pinned = false;
    w.m_convs[0].muted = false;
    w.m_convs[1].muted = true;
    w.RefreshConvRows();
    const auto icons = [&](int i) {
        auto grid = TitleGrid(w.m_convRows[i]);
        const std::uint32_t n = grid->Children().Size();
        return std::pair{Visible(grid->Children().GetAt(n - 2)), Visible(grid->Children().GetAt(n - 1))};
    };
    EXPECT_EQ(icons(0), std::pair(false, false));
    EXPECT_EQ(icons(1), std::pair(false, true));
    auto title0 = TitleGrid(w.m_convRows[0]);
    ASSERT_EQ(title0->Children().Size(), 4u);
    auto badge = std::dynamic_pointer_cast<Border>(title0->Children().GetAt(1));
    ASSERT_TRUE(badge);
    EXPECT_EQ(std::dynamic_pointer_cast<TextBlock>(badge->Child())->Text(), u"官方");
    EXPECT_TRUE(Visible(badge));
    EXPECT_EQ(Layout(w), "2 0 1");
    EXPECT_TRUE(ColorOf(w.m_convRows[0]->Background()) == kSelected);

    // Out of range: nothing happens, and nothing passes the filter.
    const std::string before = Layout(w);
    for (int i : {-1, 3, 100}) {
        w.UpdateConvRow(i);
        EXPECT_FALSE(w.ConvMatchesFilter(i)) << i;
    }
    EXPECT_EQ(Layout(w), before);
    EXPECT_EQ(w.m_convRows, rows);
}

// A preview of a million characters over many lines stays one trimmed line,
// made from the start of the text only.
TEST_F(ConvListTest, ALongPreviewStaysOneLine)
{
    MainWindow& w = Show({{u"a", false, 1}}, 0);
    std::u16string text;
    while (text.size() < 1'000'000) text += u"第一段\n\n  second line 😀 ";
    w.m_convs[0].preview = text;
    w.UpdateConvRow(0);
    w.UpdateNow();
    auto column = std::dynamic_pointer_cast<StackPanel>(RowGrid(w.m_convRows[0])->Children().GetAt(1));
    auto preview = std::dynamic_pointer_cast<TextBlock>(column->Children().GetAt(1));
    const std::u16string shown = preview->Text();
    EXPECT_EQ(shown.substr(0, 22), u"第一段 second line 😀 第一段");
    EXPECT_LE(shown.size(), 256u);
    EXPECT_FALSE(shown.back() >= 0xD800 && shown.back() < 0xDC00);
    EXPECT_EQ(preview->LineCountForTesting(), 1);
    EXPECT_TRUE(preview->IsTextTrimmed());
    EXPECT_EQ(w.m_convs[0].preview.size(), text.size());
}

TEST_F(ConvListTest, AChangedSetOfConversationsFallsBackToAFullRender)
{
    MainWindow& w = Show({{u"a", false, 1}, {u"b", false, 2}});
    const auto first = w.m_convRows[0];
    ConvItem added;
    added.targetId = 9;
    added.title = u"新";
    added.lastTimeMs = 3;
    w.m_convs.insert(w.m_convs.begin(), added);
    w.RefreshConvRows();
    CheckInvariant(w);
    EXPECT_EQ(Layout(w), "0 2 1");
    EXPECT_NE(w.m_convRows[1], first);  // rebuilt

    w.m_convs.erase(w.m_convs.begin());
    w.RefreshConvRows();
    CheckInvariant(w);
    EXPECT_EQ(Layout(w), "1 0");

    // After the status line there are no rows: the refresh renders them.
    w.ShowConvListStatus(u"正在加载会话…");
    EXPECT_TRUE(w.m_convRows.empty());
    w.RefreshConvRows();
    CheckInvariant(w);
    EXPECT_EQ(Layout(w), "1 0");
}

// A real click in the middle of a row, where no text lies, opens it: the row
// takes taps over its whole area from its first render on.
TEST_F(ConvListTest, AClickBetweenTheTextsOfARowOpensIt)
{
    MainWindow& w = Show({{u"甲", false, 2}, {u"乙", false, 1}}, 0);
    w.LoginOverlay()->Visibility(Visibility::Collapsed);
    const auto& row = *w.m_convRows[1];
    const Point centre = automation::CenterOf(w, row);
    // Below the time, where a row without unread messages shows nothing.
    automation::Click(w, {centre.X + row.ActualWidth() / 2 - 16, centre.Y + row.ActualHeight() / 2 - 10});
    EXPECT_EQ(w.m_activeConv, 1);
}

// A long list builds the rows near its view only, each where the whole list
// would put it: scrolling builds the rows it brings near and lets the others
// go, a click opens the chat under the pointer, and a search lays out the
// matches alone.
TEST_F(ConvListTest, ALongListBuildsTheRowsNearItsViewOnly)
{
    // The first pinned, then the others in their order, after the divider.
    constexpr int n = 3000;
    std::vector<ConvSpec> conversations;
    for (int i = 0; i < n; ++i)
        conversations.push_back({u"会话 " + plat::Utf8ToUtf16(std::to_string(i)), i == 0, n - i, i % 4 == 0 ? 1 : 0});
    MainWindow& w = Build();
    w.m_convs = Convs(conversations);
    w.m_activeConv = 1500;
    w.RenderConvList();
    w.LoginOverlay()->Visibility(Visibility::Collapsed);
    w.UpdateNow();
    auto scroll = std::dynamic_pointer_cast<ScrollViewer>(w.ConvListPanel()->Parent()->shared_from_this());
    ASSERT_TRUE(scroll);
    const auto built = [&] {
        std::vector<int> out;
        for (int i = 0; i < n; ++i)
            if (w.m_convRows[i]) out.push_back(i);
        return out;
    };
    ASSERT_TRUE(w.m_convRows[0]);
    const double height = w.m_convRows[0]->ActualHeight(), spacing = w.ConvListPanel()->Spacing();
    const double pitch = height + spacing, view = scroll->ViewportHeight();
    ASSERT_GT(height, 40);
    ASSERT_GT(view, 3 * pitch);
    // Where the whole list puts the top of chat k (k > 0): under the pinned one and the divider.
    const Thickness base = w.m_convListPadding;
    const auto topOf = [&](int k) { return base.Top + pitch + 9 + spacing + (k - 1) * pitch; };
    EXPECT_NEAR(scroll->ExtentHeight(), topOf(n) - spacing + base.Bottom, 0.5);
    // A view's rows and a view's more below, then a view's more above too.
    const std::size_t inReach = 3 * view / pitch + 3;
    EXPECT_LE(built().size(), 2 * view / pitch + 3);
    EXPECT_EQ(w.ConvListPanel()->Children().Size(), built().size() + 1);  // and the divider

    for (const int at : {1500, n - 2, 700}) {
        SCOPED_TRACE(at);
        const double y = topOf(at);
        scroll->ChangeView(nullptr, &y, nullptr, true);
        w.UpdateNow();
        // The chat at the middle of the view, by the whole list's geometry.
        const double offset = scroll->VerticalOffset();
        const int k = 1 + static_cast<int>((offset + view / 2 - topOf(1)) / pitch);
        ASSERT_TRUE(w.m_convRows[k]);
        const double viewTop = automation::CenterOf(w, *scroll).Y - view / 2;
        automation::Click(w, {automation::CenterOf(w, *scroll).X, viewTop + topOf(k) - offset + height / 2});
        EXPECT_EQ(w.m_activeConv, k);
        EXPECT_TRUE(ColorOf(w.m_convRows[k]->Background()) == kSelected);
        // What is built lies around the view.
        const std::vector<int> rows = built();
        EXPECT_LE(rows.size(), inReach);
        EXPECT_GE(rows.front(), k - 2 * view / pitch - 2);
        EXPECT_LE(rows.back(), k + 2 * view / pitch + 2);
    }

    // A search shows its matches alone, wherever they were.
    w.ConvSearchBox()->Text(u"会话 2999");
    EXPECT_EQ(Layout(w), "2999");
    w.ConvSearchBox()->Text(u"会话 299");
    EXPECT_EQ(Layout(w), "299 2990 2991 2992 2993 2994 2995 2996 2997 2998 2999");
    w.ConvSearchBox()->Text(u"");
    w.UpdateNow();
    EXPECT_LE(built().size(), inReach);
}
