/*
 * Closes the caller's stream, so the pointer must not be used once readList returns.
 */
#include <cstdio>

void readList(FILE* list) {
    std::fclose(list);
}
