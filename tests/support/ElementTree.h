#pragma once
// Reading what a part of the window shows: its elements in tree order, the
// texts of its TextBlocks, the elements of one type.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/TextBlock.h"
#include "platform/ui/UIElement.h"

namespace veltra::test {

inline void WalkTree(plat::ui::UIElement& e, const std::function<void(plat::ui::UIElement&)>& visit)
{
    visit(e);
    for (std::size_t i = 0, n = e.VisualChildCount(); i < n; ++i)
        if (plat::ui::UIElement* c = e.VisualChild(i)) WalkTree(*c, visit);
}

template <class T>
std::vector<T*> AllIn(plat::ui::UIElement& root)
{
    std::vector<T*> out;
    WalkTree(root, [&](plat::ui::UIElement& e) {
        if (auto* t = dynamic_cast<T*>(&e)) out.push_back(t);
    });
    return out;
}

inline std::vector<std::u16string> TextsIn(plat::ui::UIElement& root)
{
    std::vector<std::u16string> out;
    for (auto* t : AllIn<plat::ui::TextBlock>(root)) out.push_back(t->Text());
    return out;
}

}  // namespace veltra::test
