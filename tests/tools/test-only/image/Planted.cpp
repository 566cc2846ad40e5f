#include "image/Planted.h"

int Planted::UsedByTheProgram(int x) {
    return x + 1;
}

int Planted::CalledOnlyByTests(int x) {
    return x * 2;
}

int Planted::CalledNowhere() {
    return 3;
}

int& Planted::Counter() {
    static int count = 0;
    return count;
}

// NamedOnlyInAComment(1) is no use, and neither is a string.
int Planted::NamedOnlyInAComment() {
    const char* text = "NamedOnlyInAComment(2)";
    return text[0];
}
