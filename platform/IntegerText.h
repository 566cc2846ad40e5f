#pragma once

#include <string_view>

// Decimal text as the program's edits read it, the run-time library's _wtoi made safe:
// optional blanks and a sign, then digits up to the first other character; 0 when there
// are none, and the int limits when the number runs past them.
int ParseEditInt(std::u16string_view text);
