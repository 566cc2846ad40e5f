/*
 * Cuts '/'-separated paths into folder, name and extension, and maps extensions and format type
 * codes to each other through the image format table. The extension text and the cut position both
 * come from one dot search, so they agree on the dot except where it opens the path.
 */
#include "document/FileTypes.h"

#include "image/FormatTable.h"

namespace {

constexpr size_t kNoDot = std::u16string_view::npos;

// The search stays inside the file name, so a folder's dot never counts: "a.b/c" gives kNoDot, and
// "a.b/c.jpg" gives 4 + 1 = 5, a position in the whole path.
size_t extensionDot(std::u16string_view path) {
    const size_t name = GetDirectoryPart(path).size();
    const size_t dot = path.substr(name).rfind(u'.');
    return dot == kNoDot ? kNoDot : name + dot;
}

} // namespace

int GetFileTypeFromExtension(std::u16string_view extension) {
    return FindFormatOfExtension(extension);
}

std::u16string_view GetDirectoryPart(std::u16string_view path) {
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string_view::npos ? std::u16string_view{} : path.substr(0, slash + 1);
}

std::u16string_view GetFileNamePart(std::u16string_view path) {
    return path.substr(GetDirectoryPart(path).size());
}

std::u16string GetPathExtension(std::u16string_view path) {
    const size_t dot = extensionDot(path);
    return dot == kNoDot ? std::u16string{} : std::u16string(path.substr(dot + 1));
}

// For ".jpg" this gives -1 although GetPathExtension still returns "jpg"; "x/.jpg" gives 2.
int FindExtensionDot(std::u16string_view name) {
    const size_t dot = extensionDot(name);
    return dot == kNoDot || dot == 0 ? -1 : static_cast<int>(dot);
}

int GetFileTypeOfPath(std::u16string_view path) {
    return GetFileTypeFromExtension(LowerAscii(GetPathExtension(path)));
}

std::u16string LowerAscii(std::u16string_view text) {
    std::u16string lower(text);
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return lower;
}

bool CanSaveType(int formatType) {
    const FormatRow* row = FindFormat(formatType);
    return row && row->saved;
}

std::u16string GetTypeExtension(int formatType) {
    const FormatRow* row = FindFormat(formatType);
    if (!row || row->extensions.empty()) return {};
    return u'.' + std::u16string(row->extensions.front());
}

std::u16string GetSaveExtension(int formatType) {
    return CanSaveType(formatType) ? GetTypeExtension(formatType) : std::u16string();
}
