/*
 * Checks the file-type lists of the open and save dialogs, the lookups on them, and the rules that
 * give a file name its extension. BuildFilterString returns the open list for true and the save
 * list for false. An entry has a place, a type number and a name, and the lookups translate
 * between these. The patterns are compared with FormatTable, so a format added there but left out
 * of a dialog list makes a test fail.
 */
#include "shell/SaveNameRules.h"

#include "document/FileTypes.h"
#include "image/FormatTable.h"
#include "image/ZuGrim.h"
#include "platform/Locations.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

using namespace FileTypeTable;

namespace {

// Gives a byte string that can go into the test messages.
std::string utf8(std::u16string_view text) {
    return std::filesystem::path(std::u16string(text)).string();
}

} // namespace

TEST(FileTypeTable, ListsAndLookUps) {
    EXPECT_EQ(BuildFilterString(true).size(), 7u);
    const auto save = BuildFilterString(false);
    ASSERT_EQ(save.size(), 6u);
    EXPECT_EQ(save[4].name, u"vqd");
    EXPECT_EQ(save[5].name, u"모든그림형식");
    for (const auto& filter : save) EXPECT_NE(filter.type, 4) << "pcx is never saved";

    struct IndexCase { int index; bool open; int type; };
    // One index can mean two types: 4 is type 4 when opening but type 5 when saving, because the
    // save list has no pcx entry and the later ones move up. The first index past the end, 7 or 6,
    // gives -1, and so does a negative one.
    for (const IndexCase c : {IndexCase{0, true, 0}, {4, true, 4}, {6, true, 7}, {7, true, -1},
                              {4, false, 5}, {5, false, 7}, {6, false, -1}, {-1, false, -1}})
        EXPECT_EQ(GetTypeOfFilterIndex(c.index, c.open), c.type) << c.index << " open " << c.open;

    struct NameCase { std::u16string_view name; int index; };
    // These indices count from 1: vqd stands at save[4] and gets 5. Names are matched exactly, so
    // "jpeg", which is an extension and no entry's name, is not found.
    for (const NameCase c : {NameCase{u"jpg", 1}, {u"vqd", 5}, {u"모든그림형식", 6}, {u"pcx", -1},
                             {u"jpeg", -1}, {u"JPG", -1}, {u"", -1}})
        EXPECT_EQ(FindFilterIndex(c.name), c.index) << utf8(c.name);

    // The open list's patterns, by type.
    const auto open = BuildFilterString(true);
    auto patternOf = [&open](int type) {
        for (const auto& filter : open)
            if (filter.type == type) return filter.pattern;
        // An empty string tells the checks below that the list has no pattern for the type.
        return std::u16string();
    };
    EXPECT_EQ(patternOf(4), u"*.pcx");
    EXPECT_EQ(patternOf(0), u"*.jpg;*.jpeg");
    EXPECT_EQ(patternOf(9), u"");

    EXPECT_EQ(patternOf(3), u"*.tif;*.tiff");
    EXPECT_EQ(patternOf(kAllPicturesType),
              u"*.bmp;*.gif;*.jpg;*.jpeg;*.tif;*.tiff;*.pcx;*.vqd;*.psd")
        << "every picture the open dialog shows, PSD files for their preview";

    // One answer for the dialogs and the document's save; the entry for all pictures is no
    // type a file is written as.
    struct SaveCase { int type; bool can; };
    for (const SaveCase c : {SaveCase{0, true}, {3, true}, {4, false}, {5, true}, {6, false},
                             {7, false}, {8, false}, {9, false}, {10, false}, {-1, false}})
        EXPECT_EQ(::CanSaveType(c.type), c.can) << c.type;
}

// Each entry's pattern names every extension of its rows, so no picture the program reads
// is left out of a list; the rows come from the file-type table.
TEST(FileTypeTable, PatternsHoldEveryExtensionOfTheirRows) {
    const auto split = [](std::u16string_view pattern) {
        std::set<std::u16string> parts;
        while (!pattern.empty()) {
            // At the last part find returns npos, which min turns into the remaining length. The
            // min two lines below keeps remove_prefix from going past the end where no semicolon
            // follows. Because the parts go into a set, their order in the pattern does not
            // matter.
            const size_t end = std::min(pattern.find(u';'), pattern.size());
            parts.emplace(pattern.substr(0, end));
            pattern.remove_prefix(std::min(end + 1, pattern.size()));
        }
        return parts;
    };
    for (const bool open : {true, false}) {
        std::set<std::u16string> all;
        std::set<std::u16string> listed;
        for (const FileFilter& filter : BuildFilterString(open)) {
            SCOPED_TRACE(utf8(filter.name) + (open ? " open" : " save"));
            // This entry stands for no single format row, so its pattern is set aside and compared
            // after the loop.
            if (filter.type == kAllPicturesType) {
                all = split(filter.pattern);
                continue;
            }
            const FormatRow* row = FindFormat(filter.type);
            ASSERT_NE(row, nullptr);
            std::set<std::u16string> want;
            for (const std::u16string_view e : row->extensions) want.insert(u"*." + std::u16string(e));
            // A row that lists no extensions is expected to go by its own name.
            if (row->extensions.empty()) want.insert(u"*." + std::u16string(row->name));
            EXPECT_EQ(split(filter.pattern), want);
            listed.insert(want.begin(), want.end());
        }
        for (const FormatRow& row : FormatTable()) {
            // Whatever a reader takes is among all pictures; the native file has its own.
            if (!row.decode && row.type != kFormatNative) continue;
            EXPECT_TRUE(row.inOpenList) << utf8(row.name);
            for (const std::u16string_view e : row.extensions)
                EXPECT_TRUE(all.count(u"*." + std::u16string(e))) << utf8(e) << (open ? " open" : " save");
        }
        // This is the other direction: a file that an entry of its own shows must not vanish when
        // the user switches to all pictures.
        for (const std::u16string& pattern : listed)
            EXPECT_TRUE(all.count(pattern)) << utf8(pattern) << " has an entry but is not among all pictures";
    }
}

TEST(FileTypeTable, TypedExtensionSwap) {
    struct Case { std::u16string_view name, entry, result; };
    // The last dot of the file name decides: "archive.tar.gz" with tif becomes "archive.tar.tif",
    // while the dot in "dir.x/photo" belongs to the folder, so the extension is added. ".jpg"
    // counts as a bare name and becomes ".jpg.gif". The entry for all pictures names no type and
    // leaves the name alone, and an empty name stays empty.
    const Case cases[] = {
        {u"photo.jpg", u"bmp", u"photo.bmp"},
        {u"photo", u"bmp", u"photo.bmp"},
        {u"dir.x/photo", u"bmp", u"dir.x/photo.bmp"},
        {u"/home/u/dir.x/photo.gif", u"jpg", u"/home/u/dir.x/photo.jpg"},
        {u"archive.tar.gz", u"tif", u"archive.tar.tif"},
        {u"", u"gif", u""},
        {u".jpg", u"gif", u".jpg.gif"},
        {u"사진.jpg", u"vqd", u"사진.vqd"},
        {u"photo.jpg", u"모든그림형식", u"photo.jpg"},
        {u"photo", u"모든그림형식", u"photo"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SwapTypedExtension(c.name, c.entry), c.result) << utf8(c.name) << " + " << utf8(c.entry);
}

TEST(FileTypeTable, ProposedSaveNameEndsInVqd) {
    struct Case { std::u16string_view name, proposed; };
    // The cut is the same as in the swap, with vqd as the fixed type: an extension is replaced, a
    // missing one is added, and an empty name gets no proposal.
    for (const Case c : {Case{u"photo.jpg", u"photo.vqd"}, {u"/a.b/photo", u"/a.b/photo.vqd"},
                         {u"/a/archive.tar.gz", u"/a/archive.tar.vqd"}, {u".jpg", u".jpg.vqd"},
                         {u"photo.vqd", u"photo.vqd"}, {u"", u""}})
        EXPECT_EQ(ProposeSaveName(c.name), c.proposed) << utf8(c.name);
}
