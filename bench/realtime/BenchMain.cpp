// The realtime benchmarks need the application object (the WebSocket thread's
// Qt events need it) and run the client's UI-thread calls on this thread.
#include "platform/async/ProgramEnd.h"
#include "platform/async/TestLoop.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    plat::test::EnsureUiThread();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    plat::EndProgram();
    return 0;
}
