/*
 * Checks the format table against the lookups built on it. The first test walks the rows and asks
 * for each one back by type and by extension, the second follows the detection ranks, and the
 * third compares fixed type lists and patterns with literal strings. The table is only read, so
 * the tests share no changing state and can run in any order.
 */
#include "image/FormatTable.h"

#include "image/ZuGrim.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

std::string utf8(std::u16string_view text) {
    return std::string(text.begin(), text.end()); // the table's texts are ASCII
}

} // namespace

TEST(FormatTable, ExtensionsFindTheirTypeAndThePatternListsThem) {
    std::set<int> types;
    std::set<std::u16string_view> extensions;
    for (const FormatRow& row : FormatTable()) {
        SCOPED_TRACE(utf8(row.name));
        EXPECT_TRUE(types.insert(row.type).second) << "one row per type";
        // Compares addresses, so the lookup has to return the table's own row and not a copy of
        // it.
        EXPECT_EQ(FindFormat(row.type), &row);
        if (row.extensions.empty()) {
            // Known by name only: listed, never the type of a file's extension.
            EXPECT_EQ(FindFormatOfExtension(row.name), -1);
            EXPECT_EQ(PatternOfTypes({&row.type, 1}, true), u"*." + std::u16string(row.name));
            EXPECT_EQ(row.decode, nullptr);
            continue;
        }
        EXPECT_EQ(row.name, row.extensions.front());
        // Rebuilt in row order with a semicolon between entries, so the order of a row's
        // extensions matters as well as their presence.
        std::u16string pattern;
        for (std::u16string_view e : row.extensions) {
            EXPECT_TRUE(extensions.insert(e).second) << "an extension names one type";
            EXPECT_EQ(FindFormatOfExtension(e), row.type);
            if (!pattern.empty()) pattern += u';';
            pattern += u"*." + std::u16string(e);
        }
        EXPECT_EQ(PatternOfTypes({&row.type, 1}, true), pattern);
        if (row.encode) {
            EXPECT_NE(row.decode, nullptr) << "what is written can be read";
        }
    }
    EXPECT_EQ(FindFormatOfExtension(u"psd"), -1);
    EXPECT_EQ(FindFormatOfExtension(u"JPG"), -1) << "callers lower the case first";
    EXPECT_EQ(FindFormat(kFormatDetect), nullptr);
}

TEST(FormatTable, DetectionTriesEveryCodecOnceBitmapsFirst) {
    std::set<int> ranks;
    int first = -1;
    for (const FormatRow& row : FormatTable()) {
        if (!row.decode) {
            // A row without a decoder takes no part in detection and carries -1, which keeps it
            // out of the set of ranks.
            EXPECT_EQ(row.detectRank, -1);
            continue;
        }
        EXPECT_TRUE(ranks.insert(row.detectRank).second);
        if (row.detectRank == 0) first = row.type;
    }
    EXPECT_EQ(first, kFormatBmp);
    // Stops here on an empty set, whose begin() must not be dereferenced. The ranks are distinct,
    // so a smallest of 0 and a largest of count - 1 leave no gap: five codecs would have to hold 0
    // to 4.
    ASSERT_FALSE(ranks.empty());
    EXPECT_EQ(*ranks.begin(), 0);
    EXPECT_EQ(*ranks.rbegin(), int(ranks.size()) - 1) << "ranks run without a gap";
}

TEST(FormatTable, ListsAndPatternsComeFromTheRows) {
    const auto names = [](std::span<const int> types) {
        std::u16string joined;
        for (const int type : types) {
            const FormatRow* row = FindFormat(type);
            // EXPECT with a skip, because ASSERT returns without a value and cannot be used in a
            // lambda that returns a string.
            EXPECT_NE(row, nullptr) << type;
            if (!row) continue;
            if (!joined.empty()) joined += u',';
            joined += row->name;
        }
        return joined;
    };
    EXPECT_EQ(names(BrowserTypeList()), u"jpg,vqd,bmp,tif,gif");
    EXPECT_EQ(names(AllPictureTypes()), u"bmp,gif,jpg,tif,pcx,vqd,psd");

    // Without allExtensions a type gives its first extension, so JPEG adds *.jpg but not *.jpeg.
    // The order follows the request, not the table, and types that have no row, such as
    // kFormatDetect, add neither text nor a stray semicolon.
    const struct {
        std::vector<int> types;
        bool allExtensions;
        std::u16string pattern;
    } cases[] = {
        {{kFormatJpeg, kFormatGif, kFormatBmp}, false, u"*.jpg;*.gif;*.bmp"},
        {{kFormatJpeg, kFormatTiff}, true, u"*.jpg;*.jpeg;*.tif;*.tiff"},
        {{kFormatAvi, kFormatMpeg, kFormatWmv}, false, u"*.avi;*.mpg;*.wmv"},
        {{kFormatAvi, kFormatMpeg, kFormatWmv}, true, u"*.avi;*.mpg;*.mpeg;*.wmv"},
        {{kFormatPsd}, true, u"*.psd"},
        {{kFormatDetect, 7, kFormatMp3, 99}, false, u"*.mp3"},
        {{}, true, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.pattern));
        EXPECT_EQ(PatternOfTypes(c.types, c.allExtensions), c.pattern);
    }
}
