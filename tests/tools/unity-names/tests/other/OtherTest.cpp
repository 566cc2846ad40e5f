#include <gtest/gtest.h>

namespace {
int pick(int value) { return value; }
struct Box {};
}  // namespace

TEST(Planted, One) { EXPECT_EQ(pick(1), 1); }
