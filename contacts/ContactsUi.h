/*
 * Builds styled text blocks, icon glyphs, stacks and grid columns in single calls, so that page
 * code is left with arranging them. Three of the functions return a new element that is in no tree
 * until the caller appends it; the fourth changes the grid it is given. Nothing is kept between
 * calls.
 */
#pragma once
// Small element factories the contacts pages and cards share.
#include <memory>
#include <string>

#include "platform/ui/FontIcon.h"
#include "platform/ui/Grid.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"

namespace winrt::VeltraIM::implementation::contacts_ui {

inline std::shared_ptr<plat::ui::TextBlock> Text(const std::u16string& text, double size,
                                                 std::shared_ptr<plat::ui::Brush> brush)
{
    auto block = plat::ui::make<plat::ui::TextBlock>();
    block->Text(text);
    block->FontSize(size);
    block->Foreground(std::move(brush));
    return block;
}

// One glyph of the icon font.
inline std::shared_ptr<plat::ui::FontIcon> Glyph(char16_t glyph, double size, std::shared_ptr<plat::ui::Brush> brush)
{
    auto icon = plat::ui::make<plat::ui::FontIcon>();
    icon->FontFamily(plat::ui::FontFamily{u"Segoe MDL2 Assets"});
    icon->Glyph(std::u16string(1, glyph));
    icon->FontSize(size);
    icon->Foreground(std::move(brush));
    return icon;
}

inline std::shared_ptr<plat::ui::StackPanel> Stack(double spacing,
                                                   plat::ui::Orientation orientation = plat::ui::Orientation::Vertical)
{
    auto stack = plat::ui::make<plat::ui::StackPanel>();
    stack->Orientation(orientation);
    stack->Spacing(spacing);
    return stack;
}

// Columns go after those the grid already has, so a second call extends the first. On a new grid,
// {Auto, Star} gives column 0 the width of its content and column 1 whatever is left.
inline void AddColumns(const std::shared_ptr<plat::ui::Grid>& grid, std::initializer_list<plat::ui::GridLength> widths)
{
    for (plat::ui::GridLength width : widths) {
        auto column = plat::ui::make<plat::ui::ColumnDefinition>();
        column->Width(width);
        grid->ColumnDefinitions().Append(column);
    }
}

}  // namespace winrt::VeltraIM::implementation::contacts_ui
