#pragma once
// Private to platform/ui: what the desktop's window manager does for us.

namespace plat::ui::detail {

// False on an X display that no window manager runs (a bare virtual display):
// a minimise request goes unanswered there. True elsewhere.
bool DesktopMinimizesWindows();

}  // namespace plat::ui::detail
