/*
 * Builds two bare elements, an icon-font glyph and a three-column grid, new on each call and
 * returned without children or placement.
 */
#include "calls/CallElements.h"

#include "platform/ui/FontIcon.h"
#include "platform/ui/Grid.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

std::shared_ptr<FontIcon> MakeCallGlyph(const char16_t* glyph, double size, const std::shared_ptr<Brush>& brush)
{
    auto icon = make<FontIcon>();
    icon->FontFamily(FontFamily{u"Segoe MDL2 Assets"});
    icon->Glyph(glyph);
    icon->FontSize(size);
    // A null brush leaves Foreground unset, so the icon keeps its default colour.
    if (brush) icon->Foreground(brush);
    return icon;
}

std::shared_ptr<Grid> MakeCallRowGrid()
{
    auto grid = make<Grid>();
    // Order fixes the column indexes: 0 and 2 fit their content, 1 takes the rest, so 300 wide
    // with ends of 40 and 60 leaves 200.
    for (const GridLength width : {GridLength::Auto(), GridLength::Star(), GridLength::Auto()}) {
        auto column = make<ColumnDefinition>();
        column->Width(width);
        grid->ColumnDefinitions().Append(column);
    }
    return grid;
}

}  // namespace winrt::VeltraIM::implementation
