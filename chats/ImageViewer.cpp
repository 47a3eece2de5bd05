// Pictures opened from the chat, in their least form: one picture in the
// overlay, without paging; a tap on the backdrop closes it.
#include <algorithm>

#include "app/MainWindow.h"
#include "common/Urls.h"
#include "platform/core/PlatformError.h"
#include "platform/ui/Image.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

void MainWindow::ShowImageViewer(const std::u16string& url)
{
    if (url.empty()) return;
    auto bitmap = make<BitmapImage>();
    try {
        bitmap->UriSource(veltra::MakeUri(url).AbsoluteUri());
    } catch (const plat::PlatformError&) {
        return;
    }
    auto image = make<Image>();
    image->Stretch(Stretch::Uniform);
    image->Source(bitmap);
    image->HorizontalAlignment(HorizontalAlignment::Center);
    image->VerticalAlignment(VerticalAlignment::Center);
    image->Margin(Thickness{40});
    ShowOverlay(image);
}

void MainWindow::ShowImageGallery(const std::vector<std::u16string>& urls, int index)
{
    if (urls.empty()) return;
    ShowImageViewer(urls[std::clamp(index, 0, static_cast<int>(urls.size()) - 1)]);
}

}  // namespace winrt::VeltraIM::implementation
