// Streams that close themselves, and names that only contain the word or are another's.
#include <cstdio>
#include <memory>

struct Stream {
    bool fclose() { return true; }
};
bool myfclose(FILE*) { return true; }
int fclosed = 0;
bool done(Stream& s) { return s.fclose() && myfclose(nullptr) && fclosed == 0; }
