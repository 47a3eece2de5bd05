// The settings frame: the category list and its selection, the page shown
// under the selected label, the footer's mode word, and the switch rows of
// every page as one table (building writes nothing, a toggle writes its field).
#include "common/Brushes.h"
#include "platform/ui/FontIcon.h"
#include "platform/ui/Grid.h"
#include "tests/settings/SettingsFixture.h"

using namespace plat::ui;
using veltra::AppSettings;

namespace {

class SettingsFrameTest : public veltra::test::SettingsFixture {};

struct CategoryCase {
    // Serves both as the text to find the row by and as the expected page title and
    // m_settingsCategory.
    std::u16string label;
    char16_t glyph;
    std::vector<std::u16string> sections;  // the page under the title
};

// The order counts: row i of the list is compared with entry i, the first entry also gives the
// page expected for an unknown label, and the last one is the category still selected after the
// tapping test.
const std::vector<CategoryCase> kCategories = {
    {u"账号", u'\uE77B', {u"当前账号", u"关于"}},
    {u"通知", u'\uE7E7', {u"消息提醒", u"勿扰时段", u"系统"}},
    {u"外观", u'\uE790', {u"主题", u"强调色", u"材质效果"}},
    {u"语言与地区", u'\uE774', {u"语言", u"地区"}},
    {u"隐私", u'\uE72E', {u"隐私"}},
    {u"音视频", u'\uE767', {u"设备"}},
    {u"存储与同步", u'\uE8B7', {u"本地缓存"}},
    {u"聊天备份", u'\uE74E', {u"备份"}},
    {u"AI 助手", u'\uE82F', {u"智能功能"}},
};

// Selection is read from the row's background alone, so a new brush for selected rows has to be
// followed here.
bool Selected(const std::shared_ptr<Border>& row)
{
    return row->Background() == veltra::BrushRes(u"SelectedBrush");
}

TEST_F(SettingsFrameTest, NineCategoriesInOrderWithTheirGlyphsAndTheAccountPageFirst)
{
    MainWindow& w = OpenSettings();
    EXPECT_TRUE(w.m_settingsCatsBuilt);
    // Has to end the test on a mismatch, because the loop below fetches a row for each table
    // entry.
    ASSERT_EQ(w.SettingsCategoryList()->Children().Size(), kCategories.size());
    for (std::size_t i = 0; i < kCategories.size(); ++i) {
        auto row = std::dynamic_pointer_cast<Border>(w.SettingsCategoryList()->Children().GetAt(i));
        // A category row is a Border around a StackPanel with the icon at 0 and the label at 1.
        auto line = std::dynamic_pointer_cast<StackPanel>(row->Child());
        auto icon = std::dynamic_pointer_cast<FontIcon>(line->Children().GetAt(0));
        auto label = std::dynamic_pointer_cast<TextBlock>(line->Children().GetAt(1));
        EXPECT_EQ(label->Text(), kCategories[i].label);
        EXPECT_EQ(icon->Glyph(), std::u16string(1, kCategories[i].glyph));
        EXPECT_EQ(Selected(row), i == 0) << i;
    }
    EXPECT_EQ(PageTitle(), u"账号");
    EXPECT_EQ(SectionTitles(), kCategories[0].sections);
}

TEST_F(SettingsFrameTest, TappingTheSelectedCategoryRebuildsNothing)
{
    MainWindow& w = OpenSettings();
    // Both pointers are held across the tap. They keep the old objects alive, so a rebuilt row or
    // page could not reappear at the same address and pass the comparison.
    auto row = CategoryRow(u"账号");
    auto page = w.SettingsContent()->Children().GetAt(0);
    Tap(row);
    EXPECT_EQ(w.SettingsCategoryList()->Children().GetAt(0), row);
    EXPECT_EQ(w.SettingsContent()->Children().GetAt(0), page);
}

TEST_F(SettingsFrameTest, AnotherCategoryTakesTheSelectionAndShowsItsPageUnderItsLabel)
{
    MainWindow& w = OpenSettings();
    for (const CategoryCase& c : kCategories) {
        // This category is already selected when the area opens, and tapping it would rebuild
        // nothing.
        if (c.label == u"账号") continue;
        Tap(CategoryRow(c.label));
        EXPECT_EQ(w.m_settingsCategory, c.label);
        // Checks each row and not just the tapped one, so a former selection left standing fails
        // too. The rows are looked up anew, since the tap may have replaced them.
        for (const CategoryCase& other : kCategories)
            EXPECT_EQ(Selected(CategoryRow(other.label)), other.label == c.label) << plat::Utf16ToUtf8(other.label);
        EXPECT_EQ(PageTitle(), c.label);
        EXPECT_EQ(SectionTitles(), c.sections) << plat::Utf16ToUtf8(c.label);
        EXPECT_EQ(Footer(), u"翎澜 版本 1.0.0 (Build 2026.5.24) · 浅色模式");
    }
    // The selection lives for the window's life: the rail opens the last category again.
    w.OnNavChatsClick(nullptr, {});
    // The window already exists, so this does not build another one, and the category tapped last
    // in the loop is still set.
    OpenSettings();
    EXPECT_EQ(PageTitle(), u"AI 助手");
}

TEST_F(SettingsFrameTest, AnUnknownLabelShowsTheAccountPageUnderThatLabel)
{
    MainWindow& w = OpenSettings();
    // Near misses show that the label must match in full: 语言 is only the start of 语言与地区, and AI助手
    // lacks the space in AI 助手.
    for (const std::u16string label : {u"语言", u"AI助手", u""}) {
        // No row carries such a label to tap, so the field is set by hand. Both calls are then
        // needed: one renews the list with its selection, the other the page with its title.
        w.m_settingsCategory = label;
        w.BuildSettingsCategories();
        w.RenderSettingsPage();
        EXPECT_EQ(PageTitle(), label);
        EXPECT_EQ(SectionTitles(), kCategories[0].sections);
        for (const CategoryCase& c : kCategories) EXPECT_FALSE(Selected(CategoryRow(c.label)));
    }
}

TEST_F(SettingsFrameTest, TheFootersModeWordIsReadWhenThePageIsRendered)
{
    MainWindow& w = OpenSettings();
    Tap(CategoryRow(u"外观"));
    EXPECT_EQ(Footer(), u"翎澜 版本 1.0.0 (Build 2026.5.24) · 浅色模式");

    // A theme tile applies and renders at once.
    auto tiles =
        std::dynamic_pointer_cast<Grid>(std::dynamic_pointer_cast<StackPanel>(
                                            std::dynamic_pointer_cast<StackPanel>(
                                                std::dynamic_pointer_cast<Border>(Page()->Children().GetAt(0))->Child())
                                                ->Children()
                                                .GetAt(1))
                                            ->Children()
                                            .GetAt(0));
    // The casts above go from the first card, 主题, past its title to the panel at 1 and to the Grid
    // of tiles inside it.
    Tap(tiles->Children().GetAt(1));  // 深色
    EXPECT_TRUE(w.m_isDark);
    EXPECT_EQ(Footer(), u"翎澜 版本 1.0.0 (Build 2026.5.24) · 深色模式");

    // The rail's button switches the palette without rendering the page.
    w.OnThemeToggleClick(nullptr, {});
    EXPECT_FALSE(w.m_isDark);
    // The palette is light again while the footer still says 深色模式: the word is fixed text from the
    // last render and does not follow m_isDark.
    EXPECT_EQ(Footer(), u"翎澜 版本 1.0.0 (Build 2026.5.24) · 深色模式");
    w.RenderSettingsPage();
    EXPECT_EQ(Footer(), u"翎澜 版本 1.0.0 (Build 2026.5.24) · 浅色模式");
}

// ---- the switches of every page -------------------------------------------

struct SwitchCase {
    std::u16string category;
    std::u16string label;
    // A pointer to member lets one loop read a different field of m_settings for each row of the
    // table.
    bool AppSettings::*field;
    // Checked apart from the field, so a value stored under another setting's name is noticed.
    const char16_t* key;
    // The state the switch must show first, and the one the test puts back after each row.
    bool byDefault;
};

// Rows of one category stand together, so the toggle test changes the page four times for twelve
// switches.
const SwitchCase kSwitches[] = {
    {u"通知", u"接收消息时显示桌面通知", &AppSettings::desktopNotify, u"desktopNotify", true},
    {u"通知", u"新消息提示音", &AppSettings::soundOnMessage, u"soundOnMessage", true},
    {u"通知", u"开启勿扰（时段内静音且不弹通知）", &AppSettings::dndEnabled, u"dndEnabled", false},
    {u"通知", u"开机自动启动", &AppSettings::autoLaunch, u"autoLaunch", false},
    {u"通知", u"关闭主窗口时最小化到系统托盘", &AppSettings::minimizeToTray, u"minimizeToTray", true},
    {u"隐私", u"加好友需要验证", &AppSettings::requireFriendConfirm, u"requireFriendConfirm", true},
    {u"隐私", u"发送已读回执", &AppSettings::readReceipts, u"readReceipts", true},
    {u"隐私", u"向好友展示在线状态", &AppSettings::showOnlineStatus, u"showOnlineStatus", true},
    {u"AI 助手", u"智能回复建议", &AppSettings::aiSmartReply, u"aiSmartReply", false},
    {u"AI 助手", u"自动翻译外语消息", &AppSettings::aiAutoTranslate, u"aiAutoTranslate", false},
    {u"AI 助手", u"长对话一键总结", &AppSettings::aiSummary, u"aiSummary", false},
    {u"外观", u"减少透明度", &AppSettings::reduceTransparency, u"reduceTransparency", false},
};

TEST_F(SettingsFrameTest, BuildingEveryPageWritesNothing)
{
    MainWindow& w = OpenSettings();
    // The first tap hits the category already open, whose page was built by OpenSettings; the
    // other eight render theirs.
    for (const CategoryCase& c : kCategories) Tap(CategoryRow(c.label));
    // Set directly, because using the switch would itself write the file. The loop ended on AI 助手,
    // so the next tap does render 通知 again with the new value.
    w.m_settings.dndEnabled = true;  // the time row too
    Tap(CategoryRow(u"通知"));
    EXPECT_EQ(SettingsWrites(), 0);
    // The counter sees only renames of temporaries, so this also catches a file written in some
    // other way.
    EXPECT_FALSE(std::filesystem::exists(AppFolderPath() / "settings.json"));
}

TEST_F(SettingsFrameTest, EachSwitchShowsItsFieldAndAToggleWritesThatFieldOnly)
{
    MainWindow& w = OpenSettings();
    // The baseline for whole-file comparisons: between two rows the file must equal the default
    // settings in full.
    const plat::JsonObject defaults = veltra::SettingsToJson(AppSettings{});
    int writes = 0;
    for (const SwitchCase& c : kSwitches) {
        SCOPED_TRACE(plat::Utf16ToUtf8(c.label));
        if (w.m_settingsCategory != c.category) Tap(CategoryRow(c.category));
        EXPECT_EQ(Switch(c.label)->IsOn(), c.byDefault);

        // The switch is looked up again for each step, since a toggle can rebuild the page, as the
        // one for dndEnabled does, and an older pointer would then refer to a switch no longer
        // shown.
        Switch(c.label)->IsOn(!c.byDefault);  // as a click on it would
        // Exactly one write per toggle, two per row: the count is 2 after the first row and 24
        // after the twelfth.
        EXPECT_EQ(SettingsWrites(), ++writes);
        EXPECT_EQ(w.m_settings.*c.field, !c.byDefault);
        plat::JsonObject file = SettingsFile();
        EXPECT_EQ(file.GetNamedBoolean(c.key), !c.byDefault);
        // Undoes the one expected change in the parsed copy. For desktopNotify the file holds
        // false, the copy gets true back, and any remaining difference from the defaults is a
        // field that should not have moved.
        file.SetNamedValue(c.key, plat::JsonValue::CreateBooleanValue(c.byDefault));
        EXPECT_EQ(file.Stringify(), defaults.Stringify());  // no other field moved

        // Going back to the default is also what lets the next row start from the baseline.
        Switch(c.label)->IsOn(c.byDefault);
        EXPECT_EQ(SettingsWrites(), ++writes);
        EXPECT_EQ(SettingsFile().Stringify(), defaults.Stringify());
        EXPECT_EQ(w.m_settings.*c.field, c.byDefault);
    }
}

TEST_F(SettingsFrameTest, TheQuietHoursSwitchShowsAndHidesTheTimeRow)
{
    MainWindow& w = OpenSettings();
    Tap(CategoryRow(u"通知"));
    // Quiet hours are off by default, so the page has no text box at first.
    EXPECT_TRUE(TextBoxesOfPage().empty());
    Switch(u"开启勿扰（时段内静音且不弹通知）")->IsOn(true);
    auto boxes = TextBoxesOfPage();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->Text(), u"22:00");
    EXPECT_EQ(boxes[1]->Text(), u"08:00");
    EXPECT_EQ(boxes[0]->PlaceholderText(), u"HH:mm");
    const auto texts = Texts(*Page());
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"从"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"到"), texts.end());
    EXPECT_TRUE(Switch(u"开启勿扰（时段内静音且不弹通知）")->IsOn());  // the rebuilt page shows the new state

    Switch(u"开启勿扰（时段内静音且不弹通知）")->IsOn(false);
    EXPECT_TRUE(TextBoxesOfPage().empty());
    // The two toggles account for both writes: showing the boxes and removing them again stores
    // nothing by itself.
    EXPECT_EQ(SettingsWrites(), 2);
    // Switching quiet hours off keeps the stored time.
    EXPECT_EQ(w.m_settings.dndStart, u"22:00");
}

TEST_F(SettingsFrameTest, LinkRowsShowTheirValueSelectableAndTrimmedAndReactOnlyWithACallback)
{
    MainWindow& w = OpenSettings();
    int taps = 0;
    // These rows are not put on the page, so they are read by casts; LinkValue and Switch search
    // only the page shown.
    auto withTap = w.MakeRowLink(u"标签", u"很长很长的值", [&] { ++taps; });
    auto without = w.MakeRowLink(u"标签", u"值", nullptr);
    auto value =
        std::dynamic_pointer_cast<TextBlock>(std::dynamic_pointer_cast<Grid>(withTap->Child())->Children().GetAt(1));
    EXPECT_TRUE(value->IsTextSelectionEnabled());
    EXPECT_EQ(value->TextTrimming(), TextTrimming::CharacterEllipsis);
    Tap(withTap);
    Tap(without);
    // The second tap lands on the row with a null callback and must pass without effect.
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(without->InputIfAny(), nullptr);  // no handler at all

    // A switch row built on calls back for the user's toggles only.
    std::vector<bool> calls;
    auto row = w.MakeToggleRow(u"开关", true, [&](bool on) { calls.push_back(on); });
    auto toggle =
        std::dynamic_pointer_cast<ToggleSwitch>(std::dynamic_pointer_cast<Grid>(row->Child())->Children().GetAt(1));
    EXPECT_TRUE(toggle->IsOn());
    // Setting the initial state must not count as a toggle, or rendering a page would write the
    // settings.
    EXPECT_TRUE(calls.empty());
    toggle->IsOn(false);
    // One call with the value false, not an empty list.
    EXPECT_EQ(calls, std::vector<bool>{false});
}

}  // namespace
