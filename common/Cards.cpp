/*
 * Builds small element trees in code and hands them to the caller, who places them in a page. The
 * larger builders are put together from the smaller ones: text goes through MakeText, icons
 * through MakeGlyph, and both take their colours from the palette brushes. ShowFailureOfPicture is
 * the one that acts later: it watches a bitmap until it opens or fails, and on failure adds a
 * notice to the panel that holds the image. The elements keep no state here beyond the callbacks
 * and event tokens their handlers capture.
 */
#include "common/Cards.h"

#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Format.h"
#include "platform/ui/Border.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FontIcon.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Image.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"

namespace veltra {

using namespace plat::ui;

// Stacks the title, the body elements in their given order and the close button, then puts the
// stack into a frame from MakeCardFrame. The card does not remove itself: a click just calls
// onClose, so taking the card off the overlay is up to that callback. An empty onClose is allowed
// and makes the button do nothing.
std::shared_ptr<Border> MakeCard(const std::u16string& title, const std::vector<std::shared_ptr<UIElement>>& body,
                                 std::function<void()> onClose, double width)
{
    auto panel = make<StackPanel>();
    panel->Spacing(10);
    auto heading = MakeText(title, 15.5, u"TextPrimaryBrush");
    heading->FontWeight(FontWeights::SemiBold);
    panel->Children().Append(heading);
    for (const auto& element : body) panel->Children().Append(element);
    auto close = make<Button>();
    close->Content(u"关闭");
    close->Padding(Thickness{18, 8, 18, 8});
    close->CornerRadius(CornerRadius{8});
    close->HorizontalAlignment(HorizontalAlignment::Right);
    close->Margin(Thickness{0, 6, 0, 0});
    close->Click([onClose = std::move(onClose)](const std::shared_ptr<DependencyObject>&, const RoutedEventArgs&) {
        if (onClose) onClose();
    });
    panel->Children().Append(close);

    auto card = MakeCardFrame(width);
    card->Child(panel);
    return card;
}

// Leaves Child unset, for callers that need another layout than MakeCard's.
std::shared_ptr<Border> MakeCardFrame(double width)
{
    auto card = make<Border>();
    card->Width(width);
    card->HorizontalAlignment(HorizontalAlignment::Center);
    card->VerticalAlignment(VerticalAlignment::Center);
    card->Background(BrushRes(u"PanelBgBrush"));
    card->CornerRadius(CornerRadius{12});
    card->BorderThickness(Thickness{1});
    card->BorderBrush(BrushRes(u"DividerBrush"));
    card->Padding(Thickness{22, 20, 22, 18});
    return card;
}

std::shared_ptr<Border> MakeListRow(const std::u16string& name, const std::u16string& avatarUrl,
                                    const std::u16string& subtitle, bool online)
{
    auto texts = make<StackPanel>();
    texts->Spacing(2);
    texts->VerticalAlignment(VerticalAlignment::Center);
    auto title = MakeText(BoundedLine(name), 14, u"TextPrimaryBrush");
    title->TextTrimming(TextTrimming::CharacterEllipsis);
    texts->Children().Append(title);
    // Without a subtitle no second line is added, so the name alone is centred beside the avatar
    // instead of sitting above an empty line.
    if (!subtitle.empty()) {
        auto second = MakeText(subtitle, 12, u"TextMutedBrush");
        second->TextTrimming(TextTrimming::CharacterEllipsis);
        texts->Children().Append(second);
    }
    auto line = make<StackPanel>();
    line->Orientation(Orientation::Horizontal);
    line->Spacing(10);
    line->Children().Append(MakeAvatar(name, avatarUrl, 36, online, false));
    line->Children().Append(texts);
    auto row = make<Border>();
    row->CornerRadius(CornerRadius{8});
    row->Padding(Thickness{10, 7, 10, 7});
    row->Child(line);
    return row;
}

// brushKey must not be null, as it is turned into a string for BrushRes. A key that is not in the
// resources still gives visible text, in BrushRes's black fallback.
std::shared_ptr<TextBlock> MakeText(const std::u16string& text, double size, const char16_t* brushKey)
{
    auto t = make<TextBlock>();
    t->Text(text);
    t->FontSize(size);
    t->Foreground(BrushRes(brushKey));
    return t;
}

// Takes a single UTF-16 unit, so a symbol above U+FFFF cannot be passed. The colour comes as a
// brush, not as a key, so the caller chooses how it is looked up.
std::shared_ptr<FontIcon> MakeGlyph(char16_t glyph, double size, std::shared_ptr<Brush> foreground)
{
    auto icon = make<FontIcon>();
    icon->FontFamily(FontFamily{u"Segoe MDL2 Assets"});
    icon->Glyph(std::u16string(1, glyph));
    icon->FontSize(size);
    icon->Foreground(std::move(foreground));
    return icon;
}

std::shared_ptr<UIElement> MakePaneText(const std::u16string& text, double size, const char16_t* brushKey)
{
    auto t = MakeText(text, size, brushKey);
    t->HorizontalAlignment(HorizontalAlignment::Center);
    t->VerticalAlignment(VerticalAlignment::Center);
    t->TextAlignment(TextAlignment::Center);
    return t;
}

namespace {

// A Border known again by its kind: a row built anew over the same failed
// bitmap gets one notice, not one more each time the bitmap is watched.
class PictureFailedNotice : public Border {};

// Spacing and text follow glyphSize, with a floor of 9 to keep the text readable: a size of 30
// gives spacing 6 and text 15, while 12 gives spacing 2.4 and text 9 instead of 6.
std::shared_ptr<Border> MakePictureFailedNotice(const CornerRadius& corners, double glyphSize)
{
    auto column = make<StackPanel>();
    column->Spacing(glyphSize / 5);
    column->HorizontalAlignment(HorizontalAlignment::Center);
    column->VerticalAlignment(VerticalAlignment::Center);
    auto glyph = MakeGlyph(u'\uEB9F', glyphSize, BrushRes(u"TextFaintBrush"));
    glyph->HorizontalAlignment(HorizontalAlignment::Center);
    column->Children().Append(glyph);
    auto text = MakeText(kPictureFailedText, std::max(9.0, glyphSize / 2), u"TextFaintBrush");
    text->HorizontalAlignment(HorizontalAlignment::Center);
    text->TextAlignment(TextAlignment::Center);
    text->TextWrapping(TextWrapping::Wrap);
    column->Children().Append(text);
    auto notice = make<PictureFailedNotice>();
    notice->Background(BrushRes(u"FieldFillBrush"));
    notice->CornerRadius(corners);
    notice->Padding(Thickness{4});
    notice->Child(column);
    return notice;
}

// Does nothing unless the image's parent is a Panel, since the notice needs a place among
// siblings. One notice anywhere in the panel is enough to stop a second, so a panel with several
// pictures would show a single notice.
void PutNoticeOver(Image& image, const CornerRadius& corners, double glyphSize)
{
    auto* panel = dynamic_cast<Panel*>(image.Parent());
    if (!panel) return;
    auto& children = panel->Children();
    for (std::size_t i = 0; i < children.Size(); ++i)
        if (dynamic_cast<PictureFailedNotice*>(children.GetAt(i).get())) return;
    auto notice = MakePictureFailedNotice(corners, glyphSize);
    std::size_t at = 0;
    while (at < children.Size() && children.GetAt(at).get() != &image) ++at;
    // Later children are drawn over earlier ones, so the slot right after the image covers it and
    // stays under the rest: in image, badge the notice goes to index 1 and the badge moves to 2.
    // If the image is not among the children, the bound turns the insert into an append.
    children.InsertAt(std::min(at + 1, children.Size()), notice);
}

}  // namespace

// Call it once the image sits in its panel, because a bitmap that has already failed is handled at
// once and the parent is looked up then. A bitmap already loaded or released gets no handlers.
void ShowFailureOfPicture(const std::shared_ptr<Image>& image, const std::shared_ptr<BitmapImage>& bitmap,
                          const CornerRadius& corners, double glyphSize)
{
    if (!image || !bitmap) return;
    if (bitmap->HasFailed()) {
        PutNoticeOver(*image, corners, glyphSize);
        return;
    }
    if (bitmap->IsLoaded() || bitmap->IsReleased()) return;
    // Until the bitmap settles: its handlers go then, so a picture shown by
    // many rows over a long session keeps none.
    struct Tokens {
        event_token opened, failed;
    };
    // Shared because each handler has to remove both, and the tokens are known only after the
    // handlers have been registered; copies taken by value would still be blank.
    auto tokens = std::make_shared<Tokens>();
    const auto stop = [tokens](BitmapImage& b) {
        b.ImageOpened(tokens->opened);
        b.ImageFailed(tokens->failed);
    };
    // Both handlers reach the bitmap through sender. Capturing a strong pointer to it would make
    // the bitmap own itself through its own handler.
    tokens->opened =
        bitmap->ImageOpened([stop](const std::shared_ptr<DependencyObject>& sender, const RoutedEventArgs&) {
            if (auto* b = dynamic_cast<BitmapImage*>(sender.get())) stop(*b);
        });
    tokens->failed =
        bitmap->ImageFailed([stop, weakImage = std::weak_ptr<Image>(image), corners, glyphSize](
                                const std::shared_ptr<DependencyObject>& sender, const ExceptionRoutedEventArgs&) {
            auto* b = dynamic_cast<BitmapImage*>(sender.get());
            if (!b) return;
            stop(*b);
            // An image given another source meanwhile (a fallback) is no longer this one's.
            if (auto shown = weakImage.lock(); shown && shown->Source().get() == b)
                PutNoticeOver(*shown, corners, glyphSize);
        });
}

// onRetry must hold a callable, as the click calls it without a check, unlike onClose in MakeCard.
// The note stays in place after a click; replacing it is left to the caller.
std::shared_ptr<StackPanel> MakeLoadFailedNote(std::function<void()> onRetry)
{
    auto box = make<StackPanel>();
    box->Spacing(8);
    box->HorizontalAlignment(HorizontalAlignment::Center);
    box->Margin(Thickness{0, 40, 0, 0});
    auto text = MakeText(u"加载失败", 12.5, u"TextFaintBrush");
    text->HorizontalAlignment(HorizontalAlignment::Center);
    box->Children().Append(text);
    auto retry = make<Button>();
    retry->HorizontalAlignment(HorizontalAlignment::Center);
    retry->CornerRadius(CornerRadius{6});
    // With this fill the whole button takes taps, not just its text and border.
    retry->Background(TransparentBrush());
    retry->BorderBrush(BrushRes(u"DividerBrush"));
    retry->BorderThickness(Thickness{1});
    retry->Content(std::shared_ptr<UIElement>(MakeText(u"点此重试", 12.5, u"TextMutedBrush")));
    retry->Click([onRetry = std::move(onRetry)](const std::shared_ptr<DependencyObject>&, const RoutedEventArgs&) {
        onRetry();
    });
    box->Children().Append(retry);
    return box;
}

}  // namespace veltra
