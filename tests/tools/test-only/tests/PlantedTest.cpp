/*
 * Calls members of Planted from a test, then the same-named Allowed of two separate structs.
 */
#include "image/Planted.h"

void Check(Planted& planted) {
    planted.UsedByTheProgram(1);
    planted.CalledOnlyByTests(1);
    planted.ShownValue();
    planted.Paint();
    planted.NamedOnlyInAComment();
    Planted::FailNextSaveForTesting();
    Listed().Allowed(1) + Sibling().Allowed(2);
}
