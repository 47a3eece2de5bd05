// A collapsed image set, in its least form: the front picture with a pill of
// the count that expands the set into its strip; a failed set carries the
// failure mark that sends it again. Throwing cards comes later.
#include <algorithm>

#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Text.h"
#include "platform/ui/Border.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Image.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

std::shared_ptr<UIElement> MainWindow::MakeImageSetStack(const UiMsg& msg, double)
{
    const int count = static_cast<int>(msg.setItems.size());
    const int front = ((msg.setFrontIndex % count) + count) % count;

    auto image = make<Image>();
    image->Width(162);
    image->Height(194.4);
    image->Stretch(Stretch::UniformToFill);
    image->Source(GetCachedBitmap(msg.setItems[front]));
    auto card = make<Border>();
    card->Width(162);
    card->Height(194.4);
    card->CornerRadius(CornerRadius{8});
    card->BorderThickness(Thickness{2});
    card->BorderBrush(make<SolidColorBrush>(Color{255, 255, 255, 255}));
    card->Background(veltra::BrushRes(u"PanelBgBrush"));
    card->Child(image);
    auto grid = make<Grid>();
    grid->HorizontalAlignment(HorizontalAlignment::Left);
    grid->VerticalAlignment(VerticalAlignment::Top);
    grid->Children().Append(card);

    auto outer = make<StackPanel>();
    outer->Orientation(Orientation::Horizontal);
    outer->Spacing(16);
    outer->VerticalAlignment(VerticalAlignment::Top);
    outer->Children().Append(grid);
    if (msg.failed) {
        grid->Children().Append(MakeImageSetFailure(msg.rowKey, *grid));
        return outer;
    }

    auto label = make<TextBlock>();
    label->Text(plat::Utf8ToUtf16(std::to_string(count)) + u" 张");
    label->FontSize(13.5);
    label->Foreground(veltra::BrushRes(u"TextMutedBrush"));
    auto pill = make<Border>();
    pill->CornerRadius(CornerRadius{16});
    pill->Background(veltra::BrushRes(u"FieldFillBrush"));
    pill->Padding(Thickness{14, 8, 14, 8});
    pill->VerticalAlignment(VerticalAlignment::Center);
    pill->Child(label);
    pill->Tapped(plat::weak_handler(
        weak_from_this(), [rowKey = msg.rowKey](MainWindow& self, const Sender&, const TappedRoutedEventArgs& args) {
            args.Handled(true);
            self.ToggleImageSetExpanded(rowKey);
        }));
    outer->Children().Append(pill);
    return outer;
}

}  // namespace winrt::VeltraIM::implementation
