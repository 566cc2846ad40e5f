/*
 * Holds one empty test, and defines its macro before the include so that the header sees it.
 */
#define PLANTED_ON_ITS_OWN
#include <gtest/gtest.h>

using namespace std::literals;

TEST(Planted, Two) {}
