// The quiet-hours time boxes: what they store when they lose the focus, also
// when they leave the tree with the focus in them (a category tap).
#include "platform/ui/FocusManager.h"
#include "tests/settings/SettingsFixture.h"

using namespace plat::ui;
namespace au = plat::ui::automation;

namespace {

class QuietHoursTest : public veltra::test::SettingsFixture {
protected:
    // The notification page with the time row shown.
    std::vector<std::shared_ptr<TextBox>> OpenTimeRow()
    {
        Build().m_settings.dndEnabled = true;
        // Clicks reach the page as they do once signed in.
        W().LoginOverlay()->Visibility(Visibility::Collapsed);
        OpenSettings();
        Tap(CategoryRow(u"通知"));
        W().UpdateNow();
        auto boxes = TextBoxesOfPage();
        EXPECT_EQ(boxes.size(), 2u);
        return boxes;
    }
    static std::u16string Shown(const std::shared_ptr<TextBox>& box)
    {
        return static_cast<TextBlock*>(box->VisualChild(0))->Text();
    }
};

TEST_F(QuietHoursTest, TheTextIsStoredAsTypedWhenTheBoxLosesTheFocus)
{
    struct Case {
        std::size_t box;
        std::u16string typed;
        std::u16string veltra::AppSettings::*field;
        const char16_t* key;
        std::u16string shownAfterRebuild;
    } cases[] = {
        {0, u"明早 九点 ", &veltra::AppSettings::dndStart, u"dndStart", u"明早 九点 "},  // no trim, no check
        {1, u"", &veltra::AppSettings::dndEnd, u"dndEnd", u"HH:mm"},  // empty: the placeholder shows
        {0, u"25:99", &veltra::AppSettings::dndStart, u"dndStart", u"25:99"},
    };
    OpenTimeRow();
    int writes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::Utf16ToUtf8(c.typed));
        auto box = TextBoxesOfPage()[c.box];
        ASSERT_TRUE(box->Focus(FocusState::Pointer));
        box->Text(c.typed);
        EXPECT_EQ(SettingsWrites(), writes);  // typing alone stores nothing
        ASSERT_TRUE(W().NavSettingsButton()->Focus(FocusState::Pointer));
        EXPECT_EQ(SettingsWrites(), ++writes);
        EXPECT_EQ(W().m_settings.*c.field, c.typed);
        EXPECT_EQ(SettingsFile().GetNamedString(c.key), c.typed);

        W().RenderSettingsPage();
        W().UpdateNow();
        EXPECT_EQ(SettingsWrites(), writes);
        EXPECT_EQ(TextBoxesOfPage()[c.box]->Text(), c.typed);
        EXPECT_EQ(Shown(TextBoxesOfPage()[c.box]), c.shownAfterRebuild);
    }
}

TEST_F(QuietHoursTest, TimesEditedInSettingsJsonShowAsTheyStand)
{
    WriteAppFile("settings.json", R"({"dndEnabled":true,"dndStart":"明天早上","dndEnd":7})");
    Build();
    OpenSettings();
    Tap(CategoryRow(u"通知"));
    auto boxes = TextBoxesOfPage();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->Text(), u"明天早上");
    EXPECT_EQ(boxes[1]->Text(), u"08:00");  // not a string: the default stands
}

TEST_F(QuietHoursTest, ABoxThatLeavesTheTreeWithTheFocusStoresItsText)
{
    auto boxes = OpenTimeRow();
    // Typed with the keyboard, then another category clicked: the row takes no
    // focus, so the box still has it when the page is built again.
    au::Click(W(), *boxes[0]);
    ASSERT_EQ(FocusManager::GetFocusedElement(), boxes[0]);
    au::PressKey(W(), VirtualKey::End);
    for (int i = 0; i < 5; ++i) au::PressKey(W(), VirtualKey::Back);
    au::TypeText(W(), u"23:30");
    EXPECT_EQ(SettingsWrites(), 0);
    au::Click(W(), *CategoryRow(u"外观"));
    EXPECT_EQ(PageTitle(), u"外观");
    EXPECT_EQ(W().m_settings.dndStart, u"23:30");
    EXPECT_EQ(SettingsWrites(), 1);
    EXPECT_EQ(SettingsFile().GetNamedString(u"dndStart"), u"23:30");
    EXPECT_EQ(FocusManager::GetFocusedElement(), nullptr);

    Tap(CategoryRow(u"通知"));
    EXPECT_EQ(TextBoxesOfPage()[0]->Text(), u"23:30");
    EXPECT_EQ(SettingsWrites(), 1);
}

}  // namespace
