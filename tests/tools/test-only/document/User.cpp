#include "image/Planted.h"

int UseIt(Planted& planted) {
    // Its address taken is a use.
    int* counter = &Planted::Counter();
    return planted.UsedByTheProgram(*counter);
}
