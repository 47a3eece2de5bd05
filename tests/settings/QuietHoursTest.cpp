// The quiet-hours time boxes: what they store or refuse when they lose the
// focus, also when they leave the tree with the focus in them (a category tap).
#include "common/Dialogs.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/TestLoop.h"
#include "platform/ui/ContentDialog.h"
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

// A readable time is stored as typed; any other text is refused with a
// notice, nothing is written, and the box shows the stored time again.
TEST_F(QuietHoursTest, ATimeIsStoredWhenTheBoxLosesTheFocusAndNoTimeIsRefused)
{
    struct Case {
        std::size_t box;
        std::u16string typed;
        std::u16string veltra::AppSettings::*field;
        const char16_t* key;
        std::u16string stored;  // after the focus left
    } cases[] = {
        {0, u"23:30", &veltra::AppSettings::dndStart, u"dndStart", u"23:30"},
        {1, u" 7\uFF1A05 ", &veltra::AppSettings::dndEnd, u"dndEnd", u" 7\uFF1A05 "},  // loose, kept as typed
        {0, u"25:99", &veltra::AppSettings::dndStart, u"dndStart", u"23:30"},
        {0, u"23:60", &veltra::AppSettings::dndStart, u"dndStart", u"23:30"},
        {0, u"明早 九点 ", &veltra::AppSettings::dndStart, u"dndStart", u"23:30"},
        {1, u"", &veltra::AppSettings::dndEnd, u"dndEnd", u" 7\uFF1A05 "},
        {1, u"7:5", &veltra::AppSettings::dndEnd, u"dndEnd", u" 7\uFF1A05 "},
    };
    std::vector<std::u16string> notices;
    veltra::SetInfoDialogObserverForTesting([&](const std::shared_ptr<ContentDialog>& d) {
        notices.push_back(unbox_value_or<std::u16string>(d->Content()));
        plat::DispatcherQueue::GetForCurrentThread().TryEnqueue([d] { d->Hide(); });
    });
    OpenTimeRow();
    int writes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::Utf16ToUtf8(c.typed));
        const bool refused = c.stored != c.typed;
        notices.clear();
        auto box = TextBoxesOfPage()[c.box];
        ASSERT_TRUE(box->Focus(FocusState::Pointer));
        box->Text(c.typed);
        EXPECT_EQ(SettingsWrites(), writes);  // typing alone stores nothing
        ASSERT_TRUE(W().NavSettingsButton()->Focus(FocusState::Pointer));
        plat::test::PumpUiFor(std::chrono::milliseconds(20));
        if (!refused) ++writes;
        EXPECT_EQ(SettingsWrites(), writes);
        EXPECT_EQ(W().m_settings.*c.field, c.stored);
        EXPECT_EQ(SettingsFile().GetNamedString(c.key, u"?"), c.stored);
        EXPECT_EQ(box->Text(), c.stored);
        EXPECT_EQ(notices, refused ? std::vector<std::u16string>{u"时间格式不正确，未保存：请按 HH:mm 填写，如 22:00"}
                                   : std::vector<std::u16string>{});

        W().RenderSettingsPage();
        W().UpdateNow();
        EXPECT_EQ(SettingsWrites(), writes);
        EXPECT_EQ(Shown(TextBoxesOfPage()[c.box]), c.stored);
    }
    veltra::SetInfoDialogObserverForTesting({});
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
