#pragma once
// The MainWindow offscreen for benchmarks, built as the program builds it in a
// fresh application folder (removed at exit) with the light colour scheme,
// activated and exposed so that each timed step ends in a painted frame.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/MainWindow.h"

namespace veltra::test {

// `suite` names the folder (one per process); `hideSignIn` puts the sign-in
// screen away so that the page behind it is what is painted.
std::shared_ptr<winrt::VeltraIM::implementation::MainWindow> MakeBenchWindow(const std::string& suite, bool hideSignIn);

// A bench window signed in as demo/demo123 against the shared local service
// (whatever it holds now), or the one at baseUrl when given, the realtime
// client stopped and the history prefetch ended at its first pass offline;
// null when the list did not load.
std::shared_ptr<winrt::VeltraIM::implementation::MainWindow> MakeSignedInBenchWindow(
    const std::string& suite, const std::u16string& baseUrl = {});

// A bench window (sign-in screen put away) holding one chat, titled "基准",
// of that many short messages (every third one's own), opened and painted.
std::shared_ptr<winrt::VeltraIM::implementation::MainWindow> MakeOneChatBenchWindow(const std::string& suite,
                                                                                    int messages);

// Opens the chat at that index and waits for its history; false when it did not come.
bool OpenChatAndWait(winrt::VeltraIM::implementation::MainWindow& window, int index);

// Waits until the image loader has fetched and decoded every picture asked of it.
void WaitForImages(std::chrono::seconds limit = std::chrono::seconds(30));

// Resident memory of this process, in MiB.
double ResidentMegabytes();
// The most it has been since the last reset, in MiB; reset: from now on.
double PeakResidentMegabytes(bool reset = false);

// Pumps until done (or the limit); the longest lateness of a 5 ms timer on
// the UI thread meanwhile, in ms: the UI thread's longest stall.
double PumpMeasuringStalls(winrt::VeltraIM::implementation::MainWindow& window, const std::function<bool()>& done,
                           std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace veltra::test
