#include "document/FileTypes.h"

#include <array>
#include <utility>

int GetFileTypeFromExtension(std::u16string_view extension) {
    static constexpr std::array<std::pair<std::u16string_view, int>, 15> kTypes{{
        {u"jpg", 0}, {u"jpeg", 0}, {u"bmp", 1}, {u"gif", 2}, {u"tif", 3}, {u"tiff", 3},
        {u"pcx", 4}, {u"vqd", 5}, {u"zlq", 6}, {u"mpg", 10}, {u"mpeg", 10}, {u"wav", 11},
        {u"avi", 12}, {u"mp3", 13}, {u"wmv", 14},
    }};
    for (const auto& [name, type] : kTypes)
        if (name == extension) return type;
    return -1;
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
    return !GetSaveExtension(formatType).empty();
}

std::u16string_view GetSaveExtension(int formatType) {
    switch (formatType) {
    case 0: return u".jpg";
    case 1: return u".bmp";
    case 2: return u".gif";
    case 3: return u".tif";
    case 5: return u".vqd";
    default: return {};
    }
}
