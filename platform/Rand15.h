#pragma once

#include <cstdint>

// The program's one shared random sequence: the C run time's rand() of the original
// platform, a linear congruential generator with 15-bit results that nothing seeds.
// Random effects draw from it so that they come out the same on every run.
class Rand15 {
public:
    static constexpr int kMax = 0x7FFF;

    // The next value, 0..32767.
    static int Next();
    // Starts the sequence again from its first state (tests only).
    static void Reset();

private:
    static uint32_t s_state;
};
