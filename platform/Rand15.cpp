/*
 * Advances one shared state per draw; the first draw gives 41.
 */
#include "platform/Rand15.h"

uint32_t Rand15::s_state = 1;

int Rand15::Next() {
    s_state = s_state * kMultiplier + kIncrement;
    return static_cast<int>((s_state >> 16) & 0x7FFF);
}

void Rand15::Reset() {
    s_state = 1;
}
