#pragma once
// A benchmark program's main: runs the benchmarks, then ends the program in
// order (ProgramEnd.h) as the client does when its window closes, so that no
// picture still decoding or thread still running meets the exit handlers.
#include <benchmark/benchmark.h>

#include "platform/async/ProgramEnd.h"

#define VELTRA_BENCHMARK_MAIN()                                                  \
    int main(int argc, char** argv)                                              \
    {                                                                            \
        ::benchmark::Initialize(&argc, argv);                                    \
        if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;      \
        ::benchmark::RunSpecifiedBenchmarks();                                   \
        ::benchmark::Shutdown();                                                 \
        ::plat::EndProgram();                                                    \
        return 0;                                                                \
    }                                                                            \
    int main(int, char**)
