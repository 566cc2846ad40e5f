#pragma once

#include <span>
#include <string>
#include <string_view>

class ZuGrim;
class ZuGrimFile;

// The file types: one row per type code with its extensions, the name the file dialogs
// show, and the codec that reads and writes it. Detection, the open and save lists and the
// document's save all read this table.

// Type codes of the movie maker's files; the picture types are ZuGrimFormat's.
enum MediaFormat : int {
    kFormatMpeg = 10,
    kFormatWave = 11,
    kFormatAvi = 12,
    kFormatMp3 = 13,
    kFormatWmv = 14,
};

// PSD files are only previewed (the open dialog's preview reads their merged picture): their
// row gives the name the dialogs list ("*.psd"), but no extension turns into this code.
enum PreviewFormat : int {
    kFormatPsd = 8,
};

struct FormatRow {
    int type;                 // a ZuGrimFormat, MediaFormat or PreviewFormat code
    std::u16string_view name; // the dialogs' entry: the bare extension
    // Lower case, no dot; the first is saved. Empty for a row known by name only. The
    // dialogs' patterns are made of them ("*.jpg;*.jpeg").
    std::span<const std::u16string_view> extensions;
    bool inOpenList; // offered by the open dialog
    bool saved;      // written by the document's save
    int detectRank;  // order tried when the type is unknown; -1 never
    // keepError: whether a failure's text reaches the caller (not while detecting). Null for
    // types the codecs do not read (the native file has its own reader in the document).
    bool (*decode)(ZuGrim& image, ZuGrimFile& file, bool keepError);
    bool (*encode)(ZuGrim& image, ZuGrimFile& file); // null: read only
};

// Every row, in the order of the open and save lists.
std::span<const FormatRow> FormatTable();
// Null for a code no row has.
const FormatRow* FindFormat(int type);
// The type of an extension (lower case, without the dot), or -1.
int FindFormatOfExtension(std::u16string_view extension);

// The thumbnail browser's type list, in its order.
std::span<const int> BrowserTypeList();
// The types the open list's "all pictures" entry gathers, in the order of its pattern.
std::span<const int> AllPictureTypes();
// A dialog pattern of the types, "*.jpg;*.gif": each type's entry name, or with
// allExtensions every extension of its row. A code without a row adds nothing.
std::u16string PatternOfTypes(std::span<const int> types, bool allExtensions);
