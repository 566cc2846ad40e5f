/* Opens statm, whose single line gives the process's memory sizes in pages. */
const FileStream file = OpenFile("/proc/self/statm", "r");
