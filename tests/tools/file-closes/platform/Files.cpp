#include <cstdio>

// The one place that closes a stream.
void closeIt(FILE* stream) { std::fclose(stream); }
