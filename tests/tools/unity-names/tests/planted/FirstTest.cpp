/*
 * Keeps its helpers in an unnamed namespace; joined into one unit with SecondTest.cpp, names such
 * as kSize and Box would meet there.
 */
#include "PlantedFixture.h"
#include "PlantedSupport.h"

#include <gtest/gtest.h>
#define PLANTED_LIMIT 4

namespace {

int widen(int value, int by = 2) { return value * by; }
int pick(int value) { return value + 1; }
struct Box {
    int side = 0;
};
constexpr int kSize = 3;
const std::pair<int, int> kOrigin(0, 0);
struct A {};
void PrintTo(const A&, std::ostream*) {}
bool operator==(const A&, const A&) { return true; }
int declaredOnly();
using namespace std::literals;

}  // namespace

TEST(Planted, One) {
    struct Local {};
    // kSize is 3 and pick adds 1, so 4 is compared with a limit of 4.
    EXPECT_EQ(pick(kSize), PLANTED_LIMIT);
}
