// Pictures opened from the chat, in the overlay: one picture in a black frame,
// or a set of them with previous and next buttons and a position counter. A
// tap on the backdrop or Escape closes either; the frame and the buttons do not.
#include <algorithm>

#include "app/MainWindow.h"
#include "common/Cards.h"
#include "common/Urls.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Text.h"
#include "platform/ui/Border.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Control.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextBlock.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

const Color kBlack{255, 0, 0, 0};
const Color kWhite{255, 255, 255, 255};

// A local path becomes a file URI, as everywhere pictures are shown. The
// picture is decoded no wider than the frame at double density.
std::shared_ptr<BitmapImage> MakeBitmap(const std::u16string& entry)
{
    auto bitmap = make<BitmapImage>();
    bitmap->DecodePixelWidth(1440);
    bitmap->UriSource(veltra::MakeUri(entry).AbsoluteUri());
    return bitmap;
}

std::shared_ptr<Border> MakeBlackFrame()
{
    auto frame = make<Border>();
    frame->CornerRadius(CornerRadius{10});
    frame->Background(make<SolidColorBrush>(kBlack));
    return frame;
}

void UpdateGalleryCounter(TextBlock& counter, int position, std::size_t count)
{
    counter.Text(plat::Utf8ToUtf16(std::to_string(position + 1) + "/" + std::to_string(count)));
}

// Keys reach an overlay only while the focus is inside it: the viewer sits in
// a plain content control that takes the focus when it shows, and Escape
// there closes it.
class ViewerKeyHost : public ContentControl {
public:
    std::u16string_view TypeName() const override { return u"ContentControl"; }
};

std::shared_ptr<ContentControl> MakeViewerHost(const std::weak_ptr<MainWindow>& window,
                                               const std::shared_ptr<FrameworkElement>& viewer)
{
    auto host = make<ViewerKeyHost>();
    host->HorizontalAlignment(viewer->HorizontalAlignment());
    host->VerticalAlignment(viewer->VerticalAlignment());
    host->Content(std::static_pointer_cast<UIElement>(viewer));
    host->KeyDown(
        plat::weak_handler(window, [](MainWindow& self, const MainWindow::Sender&, const KeyRoutedEventArgs& args) {
            if (args.Key() != VirtualKey::Escape) return;
            self.HideOverlay();
            args.Handled(true);
        }));
    return host;
}

}  // namespace

void MainWindow::ShowImageViewer(const std::u16string& url)
{
    auto frame = MakeBlackFrame();
    frame->MaxWidth(720);
    frame->MaxHeight(640);
    frame->HorizontalAlignment(HorizontalAlignment::Center);
    frame->VerticalAlignment(VerticalAlignment::Center);
    try {
        auto image = make<Image>();
        image->Stretch(Stretch::Uniform);
        image->Source(MakeBitmap(url));
        frame->Child(image);
    } catch (...) {
        // Not a picture we can name: the frame stays empty.
    }
    auto host = MakeViewerHost(weak_from_this(), frame);
    ShowOverlay(host);
    host->Focus(FocusState::Programmatic);
}

void MainWindow::ShowGalleryImage(const std::shared_ptr<Image>& image, const std::vector<std::u16string>& urls,
                                  int position)
{
    try {
        image->Source(MakeBitmap(urls.at(static_cast<std::size_t>(position))));
    } catch (...) {
        // The previous picture stays while the counter moves on.
    }
}

std::shared_ptr<Button> MainWindow::MakeGalleryNavButton(bool left)
{
    auto button = make<Button>();
    button->Width(44);
    button->Height(44);
    button->CornerRadius(CornerRadius{22});
    button->Background(make<SolidColorBrush>(Color{136, 0, 0, 0}));
    button->BorderThickness(Thickness{0});
    button->VerticalAlignment(VerticalAlignment::Center);
    button->HorizontalAlignment(left ? HorizontalAlignment::Left : HorizontalAlignment::Right);
    button->Margin(left ? Thickness{8, 0, 0, 0} : Thickness{0, 0, 8, 0});
    button->Content(
        std::shared_ptr<UIElement>(veltra::MakeGlyph(left ? u'\uE76B' : u'\uE76C', 16, make<SolidColorBrush>(kWhite))));
    return button;
}

void MainWindow::ShowImageGallery(const std::vector<std::u16string>& urls, int index)
{
    if (urls.empty()) return;
    if (urls.size() == 1) {
        ShowImageViewer(urls.front());
        return;
    }
    auto list = std::make_shared<const std::vector<std::u16string>>(urls);
    const int count = static_cast<int>(list->size());
    auto position = std::make_shared<int>(std::clamp(index, 0, count - 1));

    auto grid = make<Grid>();
    grid->Width(760);
    grid->Height(620);
    grid->HorizontalAlignment(HorizontalAlignment::Center);
    grid->VerticalAlignment(VerticalAlignment::Center);
    auto frame = MakeBlackFrame();
    auto image = make<Image>();
    image->Stretch(Stretch::Uniform);
    frame->Child(image);
    grid->Children().Append(frame);
    auto previous = MakeGalleryNavButton(true);
    auto next = MakeGalleryNavButton(false);
    grid->Children().Append(previous);
    grid->Children().Append(next);
    auto counter = make<TextBlock>();
    counter->FontSize(12);
    counter->Foreground(make<SolidColorBrush>(kWhite));
    auto pill = make<Border>();
    pill->Background(make<SolidColorBrush>(Color{153, 0, 0, 0}));
    pill->CornerRadius(CornerRadius{10});
    pill->Padding(Thickness{10, 3, 10, 3});
    pill->HorizontalAlignment(HorizontalAlignment::Center);
    pill->VerticalAlignment(VerticalAlignment::Bottom);
    pill->Margin(Thickness{0, 0, 0, 12});
    pill->Child(counter);
    grid->Children().Append(pill);

    // The buttons hold the picture and the counter weakly: they are children
    // of the same grid, which the overlay owns.
    std::weak_ptr<Image> weakImage = image;
    std::weak_ptr<TextBlock> weakCounter = counter;
    auto step = [weakImage, weakCounter, list, position, count](MainWindow& self, int by) {
        *position = (*position + count + by) % count;
        auto shownImage = weakImage.lock();
        auto shownCounter = weakCounter.lock();
        if (!shownImage || !shownCounter) return;
        self.ShowGalleryImage(shownImage, *list, *position);
        UpdateGalleryCounter(*shownCounter, *position, list->size());
    };
    previous->Click(plat::weak_handler(
        weak_from_this(), [step](MainWindow& self, const Sender&, const RoutedEventArgs&) { step(self, -1); }));
    next->Click(plat::weak_handler(weak_from_this(),
                                   [step](MainWindow& self, const Sender&, const RoutedEventArgs&) { step(self, 1); }));

    ShowGalleryImage(image, *list, *position);
    UpdateGalleryCounter(*counter, *position, list->size());
    auto host = MakeViewerHost(weak_from_this(), grid);
    ShowOverlay(host);
    host->Focus(FocusState::Programmatic);
}

}  // namespace winrt::VeltraIM::implementation
