#pragma once

#include <cstdint>

// The program's one shared random sequence: a linear congruential generator (state x
// 214013 + 2531011, value = bits 16..30 of the state, first state 1) with 15-bit results
// that nothing seeds. Random effects draw from it so that they come out the same on every run.
class Rand15 {
public:
    static constexpr int kMax = 0x7FFF;

    // The next value, 0..32767.
    static int Next();
    // Starts the sequence again from its first state (tests only).
    static void Reset();
    // For code that jumps ahead by many draws at once: each draw is
    // state = state x kMultiplier + kIncrement, value = (state >> 16) & 0x7FFF.
    static constexpr uint32_t kMultiplier = 214013u;
    static constexpr uint32_t kIncrement = 2531011u;
    static uint32_t State() { return s_state; }
    static void SetState(uint32_t state) { s_state = state; }

private:
    static uint32_t s_state;
};
