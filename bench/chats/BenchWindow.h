#pragma once
// The window of the chats benchmarks: offscreen, in a fresh application
// folder, shown and exposed, so that every step is measured to a painted frame.
#include <memory>

#include "app/MainWindow.h"

namespace veltra::bench {

// `showList` takes the sign-in screen away so that the list is what is painted.
std::shared_ptr<winrt::VeltraIM::implementation::MainWindow> MakeWindow(bool showList = true);

// Resident memory of this process.
double ResidentMegabytes();

}  // namespace veltra::bench
