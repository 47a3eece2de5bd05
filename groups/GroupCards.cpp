/*
 * Builds the controls that group cards have in common, each made afresh for its caller, who places
 * them in a card; no state is kept here.
 */
#include "groups/GroupCards.h"

#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "platform/async/WeakRef.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

std::shared_ptr<Button> MakeGroupCardClose(MainWindow& window, double cornerRadius)
{
    auto close = make<Button>();
    close->Width(30);
    close->Height(30);
    close->Background(make<SolidColorBrush>(Color{0, 0, 0, 0}));
    close->BorderThickness(Thickness{0});
    close->CornerRadius(CornerRadius{cornerRadius});
    close->Padding(Thickness{0});
    close->HorizontalAlignment(HorizontalAlignment::Right);
    close->VerticalAlignment(VerticalAlignment::Center);
    close->Content(std::shared_ptr<UIElement>(veltra::MakeGlyph(u'\uE8BB', 13, veltra::BrushRes(u"TextMutedBrush"))));
    // The handler is given only a weak reference to the window, so a button still held somewhere
    // does not keep the window alive.
    close->Click(plat::weak_handler(window.weak_from_this(), [](MainWindow& self, const MainWindow::Sender&,
                                                                const RoutedEventArgs&) { self.HideOverlay(); }));
    return close;
}

std::shared_ptr<Grid> MakeGroupCardRows()
{
    auto grid = make<Grid>();
    // The order of this list fixes the row indexes that a card's children are placed by: 0 for the
    // header, 1 for the body, 2 for the footer.
    for (const GridLength h : {GridLength::Auto(), GridLength::Star(), GridLength::Auto()}) {
        auto row = make<RowDefinition>();
        row->Height(h);
        grid->RowDefinitions().Append(row);
    }
    return grid;
}

}  // namespace winrt::VeltraIM::implementation
