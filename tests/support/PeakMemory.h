#pragma once
// The process's resident memory: now, and its peak from a point the test chooses.
#include <fstream>
#include <string>

namespace veltra::test {

// kB of the resident peak; with reset, the peak starts again from what is resident now.
inline long PeakResidentKbSinceReset(bool reset)
{
    if (reset) std::ofstream("/proc/self/clear_refs") << "5";
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// kB resident now.
inline long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

}  // namespace veltra::test
