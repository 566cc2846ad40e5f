/*
 * Closes the stream it is handed; the caller must not close it again.
 */
#include <cstdio>

void finish(FILE* f) {
    fclose(f);
}
