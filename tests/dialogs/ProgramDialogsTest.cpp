#include "dialogs/ProgramDialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramDialogs, DialogsNotBuiltYetAnswerCancel) {
    ProgramDialogs dialogs;
    EXPECT_EQ(dialogs.GetColourRangeTolerance(), 0);
}

} // namespace
