#include "shell/SaveNameRules.h"

#include "document/FileTypes.h"
#include "image/FormatTable.h"
#include "image/ZuGrim.h"
#include "platform/Locations.h"

#include <array>
#include <filesystem>
#include <system_error>

namespace FileTypeTable {
namespace {

struct Row {
    FileFilter filter;
    bool open;
    bool save;
};

// The file-type table's picture rows as the open and save lists show them, then the
// entry that stands for all of them; each pattern holds every extension of its rows, so a
// .tiff or .jpeg file is listed as well as a .tif or .jpg.
std::vector<Row> makeRows() {
    std::vector<Row> rows;
    for (const FormatRow& format : FormatTable())
        if (format.inOpenList || format.saved)
            rows.push_back({{format.type, format.name, PatternOfTypes({&format.type, 1}, true)},
                            format.inOpenList,
                            format.saved});
    rows.push_back({{kAllPicturesType, kAllPicturesName, PatternOfTypes(AllPictureTypes(), true)},
                    true,
                    true});
    return rows;
}

const std::vector<Row> kRows = makeRows();

bool listed(const Row& row, bool open) {
    return open ? row.open : row.save;
}

} // namespace

std::vector<FileFilter> BuildFilterString(bool open) {
    std::vector<FileFilter> filters;
    for (const Row& row : kRows)
        if (listed(row, open)) filters.push_back(row.filter);
    return filters;
}

int GetTypeOfFilterIndex(int index, bool open) {
    if (index < 0) return -1;
    for (const Row& row : kRows)
        if (listed(row, open) && index-- == 0) return row.filter.type;
    return -1;
}

int FindFilterIndex(std::u16string_view name) {
    int position = 0;
    for (const Row& row : kRows) {
        if (!row.save) continue;
        ++position;
        if (row.filter.name == name) return position;
    }
    return -1;
}

std::u16string ProposeSaveName(std::u16string_view name) {
    if (name.empty()) return {};
    const int dot = FindExtensionDot(name);
    std::u16string proposed(dot >= 1 ? name.substr(0, size_t(dot)) : name);
    return proposed + GetTypeExtension(kFormatNative);
}

std::u16string SwapTypedExtension(std::u16string_view name, std::u16string_view entryName) {
    if (name.empty()) return {};
    for (const Row& row : kRows)
        if (row.filter.name == entryName && row.filter.type == kAllPicturesType)
            return std::u16string(name);
    const int dot = FindExtensionDot(name);
    std::u16string swapped(dot >= 1 ? name.substr(0, size_t(dot)) : name);
    return swapped + u'.' + std::u16string(entryName);
}

} // namespace FileTypeTable
