/*
 * Checks the picture browser's rules and its thumbnail readers. Pure size and listing rules are
 * compared with tables of worked values, while the readers are run on pictures written to a
 * scratch folder or held in memory. Reference thumbnails are computed a second way, from a full
 * decode or from the pattern's colour function, and compared pixel by pixel. Damaged headers must
 * leave the pixel buffer empty, whatever size was already read from them.
 */
#include "shell/BrowserRules.h"

#include "NativeFixtures.h"
#include "TestSupport.h"
#include "image/ZuGrim.h"
#include "platform/ByteOrder.h"
#include "platform/Surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The longer side is brought down to 90 and the other follows, cut to a whole number: 1200 * 90 /
// 1600 = 67.5 gives 67. The short side doesn't fall below 0.4 * 90 = 36, so 1000 x 100 gives 36
// and not 9. Pictures that already fit keep their size, and a side of zero or less gives 0 x 0.
TEST(FitThumbnail, KeepsTheAspectAtLeastFourTenthsAndNeverEnlarges) {
    struct Case {
        int width, height, thumbWidth, thumbHeight;
    } cases[] = {
        {1600, 1200, 90, 67}, {1200, 1600, 67, 90}, {1000, 100, 90, 36}, {100, 1000, 36, 90},
        {50, 40, 50, 40},     {90, 90, 90, 90},     {1, 1, 1, 1},        {0, 100, 0, 0},
        {100, 0, 0, 0},       {-5, 10, 0, 0},
    };
    for (const Case& c : cases) {
        const ThumbnailSize size = FitThumbnail(c.width, c.height);
        EXPECT_EQ(size.width, c.thumbWidth) << c.width << " x " << c.height;
        EXPECT_EQ(size.height, c.thumbHeight) << c.width << " x " << c.height;
    }
}

// A browser cell of a JPEG comes from a decode at 1/2, 1/4 or 1/8 of its size that still
// covers the cell; on a photograph-like picture it stays within 6 levels a channel of the
// cell sampled from the full decode.
TEST(PictureThumbnail, JpegCellsFromTheScaledDecodeMatchTheFullDecode) {
    ScratchDir dir;
    struct Case {
        int width, height, decodedWidth;
    } cases[] = {{1600, 1200, 200}, {700, 300, 350}, {360, 2000, 90}, {120, 80, 120}};
    // The decoded picture must cover 90 in both directions. 700 x 300 stops at 1/2, since 1/4
    // would be 175 x 75 and too low; 360 x 2000 can go to 1/4, exactly 90 wide; 120 x 80 is under
    // 90 high already and is decoded in full.
    for (const Case& c : cases) {
        const std::string name = dir.Path() + "/" + std::to_string(c.width) + ".jpg";
        ZuGrim picture(c.width, c.height, 24, kFormatBmp);
        for (int y = 0; y < c.height; ++y) {
            uint8_t* p = picture.GetPixelBits() + size_t(y) * size_t(picture.m_nRowBytes);
            for (int x = 0; x < c.width; ++x, p += 3) {
                // The three ramps stay within 40..190, 38..218 and 20..220, so no value wraps in
                // the byte, and they change slowly, so scaled and full decodes can be compared
                // with a small tolerance.
                p[0] = uint8_t(40 + 150.0 * y / c.height);
                p[1] = uint8_t(128 + 90 * std::sin(x / 97.0) * std::cos(y / 131.0));
                p[2] = uint8_t(20 + 200.0 * x / c.width);
            }
        }
        picture.m_nJpegQuality = 90;
        // Each byte becomes one UTF-16 unit, which gives the same path as long as the folder's
        // name is ASCII.
        const std::u16string path(name.begin(), name.end());
        ASSERT_TRUE(picture.Save(path, kFormatJpeg)) << picture.GetLastError();

        ZuGrim scaled(kFormatJpeg);
        // The size to cover must be set before Load, because the scale is chosen while decoding.
        scaled.m_nCoverWidth = scaled.m_nCoverHeight = 90;
        ASSERT_TRUE(scaled.Load(path, kFormatJpeg));
        EXPECT_EQ(scaled.GetWidth(), c.decodedWidth) << c.width;
        // The stored size still reports the file's own dimensions after a reduced decode.
        EXPECT_EQ(scaled.m_nStoredWidth, c.width);
        EXPECT_EQ(scaled.m_nStoredHeight, c.height);

        ThumbnailPixels cell;
        // These receive the size of the picture, not that of the cell, which has its own width and
        // height.
        int width = 0, height = 0;
        ASSERT_TRUE(LoadPictureThumbnail(path, cell, width, height));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        const ThumbnailSize size = FitThumbnail(c.width, c.height);
        ASSERT_EQ(cell.width, size.width);
        ASSERT_EQ(cell.height, size.height);

        ZuGrim full(path, kFormatJpeg);
        ASSERT_TRUE(full.HasPicture());
        Surface surface(size.width, size.height);
        // The reference: the full decode drawn down to the cell's size.
        full.Draw(&surface, 0, 0, size.width, size.height);
        int worst = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const uint32_t a = cell.pixels[size_t(y) * size_t(size.width) + size_t(x)];
                const uint32_t b = surface.Row(y)[x];
                // Shifts 0, 8 and 16 visit the three colour bytes; the top byte is left out of the
                // comparison.
                for (int shift = 0; shift < 24; shift += 8)
                    worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
            }
        EXPECT_LE(worst, 6) << c.width << " x " << c.height;
    }
}

// A picture taller than wide is fitted to the height of 160: 300 * 160 / 600 = 80. Any other is
// fitted to the width of 200, even if it then exceeds the height: 400 x 400 becomes 200 x 200 in a
// 200 x 160 box.
TEST(FitPsdPreview, FitsTheHeightOfTallPicturesAndTheWidthOfOthers) {
    struct Case {
        int width, height, drawnWidth, drawnHeight;
    } cases[] = {{300, 600, 80, 160}, {600, 300, 200, 100}, {400, 400, 200, 200}, {0, 300, 0, 0},
                 {300, 0, 0, 0}};
    for (const Case& c : cases) {
        const ThumbnailSize size = FitPsdPreview(c.width, c.height, 200, 160);
        EXPECT_EQ(size.width, c.drawnWidth) << c.width << " x " << c.height;
        EXPECT_EQ(size.height, c.drawnHeight) << c.width << " x " << c.height;
    }
}

TEST(BrowserListing, PatternsAndPictureExtensionsIgnoreCase) {
    EXPECT_EQ(BrowserSearchPattern(u"jpg"), u"*.jpg;*.jpeg");
    EXPECT_EQ(BrowserSearchPattern(u"tif"), u"*.tif;*.tiff");
    EXPECT_EQ(BrowserSearchPattern(u"vqd"), u"*.vqd");
    EXPECT_EQ(BrowserSearchPattern(u"모든그림형식"), u"*.*");
    EXPECT_TRUE(MatchesSearchPattern(u"PHOTO.JPG", u"*.jpg"));
    EXPECT_FALSE(MatchesSearchPattern(u"photo.jpeg", u"*.jpg"));
    // A name without a dot has no extension, even if the whole name spells one.
    EXPECT_FALSE(MatchesSearchPattern(u"jpg", u"*.jpg"));
    // The pattern for everything also takes names that have no dot.
    EXPECT_TRUE(MatchesSearchPattern(u"noextension", u"*.*"));
    EXPECT_TRUE(MatchesSearchPattern(u"scan.TIFF", u"*.tif;*.tiff"));
    EXPECT_TRUE(MatchesSearchPattern(u"scan.tif", u"*.tif;*.tiff"));
    EXPECT_FALSE(MatchesSearchPattern(u"scan.tiffx", u"*.tif;*.tiff"));
    EXPECT_FALSE(MatchesSearchPattern(u"scan.gif", u"*.tif;*.tiff"));
    for (const char16_t* name : {u"a.bmp", u"b.GIF", u"c.Jpg", u"d.tif", u"e.pcx", u"f.VQD",
                                 u"g.jpeg", u"h.TIFF"})
        EXPECT_TRUE(HasPictureExtension(name));
    // Only the last extension counts, so d.bmp.txt is no picture, and a bare bmp is none either.
    for (const char16_t* name : {u"c.psd", u"i.zlq", u"j.avi", u"bmp", u"d.bmp.txt", u""})
        EXPECT_FALSE(HasPictureExtension(name));
}

TEST(BrowserListing, PicturesInNameOrderThenVisibleFoldersAndPagesOfThreeRows) {
    const std::vector<BrowserEntry> read = {
        {u"zeta.bmp", false}, {u"sub", true},         {u"notes.txt", false}, {u".hidden.bmp", false},
        {u"alpha.JPG", false}, {u".git", true},       {u"beta.vqd", false},  {u"album", true},
    };
    std::vector<std::u16string> names;
    // Even under *.* the text file is dropped, as are the file and the folder whose names start
    // with a dot. Pictures and folders are each sorted, with the folders last.
    for (const BrowserEntry& e : ArrangeBrowserEntries(read, u"*.*")) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"alpha.JPG", u"beta.vqd", u"zeta.bmp", u"album",
                                                  u"sub"}));
    // A type pattern keeps the folders.
    const auto jpegs = ArrangeBrowserEntries(read, u"*.jpg");
    // One picture and two folders remain: the pattern filters files only.
    ASSERT_EQ(jpegs.size(), 3u);
    EXPECT_EQ(jpegs[0].name, u"alpha.JPG");
    EXPECT_TRUE(jpegs[1].isFolder);

    // 13 pictures: rows 0 to 3; the page from row 1 holds pictures 5 to 13.
    EXPECT_EQ(CountBrowserRows(13), 3);
    EXPECT_EQ(CountBrowserRows(12), 2);
    EXPECT_EQ(CountBrowserRows(1), 0);
    EXPECT_EQ(CountBrowserRows(0), 0);
    // A page holds up to 12 pictures. Row 1 starts at index 4 and has 13 - 4 = 9 left; row 4 would
    // start at index 16, past the end, so its page is empty.
    const PageSpan first = BrowserPage(13, 0), second = BrowserPage(13, 1), beyond = BrowserPage(13, 4);
    EXPECT_EQ(first.first, 0u);
    EXPECT_EQ(first.count, 12u);
    EXPECT_EQ(second.first, 4u);
    EXPECT_EQ(second.count, 9u);
    EXPECT_EQ(beyond.count, 0u);
}

class NativeThumbnail : public ::testing::Test {
protected:
    // Writes a picture whose pixel colours follow from x and y through PatternColour, so a test
    // can work out any expected pixel without reading the file back. The file goes with the
    // fixture's scratch folder.
    std::string write(const std::string& name, int width, int height) {
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteNativePicture(path, width, height, PatternColour));
        return path;
    }
    ScratchDir dir;
};

TEST_F(NativeThumbnail, ReadsTheSizeAndOnlyDrawsPicturesOfLaterVersions) {
    const std::string path = write("a.vqd", 40, 30);
    const VqdPictureInfo info = ReadVqdSize(Utf8ToUtf16(path));
    EXPECT_TRUE(info.opened);
    EXPECT_EQ(info.version, kVqdWriteVersion);
    EXPECT_EQ(info.width, 40);
    EXPECT_EQ(info.height, 30);
    EXPECT_TRUE(info.drawable);

    // Version 30 keeps no flat picture: 0 x 0 and nothing to draw.
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    // The version stands as text at the start of the file. This makes sure byte 1 is its first
    // digit before the two digits are overwritten with 30.
    ASSERT_EQ(bytes[1], '4');
    bytes[1] = '3';
    bytes[2] = '0';
    WriteFileBytes(dir.File("old.vqd"), bytes);
    ThumbnailPixels pixels;
    VqdPictureInfo old;
    EXPECT_FALSE(ReadVqdThumbnail(Utf8ToUtf16(dir.File("old.vqd")), VqdFit::Cell, pixels, &old));
    // An old file still counts as opened; only its picture is unavailable.
    EXPECT_TRUE(old.opened);
    EXPECT_EQ(old.version, 30);
    EXPECT_EQ(old.width, 0);
    EXPECT_EQ(old.height, 0);
    EXPECT_TRUE(pixels.pixels.empty());

    EXPECT_FALSE(ReadVqdSize(Utf8ToUtf16(dir.File("missing.vqd"))).opened);
}

// The reader seeks to the sampled rows; each thumbnail pixel must be the picture's pixel at
// the sampling's source row and column.
TEST_F(NativeThumbnail, SampledRowsHoldThePicturesPixelsAtTheSamplingsSteps) {
    struct Case {
        int width, height;
        VqdFit fit;
        int thumbWidth, thumbHeight;
    } cases[] = {
        {400, 300, VqdFit::Cell, 90, 67},      {37, 501, VqdFit::Cell, 36, 90},
        {50, 40, VqdFit::Cell, 50, 40},        {700, 500, VqdFit::Preview, 225, 180},
        {100, 80, VqdFit::Preview, 100, 80},   {300, 90, VqdFit::Preview, 225, 90},
    };
    for (const Case& c : cases) {
        const std::string path = write("s.vqd", c.width, c.height);
        ThumbnailPixels sampled;
        ASSERT_TRUE(ReadVqdThumbnail(Utf8ToUtf16(path), c.fit, sampled)) << c.width;
        EXPECT_EQ(sampled.width, c.thumbWidth) << c.width << " x " << c.height;
        EXPECT_EQ(sampled.height, c.thumbHeight) << c.width << " x " << c.height;

        const VqdSampling s = VqdThumbnailSampling(c.width, c.height, c.fit);
        std::vector<uint32_t> expected(size_t(s.width) * size_t(s.height));
        for (int i = 0; i < s.height; ++i)
            for (int j = 0; j < s.width; ++j) {
                // The step times the index is cut to a whole column, and the limit keeps the last
                // sample inside the picture.
                const int x = std::min(c.width - 1, static_cast<int>(s.stepX * j));
                const int y = std::min(c.height - 1, static_cast<int>(s.stepY * i));
                // Stored rows go bottom-up, the thumbnail's top-down.
                expected[size_t(s.height - 1 - i) * size_t(s.width) + size_t(j)] =
                    0xFF000000u | PatternColour(x, y);
            }
        EXPECT_EQ(sampled.pixels, expected) << c.width << " x " << c.height;
    }
    // 1:1 keeps the top-left pixel: the top stored row, column 0.
    const std::string path = write("one.vqd", 100, 80);
    ThumbnailPixels pixels;
    ASSERT_TRUE(ReadVqdThumbnail(Utf8ToUtf16(path), VqdFit::Preview, pixels));
    // In a 100 x 80 picture the first thumbnail row is stored row 79 and the last one is stored
    // row 0.
    EXPECT_EQ(pixels.pixels[0], 0xFF000000u | PatternColour(0, 79));
    EXPECT_EQ(pixels.pixels[size_t(79) * 100 + 99], 0xFF000000u | PatternColour(99, 0));
}

TEST_F(NativeThumbnail, HostileHeadersLeaveTheThumbnailEmpty) {
    const std::vector<uint8_t> good = ReadFileBytes(write("good.vqd", 40, 30));
    const size_t header = NativeHeaderOffset(good);
    // Copies the good file and replaces one 32-bit header field, so a case differs from a readable
    // file in that value alone. The cases use offset 200 for the height, 204 for the width, 224
    // for the bits per pixel and 228 for the image byte count.
    const auto patched = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        StoreLE32(&bytes[header + offset], value);
        return bytes;
    };
    std::vector<uint8_t> eightBit = patched(224, 8);
    // 40 * 30 / 4 = 300 bytes are declared, fewer than the 1200 that one byte a pixel needs.
    StoreLE32(&eightBit[header + 228], 40 * 30 / 4);
    // A 24-bit row of 40 pixels takes 120 bytes, so 30 rows need 3600; the header declares one
    // byte less.
    std::vector<uint8_t> shortRows = patched(228, 30 * 120 - 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // True where the header's size is accepted and reported even though no pixels can be
        // delivered.
        bool sized;
    } cases[] = {
        {"imageBytes 2^31 - 1", patched(228, 0x7FFFFFFF), true},
        {"imageBytes negative", patched(228, 0x80000000u), true},
        {"width 0", patched(204, 0), false},
        {"width 40000", patched(204, 40000), false},
        {"height negative", patched(200, 0xFFFFFFFFu), false},
        {"2^28 pixels exceeded", [&] {
             // 32767 x 32767 is close to 2^30 pixels, so the product is refused, not a single
             // side.
             std::vector<uint8_t> b = patched(204, 32767);
             StoreLE32(&b[header + 200], 32767);
             return b;
         }(), false},
        {"8-bit with short bytes", eightBit, true},
        {"rows longer than imageBytes", shortRows, true},
        {"truncated flat picture", std::vector<uint8_t>(good.begin(), good.begin() + long(header) + 256 + 3000), true},
        {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + long(header) + 100),
         false},
        {"no version line", std::vector<uint8_t>{'x', 'y'}, false},
        {"empty", std::vector<uint8_t>{}, false},
    };
    for (const Case& c : cases) {
        for (VqdFit fit : {VqdFit::Cell, VqdFit::Preview}) {
            MemoryStream stream(c.bytes);
            ThumbnailPixels pixels;
            VqdPictureInfo info;
            // Failure must show in all of the outputs: no pixels, not drawable, and a width only
            // if the size itself was usable.
            EXPECT_FALSE(ReadVqdThumbnail(stream.Get(), fit, pixels, &info)) << c.what;
            EXPECT_TRUE(pixels.pixels.empty()) << c.what;
            EXPECT_FALSE(info.drawable) << c.what;
            EXPECT_EQ(info.width != 0, c.sized) << c.what;
        }
    }
}

} // namespace
