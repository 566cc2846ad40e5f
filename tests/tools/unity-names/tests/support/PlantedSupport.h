/*
 * Shares a macro, a type and a helper among tests; kInside and kWithin stay within their own
 * scopes.
 */
#pragma once

#include "PlantedDeep.h"

#define PLANTED_SHARED 1

struct Shelf {
    int kInside = 0;
};

inline int plantedCount() {
    const int kWithin = 2;
    return kWithin;
}
