#include "image/Planted.h"

int UseIt(Planted& planted) {
    // Its address taken is a use.
    int* counter = &Planted::Counter();
    return planted.UsedByTheProgram(*counter);
}

// A fixture of the product's own, and a call of it.
struct DocumentFixture {
    static int Peek(Planted& planted) { return planted.ShownValue(); }
};
int PeekIt(Planted& planted) {
    return DocumentFixture::Peek(planted);
}
