#include "image/Planted.h"

int UseIt(Planted& planted) {
    return planted.UsedByTheProgram(2);
}
