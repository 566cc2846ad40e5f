// Planted closes for the file-closes check: lines 6 to 20 close a stream by hand, each
// spelled another way; the rest do not.
#include <cstdio>
#include <memory>

struct Closer {
    void operator()(FILE* f) const { fclose(f); }
};
using Owned = std::unique_ptr<FILE, decltype(&std::fclose)>;
bool closeChecked(FILE* f) { return std::fclose (f) == 0; }
auto* const kClose = &::fclose;
int (&closeByName)(FILE*) = fclose;
using std::fclose;
#define CLOSE_IT(f) fclose(f)
void viaMacro(FILE* f) { CLOSE_IT(f); }
#define PASTE(a, b) a##b
void viaPaste(FILE* f) { PASTE(fcl, ose)(f); }
template <class T> void later(T* f) { fclose(f); }
extern "C" int _fcloseall();
void closeEverything() { _fcloseall(); fcloseall(); }

// A comment may say fclose(f) and fcloseall().
const char* text = "fclose(f)";
bool myfclose(FILE*);
int fclosed = 0;
void afterClose() { myfclose(nullptr); }
