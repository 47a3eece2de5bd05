// The attachment tray: files and images chosen or pasted for the next send,
// shown as 64 × 64 tiles above the composer. The tray belongs to the window:
// sending and opening a chat empty it.
#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/Format.h"
#include "platform/async/WeakRef.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/FontIcon.h"
#include "platform/ui/Image.h"
#include "platform/ui/ToolTip.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// The name after the last '\' or '/', or the whole path.
std::u16string NameOfPath(const std::u16string& path)
{
    // Both separators count, so "C:\pics\a.png" and "/pics/a.png" both give "a.png"; a path that
    // ends in a separator gives an empty name.
    const auto cut = path.find_last_of(u"\\/");
    return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

}  // namespace

// Only records the image; its tile appears at the next RenderAttachTray, so several can be added
// before one redraw. An empty path is ignored.
void MainWindow::AddTrayImage(const std::u16string& path, std::uint64_t size)
{
    if (path.empty()) return;
    m_attachments.push_back(PendingAttachment{true, path, NameOfPath(path), size});
}

// As AddTrayImage, but the caller gives the name to show, which need not match the path.
void MainWindow::AddTrayFile(const std::u16string& path, const std::u16string& displayName, std::uint64_t size)
{
    if (path.empty()) return;
    m_attachments.push_back(PendingAttachment{false, path, displayName, size});
}

void MainWindow::ClearAttachTray()
{
    m_attachments.clear();
    // The choice between merged and single sending lasts for one tray; the next one starts merged
    // again.
    m_mergeImages = true;
    if (auto panel = AttachTrayPanel()) panel->Children().Clear();
    if (auto tray = AttachTray()) tray->Visibility(Visibility::Collapsed);
}

// Removal goes by path, so a path added twice loses both entries at one click. The redraw also
// drops the merge toggle when fewer than two images are left.
void MainWindow::RemoveTrayItem(const std::u16string& path)
{
    // The path may be the string captured by the clicked button's handler. It is read only here,
    // before the redraw takes that button out of the panel.
    std::erase_if(m_attachments, [&](const PendingAttachment& a) { return a.path == path; });
    RenderAttachTray();
}

void MainWindow::OnMergeToggleClick()
{
    m_mergeImages = !m_mergeImages;
    RenderAttachTray();
}

// Rebuilds the whole tray from m_attachments and m_mergeImages; no tile is updated in place. Code
// that changes either must call this for the change to show. Without a panel it does nothing, and
// with no attachments it collapses the tray.
void MainWindow::RenderAttachTray()
{
    auto panel = AttachTrayPanel();
    if (!panel) return;
    panel->Children().Clear();
    auto tray = AttachTray();
    if (m_attachments.empty()) {
        if (tray) tray->Visibility(Visibility::Collapsed);
        return;
    }
    if (tray) tray->Visibility(Visibility::Visible);
    const auto faint = veltra::BrushRes(u"TextFaintBrush");
    const auto muted = veltra::BrushRes(u"TextMutedBrush");
    const auto panelBg = veltra::BrushRes(u"PanelBgBrush");
    const auto divider = veltra::BrushRes(u"DividerBrush");

    // Only images count towards the toggle: one image beside three files shows none, as there is
    // nothing to merge.
    const auto images =
        std::count_if(m_attachments.begin(), m_attachments.end(), [](const PendingAttachment& a) { return a.isImage; });
    if (images >= 2) {
        const auto accent = veltra::BrushRes(u"NavActiveBrush");
        auto content = make<StackPanel>();
        content->HorizontalAlignment(HorizontalAlignment::Center);
        content->VerticalAlignment(VerticalAlignment::Center);
        content->Spacing(3);
        // Icon and label show the mode now in force, not the one a click would bring; the tooltip
        // explains both.
        auto icon = veltra::MakeGlyph(m_mergeImages ? 0xE8B9 : 0xE8A9, 18, accent);
        icon->HorizontalAlignment(HorizontalAlignment::Center);
        auto label = make<TextBlock>();
        label->Text(m_mergeImages ? u"合并发送" : u"逐张发送");
        label->FontSize(9.5);
        label->Foreground(muted);
        label->HorizontalAlignment(HorizontalAlignment::Center);
        content->Children().Append(icon);
        content->Children().Append(label);

        auto toggle = make<Button>();
        toggle->Width(64);
        toggle->Height(64);
        toggle->Padding(Thickness{0});
        toggle->CornerRadius(CornerRadius{6});
        toggle->Background(panelBg);
        toggle->BorderBrush(accent);
        toggle->BorderThickness(Thickness{1});
        ToolTipService::SetToolTip(toggle,
                                   box_value(std::u16string(u"点击切换：合并发送（一条 N 张）/ 逐张发送（每张一条）")));
        toggle->Content(std::static_pointer_cast<UIElement>(content));
        // The handler reaches the window weakly: the window's own tree holds this button, and a
        // strong reference back would keep both alive.
        toggle->Click(plat::weak_handler(weak_from_this(), [](MainWindow& self, const Sender&, const RoutedEventArgs&) {
            self.OnMergeToggleClick();
        }));
        panel->Children().Append(toggle);

        // The divider belongs to the toggle and sets it off from the tiles, so it is added only
        // along with it.
        auto separator = make<Border>();
        separator->Width(1);
        separator->Height(48);
        separator->Background(divider);
        separator->VerticalAlignment(VerticalAlignment::Center);
        separator->Margin(Thickness{2, 0, 2, 0});
        panel->Children().Append(separator);
    }

    for (const PendingAttachment& item : m_attachments) {
        auto card = make<Border>();
        card->Width(64);
        card->Height(64);
        card->CornerRadius(CornerRadius{6});
        card->Background(panelBg);
        if (item.isImage) {
            // A failure stays within this tile: the card is still added below with its remove
            // button, and the remaining attachments are still drawn.
            try {
                auto image = make<Image>();
                image->Width(64);
                image->Height(64);
                image->Stretch(Stretch::UniformToFill);
                auto bitmap = make<BitmapImage>();
                // Twice the tile's width, so the picture stays sharp on a scaled display without a
                // photo being decoded at full size. A 2:1 landscape comes out at 128 × 64, still
                // enough to fill the tile's height. Both decode settings are made before the
                // source is given, so they are in place when loading begins.
                bitmap->DecodePixelWidth(128);
                // Decoded on the pool: twenty photos must not stall the window.
                bitmap->DecodeOffThread(true);
                bitmap->UriSource(item.path);
                image->Source(bitmap);
                // The image joins the card last, so a throw in any step above leaves the card
                // empty rather than half built.
                card->Child(image);
            } catch (...) {
                // An unreadable picture leaves the card's background.
            }
        } else {
            card->BorderBrush(divider);
            card->BorderThickness(Thickness{1});
            auto stack = make<StackPanel>();
            stack->HorizontalAlignment(HorizontalAlignment::Center);
            stack->VerticalAlignment(VerticalAlignment::Center);
            stack->Spacing(2);
            auto icon = veltra::MakeGlyph(0xE8A5, 20, faint);
            icon->HorizontalAlignment(HorizontalAlignment::Center);
            auto name = make<TextBlock>();
            // The name is bounded before layout, so a very long one costs little; the trimming
            // below then fits it to 58 of the tile's 64 units.
            name->Text(veltra::BoundedLine(item.displayName));
            name->FontSize(9);
            name->Foreground(faint);
            name->TextTrimming(TextTrimming::CharacterEllipsis);
            name->MaxWidth(58);
            name->TextAlignment(TextAlignment::Center);
            name->HorizontalAlignment(HorizontalAlignment::Center);
            stack->Children().Append(icon);
            stack->Children().Append(name);
            card->Child(stack);
        }

        auto remove = make<Button>();
        remove->Width(18);
        remove->Height(18);
        remove->Padding(Thickness{0});
        // Half of the 18 unit side, which makes the button round.
        remove->CornerRadius(CornerRadius{9});
        remove->Background(make<SolidColorBrush>(Color{204, 0, 0, 0}));
        remove->BorderThickness(Thickness{0});
        remove->HorizontalAlignment(HorizontalAlignment::Right);
        remove->VerticalAlignment(VerticalAlignment::Top);
        // The negative margins push the button 4 units past the card's top right corner, so it
        // covers less of the picture.
        remove->Margin(Thickness{0, -4, -4, 0});
        remove->Content(std::static_pointer_cast<UIElement>(
            veltra::MakeGlyph(0xE711, 9, make<SolidColorBrush>(Color{255, 255, 255, 255}))));
        // The path is captured by copy: item refers into m_attachments, whose elements move or
        // vanish when the list changes, while the button lives until the next redraw.
        remove->Click(plat::weak_handler(weak_from_this(),
                                         [path = item.path](MainWindow& self, const Sender&, const RoutedEventArgs&) {
                                             self.RemoveTrayItem(path);
                                         }));

        // Both children share the Grid's single cell. The button is appended after the card, so it
        // is drawn over it and receives the click.
        auto tile = make<Grid>();
        tile->Width(64);
        tile->Height(64);
        tile->Children().Append(card);
        tile->Children().Append(remove);
        panel->Children().Append(tile);
    }
}

}  // namespace winrt::VeltraIM::implementation
