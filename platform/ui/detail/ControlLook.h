#pragma once
// Private to platform/ui: the default look's colours of the controls (the
// platform's light theme, roughly).
#include "platform/ui/Types.h"

namespace plat::ui {

inline constexpr Color kControlFill{255, 251, 251, 251};
inline constexpr Color kControlStroke{255, 229, 229, 229};
inline constexpr Color kAccent{255, 0, 95, 184};
inline constexpr Color kMuted{255, 96, 96, 96};

}  // namespace plat::ui
