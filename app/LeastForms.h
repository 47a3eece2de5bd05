#pragma once
// Operations whose subsystem is not built yet (pickers, screenshots,
// recording) do nothing but note that they were called, so that the window's
// bindings can be checked end to end. Each later subsystem replaces its
// operations and drops their notes.
#include <string>
#include <vector>

namespace winrt::VeltraIM::implementation {

// The names of the operations called so far, oldest first.
std::vector<std::u16string>& LeastFormCalls();

}  // namespace winrt::VeltraIM::implementation
