#pragma once

#include <cstdint>

// Whole-plane copies of the edit bracket, the restores and the snapshots, cut into bands of
// bytes that the shared row pool copies at once: on a picture of tens of megapixels a
// preview's copies take longer than its routine on one thread. A byte lands where memcpy
// would put it whichever thread copies its band.
void CopyPlaneBytes(uint8_t* to, const uint8_t* from, int64_t bytes);
// The same copy, writing only the bands whose bytes differ: a snapshot or a restore mostly
// finds many of them equal, and reading is cheaper than writing.
void RefreshPlaneBytes(uint8_t* to, const uint8_t* from, int64_t bytes);
