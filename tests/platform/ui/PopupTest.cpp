// Popups and the controls that open or act on them: the content dialog (and
// its refusal of a second one), menu flyouts with light dismiss, tooltips
// after the hover delay, the combo box drop-down, list item clicks, toggles.
#include "LiveFixture.h"

#include "platform/core/Text.h"
#include "platform/ui/Border.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Flyouts.h"
#include "platform/ui/FocusManager.h"
#include "platform/ui/Grid.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"

namespace live {
namespace {

using namespace std::chrono_literals;

class Popups : public LiveWindowTest {
protected:
    void SetUp() override
    {
        LiveWindowTest::SetUp();
        root = make<Grid>();
        // The brush makes the empty area of the grid a target for the pointer. With a null
        // background the tests that expect no taps on the root would pass even if a popup let the
        // press through.
        root->Background(make<SolidColorBrush>(Colors::White));
        Show(root);
    }
    // Builds the dialog without showing it, so a test can open it when it needs to. The default
    // button is the one Enter presses, which is why one test below asks for Primary.
    std::shared_ptr<ContentDialog> Dialog(ContentDialogButton defaultButton = ContentDialogButton::Close)
    {
        auto d = make<ContentDialog>();
        // Ties the dialog to the window of the test; root has already been shown by SetUp when
        // this is read.
        d->XamlRoot(root->XamlRoot());
        d->Title(box_value(u"删除消息"));
        d->Content(u"确定删除这条消息吗？");
        d->PrimaryButtonText(u"删除");
        d->CloseButtonText(u"取消");
        d->DefaultButton(defaultButton);
        return d;
    }
    std::shared_ptr<Grid> root;
};

TEST_F(Popups, DialogCompletesWithThePressedButtonAndRefusesASecond)
{
    auto dialog = Dialog();
    auto shown = dialog->ShowAsync();
    window->UpdateNow();
    // The refusal is thrown out of the call itself and not delivered through an operation. The
    // first dialog must come through it untouched, so its status is still Started.
    EXPECT_THROW(Dialog()->ShowAsync(), std::logic_error);
    EXPECT_EQ(shown.Status(), plat::AsyncStatus::Started);

    // The content below is blocked while the dialog is open.
    int rootTaps = 0;
    root->Tapped([&](auto&&, auto&&) { ++rootTaps; });
    // The point is on the root but away from the dialog. The press reaches nothing below and does
    // not close the dialog either: unlike a menu, it has no light dismiss.
    au::Click(*window, Point{5, 5});
    EXPECT_EQ(rootTaps, 0);
    EXPECT_EQ(shown.Status(), plat::AsyncStatus::Started);

    au::Click(*window, *au::FindByText(*window, u"删除"));
    // The result comes through the operation started by ShowAsync, so that has to be run to its
    // end before the result can be compared.
    EXPECT_EQ(plat::test::RunUntilComplete(shown), ContentDialogResult::Primary);
    // By the time the operation completes, the dialog's elements must be gone from the window.
    EXPECT_EQ(au::FindByText(*window, u"删除"), nullptr);
    // The content returns to the dialog object.
    EXPECT_EQ(*std::any_cast<std::u16string>(&dialog->Content()), u"确定删除这条消息吗？");

    // Closed dialogs can be shown again; Escape and Enter close them.
    auto again = dialog->ShowAsync();
    au::PressKey(*window, VirtualKey::Escape);
    EXPECT_EQ(plat::test::RunUntilComplete(again), ContentDialogResult::None);
    // The dialog object here is a temporary that the test drops at the end of the statement. While
    // it is open something else has to hold it, or Enter would find nothing to close.
    auto third = Dialog(ContentDialogButton::Primary)->ShowAsync();
    au::PressKey(*window, VirtualKey::Enter);
    EXPECT_EQ(plat::test::RunUntilComplete(third), ContentDialogResult::Primary);
    auto hidden = Dialog()->ShowAsync();
    au::PressKey(*window, VirtualKey::Tab);
    EXPECT_NE(FocusManager::GetFocusedElement(), nullptr);
    // A parent shows that the focused element sits inside a tree and is not a detached one left
    // over from an earlier dialog.
    EXPECT_NE(FocusManager::GetFocusedElement()->Parent(), nullptr);
    // No pointer to this last dialog was kept, so it is found through the window and closed there.
    for (auto& d : au::FindAll<ContentDialog>(*window)) d->Hide();
    dialog->Hide();  // not open: nothing happens
}

// A menu built for one right tap and shown without being kept (its popup
// holds it) still runs the item clicked.
TEST_F(Popups, MenuFlyoutNobodyKeepsRunsItsItem)
{
    int clicked = 0;
    {
        auto menu = make<MenuFlyout>();
        auto item = make<MenuFlyoutItem>();
        item->Text(u"引用");
        // Only the counter is captured. A handler holding the menu or the item would keep them
        // alive by itself and hide whether the popup does.
        item->Click([&clicked](auto&&, auto&&) { ++clicked; });
        menu->Items().push_back(item);
        menu->ShowAt(root);
    }
    au::Click(*window, *au::FindByText(*window, u"引用"));
    EXPECT_EQ(clicked, 1);
    // The menu is out of the window as soon as the click returns, without another update.
    EXPECT_EQ(au::FindByText(*window, u"引用"), nullptr);
}

TEST_F(Popups, MenuFlyoutAtAPointRunsTheItemAndCloses)
{
    auto menu = make<MenuFlyout>();
    std::vector<std::u16string> clicked;
    for (auto text : {u"复制", u"删除"}) {
        auto item = make<MenuFlyoutItem>();
        item->Text(text);
        // The text is captured by value because the loop variable ends with its round; it points
        // to a string literal, which stays valid.
        item->Click([&clicked, text](auto&&, auto&&) { clicked.push_back(text); });
        menu->Items().push_back(item);
    }
    root->ContextFlyout(menu);
    int closed = 0;
    menu->Closed([&](auto&&, auto&&) { ++closed; });

    // Nothing here calls ShowAt: the right click alone has to find the ContextFlyout of the root
    // and open it at the pointer.
    au::RightClick(*window, Point{100, 80});
    ASSERT_TRUE(menu->IsOpen());
    auto copy = au::FindByText(*window, u"复制");
    ASSERT_NE(copy, nullptr);
    const Point at = au::CenterOf(*window, *copy);
    // The menu opens down and to the right of the click, so the centre of its first item lies
    // beyond (100, 80) on both axes.
    EXPECT_GT(at.X, 100);
    EXPECT_GT(at.Y, 80);
    au::Click(*window, *copy);
    EXPECT_EQ(clicked, (std::vector<std::u16string>{u"复制"}));
    EXPECT_FALSE(menu->IsOpen());

    // A press outside closes it and goes no further; so does Escape.
    int taps = 0;
    root->Tapped([&](auto&&, auto&&) { ++taps; });
    Pause();
    menu->ShowAt(root, Point{20, 20});
    au::Click(*window, Point{390, 290});
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_EQ(taps, 0);
    menu->ShowAt(root, Point{20, 20});
    au::PressKey(*window, VirtualKey::Escape);
    EXPECT_FALSE(menu->IsOpen());
    // One closing each for the item, the press outside and Escape. A way of closing that raised
    // the event twice, or not at all, would change the sum.
    EXPECT_EQ(closed, 3);
}

TEST_F(Popups, ButtonFlyoutOpensBelowItAndCanOpenAgain)
{
    auto button = make<Button>();
    button->Content(u"表情");
    auto flyout = make<Flyout>();
    auto grid = make<StackPanel>();
    auto smile = make<Button>();
    smile->Content(u"😀");
    grid->Children().Append(smile);
    flyout->Content(grid);
    button->Flyout(flyout);
    root->Children().Append(button);
    window->UpdateNow();
    int picked = 0;
    // A click on a plain button inside a flyout does not close it by itself here, so the handler
    // does that, while a menu closes after its item.
    smile->Click([&](auto&&, auto&&) {
        ++picked;
        flyout->Hide();
    });
    // The second round shows the same flyout with the same content again, which works only if
    // closing has let go of the content and left the button ready to open it.
    for (int round = 0; round < 2; ++round) {
        Pause();
        au::Click(*window, *button);
        ASSERT_TRUE(flyout->IsOpen());
        // Y grows downwards, so the larger value is the lower one on the screen.
        EXPECT_GT(au::CenterOf(*window, *smile).Y, au::CenterOf(*window, *button).Y);
        au::Click(*window, *smile);
        EXPECT_FALSE(flyout->IsOpen());
    }
    EXPECT_EQ(picked, 2);
}

TEST_F(Popups, ClosingTheWindowEndsItsDialogAndFlyouts)
{
    auto menu = make<MenuFlyout>();
    auto item = make<MenuFlyoutItem>();
    item->Text(u"复制");
    menu->Items().push_back(item);
    menu->ShowAt(root, Point{10, 10});
    auto shown = Dialog()->ShowAsync();
    // The window goes away with a menu and a dialog still open. The dialog's operation must
    // complete all the same, with None, or whoever awaits it would wait for ever.
    window.reset();
    EXPECT_EQ(plat::test::RunUntilComplete(shown), ContentDialogResult::None);
    // The test still holds the menu, which outlives the window it was shown in and must know that
    // it is closed.
    EXPECT_FALSE(menu->IsOpen());
    menu->Hide();  // nothing left to close
}

TEST_F(Popups, ToolTipAppearsAfterTheHoverDelay)
{
    auto target = make<Border>();
    target->Width(50);
    target->Height(50);
    target->HorizontalAlignment(HorizontalAlignment::Left);
    target->VerticalAlignment(VerticalAlignment::Top);
    // Without a fill the border would not be hit by the pointer, and the hover would never begin.
    target->Background(make<SolidColorBrush>(Colors::Gray));
    root->Children().Append(target);
    ToolTipService::SetToolTip(target, box_value(u"语音通话"));
    au::Hover(*window, *target);
    // The two steps bracket the delay: at 900 ms there is no tip yet, and at 900 + 200 = 1100 ms
    // there is one.
    au::AdvanceTime(*window, 900ms);
    EXPECT_EQ(au::FindByText(*window, u"语音通话"), nullptr);
    au::AdvanceTime(*window, 200ms);
    EXPECT_NE(au::FindByText(*window, u"语音通话"), nullptr);
    // Off the 50 by 50 target the tip goes at once; no time is advanced before the check.
    au::MoveTo(*window, {300, 250});
    EXPECT_EQ(au::FindByText(*window, u"语音通话"), nullptr);
}

// A menu, a flyout and a drop-down take the theme of the element they open
// from: over a dark part of the tree their surface is dark and their texts
// light; over a light part, the other way round.
TEST_F(Popups, MenusFlyoutsAndDropDownsFollowTheThemeOfWhereTheyOpen)
{
    auto combo = make<ComboBox>();
    for (auto s : {u"浅色", u"深色"}) combo->Items().Append(box_value(s));
    // The selected text also shows in the closed box, so the checks further down look for the
    // other one, 深色, which appears only while the drop-down is open.
    combo->SelectedIndex(0);
    auto button = make<Button>();
    button->Content(u"表情");
    auto panel = make<StackPanel>();
    panel->Children().Append(combo);
    panel->Children().Append(button);
    root->Children().Append(panel);
    auto menu = make<MenuFlyout>();
    auto item = make<MenuFlyoutItem>();
    item->Text(u"复制");
    menu->Items().push_back(item);
    auto flyoutText = make<TextBlock>();
    flyoutText->Text(u"飞出的内容");
    auto flyout = make<Flyout>();
    flyout->Content(flyoutText);

    // The theme of the text shown and the red of the first opaque surface under it.
    const auto look = [&](std::u16string_view text) -> std::pair<ElementTheme, int> {
        auto shown = au::FindAllIf(*window, [&](UIElement& e) {
            auto* t = dynamic_cast<TextBlock*>(&e);
            return t && t->Text() == text;
        });
        // A theme of Default with -1 stands for a text that is not on show.
        if (shown.empty()) return {ElementTheme::Default, -1};
        // The cast needs no check, since the search let only text blocks through.
        const ElementTheme theme = static_cast<TextBlock&>(*shown.back()).ActualTheme();
        // Climbs from the text to the nearest border with an opaque solid fill, which is the
        // surface the text is read against. Borders with no fill, another kind of brush or some
        // transparency are passed over.
        for (UIElement* e = shown.back().get(); e; e = e->Parent()) {
            auto* border = dynamic_cast<Border*>(e);
            auto fill = border ? std::dynamic_pointer_cast<SolidColorBrush>(border->Background()) : nullptr;
            if (fill && fill->Color().A == 255) return {theme, fill->Color().R};
        }
        // The text is there but has no opaque surface under it. The -1 then fails both the dark
        // and the light check.
        return {theme, -1};
    };
    // Whatever theme the window has by itself, one of the two rounds asks for the other, so popups
    // that simply followed the window would fail one of them.
    for (ElementTheme theme : {ElementTheme::Dark, ElementTheme::Light}) {
        SCOPED_TRACE(theme == ElementTheme::Dark ? "dark" : "light");
        // The theme is set on the panel alone. The popups are not its children, so they have to
        // take it from the control they open from.
        panel->RequestedTheme(theme);
        window->UpdateNow();
        const auto expectLook = [&](std::u16string_view text) {
            const auto [shownTheme, red] = look(text);
            EXPECT_EQ(shownTheme, theme) << plat::Utf16ToUtf8(std::u16string(text));
            if (theme == ElementTheme::Dark) {
                // The lower bound matters: -1, for no surface found, is also below 80 and would
                // otherwise pass as dark.
                EXPECT_TRUE(red >= 0 && red < 80) << red;
            } else {
                EXPECT_GT(red, 200);
            }
        };
        // The same menu and flyout are used in both rounds, so the theme must be taken anew at
        // each opening and not kept from the first.
        menu->ShowAt(button);
        window->UpdateNow();
        expectLook(u"复制");
        menu->Hide();
        flyout->ShowAt(button);
        window->UpdateNow();
        expectLook(u"飞出的内容");
        flyout->Hide();
        au::Click(*window, *combo);
        expectLook(u"深色");
        au::PressKey(*window, VirtualKey::Escape);
        EXPECT_TRUE(look(u"深色").second < 0) << "the drop-down closed";
    }
}

TEST_F(Popups, ComboBoxListViewToggleAndCheckBox)
{
    auto panel = make<StackPanel>();
    auto combo = make<ComboBox>();
    for (auto s : {u"跟随系统", u"浅色", u"深色"}) combo->Items().Append(box_value(s));
    combo->SelectedIndex(0);
    auto list = make<ListView>();
    list->IsItemClickEnabled(true);
    for (auto s : {u"张三", u"李四"}) list->Items().Append(box_value(s));
    auto toggle = make<ToggleSwitch>();
    auto check = make<CheckBox>();
    check->Content(u"记住密码");
    for (auto& e : std::vector<std::shared_ptr<UIElement>>{combo, list, toggle, check}) panel->Children().Append(e);
    root->Children().Append(panel);
    window->UpdateNow();

    int selections = 0;
    // Hooked up after SelectedIndex(0) was set, so the count covers only the choice made by
    // clicking.
    combo->SelectionChanged([&](auto&&, auto&&) { ++selections; });
    au::Click(*window, *combo);
    // The entries of the open drop-down are buttons whose content is the item's text. The pointer
    // form of any_cast gives null for content of another type, so such buttons are passed over
    // instead of throwing.
    au::Click(*window, *au::FindAllIf(*window, [](UIElement& e) {
                            auto* b = dynamic_cast<Button*>(&e);
                            return b && std::any_cast<std::u16string>(&b->Content()) &&
                                   *std::any_cast<std::u16string>(&b->Content()) == u"深色";
                        }).front());
    EXPECT_EQ(combo->SelectedIndex(), 2);
    EXPECT_EQ(selections, 1);
    // 浅色 is not the selected text and so does not show in the closed box; finding it would mean
    // that the list is still open.
    EXPECT_EQ(au::FindByText(*window, u"浅色"), nullptr);  // the drop-down closed

    std::u16string clickedItem;
    list->ItemClick(
        [&](auto&&, const ItemClickEventArgs& e) { clickedItem = unbox_value_or<std::u16string>(e.ClickedItem); });
    Pause();
    au::Click(*window, *au::FindByText(*window, u"李四"));
    EXPECT_EQ(clickedItem, u"李四");
    // One click on an item both raises ItemClick and selects it: 李四 is the second item, index 1.
    EXPECT_EQ(list->SelectedIndex(), 1);

    int toggled = 0;
    toggle->Toggled([&](auto&&, auto&&) { ++toggled; });
    au::Click(*window, *toggle);
    au::Click(*window, *toggle);  // a quick second click still toggles
    EXPECT_EQ(toggled, 2);
    // The switch starts off, so two clicks lead on and back to off. Had the second been swallowed
    // as part of a double tap, it would still be on.
    EXPECT_FALSE(toggle->IsOn());
    au::Click(*window, *check);
    EXPECT_EQ(check->IsChecked(), true);
}

}  // namespace
}  // namespace live
