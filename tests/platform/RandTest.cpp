#include "platform/Rand15.h"

#include <gtest/gtest.h>

TEST(Rand15, FollowsTheRunTimeSequenceFromItsFirstState) {
    Rand15::Reset();
    // The first values of the unseeded run-time generator.
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int value : expected) EXPECT_EQ(Rand15::Next(), value);
    Rand15::Reset();
    EXPECT_EQ(Rand15::Next(), 41);
}
