// Laid out as the project's .clang-format says.
#include <algorithm>
#include <vector>

int clean(int a, int b) {
    return std::max(a, b);
}
