#include <cstdio>
#include <memory>

struct Closer {
    void operator()(FILE* f) const { fclose(f); }
};
using Owned = std::unique_ptr<FILE, decltype(&std::fclose)>;
void closeEverything() { _fcloseall(); }
bool closeChecked(FILE* f) { return std::fclose (f) == 0; }

// A comment may say fclose(f) and fcloseall().
const char* text = "fclose(f)";
bool myfclose(FILE*);
int fclosed = 0;
void afterClose() { myfclose(nullptr); }
