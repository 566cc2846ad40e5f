#include "dialogs/ProgramDialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramDialogs, DialogsNotBuiltYetAnswerCancel) {
    ProgramDialogs dialogs;
    EXPECT_FALSE(dialogs.RunRenameLayerDialog(u"레이어 1").has_value());
    EXPECT_EQ(dialogs.GetColourRangeTolerance(), 0);
}

} // namespace
