/*
 * Turns pseudo-random draws into shades and marked positions. Some statements draw once, others
 * several times in one expression or argument list, where C++ leaves the order of the draws open.
 */
namespace {

double randomFraction() {
    return Rand15::Next() / double(Rand15::kMax);
}

// Lines 12, 13 and 14 paint other pixels under another compiler.
RgbValue noise(int x, int y, int width) {
    const int shade = int(randomFraction() * 64);
    // One draw only: the one behind shade was finished in the statement before, so the order of
    // these two is fixed.
    const int spread = shade + Rand15::Next() % 8;
    Mark(x + Rand15::Next() % 3, y);
    Mark(x + Rand15::Next() % 3, y + Rand15::Next() % 3);
    const int column = int(randomFraction() * width) - int(randomFraction() * 4);
    return pack(spread,
                Rand15::Next() & 255,
                Rand15::Next() & 255);
}

}
