// The cards of the favorites page, one builder per kind, and opening an item
// by a double tap: the viewer, the desktop's application, the player, or the
// note in the overlay.
#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/External.h"
#include "common/Format.h"
#include "common/Urls.h"
#include "platform/async/WeakRef.h"
#include "platform/core/PlatformError.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Border.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/FontIcon.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Image.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

constexpr int kTileDecodeWidth = 260;
constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kStarAmber{255, 245, 158, 11};
// The note card's height besides the note: padding, title, buttons, their
// spacing, and a margin to the window's edges.
constexpr double kNoteCardChrome = 160;

// The card's second line: who, " · ", and what. Names and file names are
// peers' texts, shown as every one-line text is, without direction controls.
std::u16string Byline(const std::u16string& who, const std::u16string& what)
{
    return veltra::BoundedLine(who) + u" · " + what;
}

// One line cut with an ellipsis at maxWidth.
void CutToOneLine(TextBlock& line, double maxWidth)
{
    line.TextWrapping(TextWrapping::NoWrap);
    line.TextTrimming(TextTrimming::CharacterEllipsis);
    line.MaxWidth(maxWidth);
}

std::shared_ptr<Border> MakeCardFrame()
{
    auto card = make<Border>();
    card->CornerRadius(CornerRadius{12});
    card->Padding(Thickness{14});
    card->Background(veltra::BrushRes(u"PanelBgBrush"));
    card->BorderBrush(veltra::BrushRes(u"DividerBrush"));
    card->BorderThickness(Thickness{1});
    return card;
}

// What file, link and media cards differ in.
struct PanelLook {
    Color iconBackground;
    char16_t glyph;
    std::shared_ptr<Brush> iconForeground;
    VerticalAlignment iconAlignment;
    std::shared_ptr<TextBlock> mainLine;
    std::u16string subLine;
};

std::shared_ptr<Border> MakePanelCard(PanelLook look)
{
    auto icon = make<Border>();
    icon->Width(40);
    icon->Height(40);
    icon->CornerRadius(CornerRadius{8});
    icon->Background(make<SolidColorBrush>(look.iconBackground));
    icon->VerticalAlignment(look.iconAlignment);
    auto glyph = veltra::MakeGlyph(look.glyph, 18, std::move(look.iconForeground));
    glyph->HorizontalAlignment(HorizontalAlignment::Center);
    glyph->VerticalAlignment(VerticalAlignment::Center);
    icon->Child(glyph);

    auto column = make<StackPanel>();
    column->Spacing(2);
    column->VerticalAlignment(VerticalAlignment::Center);
    column->Children().Append(look.mainLine);
    column->Children().Append(veltra::MakeText(look.subLine, 11.5, u"TextFaintBrush"));

    auto row = make<StackPanel>();
    row->Orientation(Orientation::Horizontal);
    row->Spacing(12);
    row->Children().Append(icon);
    row->Children().Append(column);

    auto card = MakeCardFrame();
    card->Child(row);
    return card;
}

// Every card opens its own copy of the item on a double tap.
void OpenOnDoubleTap(UIElement& card, std::weak_ptr<MainWindow> window, const FavItem& item)
{
    card.DoubleTapped(plat::weak_handler(
        std::move(window), [item](MainWindow& self, const MainWindow::Sender&, const DoubleTappedRoutedEventArgs&) {
            self.OnFavItemActivate(item);
        }));
}

}  // namespace

std::shared_ptr<UIElement> MainWindow::MakeFavImageCard(const FavItem& item)
{
    auto tile = make<Border>();
    tile->Height(110);
    tile->CornerRadius(CornerRadius{10});
    tile->Background(make<SolidColorBrush>(Color{34, 0, 0, 0}));
    auto image = make<Image>();
    image->Stretch(Stretch::UniformToFill);
    image->HorizontalAlignment(HorizontalAlignment::Stretch);
    image->VerticalAlignment(VerticalAlignment::Stretch);
    tile->Child(image);

    // A key of the tiles' own: the bubbles' entries are decoded at their own widths.
    const std::u16string key = u"fav:" + item.mediaUrl;
    if (auto cached = m_bitmapCache.Find(key)) {
        image->Source(cached);
    } else {
        try {
            auto bitmap = make<BitmapImage>();
            bitmap->DecodePixelWidth(kTileDecodeWidth);
            // An absolute path stands as it is: made into a URI unescaped, a "#" in it would cut it.
            bitmap->UriSource(item.mediaUrl.starts_with(u'/') ? item.mediaUrl
                                                              : veltra::MakeUri(item.mediaUrl).AbsoluteUri());
            m_bitmapCache.Put(key, bitmap);
            image->Source(bitmap);
        } catch (const plat::PlatformError&) {
            // Not an address: the tile stays empty on its dark ground.
        }
    }
    OpenOnDoubleTap(*tile, weak_from_this(), item);
    return tile;
}

std::shared_ptr<UIElement> MainWindow::MakeFavFileCard(const FavItem& item)
{
    auto title = veltra::MakeText(veltra::BoundedLine(item.title), 13, u"TextPrimaryBrush");
    CutToOneLine(*title, 220);
    auto card = MakePanelCard(
        {Color{26, 15, 108, 189}, 0xE8A5, veltra::BrushRes(u"AccentBrush"), VerticalAlignment::Center, title,
         item.sizeText.empty() ? veltra::BoundedLine(item.sender) : Byline(item.sender, item.sizeText)});
    OpenOnDoubleTap(*card, weak_from_this(), item);
    return card;
}

std::shared_ptr<UIElement> MainWindow::MakeFavLinkCard(const FavItem& item)
{
    auto link = veltra::MakeText(veltra::BoundedLine(item.link), 13, u"AccentBrush");
    CutToOneLine(*link, 420);
    auto card = MakePanelCard({Color{26, 16, 185, 129}, 0xE71B, make<SolidColorBrush>(Color{255, 16, 185, 129}),
                               VerticalAlignment::Top, link, Byline(item.sender, veltra::BoundedLine(item.convName))});
    OpenOnDoubleTap(*card, weak_from_this(), item);
    return card;
}

std::shared_ptr<UIElement> MainWindow::MakeFavMediaCard(const FavItem& item)
{
    const bool voice = item.kind == u"voice";
    auto card = MakePanelCard({Color{26, 139, 92, 246}, voice ? char16_t{0xE767} : char16_t{0xE714},
                               make<SolidColorBrush>(Color{255, 139, 92, 246}), VerticalAlignment::Center,
                               veltra::MakeText(veltra::BoundedLine(item.title), 13, u"TextPrimaryBrush"),
                               Byline(item.sender, voice ? u"语音" : u"视频")});
    OpenOnDoubleTap(*card, weak_from_this(), item);
    return card;
}

std::shared_ptr<UIElement> MainWindow::MakeFavNoteCard(const FavItem& item)
{
    // Four lines show: the text's first part is more than enough.
    auto note = veltra::MakeText(veltra::BoundedText(item.text), 13.5, u"TextPrimaryBrush");
    note->TextWrapping(TextWrapping::Wrap);
    note->MaxLines(4);
    note->TextTrimming(TextTrimming::CharacterEllipsis);
    auto column = make<StackPanel>();
    column->Spacing(4);
    column->Children().Append(note);
    column->Children().Append(
        veltra::MakeText(Byline(item.sender, veltra::BoundedLine(item.convName)), 11.5, u"TextFaintBrush"));

    auto star = make<Button>();
    star->VerticalAlignment(VerticalAlignment::Top);
    star->Background(make<SolidColorBrush>(Color{0, 0, 0, 0}));
    star->BorderThickness(Thickness{0});
    star->Padding(Thickness{6, 2, 6, 2});
    star->Content(std::shared_ptr<UIElement>(veltra::MakeGlyph(0xE735, 16, make<SolidColorBrush>(kStarAmber))));
    star->Click(plat::weak_handler(weak_from_this(), [item](MainWindow& self, const Sender&, const RoutedEventArgs&) {
        self.OnFavNoteStar(item);
    }));

    auto grid = make<Grid>();
    grid->ColumnSpacing(8);
    auto text = make<ColumnDefinition>();
    text->Width(GridLength::Star(1));
    auto action = make<ColumnDefinition>();
    action->Width(GridLength::Auto());
    grid->ColumnDefinitions().Append(text);
    grid->ColumnDefinitions().Append(action);
    Grid::SetColumn(column, 0);
    Grid::SetColumn(star, 1);
    grid->Children().Append(column);
    grid->Children().Append(star);

    auto card = MakeCardFrame();
    card->Child(grid);
    OpenOnDoubleTap(*card, weak_from_this(), item);
    return card;
}

void MainWindow::OnFavNoteStar(const FavItem& item)
{
    // The list may have been reordered since the page was drawn: the chat is
    // found by its peer or group, the message by its key.
    const int index = FindConv(item.chat.targetId, item.chat.isGroup);
    if (index < 0) return;
    for (const UiMsg& msg : m_convs[index].messages) {
        if (MakeFavKey(m_convs[index], msg) != item.msgKey) continue;
        const UiMsg found = msg;  // the redraw that follows must not read a moved history
        ToggleFavorite(index, found);
        return;
    }
}

void MainWindow::OnFavItemActivate(const FavItem& item)
{
    const std::u16string& kind = item.kind;
    if (kind == u"image") {
        if (!item.mediaUrl.empty()) ShowImageViewer(item.mediaUrl);
    } else if (kind == u"file" || kind == u"video") {
        // The user's own file not yet uploaded opens from where the user picked it.
        if (!item.mediaUrl.empty())
            veltra::OpenExternal(item.mediaUrl, Content(),
                                 item.ownLocalFile ? veltra::FileOrigin::UserPicked : veltra::FileOrigin::ClientSaved);
    } else if (kind == u"voice") {
        if (!item.mediaUrl.empty()) PlayMedia(item.mediaUrl);
    } else if (kind == u"link") {
        // A link someone wrote opens only as a web address, never as a file or another scheme.
        const veltra::ExternalTarget target = veltra::ClassifyExternalTarget(item.link, {});
        if (target.kind == veltra::ExternalTargetKind::Web) veltra::OpenExternal(target.target, Content());
    } else if (kind == u"text") {
        ShowFavNote(item);
    }
}

void MainWindow::ShowFavNote(const FavItem& item)
{
    auto title = veltra::MakeText(u"笔记", 16, u"TextPrimaryBrush");
    // Shown as its bubble shows it; "复制" copies it as it came.
    auto note = veltra::MakeText(veltra::ShownProse(item.text), 14, u"TextPrimaryBrush");
    note->TextWrapping(TextWrapping::Wrap);
    note->IsTextSelectionEnabled(true);
    // The card shows no more than the window holds, its buttons included: a
    // starred text of a million characters is laid out only as far as it
    // shows, and "复制" still copies it whole.
    if (const double room = RootGrid()->ActualHeight() - kNoteCardChrome; room > 0) note->MaxHeight(room);

    auto copy = make<Button>();
    copy->Content(u"复制");
    copy->Click(plat::weak_handler(
        weak_from_this(),
        [text = item.text](MainWindow&, const Sender&, const RoutedEventArgs&) { veltra::CopyTextToClipboard(text); }));
    auto close = make<Button>();
    close->Content(u"关闭");
    close->Background(veltra::BrushRes(u"NavActiveBrush"));
    close->Foreground(make<SolidColorBrush>(kWhite));
    close->Click(plat::weak_handler(
        weak_from_this(), [](MainWindow& self, const Sender&, const RoutedEventArgs&) { self.HideOverlay(); }));
    auto buttons = make<StackPanel>();
    buttons->Orientation(Orientation::Horizontal);
    buttons->Spacing(8);
    buttons->HorizontalAlignment(HorizontalAlignment::Right);
    buttons->Children().Append(copy);
    buttons->Children().Append(close);

    auto body = make<StackPanel>();
    body->Spacing(12);
    body->Children().Append(title);
    body->Children().Append(note);
    body->Children().Append(buttons);

    auto card = make<Border>();
    card->CornerRadius(CornerRadius{12});
    card->Padding(Thickness{20, 18, 20, 18});
    card->Background(veltra::BrushRes(u"PanelBgBrush"));
    card->MaxWidth(440);
    card->HorizontalAlignment(HorizontalAlignment::Center);
    card->VerticalAlignment(VerticalAlignment::Center);
    card->Child(body);
    ShowOverlay(card);
}

}  // namespace winrt::VeltraIM::implementation
