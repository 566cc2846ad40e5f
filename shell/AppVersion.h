#pragma once

#include <string>

// The program's own version number, major file version x 100 (4.8 is 48000), from the build.
#ifndef BRISCA_VERSION_NUMBER
#define BRISCA_VERSION_NUMBER 48000
#endif
inline constexpr int kProgramVersion = BRISCA_VERSION_NUMBER;

// The about box's version label: the first four characters of the number, one per place
// of " %s.%s.%s.%s" (48000 gives " 4.8.0.0"; -1 gives " -.1..").
std::u16string FormatAboutVersion(int version);
