#pragma once
// The keyboard focus: which element has it, and moving it as Tab does.
// Elements take it through UIElement::Focus; the window keeps it per window.
#include <memory>

#include "platform/ui/UIElement.h"

namespace plat::ui {

enum class FocusNavigationDirection { Next, Previous };

class FocusManager {
public:
    // The focused element of the window of root (or of the first window when null).
    static std::shared_ptr<UIElement> GetFocusedElement(const std::shared_ptr<ui::XamlRoot>& root = nullptr);
    static bool TryMoveFocus(FocusNavigationDirection direction, const std::shared_ptr<ui::XamlRoot>& root = nullptr);
};

}  // namespace plat::ui
