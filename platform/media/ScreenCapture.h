#pragma once
// A picture of the whole desktop, every monitor at its place, as PNG bytes.
// On X11 the root window (which spans every monitor); in a Wayland session
// the desktop portal's non-interactive screenshot, which X11 cannot give
// there; each is the other's fallback. Touches no window and runs on any
// thread (a pool thread in the client).
#include <cstdint>
#include <functional>
#include <vector>

namespace plat::media {

// The PNG file's bytes; empty when no desktop could be captured.
std::vector<std::uint8_t> CaptureScreenPng();

// Tests: the capture runs this instead of asking the desktop (it may return
// nothing or throw, as a failing capture does); an empty function restores
// the desktop.
void SetScreenCaptureFakeForTesting(std::function<std::vector<std::uint8_t>()> fake);

// A PNG of that size in one colour (0xAARRGGBB), for fakes and tests.
std::vector<std::uint8_t> SolidPng(int width, int height, std::uint32_t argb);

}  // namespace plat::media
