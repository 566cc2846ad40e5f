/*
 * Checks plantedCount against kDeep, which arrives through PlantedSupport.h; both are 2.
 */
#include "PlantedSupport.h"

#include <gtest/gtest.h>

TEST(Planted, Three) { EXPECT_EQ(plantedCount(), kDeep); }
