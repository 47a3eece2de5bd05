#pragma once
// Operations whose subsystem is not built yet (pickers, screenshots,
// recording, the media players) note that they were called, so that the
// window's bindings can be checked end to end. Each later subsystem replaces
// its operations and drops their notes. Only the latest kMaxLeastFormCalls
// notes are kept: clicking never grows the list without bound.
#include <cstddef>
#include <string>
#include <vector>

namespace winrt::VeltraIM::implementation {

inline constexpr std::size_t kMaxLeastFormCalls = 32;

// The notes kept, oldest first.
std::vector<std::u16string>& LeastFormCalls();
void NoteLeastFormCall(std::u16string name);

}  // namespace winrt::VeltraIM::implementation
