#include "notify/WindowIcon.h"

#include "app/Package.h"
#include "platform/core/File.h"
#include "platform/ui/Window.h"

namespace winrt::VeltraIM::implementation {

IconHandle MakeWindowIcon(int count)
{
    // The count pill is drawn by the notification subsystem; the logo alone here.
    (void)count;
    try {
        const std::string bytes = plat::ReadFileBytes(AppxPath(u"Assets/WindowIcon.png"));
        if (bytes.empty()) return nullptr;
        return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    } catch (...) {
        return nullptr;
    }
}

void SetWindowIconHandle(plat::ui::AppWindow& window, const IconHandle& icon)
{
    if (icon) window.SetIconFromBytes(*icon);
}

}  // namespace winrt::VeltraIM::implementation
