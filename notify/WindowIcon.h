#pragma once
// The window's icon: the logo, with the unread count drawn on it when there is one.
#include <cstdint>
#include <memory>
#include <vector>

namespace plat::ui {
class AppWindow;
}

namespace winrt::VeltraIM::implementation {

// What the platform calls an icon handle: the encoded picture the window shows.
using IconHandle = std::shared_ptr<const std::vector<std::uint8_t>>;

// The 32 × 32 logo, Assets/WindowIcon.png beside the executable; null when it cannot be read.
IconHandle MakeWindowIcon(int count);
// Shows the icon as the window's big and small icon; nothing for a null handle.
void SetWindowIconHandle(plat::ui::AppWindow& window, const IconHandle& icon);

}  // namespace winrt::VeltraIM::implementation
