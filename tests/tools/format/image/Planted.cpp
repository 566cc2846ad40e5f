// A line laid out by hand, as the formatter would not.
int planted(int a,int b) { return a+b; }

#include <vector>
#include <algorithm>
