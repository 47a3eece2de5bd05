#pragma once
// Small element builders the layout and text tests share.
#include <initializer_list>
#include <memory>

#include "platform/ui/Border.h"
#include "platform/ui/StackPanel.h"

namespace plat::ui::test {

// A box of a set size, to stand beside or around what is tested.
inline std::shared_ptr<Border> Box(double width, double height)
{
    auto box = make<Border>();
    box->Width(width);
    box->Height(height);
    return box;
}

// A row of the given elements, `spacing` apart.
inline std::shared_ptr<StackPanel> Row(std::initializer_list<std::shared_ptr<UIElement>> children, double spacing = 0)
{
    auto row = make<StackPanel>();
    row->Orientation(Orientation::Horizontal);
    row->Spacing(spacing);
    for (const auto& child : children) row->Children().Append(child);
    return row;
}

}  // namespace plat::ui::test
