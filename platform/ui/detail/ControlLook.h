#pragma once
// Private to platform/ui: the default look's colours of the controls (the
// platform's light and dark themes, roughly).
#include <memory>

#include "platform/ui/Types.h"

namespace plat::ui {

class Border;
class UIElement;

inline constexpr Color kControlFill{255, 251, 251, 251};
inline constexpr Color kControlStroke{255, 229, 229, 229};
// The dark theme's: a faint white wash over whatever lies below.
inline constexpr Color kControlFillDark{21, 255, 255, 255};
inline constexpr Color kControlStrokeDark{28, 255, 255, 255};
inline constexpr Color kAccent{255, 0, 95, 184};
inline constexpr Color kMuted{255, 96, 96, 96};

// The surface of a flyout, menu or drop-down opened from target: it takes
// target's theme, so that its colours and the text inside follow it.
std::shared_ptr<Border> MakePopupSurface(std::shared_ptr<UIElement> content, Thickness padding,
                                         const UIElement& target);

}  // namespace plat::ui
