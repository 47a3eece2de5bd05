// Message bubbles: the element inside a message row for each kind of message,
// the send state of own messages, the decoded pictures they share through the
// window's bitmap cache, and the two small operations behind bubble taps
// (an image set between stack and strip, a failed picture sent again).
#include <algorithm>
#include <array>
#include <initializer_list>

#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/External.h"
#include "common/Format.h"
#include "common/Urls.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Clock.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/ui/Border.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/FontIcon.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Image.h"
#include "platform/ui/Progress.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// Colour channels run alpha, red, green, blue, so this red is opaque. It fills the tile of a
// failed file and the pill that carries its failure text.
constexpr Color kErrorRed{255, 208, 50, 45};
// Alpha 204 of 255 is 80 percent, so a little of the shaded picture shows through the retry
// circle.
constexpr Color kRetryRed{204, 231, 76, 60};
// Black at 102 of 255, or 40 percent: dark enough for the white ring, glyph and text laid over a
// picture, while the picture stays visible.
constexpr Color kShade{102, 0, 0, 0};
// A lighter shade than kShade, 85 of 255 or one third, laid over the whole strip of a set while it
// uploads.
constexpr Color kSetUploadShade{85, 0, 0, 0};
constexpr Color kWhite{255, 255, 255, 255};
// The sent bubble is the same light green in both themes: what is written on
// it keeps the light theme's inks, which read on it where the dark theme's
// light text does not.
constexpr Color kSentInk{255, 26, 26, 26};
// The quieter ink of the sent bubble, for status lines. It is fixed for the same reason as
// kSentInk.
constexpr Color kSentSecondaryInk{255, 92, 92, 92};
// Decode width for set thumbnails in pixels, a little over twice kThumbSize (2 * 132 = 264), so
// that they stay sharp on a scaled display without holding the full picture in memory.
constexpr int kThumbDecodeWidth = 280;
constexpr double kThumbSize = 132;
constexpr double kFailedGlyph = 28;  // the broken picture's glyph in a bubble

// Makes a new brush on each call, so a caller may change or keep its brush without touching
// another element's.
std::shared_ptr<SolidColorBrush> Solid(Color c)
{
    return make<SolidColorBrush>(c);
}

// The corner nearest the avatar's foot is the sharp one.
CornerRadius BubbleCorners(bool mine)
{
    return mine ? CornerRadius{10, 10, 2, 10} : CornerRadius{10, 10, 10, 2};
}

// Own messages take a fixed colour because their bubble does not follow the theme. Received ones
// take the theme's brush, since their bubble is a theme brush too.
std::shared_ptr<Brush> PrimaryInk(const UiMsg& msg)
{
    return msg.mine ? Solid(kSentInk) : veltra::BrushRes(u"TextPrimaryBrush");
}

// The same choice as PrimaryInk, for the small status lines under a title.
std::shared_ptr<Brush> SecondaryInk(const UiMsg& msg)
{
    return msg.mine ? Solid(kSentSecondaryInk) : veltra::BrushRes(u"TextFaintBrush");
}

// The base of the text elements built here: MakeCentredWhite, MakeCardTitle, MakeSmallButton and
// MakeTextPart start from it and add only what differs.
std::shared_ptr<TextBlock> MakeLabel(const std::u16string& text, double size, std::shared_ptr<Brush> foreground)
{
    auto label = make<TextBlock>();
    label->Text(text);
    label->FontSize(size);
    label->Foreground(std::move(foreground));
    return label;
}

std::shared_ptr<TextBlock> MakeCentredWhite(const std::u16string& text, double size)
{
    auto label = MakeLabel(text, size, Solid(kWhite));
    label->HorizontalAlignment(HorizontalAlignment::Center);
    return label;
}

// A title that stays on one line, cut with an ellipsis at 200 pixels.
std::shared_ptr<TextBlock> MakeCardTitle(const std::u16string& text, std::shared_ptr<Brush> ink)
{
    auto title = MakeLabel(text, 13.5, std::move(ink));
    title->TextWrapping(TextWrapping::NoWrap);
    title->TextTrimming(TextTrimming::CharacterEllipsis);
    title->MaxWidth(200);
    return title;
}

// The flat button under a bubble's content ("收起", "显示更多").
std::shared_ptr<Button> MakeSmallButton(const std::u16string& label)
{
    auto button = make<Button>();
    button->Padding(Thickness{8, 2, 8, 2});
    button->CornerRadius(CornerRadius{6});
    button->Background(veltra::BrushRes(u"FieldFillBrush"));
    button->BorderThickness(Thickness{0});
    button->Content(std::shared_ptr<UIElement>(MakeLabel(label, 11, veltra::BrushRes(u"TextMutedBrush"))));
    return button;
}

std::shared_ptr<StackPanel> MakeCentredColumn(double spacing)
{
    auto column = make<StackPanel>();
    column->Spacing(spacing);
    column->HorizontalAlignment(HorizontalAlignment::Center);
    column->VerticalAlignment(VerticalAlignment::Center);
    return column;
}

// Stretched over both axes, so that inside a Grid it covers all that was appended before it. It
// has to be appended last to lie on top.
std::shared_ptr<Border> MakeShade(Color shade, std::shared_ptr<UIElement> child)
{
    auto overlay = make<Border>();
    overlay->Background(Solid(shade));
    overlay->HorizontalAlignment(HorizontalAlignment::Stretch);
    overlay->VerticalAlignment(VerticalAlignment::Stretch);
    overlay->Child(std::move(child));
    return overlay;
}

// A ring that shows a set share of 0 to 100, not an endless spin. The callers also keep it in
// m_uploadViews, so its value can change without a new row.
std::shared_ptr<ProgressRing> MakeUploadRing(double size, int percent)
{
    auto ring = make<ProgressRing>();
    ring->Width(size);
    ring->Height(size);
    ring->IsActive(true);
    ring->IsIndeterminate(false);
    ring->Minimum(0);
    ring->Maximum(100);
    ring->Value(percent);
    ring->Foreground(Solid(kWhite));
    ring->HorizontalAlignment(HorizontalAlignment::Center);
    return ring;
}

std::u16string PercentText(int percent)
{
    return plat::Utf8ToUtf16(std::to_string(percent)) + u"%";
}

// The square at the left of a file card: its background colour and the icon font's code for the
// glyph on it.
struct FileIcon {
    Color tile;
    char16_t glyph;
};

// The extension of a name: what follows its last ".", A-Z lower-cased.
std::u16string FileExtension(const std::u16string& name)
{
    // The last dot counts: "a.tar.GZ" gives "gz". A name with no dot, or one that ends in a dot,
    // gives an empty extension, which ends at the general file icon.
    const auto dot = name.rfind(u'.');
    if (dot == std::u16string::npos) return {};
    std::u16string ext = name.substr(dot + 1);
    for (char16_t& c : ext)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return ext;
}

// Expects the extension as FileExtension returns it, lower-cased and without the dot. The tests
// run from the top and the first match wins; an extension in none of the lists gets the last
// line's grey tile.
FileIcon FileIconFor(const std::u16string& ext, bool failed)
{
    // Failure comes before the kind of file, so a failed card looks the same whatever its
    // extension.
    if (failed) return {kErrorRed, 0xE783};
    constexpr char16_t kDocument = 0xE8A5;
    if (MatchFileExt(ext, {u"doc", u"docx"})) return {{255, 43, 87, 154}, kDocument};
    if (MatchFileExt(ext, {u"xls", u"xlsx", u"csv"})) return {{255, 33, 122, 70}, kDocument};
    if (MatchFileExt(ext, {u"ppt", u"pptx"})) return {{255, 196, 62, 28}, kDocument};
    if (MatchFileExt(ext, {u"pdf"})) return {{255, 208, 50, 45}, kDocument};
    if (MatchFileExt(ext, {u"zip", u"rar", u"7z", u"gz", u"tar"})) return {{255, 201, 138, 27}, 0xE7B8};
    if (MatchFileExt(ext, {u"png", u"jpg", u"jpeg", u"gif", u"bmp", u"webp"})) return {{255, 110, 75, 168}, 0xEB9F};
    if (MatchFileExt(ext, {u"mp3", u"wav", u"m4a", u"flac", u"aac"})) return {{255, 10, 124, 132}, 0xE8D6};
    if (MatchFileExt(ext, {u"mp4", u"mov", u"avi", u"mkv", u"wmv"})) return {{255, 176, 58, 107}, 0xE714};
    if (MatchFileExt(ext, {u"txt", u"md", u"log", u"json", u"xml"})) return {{255, 96, 106, 123}, kDocument};
    return {{255, 96, 106, 123}, 0xE7C3};
}

std::u16string FileStatusText(const UiMsg& msg)
{
    // The failure text shows only when nothing is running, the same condition under which
    // MakeFileContent makes a tap resend. Keep the two in step, or the text will promise something
    // the tap does not do.
    if (msg.failed && !msg.sending && !msg.downloading) return u"发送失败 · 点击重发";
    // The size leads the status when it is known: "2 MB" while sending gives "2 MB · 正在发送…". With
    // no size the separator goes too.
    const std::u16string prefix = msg.sizeText.empty() ? u"" : msg.sizeText + u" · ";
    if (msg.sending) return prefix + u"正在发送…";
    if (msg.downloading) return prefix + u"正在下载…";
    return prefix + u"点击打开";
}

// One selectable, wrapping block of message text. Long messages are made of several of these, so a
// selection made in one block belongs to that block.
std::shared_ptr<TextBlock> MakeTextPart(const std::u16string& text, std::shared_ptr<Brush> ink)
{
    auto block = MakeLabel(veltra::ShownProse(text), 14, std::move(ink));
    block->TextWrapping(TextWrapping::Wrap);
    block->IsTextSelectionEnabled(true);
    // Clears the text block's own context menu, which selectable text would otherwise bring up on
    // a right click.
    block->ContextFlyout(nullptr);
    return block;
}

// A longer text shows a part (veltra::NextTextPart) at a time, each
// "显示更多" adding the next: its layout costs the UI thread time by its
// length, and a peer's text may run to a million characters. Copy, forward
// and reply take the message's whole text.
using veltra::kTextPartUnits;
using veltra::NextTextPart;
using veltra::TextPart;

// The message with that row key in the chat at that index as it is now, or null.
const UiMsg* MessageNow(const MainWindow& w, int convIndex, std::int64_t rowKey)
{
    // The negative test must come before the cast: -1 as a size_t would be a huge number.
    // FindConv's "not found" result can therefore be passed straight in.
    if (convIndex < 0 || static_cast<std::size_t>(convIndex) >= w.m_convs.size()) return nullptr;
    const std::vector<UiMsg>& messages = w.m_convs[static_cast<std::size_t>(convIndex)].messages;
    const int at = MessageIndexByRowKey(messages, rowKey);
    // The pointer leads into the chat's vector, so it holds only until that list changes. Handlers
    // look the message up at each tap and keep the key, not the pointer.
    return at < 0 ? nullptr : &messages[static_cast<std::size_t>(at)];
}

// The live text of the open chat's message with that row key, or null.
const std::u16string* OpenMessageText(const MainWindow& w, std::int64_t rowKey)
{
    // Row key 0 counts as no key and finds nothing. The search covers the open chat alone, which
    // is enough for a button that sits in one of its rows.
    const UiMsg* msg = rowKey == 0 ? nullptr : MessageNow(w, w.m_activeConv, rowKey);
    return msg ? &msg->text : nullptr;
}

// A text of up to kTextPartUnits becomes one plain block. A longer one becomes a column of blocks
// with the button as its last child, and each click puts the next block in above the button.
std::shared_ptr<UIElement> MakeTextContent(const UiMsg& msg, std::weak_ptr<MainWindow> window)
{
    const std::shared_ptr<Brush> ink = PrimaryInk(msg);
    if (msg.text.size() <= kTextPartUnits) return MakeTextPart(msg.text, ink);
    auto column = make<StackPanel>();
    column->Spacing(4);
    // A part carries two offsets: end, where its shown text stops, and next, where the following
    // part starts. They are kept apart so that what lies between two parts need not be drawn.
    const TextPart first = NextTextPart(msg.text, 0);
    column->Children().Append(MakeTextPart(msg.text.substr(0, first.end), ink));

    // The position sits in a shared size_t, so it lives on from click to click and stays one value
    // even if the handler is copied.
    auto more = MakeSmallButton(u"显示更多");
    // The button lives in the column, which it holds weakly; the text is the
    // message's own, found again by its row key.
    more->Click(plat::weak_handler(
        std::move(window), [weakColumn = std::weak_ptr<StackPanel>(column), rowKey = msg.rowKey, ink,
                            at = std::make_shared<std::size_t>(first.next)](
                               MainWindow& self, const MainWindow::Sender& sender, const RoutedEventArgs&) {
            auto column = weakColumn.lock();
            const std::u16string* text = OpenMessageText(self, rowKey);
            // The offset is checked against the text as it is now, which may be shorter than when
            // the row was built; substr would throw on a start past the end.
            if (!column || !text || *at >= text->size()) return;
            const TextPart part = NextTextPart(*text, *at);
            auto& children = column->Children();
            // Size minus one is the button's own place. With [part 1, button] the size is 2, so
            // the new block goes in at 1 and gives [part 1, part 2, button].
            children.InsertAt(children.Size() - 1, MakeTextPart(text->substr(*at, part.end - *at), ink));
            *at = part.next;
            // Hidden, not removed: this handler is the button's own.
            if (auto button = std::dynamic_pointer_cast<UIElement>(sender); button && *at >= text->size())
                button->Visibility(Visibility::Collapsed);
        }));
    column->Children().Append(more);
    return column;
}

// Builds only the look of a voice or video card. The tap is set on the surrounding bubble by
// MakeBubbleInner, so the padding around the card answers as well.
std::shared_ptr<UIElement> MakeMediaContent(const UiMsg& msg)
{
    const bool voice = msg.type == u"voice";
    auto icon = veltra::MakeGlyph(voice ? 0xE767 : 0xE714, 22, PrimaryInk(msg));
    icon->VerticalAlignment(VerticalAlignment::Center);
    const std::u16string hint = u"点击播放";
    // A duration below one second, which includes an unset 0, is left out and the hint stands
    // alone.
    auto status = MakeLabel(msg.durationSec >= 1 ? veltra::FormatDuration(msg.durationSec) + u" · " + hint : hint, 11,
                            SecondaryInk(msg));
    auto texts = make<StackPanel>();
    texts->Spacing(2);
    texts->VerticalAlignment(VerticalAlignment::Center);
    texts->Children().Append(MakeCardTitle(voice ? u"语音消息" : u"视频", PrimaryInk(msg)));
    texts->Children().Append(status);
    auto card = make<StackPanel>();
    card->Orientation(Orientation::Horizontal);
    card->Spacing(10);
    card->Children().Append(icon);
    card->Children().Append(texts);
    return card;
}

}  // namespace

// Builds the card and gives it one of three behaviours: a failed file is sent again on a tap, a
// busy one ignores taps, and any other is opened. State is read once here, so a change of state
// needs the row built again.
std::shared_ptr<UIElement> MainWindow::MakeFileContent(const UiMsg& msg)
{
    // Some messages carry the file's name in the text alone. If both are empty, the extension is
    // empty as well and the general icon is used.
    const std::u16string& iconName = msg.fileName.empty() ? msg.text : msg.fileName;
    const FileIcon icon = FileIconFor(FileExtension(iconName), msg.failed);
    const bool busy = msg.sending || msg.downloading;

    auto glyph = veltra::MakeGlyph(icon.glyph, 20, Solid(kWhite));
    glyph->HorizontalAlignment(HorizontalAlignment::Center);
    glyph->VerticalAlignment(VerticalAlignment::Center);
    // The glyph is dimmed so that the white ring drawn over it can be read.
    if (busy) glyph->Opacity(0.25);
    auto tile = make<Border>();
    tile->Width(40);
    tile->Height(40);
    tile->CornerRadius(CornerRadius{8});
    tile->Background(Solid(icon.tile));
    tile->Child(glyph);
    // A Border holds a single child, so a Grid is needed to lay the ring over the tile. Both share
    // its one cell, and the later child is drawn on top.
    auto tileGrid = make<Grid>();
    tileGrid->Width(40);
    tileGrid->Height(40);
    tileGrid->Children().Append(tile);
    if (busy) {
        auto ring = make<ProgressRing>();
        ring->Width(28);
        ring->Height(28);
        ring->IsActive(true);
        ring->IsIndeterminate(true);
        ring->Foreground(Solid(kWhite));
        ring->HorizontalAlignment(HorizontalAlignment::Center);
        ring->VerticalAlignment(VerticalAlignment::Center);
        tileGrid->Children().Append(ring);
    }

    // Views avoid copying the name. They point into msg or a literal, both of which outlive this
    // call; do not capture the view in a handler.
    const std::u16string_view name = !msg.fileName.empty() ? std::u16string_view(msg.fileName)
                                     : !msg.text.empty()   ? std::u16string_view(msg.text)
                                                           : std::u16string_view(u"文件");
    auto texts = make<StackPanel>();
    texts->Spacing(2);
    texts->VerticalAlignment(VerticalAlignment::Center);
    texts->Children().Append(MakeCardTitle(veltra::BoundedLine(name), PrimaryInk(msg)));
    if (msg.failed && !busy) {
        // White on the failure red: the red as a text colour does not read on the sent green.
        auto pill = make<Border>();
        pill->Background(Solid(kErrorRed));
        pill->CornerRadius(CornerRadius{4});
        pill->Padding(Thickness{5, 1, 5, 1});
        pill->HorizontalAlignment(HorizontalAlignment::Left);
        pill->Child(MakeLabel(FileStatusText(msg), 11, Solid(kWhite)));
        texts->Children().Append(pill);
    } else {
        texts->Children().Append(MakeLabel(FileStatusText(msg), 11, SecondaryInk(msg)));
    }

    auto card = make<StackPanel>();
    card->Orientation(Orientation::Horizontal);
    card->Spacing(10);
    card->VerticalAlignment(VerticalAlignment::Center);
    card->Children().Append(tileGrid);
    card->Children().Append(texts);

    // The chat is found again by its target when the tap comes: the list may
    // have been reloaded or reordered since the bubble was built.
    const ChatRef chat = OpenChatRef();
    // Resending goes by localKey, while opening below goes by rowKey. Both capture plain values
    // and no reference to msg, which may be gone by the time of the tap.
    if (msg.failed && !busy) {
        card->Tapped(plat::weak_handler(
            weak_from_this(),
            [chat, localKey = msg.localKey](MainWindow& self, const Sender&, const TappedRoutedEventArgs&) {
                const int index = self.FindConv(chat.targetId, chat.isGroup);
                if (index >= 0) self.ResendFailedMedia(localKey, index);
            }));
    } else if (!busy) {
        card->Tapped(plat::weak_handler(
            weak_from_this(), [chat, rowKey = msg.rowKey](MainWindow& self, const Sender&, const TappedRoutedEventArgs&) {
                if (self.IsSecondClickOnFileCard(rowKey)) return;
                // The copy a download left since the row was built opens again.
                const int index = self.FindConv(chat.targetId, chat.isGroup);
                const UiMsg* now = MessageNow(self, index, rowKey);
                // Tested at the tap and not at build time, so a card whose download has started
                // since does not start another.
                if (now && !now->downloading)
                    self.OpenFileAttachment(index, rowKey, now->localPath, now->mediaUrl, now->fileName);
            }));
    }
    return card;
}

// Not a pure test: each call records the tap for the next one, so call it exactly once per tap,
// before acting on it.
bool MainWindow::IsSecondClickOnFileCard(std::int64_t rowKey)
{
    // The first click of a double click opens the file, or fetches it and
    // opens it once it is in. The fetch builds the card again, so the second
    // click can land on a card of its own and be no double tap: it must not
    // open the file a second time.
    const std::int64_t now = plat::SteadyNowMs();
    // Time comes from a steady clock, so setting the system clock neither hides nor invents a
    // double click. Both the row and the time must match; quick taps on two different files open
    // both.
    const bool second = m_lastFileCardTap.rowKey == rowKey && now - m_lastFileCardTap.atMs < kDoubleTapMs;
    // A second click stores 0 in place of the key, so a third starts afresh. Three quick taps on
    // row 7 give false, true, false: after the second the stored key is 0, which is not 7.
    m_lastFileCardTap = {second ? 0 : rowKey, now};
    return second;
}

// Picks the element by message type, pictures first because they bring their own frame. A type
// that lacks its data, such as an image with neither address nor path or a voice message without
// an address, falls through to the text bubble.
std::shared_ptr<UIElement> MainWindow::MakeBubbleInner(const UiMsg& msg, double width)
{
    if (msg.type == u"imageset" && !msg.setItems.empty()) return MakeImageSetBubble(msg, width);
    if (msg.type == u"image" && (!msg.mediaUrl.empty() || !msg.localPath.empty())) return MakeImageBubble(msg, width);

    auto bubble = make<Border>();
    bubble->Background(veltra::BrushRes(msg.mine ? u"BubbleSentBrush" : u"BubbleRecvBrush"));
    // Only received bubbles get the border.
    if (!msg.mine) {
        bubble->BorderBrush(veltra::BrushRes(u"BubbleRecvBorderBrush"));
        bubble->BorderThickness(Thickness{1});
    }
    bubble->CornerRadius(BubbleCorners(msg.mine));
    bubble->Padding(Thickness{12, 8, 12, 8});
    bubble->MaxWidth(width);
    if (msg.type == u"file") {
        bubble->Child(MakeFileContent(msg));
    } else if ((msg.type == u"voice" || msg.type == u"video") && !msg.mediaUrl.empty()) {
        bubble->Child(MakeMediaContent(msg));
        bubble->Tapped(
            plat::weak_handler(weak_from_this(), [url = msg.mediaUrl, voice = msg.type == u"voice"](
                                                     MainWindow& self, const Sender&, const TappedRoutedEventArgs&) {
                // Voice is played by this window; a video's address is handed to OpenExternal.
                // Both use the address captured when the row was built.
                if (voice) self.PlayMedia(url);
                else veltra::OpenExternal(url, self.Content());
            }));
    } else {
        bubble->Child(MakeTextContent(msg, weak_from_this()));
    }
    return bubble;
}

// Layers a picture in one grid cell: the image first, then over it an upload ring while sending or
// a retry button after a failure. If both flags are set, sending wins for the overlay.
std::shared_ptr<UIElement> MainWindow::MakeImageBubble(const UiMsg& msg, double width)
{
    // The bubble is at most 240 wide, less where the row is narrower: a width of 500 gives 240 and
    // one of 180 gives 180.
    const double cap = std::min(240.0, width);
    auto outer = make<Border>();
    outer->CornerRadius(BubbleCorners(msg.mine));
    outer->MaxWidth(cap);
    auto grid = make<Grid>();
    // OnBubbleImageFailed climbs from image to grid to this border to find the corners. If the
    // nesting changes, that climb must change too, or the notice gets square corners.
    outer->Child(grid);

    auto image = make<Image>();
    image->Stretch(Stretch::Uniform);
    image->MaxWidth(cap);
    image->MaxHeight(300);
    grid->Children().Append(image);

    const bool local = !msg.localPath.empty();
    // The local file is preferred when there is one. The prefix keeps paths and addresses apart in
    // the cache. GetCachedBitmap builds the same keys, so bubbles and set thumbnails share
    // pictures, at the decode width of whichever cached them first.
    const std::u16string key = local ? u"f:" + msg.localPath : u"u:" + msg.mediaUrl;
    auto cached = m_bitmapCache.Find(key);
    // A picture of no known size yet (still loading, or never loaded) keeps
    // the room its overlay and failure line need.
    if (!cached || cached->PixelWidth() <= 0) {
        outer->MinWidth(160);
        outer->MinHeight(160);
    }
    if (cached) {
        image->Source(cached);
        veltra::ShowFailureOfPicture(image, cached, BubbleCorners(msg.mine), kFailedGlyph);
    } else {
        try {
            auto bitmap = make<BitmapImage>();
            // Twice the shown width, for sharpness on scaled displays: a cap of 240 decodes at 480
            // pixels.
            bitmap->DecodePixelWidth(static_cast<int>(2 * cap));
            if (local) {
                std::u16string path = msg.localPath;
                std::replace(path.begin(), path.end(), u'\\', u'/');
                if (!msg.mediaUrl.empty()) {
                    // The local file may be gone (a cleared temporary folder):
                    // show the sent copy instead, decoded at this bubble's size.
                    const std::u16string fallback = veltra::MakeUri(msg.mediaUrl).AbsoluteUri();
                    // Held weakly because the image will own this bitmap as its source; a strong
                    // pointer in the bitmap's handler would close a circle and neither would be
                    // freed.
                    std::weak_ptr<Image> weakImage = image;
                    bitmap->ImageFailed(plat::weak_handler(
                        weak_from_this(), [weakImage, fallback, key, decodeWidth = bitmap->DecodePixelWidth()](
                                              MainWindow& self, const Sender&, const ExceptionRoutedEventArgs&) {
                            self.OnBubbleImageFailed(weakImage, fallback, key, decodeWidth);
                        }));
                }
                // An absolute path is taken as it stands: made into a URI
                // unescaped, a "#" or "%" in a file name would change it.
                bitmap->UriSource(path.starts_with(u'/') ? path : u"file:///" + path);
            } else {
                bitmap->UriSource(veltra::MakeUri(msg.mediaUrl).AbsoluteUri());
            }
            // Cached only after the source was accepted. An address that makes MakeUri throw
            // leaves nothing behind under the key.
            m_bitmapCache.Put(key, bitmap);
            image->Source(bitmap);
            veltra::ShowFailureOfPicture(image, bitmap, BubbleCorners(msg.mine), kFailedGlyph);
        } catch (const plat::PlatformError&) {
            // An address that is not one leaves the picture empty; the bubble stays.
        }
    }

    if (msg.sending) {
        auto ring = MakeUploadRing(46, msg.uploadPercent);
        auto text = MakeCentredWhite(PercentText(msg.uploadPercent), 11);
        auto column = MakeCentredColumn(4);
        column->Children().Append(ring);
        column->Children().Append(text);
        auto overlay = MakeShade(kShade, column);
        grid->Children().Append(overlay);
        // Files the live views under the message's local key, so progress can be shown without
        // building the row again. A rebuilt row replaces the entry with its new views. Messages
        // with an empty key are left out, as they would all share one entry.
        if (!msg.localKey.empty()) m_uploadViews[msg.localKey] = UploadView{ring, text, overlay};
    } else if (msg.failed) {
        auto retry = make<Button>();
        retry->Width(46);
        retry->Height(46);
        retry->CornerRadius(CornerRadius{23});
        retry->Background(Solid(kRetryRed));
        retry->BorderThickness(Thickness{0});
        retry->Padding(Thickness{0});
        retry->HorizontalAlignment(HorizontalAlignment::Center);
        retry->Content(std::shared_ptr<UIElement>(veltra::MakeGlyph(0xE72C, 18, Solid(kWhite))));
        const ChatRef chat = OpenChatRef();
        retry->Click(plat::weak_handler(
            weak_from_this(), [chat, localKey = msg.localKey](MainWindow& self, const Sender&, const RoutedEventArgs&) {
                const int index = self.FindConv(chat.targetId, chat.isGroup);
                if (index >= 0) self.RetryImageUpload(localKey, index);
            }));
        auto column = MakeCentredColumn(4);
        column->Children().Append(retry);
        column->Children().Append(MakeCentredWhite(u"发送失败 · 点击重发", 10.5));
        grid->Children().Append(MakeShade(kShade, column));
    }
    // A failed picture gets no viewer tap, so a click on the retry button is not also a request to
    // open the picture.
    if (!msg.failed) {
        // A picture still uploading gets its address without its row being
        // built again: the tap reads the message as it is then.
        const ChatRef chat = OpenChatRef();
        outer->Tapped(plat::weak_handler(
            weak_from_this(), [chat, rowKey = msg.rowKey](MainWindow& self, const Sender&, const TappedRoutedEventArgs&) {
                const UiMsg* now = MessageNow(self, self.FindConv(chat.targetId, chat.isGroup), rowKey);
                // A picture still being sent, failed since, or without an address ignores the tap.
                if (now && !now->sending && !now->failed && !now->mediaUrl.empty())
                    self.ShowImageViewer(now->mediaUrl);
            }));
    }
    return outer;
}

// Runs when the local file of a picture could not be loaded and puts the sent copy in its place,
// at the same decode width as the first try.
void MainWindow::OnBubbleImageFailed(const std::weak_ptr<Image>& image, const std::u16string& fallbackUri,
                                     const std::u16string& key, int decodeWidth)
{
    auto target = image.lock();
    // The row may have been dropped or rebuilt by now. Then nothing is fetched and the cache stays
    // as it is.
    if (!target) return;
    auto bitmap = make<BitmapImage>();
    bitmap->DecodePixelWidth(decodeWidth);
    bitmap->UriSource(fallbackUri);
    target->Source(bitmap);
    // Stored under the local file's key on purpose: it replaces the bitmap that failed, so the
    // next build of this row finds the sent copy at once and does not try the missing file again.
    m_bitmapCache.Put(key, bitmap);
    // The notice's corners are the bubble's, which holds the image's grid.
    const UIElement* grid = target->Parent();
    // Either step up may yield null, if the image has been taken out of its parents; the notice
    // then gets plain corners.
    const auto* outer = grid ? dynamic_cast<const Border*>(grid->Parent()) : nullptr;
    veltra::ShowFailureOfPicture(target, bitmap, outer ? outer->CornerRadius() : CornerRadius{}, kFailedGlyph);
}

// Returns the thumbnail for one item of a set, from the cache if it is there. The result is never
// null, so callers can set it as a source without a test.
std::shared_ptr<BitmapImage> MainWindow::GetCachedBitmap(const ImageSetItem& item)
{
    const bool local = !item.localPath.empty();
    const std::u16string key = local ? u"f:" + item.localPath : u"u:" + item.url;
    if (auto cached = m_bitmapCache.Find(key)) return cached;
    auto bitmap = make<BitmapImage>();
    bitmap->DecodePixelWidth(kThumbDecodeWidth);
    try {
        bitmap->UriSource(veltra::MakeUri(local ? item.localPath : item.url).AbsoluteUri());
    } catch (const plat::PlatformError&) {
        return bitmap;  // no source, not kept
    }
    m_bitmapCache.Put(key, bitmap);
    return bitmap;
}

// Three looks for a set: the stack when collapsed, the strip with a footer when expanded, and the
// strip under an upload shade while sending. Sending shows the strip whatever setExpanded says.
std::shared_ptr<UIElement> MainWindow::MakeImageSetBubble(const UiMsg& msg, double width)
{
    if (!msg.setExpanded && !msg.sending) return MakeImageSetStack(msg, width);

    std::vector<std::u16string> sources;
    sources.reserve(msg.setItems.size());
    // One source for each item, in the same order, so that the index a thumbnail captures below is
    // also its place in the gallery. Here the address comes before the local path, the reverse of
    // GetCachedBitmap.
    for (const ImageSetItem& item : msg.setItems) sources.push_back(item.url.empty() ? item.localPath : item.url);

    auto thumbs = make<StackPanel>();
    thumbs->Orientation(Orientation::Horizontal);
    thumbs->Spacing(6);
    auto panelBg = veltra::BrushRes(u"PanelBgBrush");
    for (std::size_t i = 0; i < msg.setItems.size(); ++i) {
        auto image = make<Image>();
        image->Width(kThumbSize);
        image->Height(kThumbSize);
        image->Stretch(Stretch::UniformToFill);
        image->Source(GetCachedBitmap(msg.setItems[i]));
        auto thumb = make<Border>();
        thumb->Width(kThumbSize);
        thumb->Height(kThumbSize);
        thumb->CornerRadius(CornerRadius{8});
        thumb->Background(panelBg);
        thumb->Child(image);
        // Thumbnails take taps only once the set is no longer being sent.
        if (!msg.sending) {
            thumb->Tapped(plat::weak_handler(weak_from_this(),
                                             [sources, index = static_cast<int>(i)](MainWindow& self, const Sender&,
                                                                                    const TappedRoutedEventArgs& args) {
                                                 // Marks the tap as dealt with, so that it does not
                                                 // travel on to the elements around the thumbnail.
                                                 args.Handled(true);
                                                 self.ShowImageGallery(sources, index);
                                             }));
        }
        thumbs->Children().Append(thumb);
    }
    auto scroller = make<ScrollViewer>();
    scroller->HorizontalScrollBarVisibility(ScrollBarVisibility::Auto);
    scroller->VerticalScrollBarVisibility(ScrollBarVisibility::Disabled);
    scroller->HorizontalScrollMode(ScrollMode::Enabled);
    scroller->VerticalScrollMode(ScrollMode::Disabled);
    scroller->Content(thumbs);
    auto grid = make<Grid>();
    // The shade goes into this grid beside the scroller, not inside it, so it covers the visible
    // strip and stays put while the pictures scroll.
    grid->Children().Append(scroller);

    auto column = make<StackPanel>();
    column->Spacing(4);
    column->Children().Append(grid);
    if (msg.sending) {
        auto ring = MakeUploadRing(40, msg.uploadPercent);
        // The text is fixed here, unlike the percentage in a single picture's bubble; only the
        // ring shows how far the upload is.
        auto text = MakeCentredWhite(u"上传中…", 11);
        auto centre = MakeCentredColumn(4);
        centre->Children().Append(ring);
        centre->Children().Append(text);
        auto overlay = MakeShade(kSetUploadShade, centre);
        grid->Children().Append(overlay);
        if (!msg.localKey.empty()) m_uploadViews[msg.localKey] = UploadView{ring, text, overlay};
    } else {
        auto count = MakeLabel(plat::Utf8ToUtf16(std::to_string(msg.setItems.size())) + u" 张", 11,
                               veltra::BrushRes(u"TextFaintBrush"));
        count->VerticalAlignment(VerticalAlignment::Center);
        auto collapse = MakeSmallButton(u"收起");
        collapse->Click(plat::weak_handler(
            weak_from_this(), [rowKey = msg.rowKey](MainWindow& self, const Sender&, const RoutedEventArgs&) {
                self.ToggleImageSetExpanded(rowKey);
            }));
        auto footer = make<StackPanel>();
        footer->Orientation(Orientation::Horizontal);
        footer->Spacing(6);
        footer->HorizontalAlignment(HorizontalAlignment::Right);
        footer->Children().Append(count);
        footer->Children().Append(collapse);
        column->Children().Append(footer);
    }

    auto bubble = make<Border>();
    bubble->CornerRadius(CornerRadius{10});
    // Wider than a single picture's 240, since this is a strip that scrolls: two thumbnails and
    // their gap take 132 + 6 + 132 = 270, so a third has to be scrolled to.
    bubble->MaxWidth(std::min(320.0, width));
    bubble->Background(veltra::BrushRes(u"BubbleRecvBrush"));
    bubble->Padding(Thickness{6, 6, 6, 4});
    bubble->Child(column);
    return bubble;
}

// Returns the failure shade for the caller to place, and sets the tap on the panel passed in, so
// that the whole panel resends and not the circle alone. Each call adds a handler, so call it once
// for a panel.
std::shared_ptr<Border> MainWindow::MakeImageSetFailure(std::int64_t rowKey, Panel& tapTarget)
{
    auto circle = make<Border>();
    circle->Width(44);
    circle->Height(44);
    circle->CornerRadius(CornerRadius{22});
    circle->Background(Solid(kRetryRed));
    circle->HorizontalAlignment(HorizontalAlignment::Center);
    auto icon = veltra::MakeGlyph(0xE72C, 18, Solid(kWhite));
    icon->HorizontalAlignment(HorizontalAlignment::Center);
    icon->VerticalAlignment(VerticalAlignment::Center);
    circle->Child(icon);
    auto column = MakeCentredColumn(4);
    column->Children().Append(circle);
    column->Children().Append(MakeCentredWhite(u"发送失败 · 点击重发", 10.5));
    tapTarget.Tapped(plat::weak_handler(weak_from_this(),
                                        [rowKey](MainWindow& self, const Sender&, const TappedRoutedEventArgs& args) {
                                            // Keeps the same tap from also reaching handlers
                                            // further out, such as one that would expand the set.
                                            args.Handled(true);
                                            self.ResendImageSet(rowKey);
                                        }));
    return MakeShade(kShade, column);
}

// Switches a set in the open chat between stack and strip. The state is kept in the message, not
// in the element, so it outlasts a rebuild of the row.
void MainWindow::ToggleImageSetExpanded(std::int64_t rowKey)
{
    if (m_activeConv < 0 || m_activeConv >= static_cast<int>(m_convs.size())) return;
    auto& messages = m_convs[m_activeConv].messages;
    auto found =
        std::find_if(messages.begin(), messages.end(), [rowKey](const UiMsg& m) { return m.rowKey == rowKey; });
    if (found == messages.end()) return;
    // Flipped before the rebuild, because MakeImageSetBubble reads this flag to choose the look.
    found->setExpanded = !found->setExpanded;
    RebuildMessageRow(static_cast<int>(found - messages.begin()));
}

// Puts a failed picture back into the sending state and starts its upload again. An index out of
// range, or a key no longer in the chat, ends it without any change.
void MainWindow::RetryImageUpload(const std::u16string& localKey, int convIndex)
{
    if (convIndex < 0 || convIndex >= static_cast<int>(m_convs.size())) return;
    auto& messages = m_convs[convIndex].messages;
    auto found =
        std::find_if(messages.begin(), messages.end(), [&localKey](const UiMsg& m) { return m.localKey == localKey; });
    if (found == messages.end()) return;
    // All four fields are reset before the row is built: the builder then shows a ring at 0
    // percent in place of the retry button, and no text of the last failure stays in meta.
    found->failed = false;
    found->sending = true;
    found->uploadPercent = 0;
    found->meta.clear();
    // Only the open chat has rows to rebuild; in another chat the changed state is enough. The
    // rebuild comes before the upload so that the new ring is already in m_uploadViews when
    // progress starts.
    if (convIndex == m_activeConv) RebuildMessageRow(static_cast<int>(found - messages.begin()));
    UploadExistingImage(localKey, convIndex, nullptr);
}

}  // namespace winrt::VeltraIM::implementation
