#pragma once
// Screenshots: the desktop captured into a file of the private temporary folder.
#include <functional>
#include <string>

namespace winrt::VeltraIM::implementation::composer {

// Every monitor's picture as a new PNG file "veltra-shot-<ms>.png" in the
// "shot" folder of the private temporary folder (a taken name becomes
// "veltra-shot-<ms> (2).png"); its full path, or empty when nothing could be
// captured or written. Touches no window; call it off the UI thread.
std::u16string CaptureScreen();

// Tests: sees each screenshot as it is handed to the image sender (path and
// chat index); an empty function stops it.
void SetScreenshotHandOffForTesting(std::function<void(const std::u16string& path, int convIndex)> seen);

}  // namespace winrt::VeltraIM::implementation::composer
