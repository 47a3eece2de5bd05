#pragma once
// The package's files: "ms-appx:///" names a file beside the executable.
#include <string>
#include <string_view>

namespace winrt::VeltraIM::implementation {

// "ms-appx:///MainWindow.xaml" → <executable folder>/MainWindow.xaml; any
// other text is taken as a path relative to that folder.
std::u16string AppxPath(std::u16string_view uri);

}  // namespace winrt::VeltraIM::implementation
