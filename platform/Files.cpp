#include "platform/Files.h"

#include "platform/Utf.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

bool FileStream::Close() {
    FILE* stream = Release();
    return stream && std::fclose(stream) == 0;
}

void FileStream::Reset(FILE* stream) {
    if (FILE* old = std::exchange(m_stream, stream)) std::fclose(old);
}

FileStream OpenFile(const std::string& path, const char* mode) {
    return FileStream(std::fopen(path.c_str(), mode));
}

FileStream OpenFileUtf16(std::u16string_view name, const char* mode) {
    // A NUL inside the name would open a file of another, shorter name.
    if (name.empty() || name.find(u'\0') != std::u16string_view::npos) return FileStream();
    return OpenFile(Utf16ToUtf8(name), mode);
}

namespace {

// The process's umask, read without changing it where the kernel reports it.
mode_t currentUmask() {
    if (const FileStream status = OpenFile("/proc/self/status", "r")) {
        char line[256];
        unsigned value = 0;
        while (std::fgets(line, sizeof line, status.Get())) {
            if (std::sscanf(line, "Umask: %o", &value) == 1) return static_cast<mode_t>(value);
        }
    }
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// A save's temporary name carries its process id, so that a later save into the same folder
// can tell the leftovers of a killed save from the file of a save still running:
// ".<target name>.saving-<pid>.<six letters or digits>".
constexpr const char* kSavingMark = ".saving-";
constexpr size_t kSuffixLetters = 6;

// The process id of a temporary name of that form, or 0.
pid_t savingPid(std::string_view name) {
    const size_t mark = name.rfind(kSavingMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark == 0) return 0;
    const std::string_view rest = name.substr(mark + std::strlen(kSavingMark));
    const size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot > 9) return 0;
    const std::string_view suffix = rest.substr(dot + 1);
    if (suffix.size() != kSuffixLetters) return 0;
    for (const char c : suffix)
        if (!std::isalnum(static_cast<unsigned char>(c))) return 0;
    pid_t pid = 0;
    for (const char c : rest.substr(0, dot)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

bool processRuns(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Removes from the folder the temporary files of saves whose process is gone. Ours are left
// alone: another save of this process may be writing one.
void removeDeadSaves(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t pid = savingPid(entry->d_name);
        if (pid <= 0 || pid == self || processRuns(pid)) continue;
        const std::string path = folder + entry->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid())
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

// Gives the file open as fd the name path; false, with errno, when it cannot.
bool linkOpenFile(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    const int error = errno;
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
    errno = error;
    return false;
}

std::string randomLetters() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static thread_local std::minstd_rand generator(std::random_device{}() ^
                                                   static_cast<unsigned>(::getpid()));
    std::string letters(kSuffixLetters, 'a');
    for (char& c : letters)
        c = kLetters[generator() % (sizeof kLetters - 1)];
    return letters;
}

} // namespace

SafeFileWriter::SafeFileWriter(std::string targetPath) : m_target(std::move(targetPath)) {}

SafeFileWriter::~SafeFileWriter() {
    Abandon();
}

bool SafeFileWriter::Open() {
    Abandon();
    m_error.clear();
    if (m_target.empty() || m_target.back() == '/' || m_target.find('\0') != std::string::npos)
        return fail(EINVAL);
    // Save through a symbolic link into the file it names, and never put a regular file in
    // place of a device, a pipe or a folder.
    struct stat st {};
    if (lstat(m_target.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            char* resolved = realpath(m_target.c_str(), nullptr);
            if (!resolved) return fail(errno);
            m_target = resolved;
            std::free(resolved);
            if (stat(m_target.c_str(), &st) != 0) return fail(errno);
        }
        if (S_ISDIR(st.st_mode)) return fail(EISDIR);
        if (!S_ISREG(st.st_mode)) return fail(EINVAL);
    }
    const size_t slash = m_target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : m_target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
    removeDeadSaves(folder);
    // The temporary name must fit the folder's 255-byte limit however long the target's is.
    m_tempPrefix = folder + "." + std::string(TruncateUtf8(base, 200)) + kSavingMark +
                   std::to_string(::getpid()) + ".";
    // An unnamed file, where the file system has them, is gone with the process that was
    // writing it; it gets its temporary name only at the commit.
    int fd = -1;
    if (::access("/proc/self/fd", X_OK) == 0)
        fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    std::string named;
    if (fd < 0) {
        named = m_tempPrefix + "XXXXXX";
        fd = mkostemp(named.data(), O_CLOEXEC);
        if (fd < 0) return fail(errno);
    }
    m_stream.Reset(fdopen(fd, "wb"));
    if (!m_stream) {
        const int error = errno;
        close(fd);
        if (!named.empty()) unlink(named.c_str());
        return fail(error);
    }
    m_tempPath = std::move(named);
    return true;
}

bool SafeFileWriter::fail(int error) {
    m_error = std::strerror(error != 0 ? error : EIO);
    return false;
}

bool SafeFileWriter::Commit() {
    m_error.clear();
    if (!m_stream) return fail(EBADF);
    int error = 0;
    bool ok = std::fflush(m_stream.Get()) == 0 && !std::ferror(m_stream.Get());
    if (!ok) error = errno;
    const int fd = fileno(m_stream.Get());
    if (ok) {
        struct stat old {};
        const mode_t mode =
            stat(m_target.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~currentUmask());
        // A file system that keeps no modes (a FAT stick) refuses the mode; the save stands
        // on its bytes and their sync alone.
        (void)fchmod(fd, mode);
        ok = fdatasync(fd) == 0;
        if (!ok) error = errno;
    }
    for (int tries = 0; ok && m_tempPath.empty(); ++tries) {
        const std::string name = m_tempPrefix + randomLetters();
        if (linkOpenFile(fd, name)) {
            m_tempPath = name;
        } else if (errno != EEXIST || tries == 100) {
            ok = false;
            error = errno;
        }
    }
    if (!m_stream.Close() && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok && !m_tempPath.empty()) unlink(m_tempPath.c_str());
    m_tempPath.clear();
    return ok || fail(error);
}

void SafeFileWriter::Abandon() {
    m_stream.Reset();
    if (!m_tempPath.empty()) {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}
