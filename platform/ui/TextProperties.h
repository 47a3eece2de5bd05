#pragma once
// Text properties that flow down the tree: a TextBlock or FontIcon without its
// own Foreground, FontSize, FontWeight or FontFamily takes the nearest
// ancestor's (a Button's Foreground colours the text inside it).
#include <memory>
#include <optional>

#include "platform/ui/Brush.h"

namespace plat::ui {

struct InheritedTextProperties {
    std::shared_ptr<Brush> Foreground;
    std::optional<double> FontSize;
    std::optional<ui::FontWeight> FontWeight;
    std::optional<ui::FontFamily> FontFamily;
};

class UIElement;

// The value in effect for `element`: its own when set, else the nearest
// ancestor's, else the given default. Walks the parent chain.
struct ResolvedText {
    std::shared_ptr<Brush> Foreground;  // empty: the theme's text colour
    double FontSize;
    ui::FontWeight FontWeight;
    ui::FontFamily FontFamily;
    bool Dark;  // the theme in effect, for the default foreground
};
ResolvedText ResolveText(const UIElement& element, const InheritedTextProperties& own, double defaultSize);

}  // namespace plat::ui
