#include <gtest/gtest.h>

namespace {
int pick(int value) { return value; }
struct Box {};
// Only another program's file includes the header that defines it.
struct PlantedFixture {};
}  // namespace

TEST(Planted, One) { EXPECT_EQ(pick(1), 1); }
