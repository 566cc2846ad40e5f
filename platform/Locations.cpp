/*
 * Resolves the program's folders from the environment on each call, copies a shipped file into
 * place, and manages one scratch folder per process. The state kept between calls is the scratch
 * folder's path and the exit-hook flag, both guarded by s_mutex. TempFolder puts the process id
 * into the folder's name under CacheFolder, and RemoveTempFolder, which also runs at exit, deletes
 * that folder. RemoveStaleTempFolders reads the id back out of such names to find folders whose
 * process is gone.
 */
#include "platform/Locations.h"

#include "platform/Files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr const char* kAppFolder = "Brisca";
constexpr const char* kTempPrefix = "brisca-";

std::mutex s_mutex;
std::string s_tempFolder;
bool s_exitHookSet = false;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string trimSlash(std::string path) {
    // The size test keeps a lone "/" from becoming an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string home() {
    return trimSlash(environment("BRISCA_HOME"));
}

std::string userFolder(const char* xdgVariable, const char* fallback) {
    std::string base = environment(xdgVariable);
    // The XDG rules ignore relative values.
    if (base.empty() || base[0] != '/') {
        const std::string user = environment("HOME");
        base = (user.empty() ? std::string("/tmp") : trimSlash(user)) + "/" + fallback;
    }
    return trimSlash(base) + "/" + kAppFolder;
}

bool isFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeFolders(const std::string& path, mode_t mode) {
    if (path.empty()) return false;
    // Each prefix that ends before a slash is made in turn; starting at 1 skips the leading one,
    // so "/a/b" makes "/a" and then "/a/b".
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    // mkdir reports EEXIST for a plain file of that name too, so only this check proves a folder
    // is there.
    return isFolder(path);
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    // Zero keeps the walk going, so one entry that cannot be removed does not spare the rest.
    return 0;
}

// FTW_DEPTH visits the contents before their folder, which must be empty to be removed; FTW_PHYS
// removes a symbolic link itself instead of walking into what it names.
void removeTree(const std::string& path) {
    ::nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// The pid of a folder name "brisca-<pid>", or 0.
pid_t folderPid(const char* name) {
    const size_t prefix = std::strlen(kTempPrefix);
    // A bare prefix has no digits and gives 0; "brisca-4211" gives 4211 and "brisca-42x" gives 0.
    if (std::strncmp(name, kTempPrefix, prefix) != 0 || !name[prefix]) return 0;
    long long pid = 0;
    for (const char* p = name + prefix; *p; ++p) {
        if (*p < '0' || *p > '9' || pid > 1'000'000'000) return 0;
        pid = pid * 10 + (*p - '0');
    }
    return static_cast<pid_t>(pid);
}

bool processRuns(pid_t pid) {
    // Signal 0 delivers nothing and only tests for the process. A refusal such as EPERM still
    // means that it exists, so only ESRCH counts as gone.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

void removeAtExit() {
    Locations::RemoveTempFolder();
}

} // namespace

namespace Locations {

std::string ResourceFolder() {
    if (std::string h = home(); !h.empty()) return h;
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        // readlink writes no terminating NUL, so the length it returned bounds the string.
        std::string folder(exe, static_cast<size_t>(n));
        folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
        if (isFolder(folder + "/res")) return folder + "/res";
        // For an executable in /usr/bin this is /usr/bin/../share/brisca.
        if (isFolder(folder + "/../share/brisca")) return folder + "/../share/brisca";
    }
#ifdef BRISCA_DATA_DIR
    return BRISCA_DATA_DIR;
#else
    return "/usr/share/brisca";
#endif
}

std::string ConfigFolder() {
    if (std::string h = home(); !h.empty()) return h;
    return userFolder("XDG_CONFIG_HOME", ".config");
}

std::string CacheFolder() {
    if (std::string h = home(); !h.empty()) return h;
    return userFolder("XDG_CACHE_HOME", ".cache");
}

bool InstallFile(std::string_view fileName, const std::string& fromFolder,
                 const std::string& toFolder, std::string* copyError) {
    const std::string name(fileName);
    const std::string& config = toFolder;
    const std::string target = config + "/" + name;
    if (::access(target.c_str(), F_OK) == 0) return true;
    const std::string source = fromFolder + "/" + name;
    FileStream in = OpenFile(source, "rb");
    // Returns before copyError is touched, since there is nothing to copy.
    if (!in) return false;
    std::string error;
    if (!makeFolders(config, 0700)) {
        error = std::strerror(errno != 0 ? errno : ENOTDIR);
    } else {
        // A half copy never passes for the settings: the copy goes in place whole or not.
        SafeFileWriter out(target);
        bool ok = out.Open();
        error = out.ErrorText();
        char buffer[8192];
        size_t got;
        while (ok && (got = std::fread(buffer, 1, sizeof buffer, in.Get())) > 0) {
            ok = std::fwrite(buffer, 1, got, out.Stream()) == got;
            if (!ok) error = std::strerror(errno != 0 ? errno : EIO);
        }
        // A shipped file that cannot be read is as good as none.
        if (ok && std::ferror(in.Get())) return false;
        if (ok && out.Commit()) return true;
        // With ok still true it was Commit that failed; otherwise error already holds the reason
        // from Open or the write.
        if (ok) error = out.ErrorText();
    }
    if (copyError) *copyError = error;
    return false;
}

std::string TempFolder() {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_tempFolder.empty() && isFolder(s_tempFolder)) return s_tempFolder;
    const std::string cache = CacheFolder();
    if (!makeFolders(cache, 0700)) return {};
    const std::string folder = cache + "/" + kTempPrefix + std::to_string(::getpid());
    // A folder of this name is left from an earlier process that had our pid.
    struct stat st;
    // lstat sees a symbolic link as itself, so the link is unlinked and its target left alone.
    if (::lstat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            removeTree(folder);
        else
            ::unlink(folder.c_str());
    }
    if (::mkdir(folder.c_str(), 0700) != 0) return {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {};
    ::chmod(folder.c_str(), 0700);
    // Stored only after every check has passed, so a failed attempt is tried afresh on the next
    // call.
    s_tempFolder = folder;
    // Registered once, even when the folder is removed and made again.
    if (!s_exitHookSet) s_exitHookSet = std::atexit(removeAtExit) == 0;
    return s_tempFolder;
}

std::string TempFilePath(std::string_view name) {
    const std::string folder = TempFolder();
    return folder.empty() ? std::string() : folder + "/" + std::string(name);
}

void RemoveTempFolder() {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_tempFolder.empty()) return;
    removeTree(s_tempFolder);
    s_tempFolder.clear();
}

int RemoveStaleTempFolders() {
    const std::string cache = CacheFolder();
    DIR* dir = ::opendir(cache.c_str());
    if (!dir) return 0;
    int removed = 0;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t pid = folderPid(entry->d_name);
        if (pid <= 0 || pid == self || processRuns(pid)) continue;
        const std::string path = cache + "/" + entry->d_name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        removeTree(path);
        ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace Locations
