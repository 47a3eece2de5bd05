#pragma once
// Memory the program has freed, given back to the system. The C library
// keeps it: glibc shrinks a heap only from its top and gives each thread that
// allocates while another does a heap of its own, so after a burst of work or
// of picture decodes the process stayed as large as at its peak. Nothing is
// done where the C library has no call for it.
#include <cstdint>

namespace plat {

// Gives the free pages of every heap back now. It walks each heap under that
// heap's lock: call it off the UI thread, after work that freed much.
void ReturnFreedMemory() noexcept;

// Asks for ReturnFreedMemory on a pool thread once the asks have stopped
// for a second (at the latest ten seconds after the first), so that what is
// freed meanwhile goes with it and a burst is given back once, after it.
void ReturnFreedMemorySoon();

// How often memory was asked back and how often it was given back, since
// the start (for the benchmarks and tests).
struct FreedMemoryCounts {
    std::uint64_t asked = 0;
    std::uint64_t returned = 0;
};
FreedMemoryCounts FreedMemoryReturns() noexcept;

}  // namespace plat
