/*
 * Gives tests scratch folders, whole-file reads and writes, streams over memory, and ways to make
 * chosen file calls fail. The failures work by replacement: rename, fchmod and fopen are defined
 * here, look at state a test has set, and otherwise pass the call on. A rename or fchmod failure
 * is used up by the first call that meets it, while a path set by FailingOpen fails at each fopen
 * until it is cleared.
 */
#include "TestSupport.h"
#include "FailingFileCalls.h"
#include "FailingRename.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

std::string TestDataPath(const std::string& relative) {
    return std::string(BRISCA_TESTDATA_DIR) + "/" + relative;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool MakeFullFile(const std::string& path) {
    // symlink does not replace an existing entry, so path must still be free or the answer is
    // false.
    return FileExists("/dev/full") && symlink("/dev/full", path.c_str()) == 0;
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brisca-test-XXXXXX").string();
    // mkdtemp writes the real name over the six X characters in place, so pattern is the folder's
    // path only after this call.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

ScratchDir::~ScratchDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> ScratchDir::Entries() const {
    std::vector<std::string> names;
    // The iterator leaves out "." and ".." and promises no order, so sort the names before
    // comparing them with a list.
    for (const auto& entry : std::filesystem::directory_iterator(m_path))
        names.push_back(entry.path().filename().string());
    return names;
}

MemoryStream::MemoryStream(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {
    // fmemopen refuses a zero-sized buffer; one spare byte past the end is never read.
    m_bytes.push_back(0);
    m_file.Reset(fmemopen(m_bytes.data(), bytes.size() == 0 ? 1 : bytes.size(), "rb"));
    // For empty input the stream holds the one spare byte; reading it here puts the position at
    // the end, so the caller's first read meets end of file.
    if (bytes.empty() && m_file) std::fgetc(m_file.Get());
}

// m_file is declared after m_bytes and so is destroyed first: the stream closes while its buffer
// still exists.
MemoryStream::~MemoryStream() = default;

namespace {
std::atomic<bool> s_failNextRename{false};
}

void FailNextRename() {
    s_failNextRename = true;
}

// Linked into the test program, this definition takes the place of the C library's, also
// for the calls of the product libraries; renameat is the same system call under a name
// of its own.
int rename(const char* from, const char* to) noexcept {
    // exchange reads and clears the flag in one step, so of several threads renaming at once just
    // one gets the failure.
    if (s_failNextRename.exchange(false)) {
        errno = EACCES;
        return -1;
    }
    return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {
std::atomic<int> s_failNextFchmod{0};

std::mutex s_failingOpenMutex;
std::string s_failingOpenPath;
int s_failingOpenError = 0;
} // namespace

void FailNextFchmod(int error) {
    s_failNextFchmod = error;
}

int fchmod(int fd, mode_t mode) noexcept {
    // Zero means that no failure is set, so the error passed to FailNextFchmod must be a nonzero
    // errno value.
    if (const int error = s_failNextFchmod.exchange(0)) {
        errno = error;
        return -1;
    }
    // The system call is made directly because a call to fchmod would come back into this
    // function.
    return static_cast<int>(::syscall(SYS_fchmod, fd, mode));
}

FailingOpen::FailingOpen(std::string path, int error) {
    const std::lock_guard<std::mutex> lock(s_failingOpenMutex);
    // There is one slot for the path: a second FailingOpen replaces the first one's path, and the
    // end of either clears it.
    s_failingOpenPath = std::move(path);
    s_failingOpenError = error;
}

FailingOpen::~FailingOpen() {
    const std::lock_guard<std::mutex> lock(s_failingOpenMutex);
    s_failingOpenPath.clear();
}

FILE* fopen(const char* path, const char* mode) {
    {
        const std::lock_guard<std::mutex> lock(s_failingOpenMutex);
        // The comparison is of the text, so another spelling of the same file's path is opened as
        // usual.
        if (path && !s_failingOpenPath.empty() && s_failingOpenPath == path) {
            errno = s_failingOpenError;
            return nullptr;
        }
    }
    using Open = FILE* (*)(const char*, const char*);
    // RTLD_NEXT finds the fopen that comes after this one in the search order, normally the C
    // library's. It is looked up once, and called after the lock is released.
    static const Open next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "fopen"));
    return next(path, mode);
}
