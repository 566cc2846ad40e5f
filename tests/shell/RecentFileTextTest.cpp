#include "shell/RecentFileText.h"

#include <gtest/gtest.h>

namespace {

TEST(RecentFileText, NumbersAbbreviatesAndDoublesAmpersands) {
    struct Case {
        int index;
        std::u16string path;
        std::u16string text;
    };
    const Case cases[] = {
        {0, u"/tmp/cat.jpg", u"&1 /tmp/cat.jpg"},
        {8, u"/home/a/b&c.bmp", u"&9 /home/a/b&&c.bmp"},
        // 37 units: the longest tail of whole folders that fits after "/..." in 30.
        {1, u"/home/user/Pictures/holiday/beach.jpg", u"&2 /.../holiday/beach.jpg"},
        {2, u"/home/user/사진/여름휴가/바닷가에서/파도.jpg", u"&3 /.../user/사진/여름휴가/바닷가에서/파도.jpg"},
        // The name alone when "/.../name" does not fit, even a name longer than the limit.
        {3, u"/a/b/c/d/e/f/g/h/i/j/k/abcdefghijklmnopqrstuvwxyz.gif", u"&4 abcdefghijklmnopqrstuvwxyz.gif"},
        {4, u"/x/an-extremely-long-file-name-that-never-fits.jpg", u"&5 an-extremely-long-file-name-that-never-fits.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(RecentFileMenuText(c.index, c.path), c.text);
    }
    EXPECT_EQ(AbbreviatePath(u"/home/user/Pictures/holiday/beach.jpg", 30).size(), 22u);
    EXPECT_LE(AbbreviatePath(u"/a/bb/ccc/dddd/eeeee/ffffff/g.jpg", 20).size(), 20u);
}

} // namespace
