// The own profile card: header band, avatar, name, signature, up to five
// information cells and the way to the settings page. Read-only: everything
// comes from the user object kept with the sign-in state.
#include "app/MainWindow.h"
#include "common/Format.h"
#include "common/Avatar.h"
#include "common/Cards.h"
#include "platform/async/WeakRef.h"
#include "service/Api.h"
#include "settings/OwnProfile.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// Fixed in both themes, because it is drawn on the edit button, whose green gradient does not
// change with the theme either.
constexpr Color kInk{255, 26, 26, 26};

std::shared_ptr<SolidColorBrush> Solid(Color c)
{
    return make<SolidColorBrush>(c);
}

std::shared_ptr<FontIcon> Glyph(const char16_t* glyph, double size, Color color)
{
    auto icon = make<FontIcon>();
    icon->FontFamily(FontFamily{u"Segoe MDL2 Assets"});
    icon->Glyph(glyph);
    icon->FontSize(size);
    icon->Foreground(Solid(color));
    return icon;
}

// The label and its value, in a rounded cell of the information grid.
std::shared_ptr<Border> InfoCell(const std::u16string& label, const std::u16string& value, Color background)
{
    auto shown = veltra::MakeText(value, 13, u"TextPrimaryBrush");
    shown->TextTrimming(TextTrimming::CharacterEllipsis);
    shown->IsTextSelectionEnabled(true);
    auto stack = make<StackPanel>();
    stack->Spacing(2);
    stack->Children().Append(veltra::MakeText(label, 11, u"TextFaintBrush"));
    stack->Children().Append(shown);
    auto cell = make<Border>();
    cell->CornerRadius(CornerRadius{12});
    cell->Padding(Thickness{14, 10, 14, 10});
    cell->Background(Solid(background));
    cell->Child(stack);
    return cell;
}

// Two equal columns; the i-th present cell goes to column i % 2 of row i / 2.
std::shared_ptr<Grid> InfoGrid(const OwnProfile& p, Color cellColor)
{
    // The pointers look into p and are read only within this call. The order here is the order of
    // filling, so an empty value lets the later ones move up instead of leaving a hole.
    const std::pair<const char16_t*, const std::u16string*> cells[] = {
        {u"翎澜号", &p.accountNo}, {u"用户名", &p.userName}, {u"手机号", &p.phone},
        {u"性别", &p.gender},      {u"所在地", &p.region},
    };
    auto grid = make<Grid>();
    for (int c = 0; c < 2; ++c) {
        auto column = make<ColumnDefinition>();
        column->Width(GridLength::Star());
        grid->ColumnDefinitions().Append(column);
    }
    grid->ColumnSpacing(10);
    grid->RowSpacing(10);
    grid->Margin(Thickness{0, 18, 0, 0});
    // Counts the cells placed, not the entries visited. With only the account number, phone and
    // region present, they land at row 0 column 0, row 0 column 1 and row 1 column 0.
    int placed = 0;
    for (const auto& [label, value] : cells) {
        if (value->empty()) continue;
        const int row = placed / 2;
        // A row is defined when its first cell arrives, so the grid never has an empty row adding
        // its spacing at the bottom.
        while (static_cast<int>(grid->RowDefinitions().Size()) <= row) {
            auto definition = make<RowDefinition>();
            definition->Height(GridLength::Auto());
            grid->RowDefinitions().Append(definition);
        }
        auto cell = InfoCell(label, *value, cellColor);
        Grid::SetRow(cell, row);
        Grid::SetColumn(cell, placed % 2);
        grid->Children().Append(cell);
        ++placed;
    }
    // Null when all five values are empty, so the caller can leave out the grid together with its
    // top margin.
    return placed ? grid : nullptr;
}

}  // namespace

// A diagonal gradient from the top left to the bottom right corner, the same in both themes. The
// card uses it twice, for the header band and for the edit button, each time as a brush of its
// own.
std::shared_ptr<Brush> MainWindow::MakeProfileHeader()
{
    auto brush = make<LinearGradientBrush>();
    brush->StartPoint(Point{0, 0});
    brush->EndPoint(Point{1, 1});
    brush->GradientStops().Append(make<GradientStop>(Color{255, 166, 229, 208}, 0.0));
    brush->GradientStops().Append(make<GradientStop>(Color{255, 127, 210, 189}, 1.0));
    return brush;
}

// Builds the whole card from a fresh reading of the user object and hands it to ShowOverlay as the
// last step. The values are copied into the card, so a later change to the profile shows only when
// the card is opened again.
void MainWindow::ShowMyProfile()
{
    const OwnProfile p = ReadOwnProfile(veltra::Api::Instance().CurrentUser(), m_myName);
    // Chosen once, when the card opens. The cell colours are faint veils over the card: white at
    // 13 of 255, about 5 percent, on the dark card and black at 8 of 255, about 3 percent, on the
    // light one.
    const Color cardColor = m_isDark ? Color{255, 38, 38, 38} : Color{255, 255, 255, 255};
    const Color cellColor = m_isDark ? Color{13, 255, 255, 255} : Color{8, 0, 0, 0};

    // The grid has no rows or columns, so the band, the close button and the body share one cell,
    // and what is appended later is drawn over what came before.
    auto root = make<Grid>();

    auto header = make<Border>();
    header->Height(80);
    header->Background(MakeProfileHeader());
    header->VerticalAlignment(VerticalAlignment::Top);
    header->HorizontalAlignment(HorizontalAlignment::Stretch);
    // The upper corners repeat the card's radius of 16; the lower ones are square, where the band
    // meets the card's own surface.
    header->CornerRadius(CornerRadius{16, 16, 0, 0});
    root->Children().Append(header);

    auto close = make<Button>();
    close->Width(28);
    close->Height(28);
    close->Padding(Thickness{0});
    close->CornerRadius(CornerRadius{14});
    close->Background(Solid(Color{40, 0, 0, 0}));
    close->BorderThickness(Thickness{0});
    close->HorizontalAlignment(HorizontalAlignment::Right);
    close->VerticalAlignment(VerticalAlignment::Top);
    close->Margin(Thickness{0, 12, 12, 0});
    close->Content(std::shared_ptr<UIElement>(Glyph(u"\uE8BB", 11, Color{255, 90, 90, 90})));
    ToolTipService::SetToolTip(close, box_value(u"关闭 (Esc)"));
    close->Click(plat::weak_handler(
        weak_from_this(), [](MainWindow& self, const Sender&, const RoutedEventArgs&) { self.HideOverlay(); }));
    root->Children().Append(close);

    auto body = make<StackPanel>();
    // The top margin equals the band's height of 80, so the body starts at the band's lower edge
    // and stays clear of the close button.
    body->Margin(Thickness{24, 80, 24, 22});

    // The ring straddles the header band's lower edge.
    auto avatarHost = make<Grid>();
    // An avatar of 72 centred in the ring of 80 leaves a rim of 4 all round, in the card's colour.
    avatarHost->Width(72);
    avatarHost->Height(72);
    avatarHost->HorizontalAlignment(HorizontalAlignment::Center);
    avatarHost->VerticalAlignment(VerticalAlignment::Center);
    // The user object's picture comes first; the address kept in the window stands in when it has
    // none.
    avatarHost->Children().Append(
        veltra::MakeAvatar(p.name, p.avatar.empty() ? m_myAvatarUrl : p.avatar, 72, true, true));
    auto ring = make<Border>();
    ring->Width(80);
    ring->Height(80);
    ring->CornerRadius(CornerRadius{40});
    ring->Background(Solid(cardColor));
    ring->HorizontalAlignment(HorizontalAlignment::Left);
    ring->VerticalAlignment(VerticalAlignment::Top);
    // Half the ring's height, upwards: the ring spans 40 to 120 from the top of the card, with the
    // band's edge at 80 through its middle.
    ring->Margin(Thickness{0, -40, 0, 0});
    ring->Child(avatarHost);
    body->Children().Append(ring);

    auto name = veltra::MakeText(veltra::BoundedLine(p.name), 20, u"TextPrimaryBrush");
    name->Margin(Thickness{0, 12, 0, 0});
    name->IsTextSelectionEnabled(true);
    body->Children().Append(name);

    // The placeholder is only shown; an empty signature stays empty in the profile.
    auto signature =
        veltra::MakeText(p.signature.empty() ? u"（这个人很懒，什么都没留下）" : p.signature, 12.5, u"TextMutedBrush");
    signature->TextWrapping(TextWrapping::Wrap);
    signature->Margin(Thickness{0, 4, 0, 0});
    signature->IsTextSelectionEnabled(true);
    body->Children().Append(signature);

    if (auto cells = InfoGrid(p, cellColor)) body->Children().Append(cells);

    auto editLine = make<StackPanel>();
    editLine->Orientation(Orientation::Horizontal);
    editLine->Spacing(6);
    editLine->HorizontalAlignment(HorizontalAlignment::Center);
    editLine->VerticalAlignment(VerticalAlignment::Center);
    editLine->Children().Append(Glyph(u"\uE70F", 13, kInk));
    auto editText = make<TextBlock>();
    editText->Text(u"编辑资料");
    editText->FontSize(13);
    editText->Foreground(Solid(kInk));
    editLine->Children().Append(editText);
    auto edit = make<Button>();
    edit->HorizontalAlignment(HorizontalAlignment::Stretch);
    edit->HorizontalContentAlignment(HorizontalAlignment::Center);
    edit->Height(36);
    edit->Margin(Thickness{0, 18, 0, 0});
    edit->CornerRadius(CornerRadius{10});
    edit->Background(MakeProfileHeader());
    edit->BorderThickness(Thickness{0});
    edit->Content(std::shared_ptr<UIElement>(editLine));
    edit->Click(plat::weak_handler(weak_from_this(), [](MainWindow& self, const Sender&, const RoutedEventArgs&) {
        // The card is hidden first, so the settings do not open underneath it.
        self.HideOverlay();
        // The settings open as the rail's settings button opens them, on the category selected last.
        self.OnNavSettingsClick(nullptr, {});
    }));
    body->Children().Append(edit);
    root->Children().Append(body);

    // Keys reach the card only while the focus is inside it.
    root->KeyDown(
        plat::weak_handler(weak_from_this(), [](MainWindow& self, const Sender&, const KeyRoutedEventArgs& args) {
            // Other keys return with Handled untouched and travel on, for instance to the
            // selectable texts' own shortcuts. Escape is marked as handled, so nothing further up
            // acts on the same key press again.
            if (args.Key() != VirtualKey::Escape) return;
            self.HideOverlay();
            args.Handled(true);
        }));
    // A tap on the card never reaches the backdrop's handler, which would close it.
    root->Tapped([](const Sender&, const TappedRoutedEventArgs& args) { args.Handled(true); });

    // The width is fixed and the height follows the content. Less the body's side margins of 24
    // each, 332 remain for the signature to wrap in and for the two columns of cells.
    auto card = make<Border>();
    card->Width(380);
    card->CornerRadius(CornerRadius{16});
    card->Background(Solid(cardColor));
    card->HorizontalAlignment(HorizontalAlignment::Center);
    card->VerticalAlignment(VerticalAlignment::Center);
    card->Child(root);
    ShowOverlay(card);
}

}  // namespace winrt::VeltraIM::implementation
