// Every test program ends as the client does when its window closes: after
// the last case, its windows, threads and application object end in order
// while the libraries they use still live, never among the exit handlers.
#include <gtest/gtest.h>

#include "platform/async/ProgramEnd.h"

namespace {

class ProgramEnd : public ::testing::Environment {
public:
    void TearDown() override { plat::EndProgram(); }
};

[[maybe_unused]] ::testing::Environment* const g_end = ::testing::AddGlobalTestEnvironment(new ProgramEnd);

}  // namespace
