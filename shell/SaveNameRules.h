#pragma once

#include <string>
#include <string_view>
#include <vector>

// The file types the open and save dialogs list, and the name rules of the save dialog.
namespace FileTypeTable {

// Type 7 stands for every picture type together; it is no file type of its own, and its
// entry lists every picture the open dialog can show, PSD files for their preview too.
inline constexpr int kAllPicturesType = 7;
inline constexpr std::u16string_view kAllPicturesName = u"모든그림형식";

struct FileFilter {
    int type = -1;
    std::u16string_view name; // the entry's text: the bare extension, or "모든그림형식"
    std::u16string pattern;   // "*.jpg;*.jpeg"
};

// The entries of the open list (open) or of the save list, in table order.
std::vector<FileFilter> BuildFilterString(bool open);
// The type of the index-th (from 0) entry of that list; -1 beyond the last.
int GetTypeOfFilterIndex(int index, bool open);
// The 1-based position in the save list of the entry named exactly name; -1 when none.
int FindFilterIndex(std::u16string_view name);
// Whether a type can be saved is the document's CanSaveType (document/FileTypes.h).

// The save prompt's first name: name cut before its extension with ".vqd" appended; an
// empty name stays empty.
std::u16string ProposeSaveName(std::u16string_view name);

// The typed name after the user picks the entry entryName: its extension replaced by the
// entry's text (appended when it has none). Picking "모든그림형식" keeps the name, which
// would otherwise end in that text and be saved as a bitmap under it.
std::u16string SwapTypedExtension(std::u16string_view name, std::u16string_view entryName);

} // namespace FileTypeTable
