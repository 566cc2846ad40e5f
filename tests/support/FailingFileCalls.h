#pragma once

#include <string>

// System calls that fail when a test asks, as on file systems and disks the test machine
// does not have; the support library stands in for the C library's calls for that
// (TestSupport.cpp), and every other call goes through unchanged.

// The next fchmod in this process fails with error, as on a file system that keeps no modes
// (a FAT stick: EPERM from the kernel's driver, ENOSYS through FUSE).
void FailNextFchmod(int error);

// While it lives, every fopen of path fails with error (a file the process may not read:
// root reads any file whatever its mode).
class FailingOpen {
public:
    FailingOpen(std::string path, int error);
    ~FailingOpen();
    FailingOpen(const FailingOpen&) = delete;
    FailingOpen& operator=(const FailingOpen&) = delete;
};
