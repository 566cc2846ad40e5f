#include "platform/Files.h"

#include "platform/Utf.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
    // The temporary name must fit the folder's 255-byte limit however long the target's is.
    std::string pattern = folder + "." + std::string(TruncateUtf8(base, 200)) + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return fail(errno);
    m_stream.Reset(fdopen(fd, "wb"));
    if (!m_stream) {
        const int error = errno;
        close(fd);
        unlink(pattern.c_str());
        return fail(error);
    }
    m_tempPath = std::move(pattern);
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
        ok = fchmod(fd, mode) == 0 && fdatasync(fd) == 0;
        if (!ok) error = errno;
    }
    if (!m_stream.Close() && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) unlink(m_tempPath.c_str());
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
