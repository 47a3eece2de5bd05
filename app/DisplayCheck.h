#pragma once
// Whether the process can open a window: the desktop session's display
// (X11 or Wayland), or a platform chosen through QT_QPA_PLATFORM that needs
// none. Checked before the UI starts, because the windowing library ends the
// process when it cannot connect.
#include <string>

namespace winrt::VeltraIM::implementation {

// Empty when a window can be opened; otherwise why not, for the user.
std::string DisplayProblem();

}  // namespace winrt::VeltraIM::implementation
