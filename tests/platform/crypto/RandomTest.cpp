#include "platform/crypto/Random.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(RandomBytes, GivesTheAskedLengthAndDiffersAcrossCalls)
{
    for (const std::size_t count : {0u, 1u, 8u, 32u, 4096u}) EXPECT_EQ(RandomBytes(count).size(), count);

    // 2^-128 chance of a false failure.
    EXPECT_NE(RandomBytes(16), RandomBytes(16));
    // A buffer left unfilled would stay zero.
    EXPECT_NE(RandomBytes(64), Bytes(64, 0));
}

}  // namespace
}  // namespace plat
