// The chat detail column by kind of chat, its confirmations and buttons, the
// column toggle, and the background picker with what it paints and stores.
#include <filesystem>
#include <fstream>

#include "chats/ChatBackgrounds.h"
#include "common/Brushes.h"
#include "platform/core/Text.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Render.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/VariableSizedWrapGrid.h"
#include "tests/chats/MessageViewFixture.h"
#include "tests/support/ElementTree.h"
#include "tests/support/LayoutBounds.h"

using namespace plat::ui;
using namespace veltra::test;
using winrt::VeltraIM::implementation::ChatBgLabel;
using winrt::VeltraIM::implementation::GroupMemberItem;

namespace {

// A file that cannot be opened gives an empty string, so it is the caller's search or parse that
// fails. Binary mode keeps the stored UTF-8 bytes as they are.
std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A plain substring match. Since the collected texts are joined with "|", a part such as "拉黑|已拉黑"
// also pins down which labels stand next to each other and in what order.
bool Has(const std::u16string& texts, const std::u16string& part)
{
    return texts.find(part) != std::u16string::npos;
}

// The number goes into the URL alone (11 gives p11.png), and that is how a test tells which
// picture a tile shows.
UiMsg Picture(int i, const std::u16string& type = u"image")
{
    UiMsg m;
    m.type = type;
    m.mediaUrl = u"http://127.0.0.1:9/p" + plat::Int64ToText(i) + u".png";
    return m;
}

// The names start with "成员", like the section's heading, but are longer than it.
// MemberTilesFitTheColumn counts tiles by that difference, so a change to this form changes its
// count.
std::vector<GroupMemberItem> Members(int n)
{
    std::vector<GroupMemberItem> out;
    for (int i = 0; i < n; ++i) {
        GroupMemberItem m;
        m.userId = 100 + i;
        m.name = u"成员" + plat::Int64ToText(i) + u"号人";
        out.push_back(m);
    }
    return out;
}

class DetailPanelTest : public MessageViewFixture {
protected:
    // Reads the tree anew on each call, so after changing a chat a test must render the panel
    // before asking.
    std::u16string Panel() { return TextsOf(W().DetailPanel()); }
    // The panel's row (a Grid of height 34) whose label is that text.
    std::shared_ptr<Grid> Row(const std::u16string& label) { return DetailRow(W(), label); }
    std::u16string Overlay() { return TextsOf(W().OverlayHost()); }
};

// One window serves all cases: each puts its own conversation in the only slot and renders the
// panel again.
TEST_F(DetailPanelTest, RowsByKindOfChat)
{
    struct Case {
        const char* name;
        std::function<void(ConvItem&)> set;
        std::vector<std::u16string> shown, absent;
    } cases[] = {
        {"private, bare",
         [](ConvItem&) {},
         {u"点击设置备注", u"私聊|通话|视频|搜索|免打扰", u"拉黑", u"删除好友", u"暂无共享内容", u"聊天背景|默认"},
         {u"翎澜号", u"取消拉黑", u"成员"}},
        {"private, full",
         [](ConvItem& c) {
             // A nickname that differs from the title gets a line of its own and takes the place
             // of the hint to set a remark. The third case has the two equal, and there the hint
             // stays.
             c.nickname = u"小张";
             c.accountNo = u"zw001";
             c.signature = u"今天也要加油";
             c.region = u"上海";
         },
         {u"昵称：小张", u"翎澜号：zw001|今天也要加油|私聊 · 上海"},
         {u"点击设置备注"}},
        {"nickname equal to the title", [](ConvItem& c) { c.nickname = c.title; }, {u"点击设置备注"}, {u"昵称："}},
        {"official", [](ConvItem& c) { c.official = c.serviceOfficial = true; }, {u"清空记录"}, {u"拉黑", u"删除好友"}},
        {"named like an official account",
         [](ConvItem& c) {
             // Here official is set without serviceOfficial, and the block and delete rows stay.
             // The case above sets both and loses them, so official alone must not take these rows
             // away.
             c.title = u"官方客服";
             c.official = true;
         },
         {u"拉黑", u"删除好友"},
         {}},
        {"blocked", [](ConvItem& c) { c.blocked = true; }, {u"取消拉黑|已拉黑"}, {}},
        {"unknown stored preset", [](ConvItem&) {}, {u"聊天背景|默认"}, {}},
    };
    MainWindow& w = OpenWith({Chat(10002, false, {})});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built fresh for each case, so that a field set by one case, such as blocked, does not
        // leak into the next.
        ConvItem conv = Chat(10002, false, {});
        c.set(conv);
        w.m_convs[0] = conv;
        // Stored for every case, not just the last one. "默认" in the first case is therefore
        // already the label of a stored preset without a name of its own.
        w.m_chatBg[u"p:10002"] = u"aurora";
        w.RenderDetailPanel();
        const std::u16string texts = Panel();
        for (const auto& s : c.shown)
            EXPECT_TRUE(Has(texts, s)) << plat::Utf16ToUtf8(s) << " in " << plat::Utf16ToUtf8(texts);
        for (const auto& s : c.absent) EXPECT_FALSE(Has(texts, s)) << plat::Utf16ToUtf8(s);
    }

    // No open chat: empty.
    w.m_activeConv = -1;
    // An active index of -1 means that no chat is open. The rows of the last case are still in the
    // panel, so this render has to clear them.
    w.RenderDetailPanel();
    EXPECT_EQ(w.DetailPanel()->Children().Size(), 0u);
}

TEST_F(DetailPanelTest, GroupMembersAndSharedPictures)
{
    std::vector<UiMsg> history;
    for (int i = 0; i < 12; ++i) history.push_back(Picture(i));
    // The set is the newest entry. If sets counted as shared pictures, p99.png would stand first
    // and the check for p11.png below would fail.
    history.push_back(Picture(99, u"imageset"));
    ConvItem group = Chat(20001, true, history);
    // Differs from each cached count below, which keeps two sources apart: the subtitle takes 8
    // from the conversation, while the members heading counts the cached list.
    group.memberCount = 8;
    MainWindow& w = OpenWith({group});

    struct Case {
        int cached;
        std::u16string members;
        bool more;
    } cases[] = {{0, u"成员|· 0|邀请", false}, {4, u"成员|· 4|邀请", false}, {6, u"成员|· 6|邀请", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cached);
        // The cache is keyed by the group's id and filled by hand, so the panel has its members at
        // the moment it renders.
        w.m_groupMemberCache[20001] = Members(c.cached);
        w.RenderDetailPanel();
        const std::u16string texts = Panel();
        EXPECT_TRUE(Has(texts, u"群聊 · 8 位成员"));
        EXPECT_TRUE(Has(texts, c.members));
        EXPECT_FALSE(Has(texts, u"删除好友"));
        EXPECT_TRUE(Has(texts, u"删除并退出"));
        EXPECT_EQ(Has(texts, u"更多"), c.more);
        // "成员0号人" is the first cached member, so it shows whenever the cache holds anyone, even
        // when "更多" takes the last place.
        EXPECT_EQ(Has(texts, u"成员0号人"), c.cached > 0);
    }

    // The nine newest single pictures, newest first; sets are not counted.
    std::vector<std::shared_ptr<VariableSizedWrapGrid>> grids;
    // Looks at the panel's direct children alone. The picture grid must be one of them, and the
    // assertion below wants exactly one.
    for (std::size_t i = 0; i < w.DetailPanel()->Children().Size(); ++i)
        if (auto g = std::dynamic_pointer_cast<VariableSizedWrapGrid>(w.DetailPanel()->Children().GetAt(i)))
            grids.push_back(g);
    ASSERT_EQ(grids.size(), 1u);
    // Twelve single pictures are there and nine are shown: p11 down to p3, with p0 to p2 left out.
    ASSERT_EQ(grids[0]->Children().Size(), 9u);
    // A tile holds its picture in a grid, where a notice goes over it if the picture fails.
    auto tile = std::dynamic_pointer_cast<Grid>(ChildAt<Border>(grids[0], 0)->Child());
    ASSERT_TRUE(tile);
    auto first = std::dynamic_pointer_cast<Image>(tile->Children().GetAt(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(std::dynamic_pointer_cast<BitmapImage>(first->Source())->UriSource(), u"http://127.0.0.1:9/p11.png");

    // Only sets: nothing shared.
    w.m_convs[0].messages = {Picture(1, u"imageset")};
    w.RenderDetailPanel();
    EXPECT_TRUE(Has(Panel(), u"暂无共享内容"));
}

// The members row holds the whole tiles the column has room for (four of 46
// with 8 between in 250 less the panel's padding), the last one "更多" when
// the members do not all fit.
TEST_F(DetailPanelTest, MemberTilesFitTheColumn)
{
    MainWindow& w = OpenWith({Chat(20001, true, {})});
    // Four tiles take 4 * 46 + 3 * 8 = 208, and a fifth would make it 262, more than the column's
    // 250. Four members therefore all show, while five show as three names and "更多" in the fourth
    // place.
    const struct Case {
        int cached, members;
        bool more;
    } cases[] = {{3, 3, false}, {4, 4, false}, {5, 3, true}, {9, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cached);
        w.m_groupMemberCache[20001] = Members(c.cached);
        w.RenderDetailPanel();
        // Bounds exist only after a layout pass, and LayoutMisfits below depends on them. The
        // fixed window size keeps the result the same on each run.
        w.Content()->LayoutAsRoot({1024, 700});
        std::size_t names = 0;
        // Each match adds one. The size test leaves out the heading "成员", which has two
        // characters, while "成员0号人" has five.
        for (const std::u16string& t : TextsIn(*w.DetailPanel())) names += t.starts_with(u"成员") && t.size() > 2;
        EXPECT_EQ(names, static_cast<std::size_t>(c.members));
        EXPECT_EQ(Has(Panel(), u"更多"), c.more);
        EXPECT_EQ(Joined(LayoutMisfits(*w.DetailPanelScroll())), "");
    }
}

// Member tiles show the member's name, trimmed with "…" to the tile: "群成员 1"
// and "群成员 2" stay apart, and a name of half a million letters shows its start.
TEST_F(DetailPanelTest, MemberNamesAreTrimmedToTheirTile)
{
    MainWindow& w = OpenWith({Chat(20001, true, {})});
    std::vector<GroupMemberItem> members = Members(3);
    members[0].name = u"群成员 1";
    members[1].name = u"群成员 2";
    members[2].name = std::u16string(500'000, u'x');
    w.m_groupMemberCache[20001] = members;
    w.RenderDetailPanel();
    w.Content()->LayoutAsRoot({1024, 700});
    std::vector<TextBlock*> names;
    // "群成员" does not match the heading "成员", so just the three tiles are collected, in tree order,
    // which the indexes below rely on.
    for (TextBlock* t : AllIn<TextBlock>(*w.DetailPanel()))
        if (t->Text().starts_with(u"群成员") || t->Text().starts_with(u"xxx")) names.push_back(t);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0]->Text(), u"群成员 1");
    EXPECT_EQ(names[1]->Text(), u"群成员 2");
    EXPECT_FALSE(names[0]->IsTextTrimmed());
    // The limit is on the text the element holds, not on what it draws: the 500,000 letters must
    // be cut before they reach layout.
    EXPECT_LE(names[2]->Text().size(), 257u);
    EXPECT_TRUE(names[2]->IsTextTrimmed());
    // The tile is 46 wide; the extra half leaves room for rounding.
    EXPECT_LE(names[2]->RenderSize().Width, 46.5);
}

TEST_F(DetailPanelTest, ConfirmationsButtonsAndTheColumnToggle)
{
    ConvItem peer = Chat(10002, false, {});
    ConvItem group = Chat(20001, true, {});
    MainWindow& w = OpenWith({peer, group});
    w.RenderDetailPanel();

    // The dialogs are not closed between taps. Overlay() is compared whole, so a dialog left under
    // the next one would show up as extra text.
    Tap(Row(u"清空记录"));
    EXPECT_EQ(Overlay(), u"清空聊天记录|将清空与 \"张伟\" 的全部聊天记录，且无法恢复。|取消|清空");
    Tap(Row(u"拉黑"));
    EXPECT_EQ(Overlay(), u"拉黑联系人|拉黑后将不再收到来自 \"张伟\" 的消息。可随时取消。|取消|拉黑");
    Tap(Row(u"删除好友"));
    EXPECT_EQ(Overlay(), u"删除好友|将删除好友 \"张伟\"，并清除与 TA 的聊天会话。此操作不可撤销。|取消|删除");
    // The arguments are the chat's index and the button's place in the row "通话|视频|搜索|免打扰", so 0 is
    // the call, 1 the video and 3 do-not-disturb.
    w.OnDetailActionButton(0, 0);
    EXPECT_EQ(Overlay(), u"提示|语音通话功能即将上线。|知道了");
    w.OnDetailActionButton(0, 1);
    EXPECT_EQ(Overlay(), u"提示|视频通话功能即将上线。|知道了");

    // The do-not-disturb button on a chat the service does not hold: nothing
    // can be sent, so neither the flag nor the switch reads as muted.
    w.OnDetailActionButton(0, 3);
    EXPECT_FALSE(w.m_convs[0].muted);
    auto toggles = automation::FindAll<ToggleSwitch>(w);
    ASSERT_EQ(toggles.size(), 2u);
    // The second switch is the do-not-disturb one. It is checked apart from the flag because the
    // two could disagree after a failed change.
    EXPECT_FALSE(toggles[1]->IsOn());

    w.m_activeConv = 1;
    w.RenderDetailPanel();
    Tap(Row(u"删除并退出"));
    EXPECT_EQ(Overlay(), u"删除并退出群聊|将退出并删除群聊 \"项目讨论组\"。|取消|删除");
    // A group's call and video buttons are faded and take no taps.
    auto faded = automation::FindAllIf(w, [](UIElement& e) { return dynamic_cast<Border*>(&e) && e.Opacity() == 0.4; });
    EXPECT_EQ(faded.size(), 2u);

    // The column: 250 and tinted, then closed and clear.
    EXPECT_EQ(w.DetailColumn()->Width().Value, 250);
    // Setting the flag by itself moves nothing; ApplyDetailPanelVisibility carries it over to the
    // width, the scroller and the button's tint.
    w.m_detailOpen = false;
    w.ApplyDetailPanelVisibility();
    EXPECT_EQ(w.DetailColumn()->Width().Value, 0);
    EXPECT_EQ(w.DetailPanelScroll()->Visibility(), Visibility::Collapsed);
    EXPECT_EQ(std::dynamic_pointer_cast<SolidColorBrush>(w.DetailToggleButton()->Background())->Color().A, 0);
    w.m_detailOpen = true;
    w.ApplyDetailPanelVisibility();
    EXPECT_EQ(w.DetailColumn()->Width().Value, 250);
    // Alpha comes first in Color, so this is black at 13 of 255, about 5 percent.
    EXPECT_EQ(std::dynamic_pointer_cast<SolidColorBrush>(w.DetailToggleButton()->Background())->Color(),
              (Color{13, 0, 0, 0}));
}

TEST_F(DetailPanelTest, RemovingTheOnlyAMiddleAndTheLastChat)
{
    // The ids run from 10002 to 10004, so the id found at an index tells which chat moved there.
    auto chats = [] {
        std::vector<ConvItem> out;
        for (int i = 0; i < 3; ++i) out.push_back(Chat(10002 + i, false, {}));
        return out;
    };
    MainWindow& w = OpenWith(chats());
    w.m_activeConv = 1;
    w.DeleteGroupChat(1);  // no service id: nothing to ask
    EXPECT_EQ(w.m_convs.size(), 2u);
    EXPECT_EQ(w.m_activeConv, 1);
    EXPECT_EQ(w.m_convs[1].targetId, 10004) << "the one stored after it opens";
    w.DeleteGroupChat(1);
    EXPECT_EQ(w.m_activeConv, 0) << "the last one gives its place to the new last";
    // With no chat left the index must become -1, and both panels must be emptied, as there is
    // nothing for them to show.
    w.DeleteGroupChat(0);
    EXPECT_EQ(w.m_activeConv, -1);
    EXPECT_EQ(w.MessagePanel()->Children().Size(), 0u);
    EXPECT_EQ(w.DetailPanel()->Children().Size(), 0u);

    // Deleting a chat before the open one keeps the open one open.
    w.m_convs = chats();
    // The open chat is 10004 at index 2. Removing index 0 shifts it to 1, so the active index has
    // to follow or it would point past the end.
    w.m_activeConv = 2;
    w.DeleteGroupChat(0);
    EXPECT_EQ(w.m_activeConv, 1);
    EXPECT_EQ(w.m_convs[1].targetId, 10004);
}

// ---- backgrounds --------------------------------------------------------

TEST_F(DetailPanelTest, PresetsPaintTheOpenChatAndStoreByChatKey)
{
    // A private chat and a group share the id 10002. Only the prefix of the key, "p:" or "g:",
    // keeps their backgrounds apart.
    MainWindow& w = OpenWith({Chat(10002, false, {}), Chat(10002, true, {})});
    w.ApplyChatBackground();
    EXPECT_EQ(w.ChatScroll()->Background(), veltra::BrushRes(u"ContentBgBrush"));
    w.ShowBgPicker(0);
    EXPECT_EQ(Overlay(), u"选择聊天背景|无|暖阳|清新|薄荷|樱花|紫罗兰|夜空|苔绿");
    // Finds a swatch by its build, a stack of a border above its label, and returns the border's
    // thickness: 2 for the chosen preset, 1 for another. A missing swatch gives -1, which matches
    // neither.
    auto swatchWidth = [&](const std::u16string& label) {
        auto tiles = automation::FindAllIf(w, [&](UIElement& e) {
            auto* s = dynamic_cast<StackPanel*>(&e);
            return s && s->Children().Size() == 2 && TextsOf(s->Children().GetAt(1)) == label &&
                   dynamic_cast<Border*>(s->Children().GetAt(0).get());
        });
        return tiles.empty() ? -1.0
                             : std::dynamic_pointer_cast<Border>(
                                   std::dynamic_pointer_cast<StackPanel>(tiles[0])->Children().GetAt(0))
                                   ->BorderThickness()
                                   .Left;
    };
    // With nothing stored, "无" counts as the chosen one.
    EXPECT_EQ(swatchWidth(u"无"), 2);
    EXPECT_EQ(swatchWidth(u"夜空"), 1);

    w.OnBgPresetTapped(0, u"night");
    EXPECT_EQ(w.OverlayHost()->Visibility(), Visibility::Collapsed);
    EXPECT_TRUE(Has(Panel(), u"聊天背景|夜空"));
    auto scroll = w.ChatScroll();
    RenderedImage img = RenderToImage(*scroll, {200, 200});
    // The top row has the gradient's first colour exactly. Row 199 lies just short of the other
    // end, hence the tolerance of 2 there.
    EXPECT_EQ(img.Pixel(100, 0), (Color{255, 0x0F, 0x17, 0x2A}));
    const Color bottom = img.Pixel(100, 199);
    EXPECT_NEAR(bottom.R, 0x1E, 2);
    EXPECT_NEAR(bottom.B, 0x3B, 2);
    w.ShowBgPicker(0);
    EXPECT_EQ(swatchWidth(u"夜空"), 2);
    EXPECT_EQ(swatchWidth(u"无"), 1);

    // The group with the same id is another chat, and it is not open.
    w.OnBgPresetTapped(1, u"mint");
    EXPECT_EQ(w.m_chatBg.at(u"g:10002"), u"mint");
    EXPECT_EQ(w.m_chatBg.at(u"p:10002"), u"night");
    const std::string file = ReadBytes(AppFolderPath() / "chat-prefs.json");
    // Searches the raw text, so it also relies on the file being written without spaces around the
    // colon.
    EXPECT_NE(file.find("\"g:10002\":\"mint\""), std::string::npos);
    EXPECT_TRUE(Has(Panel(), u"聊天背景|夜空"));

    // "无" erases.
    w.OnBgPresetTapped(0, u"none");
    // Choosing "none" removes the entry and does not store the word, so the chat is again like one
    // that never had a choice.
    EXPECT_FALSE(w.m_chatBg.contains(u"p:10002"));
    EXPECT_EQ(w.ChatScroll()->Background(), veltra::BrushRes(u"ContentBgBrush"));
    EXPECT_EQ(ChatBgLabel(u"none"), u"无");
    // Preset names are matched by case: "Night" is not "night" and gets the label of an unknown
    // preset.
    EXPECT_EQ(ChatBgLabel(u"Night"), u"默认");
}

TEST_F(DetailPanelTest, AChoiceBeforeTheFirstListLoadKeepsWhatWasStored)
{
    // The file has to be there before the window opens. Its two keys belong to chats that are not
    // in the list, so a save that wrote only the listed chats would lose them.
    WriteAppFile("chat-prefs.json", R"({"bg":{"p:7":"aurora","g:5":"warm"},"blocked":{"p:8":true},"extra":1})");
    MainWindow& w = OpenWith({Chat(10002, false, {})});
    w.ShowBgPicker(0);
    w.OnBgPresetTapped(0, u"sakura");
    const plat::JsonObject root = plat::JsonObject::Parse(ReadBytes(AppFolderPath() / "chat-prefs.json"));
    const auto bg = root.GetNamedObject(u"bg");
    EXPECT_EQ(bg.GetNamedString(u"p:7"), u"aurora") << "a key not known survives";
    EXPECT_EQ(bg.GetNamedString(u"g:5"), u"warm");
    EXPECT_EQ(bg.GetNamedString(u"p:10002"), u"sakura");
    // The block list shares the file with the backgrounds, so saving one section must carry the
    // other along.
    EXPECT_TRUE(root.GetNamedObject(u"blocked").GetNamedBoolean(u"p:8"));
}

}  // namespace
