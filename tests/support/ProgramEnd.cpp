// Every test program ends as the client does when its window closes: after
// the last case, its windows, threads and application object end in order
// while the libraries they use still live, never among the exit handlers.
#include <gtest/gtest.h>

#include "platform/async/ProgramEnd.h"

namespace {

class ProgramEnd : public ::testing::Environment {
public:
    // A thread left running ends the program there: with the cases' verdict.
    void TearDown() override { plat::EndProgram(::testing::UnitTest::GetInstance()->Passed() ? 0 : 1); }
};

[[maybe_unused]] ::testing::Environment* const g_end = ::testing::AddGlobalTestEnvironment(new ProgramEnd);

}  // namespace
