#pragma once
// The MainWindow offscreen for benchmarks, built as the program builds it in a
// fresh application folder (removed at exit) with the light colour scheme,
// activated and exposed so that each timed step ends in a painted frame.
#include <memory>
#include <string>

#include "app/MainWindow.h"

namespace veltra::test {

// `suite` names the folder (one per process); `hideSignIn` puts the sign-in
// screen away so that the page behind it is what is painted.
std::shared_ptr<winrt::VeltraIM::implementation::MainWindow> MakeBenchWindow(const std::string& suite, bool hideSignIn);

// Resident memory of this process, in MiB.
double ResidentMegabytes();

}  // namespace veltra::test
