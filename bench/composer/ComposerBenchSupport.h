#pragma once
// What the composer's benchmarks share: picture files, the window with one
// chat, and the UI thread's longest stall while waiting.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/MainWindow.h"

namespace composer_bench {

// A width × height RGB PNG with a photo-like gradient, stored uncompressed.
std::string MakePng(int width, int height);
// This process's folder for bench files.
std::filesystem::path BenchFolder();
// The window offscreen with one chat of that many messages, opened.
std::shared_ptr<winrt::VeltraIM::implementation::MainWindow> ChatWindow(int messages);
// Pumps until done; the longest stall of the UI thread meanwhile, in ms.
double PumpMeasuringStalls(winrt::VeltraIM::implementation::MainWindow& window, const std::function<bool()>& done);

}  // namespace composer_bench
