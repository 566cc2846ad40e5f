// Each line below writes a number that has a name in res/; the check must report all four.
// Strings are not looked at; the comments of PlantedComments.cpp are.
constexpr int kOpenTool = 4711;
const char* text = "57601";

bool isOpen(int id) {
    switch (id) {
    case 1234: return true;
    default: return id == 57601;
    }
}

constexpr int kTable[] = {57601};
