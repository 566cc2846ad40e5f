// Each line below writes a number that has a name in res/; the check must report all four.
// The numbers in this comment (57601) and in strings are not looked at.
constexpr int kOpenTool = 4711;
const char* text = "57601";

bool isOpen(int id) {
    switch (id) {
    case 1234: return true;
    default: return id == 57601;
    }
}

constexpr int kTable[] = {57601};
