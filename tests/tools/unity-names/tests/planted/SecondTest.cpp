#define PLANTED_EARLY
#include <gtest/gtest.h>
#define PLANTED_LIMIT 5

namespace {

// A default argument comes after the parameter list opens: this is a function still.
double widen(double value, double by = 2) { return value * by; }
// pick is a helper of the first file too; here it would silently overload it.
double pick(double value) { return value * 2; }
struct Box {
    double side = 0;
};
const int kSize{4};
const std::pair<int, int> kOrigin(1, 1);
struct B {};
void PrintTo(const B&, std::ostream*) {}
bool operator==(const B&, const B&) { return true; }
int declaredOnly();
const char* text = "int pick(int value) { return 0; }";

}  // namespace

TEST(Planted, One) {
    struct Local {};
    EXPECT_EQ(pick(2.0), 4.0);
}

namespace {

// The first file's headers bring these into the batch: a type, a constant through the header
// the first one includes, a macro and a type of the test folder's own header.
struct Shelf {};
constexpr int kDeep = 3;
#define PLANTED_SHARED 2
struct PlantedFixture {};
// Members and a function's own constants of a header are no names of the batch.
constexpr int kInside = 1;
constexpr int kWithin = 1;

}  // namespace
