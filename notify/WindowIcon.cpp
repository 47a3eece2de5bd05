#include "notify/WindowIcon.h"

#include <map>

#include "app/Package.h"
#include "common/Format.h"
#include "platform/media/IconCanvas.h"
#include "platform/ui/Window.h"

namespace winrt::VeltraIM::implementation {

namespace {

using plat::media::CanvasColor;
using plat::media::CanvasPath;
using plat::media::CanvasRect;
using plat::media::IconCanvas;

constexpr int kSize = 32;
constexpr CanvasColor kRed{255, 245, 63, 63};
constexpr CanvasColor kWhite{255, 255, 255, 255};
constexpr char16_t kFont[] = u"Segoe UI";

// Loaded at the first call that succeeds and kept; a failed load is tried again next time.
std::shared_ptr<const plat::media::CanvasImage> g_logo;

const plat::media::CanvasImage* Logo()
{
    if (!g_logo) g_logo = plat::media::CanvasImage::Load(ToastLogoPath());
    return g_logo.get();
}

// An icon shows only its count's text ("99+" from 100 on), so the icons drawn
// are kept by that text: a burst of messages draws each one once.
std::map<std::u16string, IconHandle> g_badgeIcons, g_windowIcons;

IconHandle DrawBadgeIcon(const std::u16string& text)
{
    IconCanvas canvas(kSize, kSize);
    canvas.FillEllipse({0, 0, 31, 31}, kRed);
    canvas.DrawTextCentered(text, kFont, true, text.size() < 3 ? 18.0 : 13.0, {0, -1, 32, 32}, kWhite);
    return BitmapToHicon(canvas);
}

IconHandle DrawWindowIcon(const plat::media::CanvasImage* logo, const std::u16string& text)
{
    IconCanvas canvas(kSize, kSize);
    if (logo) canvas.DrawImage(*logo, {0, 0, 32, 32});
    if (text.empty()) return logo ? BitmapToHicon(canvas) : nullptr;

    const double w = text.size() == 1 ? 16 : text.size() == 2 ? 19 : 22;
    const double x = kSize - w;
    // The left half circle, then the right one: a circle when w is 16.
    CanvasPath pill;
    pill.AddArc({x, 0, 16, 16}, 90, 180);
    pill.AddArc({x + w - 16, 0, 16, 16}, 270, 180);
    pill.CloseFigure();
    // The fill covers the stroke's inner half: a 1-pixel white rim where the pill leaves the edges.
    canvas.StrokePath(pill, kWhite, 2.0);
    canvas.FillPath(pill, kRed);
    canvas.DrawTextCentered(text, kFont, true, text.size() < 3 ? 11.0 : 9.5, {x, -1, w, 16}, kWhite);
    return BitmapToHicon(canvas);
}

}  // namespace

std::u16string ToastLogoPath()
{
    return AppxPath(u"Assets/ToastLogo.png");
}

std::u16string NotificationSoundPath()
{
    return AppxPath(u"Assets/Notification.wav");
}

void ResetLogoCacheForTesting()
{
    g_logo.reset();
    g_windowIcons.clear();
    g_badgeIcons.clear();
}

IconHandle MakeBadgeIcon(int count)
{
    const std::u16string text = veltra::BadgeText(count);
    IconHandle& icon = g_badgeIcons[text];
    if (!icon) icon = DrawBadgeIcon(text);
    return icon;
}

IconHandle MakeWindowIcon(int count)
{
    const plat::media::CanvasImage* logo = Logo();
    const std::u16string text = count > 0 ? veltra::BadgeText(count) : std::u16string();
    // Without the logo nothing is kept: the next call tries the logo again.
    if (!logo) return DrawWindowIcon(nullptr, text);
    IconHandle& icon = g_windowIcons[text];
    if (!icon) icon = DrawWindowIcon(logo, text);
    return icon;
}

IconHandle BitmapToHicon(const plat::media::IconCanvas& canvas)
{
    if (canvas.Width() <= 0 || canvas.Height() <= 0) return nullptr;
    std::vector<std::uint8_t> png = canvas.EncodePng();
    if (png.empty()) return nullptr;
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(png));
}

void SetWindowIconHandle(plat::ui::AppWindow& window, const IconHandle& icon)
{
    if (icon) window.SetIconFromBytes(*icon);
}

}  // namespace winrt::VeltraIM::implementation
