#pragma once
// The unread-count icons: the badge (a red disc with the count) that the
// launcher entry shows, and the window icon (the logo with a red count pill in
// its upper right corner), painted on a 32 × 32 canvas.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat::ui {
class AppWindow;
}
namespace plat::media {
class IconCanvas;
}

namespace winrt::VeltraIM::implementation {

// What the platform calls an icon handle: the encoded picture (PNG) the
// window or the badge shows; null for none.
using IconHandle = std::shared_ptr<const std::vector<std::uint8_t>>;

// The badge for a count of 1 or more.
IconHandle MakeBadgeIcon(int count);
// The logo, with the count pill for a count of 1 or more. Null for count 0
// when the logo cannot be read (the window keeps the icon it has); with a
// count but no logo, the pill alone.
IconHandle MakeWindowIcon(int count);
// The canvas as an icon; null for an empty canvas or a failed encoding.
IconHandle BitmapToHicon(const plat::media::IconCanvas& canvas);
// Shows the icon as the window's big and small icon; nothing for a null handle.
void SetWindowIconHandle(plat::ui::AppWindow& window, const IconHandle& icon);
// Assets/ToastLogo.png beside the executable.
std::u16string ToastLogoPath();
// Assets/Notification.wav beside the executable: the new-message sound.
std::u16string NotificationSoundPath();
// Forgets the logo loaded once and the icons drawn (tests).
void ResetLogoCacheForTesting();

}  // namespace winrt::VeltraIM::implementation
