#include "document/FileTypes.h"

#include "image/FormatTable.h"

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
    const std::u16string_view name = GetFileNamePart(path);
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string_view::npos ? std::u16string{} : std::u16string(name.substr(dot + 1));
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

std::u16string GetSaveExtension(int formatType) {
    if (!CanSaveType(formatType)) return {};
    return u'.' + std::u16string(FindFormat(formatType)->extensions.front());
}
