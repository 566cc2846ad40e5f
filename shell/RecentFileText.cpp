/*
 * Shortens recent paths for the menu and decides which failed entries to drop. The menu text
 * builds on AbbreviatePath; the list check asks the file system afresh on each call.
 */
#include "shell/RecentFileText.h"

#include "platform/Utf.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

std::u16string AbbreviatePath(std::u16string_view path, size_t maxLength) {
    if (path.size() <= maxLength) return std::u16string(path);
    const size_t slash = path.rfind(u'/');
    const std::u16string_view name =
        slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    constexpr std::u16string_view kEllipsis = u"/...";
    if (slash == std::u16string_view::npos || kEllipsis.size() + 1 + name.size() > maxLength)
        return std::u16string(name);
    // The longest tail of whole folders, starting at a '/', that fits after "/...".
    size_t start = path.find(u'/', 1);
    // Drops leading folders one at a time. With a limit of 30, "/data/photos/2020/summer/cat.vqd"
    // (32 units) becomes "/.../2020/summer/cat.vqd".
    while (start != std::u16string_view::npos && kEllipsis.size() + path.size() - start > maxLength)
        start = path.find(u'/', start + 1);
    std::u16string result(kEllipsis);
    result += path.substr(start == std::u16string_view::npos ? slash : start);
    return result;
}

std::u16string RecentFileMenuText(int index, std::u16string_view path, size_t maxLength) {
    std::u16string text = u"&";
    for (char16_t c : std::to_string(index + 1))
        text += c;
    text += u' ';
    for (char16_t c : AbbreviatePath(path, maxLength)) {
        // Doubled after the cut, so the finished text can exceed maxLength.
        if (c == u'&') text += u'&';
        text += c;
    }
    return text;
}

bool RecentFileLeavesList(std::u16string_view path) {
    const std::string file = Utf16ToUtf8(path);
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) return ::access(file.c_str(), R_OK) == 0;
    // ENOENT also comes up when a folder on the way is missing, hence the folder check below;
    // other errors keep the entry.
    if (errno != ENOENT) return false;
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : file.substr(0, slash);
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
