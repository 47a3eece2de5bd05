// The settings area: the category list, the selected category's page under
// its title with the version footer, and the four rows every page is made of.
#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "platform/async/WeakRef.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// One entry of the settings: its row in the category list and the function that builds its page.
// BuildSettingsCategories and RenderSettingsPage both walk the same table, so a new page needs an
// entry here and a build method, nothing else in this file.
struct SettingsCategory {
    const char16_t* label;  // also the key that selects the page
    const char16_t* glyph;
    // A pointer to a member function, called on the window when the category is rendered; no page
    // is built ahead of time.
    std::shared_ptr<StackPanel> (MainWindow::*build)();
};

// The rows appear in this order. The labels have to be distinct, as the first match selects the
// page, and the media page compares m_settingsCategory with its own copy of "音视频".
const SettingsCategory kCategories[] = {
    {u"账号", u"\uE77B", &MainWindow::BuildPageAccount},
    {u"通知", u"\uE7E7", &MainWindow::BuildPageNotifications},
    {u"外观", u"\uE790", &MainWindow::BuildPageAppearance},
    {u"语言与地区", u"\uE774", &MainWindow::BuildPageLanguage},
    {u"隐私", u"\uE72E", &MainWindow::BuildPagePrivacy},
    {u"音视频", u"\uE767", &MainWindow::BuildPageMedia},
    {u"存储与同步", u"\uE8B7", &MainWindow::BuildPageStorage},
    {u"聊天备份", u"\uE74E", &MainWindow::BuildPageBackup},
    {u"AI 助手", u"\uE82F", &MainWindow::BuildPageAI},
};

// A Grid of two columns, the given widths, with the row's label in the first.
std::shared_ptr<Grid> LabelledRow(const std::u16string& label, GridLength first, GridLength second)
{
    auto grid = make<Grid>();
    auto c0 = make<ColumnDefinition>();
    c0->Width(first);
    auto c1 = make<ColumnDefinition>();
    c1->Width(second);
    grid->ColumnDefinitions().Append(c0);
    grid->ColumnDefinitions().Append(c1);
    auto text = veltra::MakeText(label, 13, u"TextPrimaryBrush");
    text->VerticalAlignment(VerticalAlignment::Center);
    // Set in no column, the label falls into column 0. The caller puts its own control into column
    // 1, or the two would overlap.
    grid->Children().Append(text);
    return grid;
}

}  // namespace

// Fills the list from scratch, for moving the highlight as well as for new brushes after a change
// of theme. Without the clearing, each call would add a second set of rows.
void MainWindow::BuildSettingsCategories()
{
    SettingsCategoryList()->Children().Clear();
    const auto selected = veltra::BrushRes(u"SelectedBrush");
    const auto primary = veltra::BrushRes(u"TextPrimaryBrush");
    const auto muted = veltra::BrushRes(u"TextMutedBrush");
    // Transparent instead of no background at all: an element without one takes no taps in its
    // empty parts, and a row should answer over its padding too.
    const auto clear = veltra::TransparentBrush();
    for (const SettingsCategory& category : kCategories) {
        auto icon = make<FontIcon>();
        icon->FontFamily(FontFamily{u"Segoe MDL2 Assets"});
        icon->Glyph(category.glyph);
        icon->FontSize(15);
        icon->Foreground(muted);
        icon->VerticalAlignment(VerticalAlignment::Center);
        auto label = make<TextBlock>();
        label->Text(category.label);
        label->FontSize(13);
        label->Foreground(primary);
        label->VerticalAlignment(VerticalAlignment::Center);
        auto line = make<StackPanel>();
        line->Orientation(Orientation::Horizontal);
        line->Spacing(12);
        line->Children().Append(icon);
        line->Children().Append(label);

        auto row = make<Border>();
        row->CornerRadius(CornerRadius{8});
        row->Padding(Thickness{10, 8, 10, 8});
        row->Background(m_settingsCategory == category.label ? selected : clear);
        row->Child(line);
        row->Tapped(plat::weak_handler(
            weak_from_this(),
            [name = std::u16string(category.label)](MainWindow& self, const Sender&, const TappedRoutedEventArgs&) {
                // A tap on the row already selected changes nothing, so the open page is not
                // rebuilt and whatever is being entered there stays.
                if (self.m_settingsCategory == name) return;
                // Stored before the two calls, since both read it to find the selected category.
                // BuildSettingsCategories takes the tapped row out of the list, and name is not
                // used after that point.
                self.m_settingsCategory = name;
                self.BuildSettingsCategories();
                self.RenderSettingsPage();
            }));
        SettingsCategoryList()->Children().Append(row);
    }
}

// Replaces whatever is shown with a new build of the selected category's page. The pages call it
// themselves after a change that alters their look. A build may do more than draw: the media page
// starts its device gathering from here, and that gathering calls this function again when it
// ends.
void MainWindow::RenderSettingsPage()
{
    // A focused time box on the old page stores its text here, as it leaves the tree.
    SettingsContent()->Children().Clear();
    auto column = make<StackPanel>();

    auto title = veltra::MakeText(m_settingsCategory, 22, u"TextPrimaryBrush");
    title->Margin(Thickness{0, 0, 0, 16});
    // The account page stands in when m_settingsCategory matches no label, so build is never null.
    // The title above still shows the text of m_settingsCategory as it is.
    std::shared_ptr<StackPanel> (MainWindow::*build)() = &MainWindow::BuildPageAccount;
    for (const SettingsCategory& category : kCategories)
        if (m_settingsCategory == category.label) {
            build = category.build;
            break;
        }
    column->Children().Append(title);
    column->Children().Append((this->*build)());

    // The mode is read from m_isDark at this moment, so after a change of theme the footer is
    // right only once the page is rendered again, as the theme tiles do.
    auto footer = veltra::MakeText(
        std::u16string(u"翎澜 版本 1.0.0 (Build 2026.5.24) · ") + (m_isDark ? u"深色" : u"浅色") + u"模式", 11,
        u"TextFaintBrush");
    footer->Margin(Thickness{0, 24, 0, 0});
    column->Children().Append(footer);
    SettingsContent()->Children().Append(column);
}

// The heading sits inside the card, above the body. The body becomes a child of the new card, so
// each call needs an element that is not yet in the tree.
std::shared_ptr<Border> MainWindow::MakeSettingsSection(const std::u16string& title, std::shared_ptr<UIElement> body)
{
    auto heading = veltra::MakeText(title, 14, u"TextPrimaryBrush");
    heading->Margin(Thickness{0, 0, 0, 6});
    auto stack = make<StackPanel>();
    stack->Spacing(0);
    stack->Children().Append(heading);
    stack->Children().Append(std::move(body));

    auto card = make<Border>();
    card->CornerRadius(CornerRadius{12});
    card->Padding(Thickness{18, 16, 18, 16});
    card->Background(veltra::BrushRes(u"PanelBgBrush"));
    card->BorderBrush(veltra::BrushRes(u"DividerBrush"));
    card->BorderThickness(Thickness{1});
    card->Child(stack);
    return card;
}

// A row with a switch that only reports: on sets the first state, and storing the new one is up to
// onToggled. MakeSettingSwitch builds on this for the plain boolean settings.
std::shared_ptr<Border> MainWindow::MakeToggleRow(const std::u16string& label, bool on,
                                                  std::function<void(bool)> onToggled)
{
    // The label takes the spare width and the switch only what it needs, which puts it at the
    // row's right edge.
    auto grid = LabelledRow(label, GridLength::Star(), GridLength::Auto());
    auto toggle = make<ToggleSwitch>();
    toggle->IsOn(on);
    toggle->OnContent(u"");
    toggle->OffContent(u"");
    // With the texts for on and off empty, the width a toggle switch reserves for them by default
    // would be left as a gap beside it.
    toggle->MinWidth(0);
    Grid::SetColumn(toggle, 1);
    grid->Children().Append(toggle);
    // Attached after IsOn, so that building the row reports no toggle.
    toggle->Toggled(
        [onToggled = std::move(onToggled)](const std::shared_ptr<DependencyObject>& sender, const RoutedEventArgs&) {
            // The switch is taken from the sender. Capturing the toggle itself would have it own a
            // handler that owns it, and neither would be released.
            auto source = std::dynamic_pointer_cast<ToggleSwitch>(sender);
            if (source && onToggled) onToggled(source->IsOn());
        });

    auto row = make<Border>();
    row->Padding(Thickness{0, 8, 0, 8});
    row->Child(grid);
    return row;
}

// Ties a switch to one boolean of the settings: the member pointer reads the first state here and
// writes the new one in the handler. rerender is for a switch on which other parts of the page
// depend.
std::shared_ptr<Border> MainWindow::MakeSettingSwitch(const std::u16string& label, bool veltra::AppSettings::*field,
                                                      bool rerender)
{
    return MakeToggleRow(label, m_settings.*field,
                         plat::weak_handler(weak_from_this(), [field, rerender](MainWindow& self, bool on) {
                             self.m_settings.*field = on;
                             self.SaveSettings();
                             // Comes last, since it replaces the page and with it the switch being
                             // toggled; by then the new value is in place and saved.
                             if (rerender) self.RenderSettingsPage();
                         }));
}

std::shared_ptr<Border> MainWindow::MakeRowLink(const std::u16string& label, const std::u16string& value,
                                                std::function<void()> onTap)
{
    // The other way round from a toggle row: the label keeps its full width and the value gets the
    // rest, so a long value is cut with an ellipsis instead of squeezing the label.
    auto grid = LabelledRow(label, GridLength::Auto(), GridLength::Star());
    auto shown = veltra::MakeText(value, 12.5, u"TextFaintBrush");
    shown->VerticalAlignment(VerticalAlignment::Center);
    shown->HorizontalAlignment(HorizontalAlignment::Right);
    shown->TextTrimming(TextTrimming::CharacterEllipsis);
    shown->IsTextSelectionEnabled(true);
    Grid::SetColumn(shown, 1);
    grid->Children().Append(shown);

    auto row = make<Border>();
    row->Padding(Thickness{0, 10, 0, 10});
    row->Child(grid);
    // Tested once here, so the handler can call onTap directly. Without an action the row stays
    // plain text and gets no tap handler.
    if (onTap) {
        // A row that acts takes taps over its whole width, the gap between label and value included.
        row->Background(veltra::TransparentBrush());
        row->Tapped([onTap = std::move(onTap)](const std::shared_ptr<DependencyObject>&, const TappedRoutedEventArgs&) {
            onTap();
        });
    }
    return row;
}

// Gives a new line on each call, because an element can have only one parent: a page with three
// rows asks for two of them.
std::shared_ptr<Border> MainWindow::MakeSettingsDivider()
{
    auto line = make<Border>();
    line->Height(1);
    line->Margin(Thickness{0});
    line->Background(veltra::BrushResOrGray(u"DividerBrush"));
    return line;
}

}  // namespace winrt::VeltraIM::implementation
