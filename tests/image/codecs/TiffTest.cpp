/*
 * Exercises TIFF reading and writing against files made and inspected with libtiff itself. For
 * most reading tests a Page describes the samples and tags, makeTiff turns it into bytes by way of
 * a temporary file, decodeTiff runs the codec on those bytes from memory, and shownColour fetches
 * pixels by their row from the top for comparison. Other tests bring their own bytes: a folder of
 * sample pictures with PNM twins, raw JPEG YCbCr blocks, and patched or cut headers. The writing
 * tests go the other way: encode saves a picture, libtiff reports its tags, and the bytes are
 * decoded again. Several tests capture stderr around the codec, since libtiff's default handlers
 * print there and the codec is expected to stay silent.
 */
#include "image/ZuGrim.h"
#include "image/ZuGrimFile.h"
#include "image/codecs/ZuGrimTIF.h"
#include "platform/Files.h"
#include "platform/Utf.h"
#include "TestSupport.h"
#include "PixelFixtures.h"
#include "FailingAllocations.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One page of a hand-made TIFF. rows are the file's rows, first row first.
struct Page {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samples = 1;
    uint16_t bits = 8;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t orientation = 0;  // 0: no tag
    uint32_t rowsPerStrip = 0; // 0: no tag
    // TIFF wants tile sides in multiples of 16, so a small picture still fills a whole 16 x 16
    // tile.
    uint32_t tile = 0;         // tile side; 0: strips
    uint16_t compression = COMPRESSION_NONE;
    std::vector<uint16_t> colourMap; // red, green, blue planes of 2^bits entries each
    float xResolution = 0;           // 0: no resolution tags
    // Written only together with a positive xResolution.
    float yResolution = 0;
    uint16_t resolutionUnit = 0; // 0: no tag
    uint16_t extraSample = 0;    // 0: no ExtraSamples tag
    uint16_t sampleFormat = 0;   // 0: no SampleFormat tag
    uint32_t subfileType = 0;    // 0: no NewSubfileType tag
    bool separatePlanes = false; // each sample in a plane of its own; whole bytes per sample
    // Each row starts on a byte, so rows of narrow samples are padded: two 12-bit samples take 3
    // bytes, four 1-bit samples take 1.
    std::vector<uint8_t> rows;   // 16-bit samples in the host's order, interleaved
};

// The bytes of sample s of pixel (x, y) in the page's interleaved rows.
const uint8_t* sampleOf(const Page& page, uint32_t x, uint32_t y, uint16_t s) {
    // Whole bytes per sample are needed, because a depth below 8 would give 0 here. For a page 37
    // wide with four 16-bit samples a row has 296 bytes, and sample 3 of pixel (2, 1) lies at 296
    // + (2 * 4 + 3) * 2 = 318.
    const size_t sampleBytes = page.bits / 8;
    const size_t lineBytes = size_t(page.width) * page.samples * sampleBytes;
    return page.rows.data() + y * lineBytes + (size_t(x) * page.samples + s) * sampleBytes;
}

// The process id keeps test programs running side by side apart, and the counter keeps the calls
// within one process apart. Only a name is made here; the callers create the file and remove it.
std::string tempTiffPath() {
    static int counter = 0;
    return testing::TempDir() + "brisca-tiff-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tif";
}

// Writes the pages as successive directories of one file, reads the file back and deletes it.
// Within a page the tags come first, because libtiff sizes tiles, scanlines and colour maps from
// the tags already set.
std::vector<uint8_t> makeTiff(const std::vector<Page>& pages) {
    const std::string path = tempTiffPath();
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    for (const Page& page : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, page.samples);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, page.bits);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page.photometric);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
                     page.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, page.compression);
        if (page.orientation) TIFFSetField(tif, TIFFTAG_ORIENTATION, page.orientation);
        if (page.xResolution > 0) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, page.xResolution);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, page.yResolution);
        }
        if (page.resolutionUnit) TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, page.resolutionUnit);
        if (page.subfileType) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, page.subfileType);
        // ExtraSamples is an array tag, so libtiff takes a count and then a pointer to the values.
        if (page.extraSample) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &page.extraSample);
        if (page.sampleFormat) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, page.sampleFormat);
        if (!page.colourMap.empty()) {
            // The map is three planes end to end, and libtiff wants a pointer to each. It copies
            // 2^BitsPerSample entries from each pointer, so the depth must be set before this and
            // n must equal that number.
            const size_t n = page.colourMap.size() / 3;
            TIFFSetField(tif, TIFFTAG_COLORMAP, page.colourMap.data(), page.colourMap.data() + n,
                         page.colourMap.data() + 2 * n);
        }
        // Rounded up to whole bytes: four 1-bit pixels give (4 + 7) / 8 = 1.
        const size_t lineBytes = (size_t(page.width) * page.samples * page.bits + 7) / 8;
        // Interleaved pages are written as one plane whose cells hold all the samples, separate
        // ones as one plane per sample with single-sample cells. Four samples thus give 1 plane of
        // 4 or 4 planes of 1, and the loops below serve both.
        const uint16_t planes = page.separatePlanes ? page.samples : 1;
        const uint16_t perPixel = page.separatePlanes ? 1 : page.samples;
        if (page.tile) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, page.tile);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, page.tile);
            const size_t sampleBytes = page.bits / 8;
            // The size libtiff reports depends on the depth, plane and tile tags set above. A 16 x
            // 16 tile of four 16-bit samples is 2048 bytes interleaved, or 512 for one plane.
            std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)), 0);
            EXPECT_EQ(tile.size(), size_t(page.tile) * page.tile * perPixel * sampleBytes);
            for (uint16_t plane = 0; plane < planes; ++plane)
                for (uint32_t ty = 0; ty < page.height; ty += page.tile)
                    for (uint32_t tx = 0; tx < page.width; tx += page.tile) {
                        // The buffer is reused, so it is cleared to keep the previous tile's
                        // pixels out of the part beyond the picture's edge. At width 37 the third
                        // tile spans columns 32 to 47, and only 32 to 36 are filled.
                        std::fill(tile.begin(), tile.end(), uint8_t(0));
                        for (uint32_t y = ty; y < std::min(ty + page.tile, page.height); ++y)
                            for (uint32_t x = tx; x < std::min(tx + page.tile, page.width); ++x) {
                                // Counted in samples from the tile's corner. In a planar page,
                                // pixel (18, 17) falls in the tile at (16, 16) at 1 * 16 + 2 = 18,
                                // which is byte 36 for 16-bit samples. For interleaved pages plane
                                // is 0, so the copy starts at the pixel's first sample and takes
                                // them all.
                                const size_t at = ((y - ty) * page.tile + (x - tx)) * perPixel;
                                std::memcpy(tile.data() + at * sampleBytes, sampleOf(page, x, y, plane),
                                            perPixel * sampleBytes);
                            }
                        EXPECT_GE(TIFFWriteTile(tif, tile.data(), tx, ty, 0, plane), 0);
                    }
        } else {
            // Without the tag libtiff's default puts all rows of a plane into one strip.
            if (page.rowsPerStrip) TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.rowsPerStrip);
            // One row of one plane: a 296-byte row of four samples gives 74 bytes when the planes
            // are separate, and the full 296 when interleaved.
            std::vector<uint8_t> line(lineBytes / planes);
            // Plane by plane and top to bottom, since libtiff's compressors need the scanlines of
            // a strip in ascending order.
            for (uint16_t plane = 0; plane < planes; ++plane)
                for (uint32_t y = 0; y < page.height; ++y) {
                    if (page.separatePlanes) {
                        // Gathers one sample from each pixel, turning the interleaved rows of the
                        // Page into a row of a single plane.
                        const size_t sampleBytes = page.bits / 8;
                        for (uint32_t x = 0; x < page.width; ++x)
                            std::memcpy(line.data() + x * sampleBytes, sampleOf(page, x, y, plane), sampleBytes);
                    } else {
                        std::memcpy(line.data(), page.rows.data() + y * lineBytes, lineBytes);
                    }
                    EXPECT_GE(TIFFWriteScanline(tif, line.data(), y, plane), 0);
                }
        }
        // Finishes this page and leaves the handle with a fresh directory, so the next page has to
        // set its tags anew.
        TIFFWriteDirectory(tif);
    }
    // Closing flushes what libtiff and the file still hold back; the bytes are complete only after
    // it.
    TIFFClose(tif);
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    std::remove(path.c_str());
    return bytes;
}

std::vector<uint8_t> makeTiff(const Page& page) {
    return makeTiff(std::vector<Page>{page});
}

// The page is chosen through m_nFrame, counted from 0, which must be set before the decode. On
// failure the reason is left in the picture, where the tests read it with GetLastError.
bool decodeTiff(const std::vector<uint8_t>& bytes, ZuGrim& picture, int page = 0) {
    MemoryStream stream(bytes);
    picture.m_nFrame = page;
    return picture.DecodeStream(stream.Get(), kFormatTiff);
}

// Colour of the pixel at column x of the row counted from the top.
RgbValue shownColour(const ZuGrim& picture, int x, int fromTop) {
    // GetPixelColor counts rows from the bottom, so in a picture 3 high the top row is row 2. The
    // mask keeps the three colour bytes and drops the highest one, so that the result compares
    // equal to a MakeRgbValue colour.
    return picture.GetPixelColor(x, picture.GetHeight() - 1 - fromTop) & 0xFFFFFF;
}

RgbValue tiffGrey(int v) {
    return MakeRgbValue(static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v));
}

// Lays the given triples out in the plane order that Page::colourMap needs; entries without a
// triple stay black. With 256 entries, the blue of the second triple goes to 2 * 256 + 1 = 513.
std::vector<uint16_t> colourMap(int entries, const std::vector<std::array<uint16_t, 3>>& first) {
    std::vector<uint16_t> map(3 * static_cast<size_t>(entries), 0);
    for (size_t i = 0; i < first.size(); ++i)
        for (int c = 0; c < 3; ++c) map[c * entries + i] = first[i][c];
    return map;
}

// ---- A small PNM reader for the twins of the shared pictures

struct TiffPnm {
    int width = 0;
    int height = 0;
    // Above 255 each sample takes two bytes, the high one first.
    int maxValue = 0;
    char kind = 0; // '4' bitmap, '5' grey, '6' colour
    // What follows the header, undecoded, with the top row first.
    std::vector<uint8_t> data;
};

// Reads the header as text and the rest as raw bytes. The result is false when the file does not
// begin with a two-character mark starting with P, which includes a file that cannot be opened.
bool readPnm(const std::string& path, TiffPnm& pnm) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    if (magic.size() != 2 || magic[0] != 'P') return false;
    pnm.kind = magic[1];
    auto number = [&]() {
        in >> std::ws;
        // Comment lines may stand before a number, several in a row, so each is dropped together
        // with the white space after it.
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        int v = 0;
        in >> v;
        return v;
    };
    pnm.width = number();
    pnm.height = number();
    // A bitmap's header has no largest value. Asking for one would read into the pixel data.
    pnm.maxValue = pnm.kind == '4' ? 1 : number();
    // Exactly one white space byte ends the header. Skipping white space in general could swallow
    // first pixels whose bytes happen to be 0x20 or 0x0A.
    in.get();
    pnm.data.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// The twin's colour at (x, row from the top), as 8-bit red, green, blue.
std::array<int, 3> pnmColour(const TiffPnm& pnm, int x, int y) {
    if (pnm.kind == '4') {
        // Bitmap rows are padded to whole bytes: 37 pixels take 5.
        const int rowBytes = (pnm.width + 7) / 8;
        // The leftmost pixel is the highest bit and a set bit is black. Column 10 is in byte 1,
        // shifted down by 7 - 2 = 5.
        const bool black = (pnm.data[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
        return black ? std::array<int, 3>{0, 0, 0} : std::array<int, 3>{255, 255, 255};
    }
    const int channels = pnm.kind == '6' ? 3 : 1;
    const int sampleBytes = pnm.maxValue > 255 ? 2 : 1;
    std::array<int, 3> c{};
    for (int i = 0; i < 3; ++i) {
        // A grey twin yields its one sample three times. In a 16-bit colour twin 10 wide, pixel
        // (3, 2) is number 23 and starts at 23 * 3 * 2 = 138, with its green at 140.
        const size_t at = (size_t(y) * pnm.width + x) * channels * sampleBytes + (channels == 3 ? i : 0) * sampleBytes;
        // The division drops the fraction: 0x8000 gives 127, where rounding would give 128. This
        // is one reason why the comparison with a twin allows a difference of 1.
        c[i] = sampleBytes == 2 ? ((pnm.data[at] << 8) | pnm.data[at + 1]) * 255 / 65535 : pnm.data[at];
    }
    return c;
}

// Lists the names without their folder. They are sorted because readdir promises no order, so
// failures come up in the same sequence on each machine. A folder that cannot be opened gives an
// empty list, which the caller's minimum count catches.
std::vector<std::string> sharedTiffFiles() {
    std::vector<std::string> names;
    const std::string folder = TestDataPath("tiff");
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.ends_with(".tif") || name.ends_with(".tiff")) names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// ---- Reading

TEST(TiffRead, EveryPictureOfTheSharedSetLoadsAsItsTwinOrIsRefused) {
    ASSERT_TEST_DATA(TestDataPath("tiff"));
    const std::vector<std::string> names = sharedTiffFiles();
    // Keeps the test from passing on an empty or half-copied folder.
    ASSERT_GT(names.size(), 20u);
    int loaded = 0;
    int compared = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = TestDataPath("tiff/" + name);
        // Starts out as a BMP picture, so the format check after TakeOverFrom shows that the type
        // came over from the codec.
        ZuGrim picture(kFormatBmp);
        testing::internal::CaptureStderr();
        ZuGrimTIF codec;
        bool ok;
        {
            // The file and the stream end with this block, so the decoded picture is examined
            // after its source is gone.
            const FileStream file = OpenFile(path, "rb");
            ASSERT_TRUE(file);
            ZuGrimFile stream;
            stream.AttachFile(file.Get());
            ok = codec.Decode(stream);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "libtiff printed something";
        // Single files may be refused, but then a reason must be given and no partial picture may
        // be left behind. The count of loaded files at the end keeps refusal from becoming the
        // rule.
        if (!ok) {
            EXPECT_STRNE(codec.GetLastError(), "") << "refused without a reason";
            EXPECT_FALSE(codec.HasPicture());
            continue;
        }
        ++loaded;
        ASSERT_TRUE(picture.TakeOverFrom(codec));
        EXPECT_EQ(picture.m_nFormatType, kFormatTiff);

        const std::string stem = name.substr(0, name.rfind('.'));
        for (const char* extension : {".ppm", ".pgm", ".pbm"}) {
            const std::string twin = TestDataPath("tiff/" + stem + extension);
            // Most names have no twin with a given extension; the final count shows whether the
            // expected ones were found.
            if (!FileExists(twin)) continue;
            TiffPnm pnm;
            ASSERT_TRUE(readPnm(twin, pnm));
            ASSERT_EQ(picture.GetWidth(), pnm.width);
            ASSERT_EQ(picture.GetHeight(), pnm.height);
            // The largest error of the whole picture is kept and checked once, so a bad file gives
            // one failure instead of one for each pixel.
            int worst = 0;
            for (int y = 0; y < pnm.height; ++y)
                for (int x = 0; x < pnm.width; ++x) {
                    const RgbValue got = shownColour(picture, x, y);
                    const std::array<int, 3> want = pnmColour(pnm, x, y);
                    const int have[3] = {int((got >> 16) & 0xFF), int((got >> 8) & 0xFF), int(got & 0xFF)};
                    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(have[c] - want[c]));
                }
            // 16-bit samples are rounded to 8 bits, not cut.
            EXPECT_LE(worst, 1) << "pixels differ from " << twin;
            ++compared;
        }
    }
    EXPECT_GE(loaded, 15);
    // An exact count: a twin added to or taken from the folder has to be matched here.
    EXPECT_EQ(compared, 4);
}

TEST(TiffRead, LoadsTheAskedPageAndRefusesOneBeyondTheLast) {
    std::vector<Page> pages;
    for (uint8_t value : {10, 20, 30}) {
        Page page;
        page.width = 2;
        page.height = 1;
        page.rows = {value, value};
        pages.push_back(page);
    }
    const std::vector<uint8_t> bytes = makeTiff(pages);
    ZuGrim picture(kFormatBmp);
    ASSERT_TRUE(decodeTiff(bytes, picture, 0));
    EXPECT_EQ(shownColour(picture, 0, 0), tiffGrey(10));
    // Jumps over the middle page with the same picture object, so the answer must come from the
    // page asked for and not from the one loaded before.
    ASSERT_TRUE(decodeTiff(bytes, picture, 2));
    EXPECT_EQ(shownColour(picture, 1, 0), tiffGrey(30));
    // Pages count from 0, so 3 is the first number past the three pages.
    EXPECT_FALSE(decodeTiff(bytes, picture, 3));
    EXPECT_STREQ(picture.GetLastError(), "Error: page not present in TIFF file");
    EXPECT_EQ(shownColour(picture, 1, 0), tiffGrey(30)) << "a failed load keeps the old picture";
}

TEST(TiffRead, PalettePagesTakeTheirColourMapIn8Or16BitValues) {
    struct Case {
        const char* name;
        uint16_t bits;
        std::vector<std::array<uint16_t, 3>> map;
        std::vector<uint8_t> rows; // one row, width 2
        // TIFF depths without a matching picture depth are widened: 2-bit and 16-bit indices both
        // end up in 8-bit pictures.
        int pictureBits;
        RgbValue first;
        RgbValue second;
    };
    // In the first case the map stays below 256 and is taken as it is. In the second the large
    // entries make it a 16-bit map, so 32896, which is 128 * 257, becomes 128, and 257 becomes 1.
    // Packed indices start at the high bits: 0x40 holds the 1-bit indices 0 and 1, 0xC0 the 2-bit
    // indices 3 and 0, and 0x05 the 4-bit indices 0 and 5.
    const Case cases[] = {
        {"8-bit values", 8, {{10, 20, 30}, {200, 100, 50}}, {1, 0}, 8, MakeRgbValue(200, 100, 50), MakeRgbValue(10, 20, 30)},
        {"16-bit values", 8, {{65535, 32896, 0}, {0, 0, 257}}, {0, 1}, 8, MakeRgbValue(255, 128, 0), MakeRgbValue(0, 0, 1)},
        {"1-bit page", 1, {{65535, 0, 0}, {0, 0, 65535}}, {0x40}, 1, MakeRgbValue(255, 0, 0), MakeRgbValue(0, 0, 255)},
        {"2-bit indices", 2, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 65535, 0}}, {0xC0}, 8, MakeRgbValue(0, 255, 0), 0},
        {"4-bit page", 4, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {65535, 65535, 0}}, {0x05}, 4, 0,
         MakeRgbValue(255, 255, 0)},
        // 65536 map entries, of which the picture can hold 256; the samples' high bytes index them.
        {"16-bit indices", 16, {{0, 0, 0}, {0, 0, 0}, {65535, 0, 65535}}, {0x02, 0x00, 0x00, 0x00}, 8,
         MakeRgbValue(255, 0, 255), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.width = 2;
        page.height = 1;
        page.bits = c.bits;
        page.photometric = PHOTOMETRIC_PALETTE;
        // The map always has its full 2^bits entries, 65536 at 16 bits, however few the case
        // names.
        page.colourMap = colourMap(1 << c.bits, c.map);
        page.rows = c.rows;
        if (c.bits == 16) {
            // Host-order samples: libtiff writes them as they are in memory.
            const uint16_t samples[2] = {0x0200, 0x0000};
            // Overwrites the four bytes from the table, whose order would depend on the host. The
            // high byte of 0x0200 is 2, so the first pixel takes the third map entry.
            std::memcpy(page.rows.data(), samples, 4);
        }
        ZuGrim picture(kFormatBmp);
        ASSERT_TRUE(decodeTiff(makeTiff(page), picture)) << picture.GetLastError();
        EXPECT_EQ(picture.GetBpp(), c.pictureBits);
        EXPECT_EQ(shownColour(picture, 0, 0), c.first);
        EXPECT_EQ(shownColour(picture, 1, 0), c.second);
    }
}

// With a cover box a page is read from its smallest reduced image that still covers the
// box; the page's own size is kept beside it.
TEST(TiffRead, ACoverBoxTakesTheSmallestReducedImageThatCoversIt) {
    // A subfile type of 0 writes no tag, which makes the page a picture in its own right and not a
    // reduced copy of another.
    auto flat = [](uint32_t w, uint32_t h, uint8_t value, uint32_t subfile) {
        Page p;
        p.width = w;
        p.height = h;
        p.subfileType = subfile;
        p.rows.assign(size_t(w) * h, value);
        return p;
    };
    // The last page, 120 x 100, would cover a box of 90 more tightly than 200 x 150 does. It is
    // not marked as a reduced image, so it must not be chosen.
    const std::vector<uint8_t> bytes = makeTiff({flat(800, 600, 100, 0), flat(400, 300, 120, FILETYPE_REDUCEDIMAGE),
                                                 flat(200, 150, 150, FILETYPE_REDUCEDIMAGE),
                                                 flat(100, 75, 200, FILETYPE_REDUCEDIMAGE), flat(120, 100, 50, 0)});
    // Both sides have to cover the box. For 90, the 100 x 75 image fails on its height and 200 x
    // 150 is taken; for 160, that one fails with 150 and 400 x 300 follows; for 500 only the full
    // page is large enough. A cover of 0 means no box.
    struct Case {
        int cover;
        int width, height;
        int value;
    } cases[] = {{0, 800, 600, 100}, {90, 200, 150, 150}, {160, 400, 300, 120}, {500, 800, 600, 100}};
    for (const Case& c : cases) {
        ZuGrim picture(kFormatTiff);
        picture.m_nCoverWidth = picture.m_nCoverHeight = c.cover;
        ASSERT_TRUE(decodeTiff(bytes, picture)) << c.cover;
        EXPECT_EQ(picture.GetWidth(), c.width) << c.cover;
        EXPECT_EQ(picture.GetHeight(), c.height) << c.cover;
        // Each image has a grey of its own, so the pixel proves which one was read even if the
        // sizes were reported wrongly.
        EXPECT_EQ(shownColour(picture, 3, 4), tiffGrey(c.value)) << c.cover;
        EXPECT_EQ(picture.m_nStoredWidth, 800);
        EXPECT_EQ(picture.m_nStoredHeight, 600);
    }
}

TEST(TiffRead, GreyPagesBecomeRampsOfTheirSamples) {
    struct Case {
        const char* name;
        uint16_t bits;
        uint16_t photometric;
        std::vector<uint8_t> row; // width 4
        int pictureBits;
        std::vector<int> greys;
    };
    // Samples are stretched to 0..255. 0x1B holds the 2-bit samples 0, 1, 2, 3, which become
    // multiples of 85; 0x0F, 0x18 hold the 4-bit samples 0, 15, 1, 8, which become multiples of
    // 17. Min-is-white turns the ramp round.
    const Case cases[] = {
        {"1-bit min-is-white", 1, PHOTOMETRIC_MINISWHITE, {0x50}, 1, {255, 0, 255, 0}},
        {"1-bit min-is-black", 1, PHOTOMETRIC_MINISBLACK, {0x50}, 1, {0, 255, 0, 255}},
        {"2-bit min-is-black", 2, PHOTOMETRIC_MINISBLACK, {0x1B}, 8, {0, 85, 170, 255}},
        {"2-bit min-is-white", 2, PHOTOMETRIC_MINISWHITE, {0x1B}, 8, {255, 170, 85, 0}},
        {"4-bit min-is-black", 4, PHOTOMETRIC_MINISBLACK, {0x0F, 0x18}, 4, {0, 255, 17, 136}},
        {"8-bit min-is-white", 8, PHOTOMETRIC_MINISWHITE, {0, 1, 254, 255}, 8, {255, 254, 1, 0}},
        {"16-bit min-is-black", 16, PHOTOMETRIC_MINISBLACK, {}, 8, {0x12, 0xFF, 0x00, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.width = 4;
        page.height = 3;
        page.bits = c.bits;
        page.photometric = c.photometric;
        std::vector<uint8_t> row = c.row;
        if (c.bits == 16) {
            // The expected greys are the high bytes: 0x1234 gives 0x12 and 0x00FF gives 0. The
            // samples are stored here in host order, so the table's row for this case is empty.
            const uint16_t samples[4] = {0x1234, 0xFFFF, 0x00FF, 0x8000};
            row.resize(8);
            std::memcpy(row.data(), samples, 8);
        }
        // One strip for all rows: the 16-bit page's strip is twice the picture's rows.
        for (int y = 0; y < 3; ++y) page.rows.insert(page.rows.end(), row.begin(), row.end());
        ZuGrim picture(kFormatBmp);
        ASSERT_TRUE(decodeTiff(makeTiff(page), picture)) << picture.GetLastError();
        EXPECT_EQ(picture.GetBpp(), c.pictureBits);
        // Entry 0 must be white for min-is-white. Together with the colours checked below, this
        // shows that the file's bits are kept and the palette carries their meaning.
        if (c.bits == 1) {
            EXPECT_EQ(picture.GetPaletteEntry(0) & 0xFFFFFF, tiffGrey(c.photometric == PHOTOMETRIC_MINISWHITE ? 255 : 0));
        }
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(shownColour(picture, x, y), tiffGrey(c.greys[x])) << x << ", " << y;
    }
}

namespace {

// The upright 3 x 2 picture, and the file rows that show it in a given orientation.
constexpr int kUprightWidth = 3;
// The two sides differ, so a reader that turns the pixels but forgets to swap width and height is
// caught.
constexpr int kUprightHeight = 2;

// Gives 10, 40, 70 in the upper row and 110, 140, 170 in the lower. The six values are distinct,
// so a misplaced pixel shows, and v + 1 and 255 - v still fit a byte.
int uprightValue(int row, int column) {
    return 10 + 100 * row + 30 * column;
}

// Where file pixel (r, c) belongs in the upright picture.
void uprightOf(int orientation, int r, int c, int& row, int& column) {
    const int w = kUprightWidth;
    const int h = kUprightHeight;
    // Orientations 5 to 8 exchange rows and columns, so r runs to 2 and c to 1 there. For 6, file
    // pixel (0, 0) goes to row 0, column 2, and file pixel (2, 1) to row 1, column 0. Orientation
    // 1 takes the default.
    switch (orientation) {
    case 2: row = r; column = w - 1 - c; break;
    case 3: row = h - 1 - r; column = w - 1 - c; break;
    case 4: row = h - 1 - r; column = c; break;
    case 5: row = c; column = r; break;
    case 6: row = c; column = w - 1 - r; break;
    case 7: row = h - 1 - c; column = w - 1 - r; break;
    case 8: row = h - 1 - c; column = r; break;
    default: row = r; column = c; break;
    }
}

// Walks the file's pixels in storage order and gives each the value of its place in the upright
// picture. A correct reader therefore shows the same picture for each orientation.
Page orientedPage(int orientation, int samples) {
    Page page;
    const bool turned = orientation >= 5;
    // The stored sides are exchanged for a quarter turn: such a file is 2 wide and 3 high.
    page.width = turned ? kUprightHeight : kUprightWidth;
    page.height = turned ? kUprightWidth : kUprightHeight;
    page.samples = static_cast<uint16_t>(samples);
    page.photometric = samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    page.orientation = static_cast<uint16_t>(orientation);
    for (uint32_t r = 0; r < page.height; ++r)
        for (uint32_t c = 0; c < page.width; ++c) {
            int row, column;
            uprightOf(orientation, int(r), int(c), row, column);
            const auto v = static_cast<uint8_t>(uprightValue(row, column));
            page.rows.push_back(v);
            // The three channels differ, for instance 10, 11 and 245, so exchanged channels are
            // noticed too.
            if (samples == 3) {
                page.rows.push_back(static_cast<uint8_t>(v + 1));
                page.rows.push_back(static_cast<uint8_t>(255 - v));
            }
        }
    return page;
}

} // namespace

TEST(TiffRead, EveryOrientationLoadsUprightByStripsAndByRgba) {
    struct Path {
        const char* name;
        int samples;
        uint32_t tile;
    };
    // The three rows are meant to reach different ways of reading a page. The single 16 x 16 tile
    // is far larger than the picture, so turning it must use the picture's sides and not the
    // tile's.
    const Path paths[] = {{"grey strips", 1, 0}, {"RGB strips", 3, 0}, {"RGB tiles through RGBA", 3, 16}};
    for (const Path& path : paths)
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << path.name << ", orientation " << orientation);
            Page page = orientedPage(orientation, path.samples);
            page.tile = path.tile;
            // libtiff 4.5 misreads uncompressed tiles when it cannot map the file.
            if (page.tile) page.compression = COMPRESSION_LZW;
            ZuGrim picture(kFormatBmp);
            ASSERT_TRUE(decodeTiff(makeTiff(page), picture)) << picture.GetLastError();
            // Holds for orientations 5 to 8 as well, although their files are 2 wide.
            ASSERT_EQ(picture.GetWidth(), kUprightWidth);
            ASSERT_EQ(picture.GetHeight(), kUprightHeight);
            for (int row = 0; row < kUprightHeight; ++row)
                for (int column = 0; column < kUprightWidth; ++column) {
                    const int v = uprightValue(row, column);
                    const RgbValue want = path.samples == 3 ? MakeRgbValue(uint8_t(v), uint8_t(v + 1), uint8_t(255 - v)) : tiffGrey(v);
                    EXPECT_EQ(shownColour(picture, column, row), want) << "row " << row << ", column " << column;
                }
        }
}

// A page that must be turned a quarter needs a turned copy as large as itself: when that
// copy cannot be had the read fails with the reason, rather than giving the page unturned.
TEST(TiffRead, AQuarterTurnWithoutMemoryFailsTheReadWithItsReason) {
    struct Case {
        int orientation;
        bool read;
    };
    // Orientation 3 is a half turn, which keeps the sides and must succeed without a second large
    // allocation; 5 to 8 need the turned copy.
    const Case cases[] = {{1, true}, {3, true}, {5, false}, {6, false}, {7, false}, {8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation);
        Page page;
        page.width = 300;
        page.height = 200;
        page.samples = 3;
        page.photometric = PHOTOMETRIC_RGB;
        // Strips of one row take 900 bytes, far below the limit, so a buffer for a strip does not
        // use up the one large allocation that is granted.
        page.rowsPerStrip = 1;
        page.orientation = static_cast<uint16_t>(c.orientation);
        page.rows.assign(size_t(page.width) * page.height * 3, 90);
        // The file is made before the allocation limit begins, because makeTiff itself needs
        // blocks of this size.
        const MemoryStream stream(makeTiff(page));
        ZuGrim picture(kFormatBmp);
        bool read = false;
        {
            // The page itself is granted; any picture of its size after it is not.
            const FailingAllocations fail(150000, 1);
            read = picture.DecodeStream(stream.Get(), kFormatTiff);
        }
        EXPECT_EQ(read, c.read);
        if (c.read) continue;
        EXPECT_FALSE(picture.HasPicture());
        EXPECT_STREQ(picture.GetLastError(), "can't allocate memory");
    }
}

TEST(TiffRead, GreyWithAlphaLoadsAsItsGreys) {
    Page page;
    page.width = 3;
    page.height = 1;
    page.samples = 2;
    page.extraSample = EXTRASAMPLE_UNASSALPHA;
    // Pairs of grey and alpha. The pixels are opaque, so the greys must come back exactly,
    // although the picture becomes a 24-bit one.
    page.rows = {0, 255, 128, 255, 250, 255};
    ZuGrim picture(kFormatBmp);
    ASSERT_TRUE(decodeTiff(makeTiff(page), picture)) << picture.GetLastError();
    EXPECT_EQ(picture.GetBpp(), 24);
    EXPECT_EQ(shownColour(picture, 0, 0), tiffGrey(0));
    EXPECT_EQ(shownColour(picture, 1, 0), tiffGrey(128));
    EXPECT_EQ(shownColour(picture, 2, 0), tiffGrey(250));
}

// Within tolerance of each channel of want.
void expectNear(RgbValue got, std::array<int, 3> want, int tolerance, const char* what) {
    // Red is in bits 16 to 23, green in 8 to 15 and blue in the lowest eight.
    const int have[3] = {int((got >> 16) & 0xFF), int((got >> 8) & 0xFF), int(got & 0xFF)};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(have[c], want[c], tolerance) << what << " channel " << c;
}

// Packs numbers into 16-bit samples in the host's byte order, the order Page::rows asks for.
// Negative numbers wrap to their two's complement form, so signed samples can pass through as
// well: -32768 becomes 0x8000.
std::vector<uint8_t> hostWords(const std::vector<int>& values) {
    std::vector<uint8_t> bytes(values.size() * 2);
    for (size_t i = 0; i < values.size(); ++i) {
        const auto v = static_cast<uint16_t>(values[i]);
        std::memcpy(bytes.data() + 2 * i, &v, 2);
    }
    return bytes;
}

TEST(TiffRead, PartlyTransparentColourIsTakenOffItsAlpha) {
    // Associated alpha stores colour premultiplied; unassociated alpha stores it plain and
    // libtiff premultiplies it on the way. Either way the picture shows the colour itself.
    struct Case {
        const char* name;
        uint16_t extra;
        std::vector<uint8_t> rows;
        std::array<int, 3> first;
        std::array<int, 3> second;
    } cases[] = {{"associated",
                  EXTRASAMPLE_ASSOCALPHA,
                  {100, 50, 25, 128, 10, 20, 30, 255},
                  {199, 100, 50},
                  {10, 20, 30}},
                 {"unassociated",
                  EXTRASAMPLE_UNASSALPHA,
                  {200, 100, 50, 128, 10, 20, 30, 255},
                  {200, 100, 50},
                  {10, 20, 30}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.width = 2;
        page.height = 1;
        page.samples = 4;
        page.photometric = PHOTOMETRIC_RGB;
        page.extraSample = c.extra;
        page.rows = c.rows;
        ZuGrim picture(kFormatBmp);
        ASSERT_TRUE(decodeTiff(makeTiff(page), picture)) << picture.GetLastError();
        EXPECT_EQ(picture.GetBpp(), 24);
        // Taking 100, 50, 25 off alpha 128 gives 100 * 255 / 128 = 199.2, then 99.6 and 49.8.
        // Rounding can cost one step here, while the opaque pixel has nothing to undo and must
        // match exactly.
        expectNear(shownColour(picture, 0, 0), c.first, 1, "half transparent");
        expectNear(shownColour(picture, 1, 0), c.second, 0, "opaque");
    }
}

// 16-bit samples keep a nearly transparent pixel's colour: it is taken off its alpha before
// the samples are brought down to 8 bits.
TEST(TiffRead, NearlyTransparent16BitColourKeepsItsColour) {
    const std::array<int, 3> colour = {200, 101, 54};
    // The first three are 1, 2 and 3 in 8-bit terms, where hardly any colour would survive. Alpha
    // 0 is left out because no colour can be recovered from it.
    const int alphas[] = {257, 2 * 257, 3 * 257, 30000, 65535};
    for (const uint16_t extra : {uint16_t(EXTRASAMPLE_ASSOCALPHA), uint16_t(EXTRASAMPLE_UNASSALPHA)}) {
        SCOPED_TRACE(extra == EXTRASAMPLE_ASSOCALPHA ? "associated" : "unassociated");
        std::vector<int> samples;
        for (const int alpha : alphas)
            for (int c = 0; c < 4; ++c) {
                const double full = c == 3 ? alpha : colour[size_t(c)] * 257.0;
                const bool premultiplied = extra == EXTRASAMPLE_ASSOCALPHA && c < 3;
                // At alpha 257 the channel 200 is stored as 51400 * 257 / 65535, rounded to 202.
                // Dividing by alpha at 16 bits gives 51510, which is 200 again; brought down to 8
                // bits first, 202 would become 1 and come back as 255.
                samples.push_back(int(std::lround(premultiplied ? full * alpha / 65535 : full)));
            }
        Page page;
        page.width = uint32_t(std::size(alphas));
        page.height = 1;
        page.samples = 4;
        page.bits = 16;
        page.photometric = PHOTOMETRIC_RGB;
        page.extraSample = extra;
        page.rows = hostWords(samples);
        ZuGrim picture(kFormatBmp);
        ASSERT_TRUE(decodeTiff(makeTiff(page), picture)) << picture.GetLastError();
        for (size_t x = 0; x < std::size(alphas); ++x)
            expectNear(shownColour(picture, int(x), 0), colour, 1,
                       ("alpha " + std::to_string(alphas[x])).c_str());
    }
}

// The same in every layout of the samples: strips or tiles, interleaved or in planes of
// their own. The picture spans several strips and tiles, the last ones cut by its edges.
TEST(TiffRead, SixteenBitColourComesOffItsAlphaInEveryLayout) {
    // With 16 x 16 tiles this makes 3 columns and 2 rows of tiles, the last of each holding 5
    // pixels. With 4 rows to a strip it makes 6 strips, the last with a single row.
    constexpr uint32_t kWidth = 37;
    constexpr uint32_t kHeight = 21;
    const int alphas[] = {257, 2 * 257, 3 * 257, 1000, 30000, 65535};
    // The colour depends on both x and y, with different steps for each channel, so exchanged
    // planes and shifted tiles or strips change the result.
    const auto colourAt = [](uint32_t x, uint32_t y) {
        return std::array<int, 3>{int(x * 7 % 256), int((y * 11 + 40) % 256), int((x + y) * 5 % 256)};
    };
    const auto alphaAt = [&alphas](uint32_t x, uint32_t y) {
        // Alpha changes from each pixel to the next, so a colour divided by its neighbour's alpha
        // would be far off.
        return alphas[(x + 2 * y) % std::size(alphas)];
    };
    struct Layout {
        const char* name;
        bool separatePlanes;
        uint32_t tile;
        uint16_t compression;
    } layouts[] = {
        {"interleaved strips", false, 0, COMPRESSION_NONE},
        {"planar strips", true, 0, COMPRESSION_NONE},
        {"planar LZW strips", true, 0, COMPRESSION_LZW},
        {"interleaved tiles", false, 16, COMPRESSION_LZW},
        {"planar tiles", true, 16, COMPRESSION_LZW},
        {"planar deflate tiles", true, 16, COMPRESSION_ADOBE_DEFLATE},
    };
    for (const uint16_t extra : {uint16_t(EXTRASAMPLE_ASSOCALPHA), uint16_t(EXTRASAMPLE_UNASSALPHA)})
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(testing::Message() << layout.name << ", "
                                            << (extra == EXTRASAMPLE_ASSOCALPHA ? "associated" : "unassociated"));
            std::vector<int> samples;
            for (uint32_t y = 0; y < kHeight; ++y)
                for (uint32_t x = 0; x < kWidth; ++x) {
                    const int alpha = alphaAt(x, y);
                    for (const int c : colourAt(x, y)) {
                        const double full = c * 257.0;
                        // Only the associated form is multiplied by alpha before storing. Both
                        // forms must come back as the same colour.
                        samples.push_back(int(std::lround(
                            extra == EXTRASAMPLE_ASSOCALPHA ? full * alpha / 65535 : full)));
                    }
                    samples.push_back(alpha);
                }
            Page page;
            page.width = kWidth;
            page.height = kHeight;
            page.samples = 4;
            page.bits = 16;
            page.photometric = PHOTOMETRIC_RGB;
            page.extraSample = extra;
            page.separatePlanes = layout.separatePlanes;
            page.tile = layout.tile;
            // A tiled page has no strips, so the tag is left out there.
            page.rowsPerStrip = layout.tile ? 0 : 4;
            page.compression = layout.compression;
            page.rows = hostWords(samples);
            ZuGrim picture(kFormatBmp);
            ASSERT_TRUE(decodeTiff(makeTiff(page), picture)) << picture.GetLastError();
            ASSERT_EQ(picture.GetWidth(), int(kWidth));
            ASSERT_EQ(picture.GetHeight(), int(kHeight));
            int worst = 0;
            for (uint32_t y = 0; y < kHeight; ++y)
                for (uint32_t x = 0; x < kWidth; ++x) {
                    const RgbValue got = shownColour(picture, int(x), int(y));
                    const int have[3] = {int((got >> 16) & 0xFF), int((got >> 8) & 0xFF), int(got & 0xFF)};
                    const std::array<int, 3> want = colourAt(x, y);
                    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(have[c] - want[size_t(c)]));
                }
            EXPECT_LE(worst, 1) << "largest channel error";
        }
}

TEST(TiffRead, CieLabComesOutInSrgbWithTheD50White) {
    // The L*a*b* values of the sRGB colours beside them, taken to D50 by the Bradford
    // transform and stored as TIFF's 8-bit L* (0..255 for 0..100) and signed a*, b*.
    struct Case {
        // Lightness is the stored byte: 137 stands for 137 * 100 / 255 = 53.7. The values are
        // whole steps of a rounded scale, so the coloured cases and the mid grey get a tolerance
        // of 2.
        int lightness, a, b;
        std::array<int, 3> rgb;
        int tolerance;
    } cases[] = {{255, 0, 0, {255, 255, 255}, 1},
                 {0, 0, 0, {0, 0, 0}, 1},
                 {137, 0, 0, {128, 128, 128}, 2},
                 {138, 38, 46, {200, 100, 50}, 2},
                 {148, -47, 26, {30, 160, 90}, 2}};
    // Both depths are made from the same table and must give the same colours.
    for (const uint16_t bits : {uint16_t(8), uint16_t(16)}) {
        SCOPED_TRACE(bits);
        Page page;
        page.width = static_cast<uint32_t>(std::size(cases));
        page.height = 1;
        page.samples = 3;
        page.bits = bits;
        page.photometric = PHOTOMETRIC_CIELAB;
        std::vector<int> words;
        for (const Case& c : cases) {
            if (bits == 8) {
                // Negative a* and b* wrap into the byte, so -47 is stored as 209, the pattern of a
                // signed 8-bit sample.
                page.rows.insert(page.rows.end(),
                                 {static_cast<uint8_t>(c.lightness), static_cast<uint8_t>(c.a),
                                  static_cast<uint8_t>(c.b)});
            } else {
                // Lightness is unsigned and spans the whole range, so 255 * 257 reaches 65535. The
                // signed a* and b* are counted in 256ths: -47 becomes -12032.
                words.insert(words.end(), {c.lightness * 257, c.a * 256, c.b * 256});
            }
        }
        if (bits == 16) page.rows = hostWords(words);
        ZuGrim picture(kFormatBmp);
        ASSERT_TRUE(decodeTiff(makeTiff(page), picture)) << picture.GetLastError();
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(i);
            expectNear(shownColour(picture, static_cast<int>(i), 0), cases[i].rgb,
                       cases[i].tolerance, "Lab");
        }
    }
}

// A JPEG-compressed YCbCr page of 16 x 16 pixels in 8 x 8 blocks of one colour, its
// samples made with the luma coefficients given (none: no tag, BT.601's) and written raw, in
// blocks of across x down luma samples and their Cb and Cr, by strips or tiles.
struct YCbCrPage {
    // How many luma columns and rows share one Cb and Cr pair.
    uint16_t across, down;
    uint32_t tile; // 0: strips
    // Used for making the samples whether or not the page states them in a tag.
    std::array<float, 3> luma;
    bool lumaTag;
};

// Holds for coordinates below 16, which select one of the four 8 x 8 quarters: (9, 3) gives 0 * 2
// + 1, the second colour.
std::array<int, 3> ycbcrBlockColour(uint32_t x, uint32_t y) {
    static const std::array<int, 3> colours[4] = {
        {220, 40, 30}, {30, 200, 60}, {40, 50, 210}, {250, 220, 100}};
    return colours[(y / 8) * 2 + x / 8];
}

// Builds the page apart from makeTiff because subsampled samples have no plain interleaved rows.
// Blocks are packed by hand and handed over as whole strips or tiles.
std::vector<uint8_t> makeJpegYCbCrTiff(const YCbCrPage& p) {
    constexpr uint32_t kSide = 16;
    const std::string path = tempTiffPath();
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // libtiff's JPEG colour mode stays at its default, raw, in which it compresses the YCbCr
    // samples as given and does not convert them from RGB.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, p.across, p.down);
    // Full range samples: luma from 0 to 255 and chroma with its zero at 128, which agrees with
    // the 128 added in component.
    float reference[6] = {0, 255, 128, 255, 128, 255};
    TIFFSetField(tif, TIFFTAG_REFERENCEBLACKWHITE, reference);
    float luma[3] = {p.luma[0], p.luma[1], p.luma[2]};
    // Without the tag a reader has to fall back on the BT.601 coefficients, and one of the pages
    // checks that.
    if (p.lumaTag) TIFFSetField(tif, TIFFTAG_YCBCRCOEFFICIENTS, luma);
    // The highest quality keeps JPEG's own loss within the small tolerance of the test.
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 100);
    // libtiff's JPEG strips hold whole rows of the largest JPEG blocks.
    const uint32_t chunkWidth = p.tile ? p.tile : kSide, chunkHeight = p.tile ? p.tile : 8u * p.down;
    if (p.tile) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, p.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, p.tile);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, chunkHeight);
    }
    // k selects Y, Cb or Cr. With BT.601's coefficients the colour 220, 40, 30 gives Y = 92.68, Cb
    // = (30 - 92.68) / 1.772 + 128 = 92.6 and Cr = (220 - 92.68) / 1.402 + 128 = 218.8, stored as
    // 93, 93 and 219.
    auto component = [&](uint32_t x, uint32_t y, int k) {
        const std::array<int, 3> c = ycbcrBlockColour(x, y);
        const double value = luma[0] * c[0] + luma[1] * c[1] + luma[2] * c[2];
        const double v = k == 0   ? value
                         : k == 1 ? (c[2] - value) / (2 - 2 * luma[2]) + 128
                                  : (c[0] - value) / (2 - 2 * luma[0]) + 128;
        return uint8_t(std::clamp(std::lround(v), 0L, 255L));
    };
    for (uint32_t top = 0; top < kSide; top += chunkHeight)
        for (uint32_t left = 0; left < kSide; left += chunkWidth) {
            std::vector<uint8_t> chunk;
            // The packed order is the block's luma samples row by row, then one Cb and one Cr. At
            // 2 x 2 a block is 6 bytes for 4 pixels, so a 16 x 16 chunk has 64 blocks and 384
            // bytes.
            for (uint32_t by = top; by < top + chunkHeight; by += p.down)
                for (uint32_t bx = left; bx < left + chunkWidth; bx += p.across) {
                    for (uint32_t j = 0; j < p.down; ++j)
                        for (uint32_t i = 0; i < p.across; ++i) chunk.push_back(component(bx + i, by + j, 0));
                    // A block never spans two colours, so its first pixel's chroma is the block's.
                    chunk.push_back(component(bx, by, 1));
                    chunk.push_back(component(bx, by, 2));
                }
            // The write calls return the number of bytes they took, or -1, so comparing with n
            // catches both an error and a short write.
            const tmsize_t n = tmsize_t(chunk.size());
            if (p.tile)
                EXPECT_EQ(TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, left, top, 0, 0), chunk.data(), n), n);
            else
                EXPECT_EQ(TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, top, 0), chunk.data(), n), n);
        }
    TIFFWriteDirectory(tif);
    TIFFClose(tif);
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    std::remove(path.c_str());
    return bytes;
}

// YCbCr made with BT.709's luma coefficients (as HD video frames are) comes back as the
// colours it was made from: the page's coefficients are used, not JPEG's own BT.601 ones,
// in every subsampling, by strips and by tiles. Pages with BT.601's, tagged or not, too.
TEST(TiffRead, JpegYCbCrIsTurnedWithThePagesOwnCoefficients) {
    // Using the wrong set is plainly visible: for the colour 30, 200, 60 made with BT.709, turning
    // it back with BT.601 gives a red of about 44 instead of 30, well beyond the tolerance of 3.
    const std::array<float, 3> bt709 = {0.2126f, 0.7152f, 0.0722f};
    const std::array<float, 3> bt601 = {0.299f, 0.587f, 0.114f};
    const YCbCrPage pages[] = {{1, 1, 0, bt709, true}, {2, 2, 0, bt709, true}, {2, 1, 16, bt709, true},
                               {4, 2, 0, bt709, true}, {2, 2, 0, bt601, false}, {1, 1, 16, bt601, true}};
    for (const YCbCrPage& p : pages) {
        SCOPED_TRACE(testing::Message() << p.across << "x" << p.down << (p.tile ? " tiles" : " strips")
                                        << ", luma red " << p.luma[0]);
        ZuGrim picture(kFormatBmp);
        ASSERT_TRUE(decodeTiff(makeJpegYCbCrTiff(p), picture)) << picture.GetLastError();
        ASSERT_EQ(picture.GetWidth(), 16);
        // The blocks' inner pixels: libjpeg's own upsampling blends chroma at their edges.
        int worst = 0;
        // Reads columns and rows 2 to 5 and 10 to 13, which leaves two pixels free at each side of
        // a colour block.
        for (int y = 2; y < 16; y += 8)
            for (int x = 2; x < 16; x += 8)
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) {
                        const RgbValue got = shownColour(picture, x + i, y + j);
                        const std::array<int, 3> want = ycbcrBlockColour(uint32_t(x + i), uint32_t(y + j));
                        const int have[3] = {int((got >> 16) & 0xFF), int((got >> 8) & 0xFF), int(got & 0xFF)};
                        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(have[c] - want[size_t(c)]));
                    }
        EXPECT_LE(worst, 3) << "largest channel error";
    }
}

TEST(TiffRead, SignedSamplesSpanBlackToWhite) {
    // The pages are derived from one another by copying, so the signed sample format set here
    // carries over to the other three. Each copy resets just the fields that differ.
    Page grey16;
    grey16.width = 3;
    grey16.height = 1;
    grey16.bits = 16;
    grey16.sampleFormat = SAMPLEFORMAT_INT;
    grey16.rows = hostWords({-32768, 0, 32767});
    Page grey8 = grey16;
    grey8.bits = 8;
    // The bytes are -128, 0 and 127, the 8-bit counterparts of the samples above, so both pages
    // must show 0, 128 and 255.
    grey8.rows = {0x80, 0x00, 0x7F};
    Page rgb8 = grey8;
    rgb8.width = 1;
    rgb8.samples = 3;
    rgb8.photometric = PHOTOMETRIC_RGB;
    rgb8.rows = {0x7F, 0x80, 0x00};
    Page rgb16 = rgb8;
    rgb16.bits = 16;
    rgb16.rows = hostWords({32767, -32768, 0});

    for (const Page* page : {&grey16, &grey8}) {
        SCOPED_TRACE(page->bits);
        ZuGrim picture(kFormatBmp);
        ASSERT_TRUE(decodeTiff(makeTiff(*page), picture)) << picture.GetLastError();
        EXPECT_EQ(shownColour(picture, 0, 0), tiffGrey(0));
        EXPECT_EQ(shownColour(picture, 1, 0), tiffGrey(128));
        EXPECT_EQ(shownColour(picture, 2, 0), tiffGrey(255));
    }
    for (const Page* page : {&rgb8, &rgb16}) {
        SCOPED_TRACE(page->bits);
        ZuGrim picture(kFormatBmp);
        ASSERT_TRUE(decodeTiff(makeTiff(*page), picture)) << picture.GetLastError();
        EXPECT_EQ(shownColour(picture, 0, 0), MakeRgbValue(255, 0, 128));
    }
}

TEST(TiffRead, ARefusalKeepsLibtiffsReasonBesideOurText) {
    Page page;
    page.width = 2;
    page.height = 1;
    page.bits = 12;
    // Two 12-bit samples fill exactly these 3 bytes.
    page.rows = {0xFF, 0xF0, 0x00};
    ZuGrim picture(kFormatBmp);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(decodeTiff(makeTiff(page), picture));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::string error = picture.GetLastError();
    // Finding the text at position 0 makes this a test for how the message begins; libtiff's own
    // words follow in the brackets.
    EXPECT_EQ(error.rfind("Corrupted TIFF file! (", 0), 0u) << error;
    EXPECT_NE(error.find("12-bit"), std::string::npos) << error;
    EXPECT_EQ(error.back(), ')');

    // The directory lies behind the rows: with part of them gone, libtiff finds no
    // directory where the header points, and says so.
    Page plain;
    plain.width = 64;
    plain.height = 64;
    plain.rows.assign(64 * 64, 7);
    std::vector<uint8_t> bytes = makeTiff(plain);
    // Makes sure that the bytes cut out below lie among the pixel rows.
    ASSERT_GT(bytes.size(), 4096u);
    // Everything behind the gap moves forward by 1000 bytes, while the header keeps the old offset
    // of the directory.
    bytes.erase(bytes.begin() + 2000, bytes.begin() + 3000);
    ZuGrim cut(kFormatBmp);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(decodeTiff(bytes, cut));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::string why = cut.GetLastError();
    EXPECT_EQ(why.rfind("Error encountered while opening TIFF file (", 0), 0u) << why;
}

TEST(TiffRead, OffsetsCountFromWhereTheStreamStands) {
    Page page;
    page.width = 2;
    page.height = 2;
    page.rows = {1, 2, 3, 4};
    // The filler cannot pass for a TIFF header, so a reader that goes back to the start of the
    // stream fails at once.
    std::vector<uint8_t> bytes(100, 0xAB);
    const std::vector<uint8_t> tiff = makeTiff(page);
    bytes.insert(bytes.end(), tiff.begin(), tiff.end());
    MemoryStream stream(bytes);
    // TIFF offsets count from the header, here at byte 100. The reader has to add that position to
    // each seek, for the directory as well as for the pixels.
    ASSERT_EQ(std::fseek(stream.Get(), 100, SEEK_SET), 0);
    ZuGrim picture(kFormatBmp);
    ASSERT_TRUE(picture.DecodeStream(stream.Get(), kFormatTiff)) << picture.GetLastError();
    EXPECT_EQ(shownColour(picture, 1, 1), tiffGrey(4));
}

TEST(TiffRead, ResolutionIsInDotsPerInchWhateverTheUnit) {
    struct Case {
        float x;
        float y;
        uint16_t unit;
        int xDpi;
        int yDpi;
    };
    // Per centimetre values are multiplied by 2.54, so 100 and 50 become 254 and 127. Without a
    // unit the numbers count as dots per inch. Fractions are dropped: 72.9 gives 72.
    const Case cases[] = {
        {300, 150, RESUNIT_INCH, 300, 150},
        {100, 50, RESUNIT_CENTIMETER, 254, 127},
        {72.9f, 72.9f, RESUNIT_NONE, 72, 72},
        {0, 0, 0, 0, 0}, // no resolution at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " per unit " << c.unit);
        Page page;
        page.width = 1;
        page.height = 1;
        page.rows = {7};
        page.xResolution = c.x;
        page.yResolution = c.y;
        page.resolutionUnit = c.unit;
        ZuGrim picture(kFormatBmp);
        ASSERT_TRUE(decodeTiff(makeTiff(page), picture)) << picture.GetLastError();
        EXPECT_EQ(picture.m_nXDpi, c.xDpi);
        EXPECT_EQ(picture.m_nYDpi, c.yDpi);
    }
}

TEST(TiffRead, RowsPerStripBeyondTheHeightMeansOneStrip) {
    Page page;
    page.width = 2;
    page.height = 3;
    page.rowsPerStrip = 1000;
    page.rows = {1, 2, 3, 4, 5, 6};
    ZuGrim picture(kFormatBmp);
    ASSERT_TRUE(decodeTiff(makeTiff(page), picture)) << picture.GetLastError();
    // The last pixel of the last row, which is right only if the strip was read to the picture's
    // real end.
    EXPECT_EQ(shownColour(picture, 1, 2), tiffGrey(6));
}

TEST(TiffRead, HostileHeadersAreRefusedWithAReason) {
    Page page;
    page.width = 4;
    page.height = 4;
    page.rows.assign(16, 9);
    const std::vector<uint8_t> good = makeTiff(page);

    // A copy of the page whose ImageWidth and ImageLength claim a huge picture.
    std::vector<uint8_t> huge = good;
    {
        // The patch below reads the header's numbers low byte first, so it depends on a
        // little-endian file.
        ASSERT_EQ(huge[0], 'I'); // libtiff writes the host's order here
        // Bytes 4 to 7 of the header hold the offset of the directory, which starts with a
        // two-byte count followed by entries of 12 bytes each.
        const uint32_t ifd = huge[4] | (huge[5] << 8) | (huge[6] << 16) | (uint32_t(huge[7]) << 24);
        const int count = huge[ifd] | (huge[ifd + 1] << 8);
        for (int i = 0; i < count; ++i) {
            uint8_t* entry = &huge[ifd + 2 + 12 * i];
            const int tag = entry[0] | (entry[1] << 8);
            if (tag != TIFFTAG_IMAGEWIDTH && tag != TIFFTAG_IMAGELENGTH) continue;
            // An entry is a two-byte tag, a two-byte type, a four-byte count and the value from
            // byte 8 on. The type is set to LONG because 100000 does not fit a SHORT, which ends
            // at 65535. The count is left as it was.
            entry[2] = TIFF_LONG;
            entry[3] = 0;
            const uint32_t value = 100000;
            std::memcpy(entry + 8, &value, 4);
        }
    }
    // Keeps the 8-byte header and 4 bytes more, so the header points at a directory that is no
    // longer there.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 12);
    // The byte order mark is valid, but 43 stands where a classic TIFF has 42. It does not pass as
    // a BigTIFF either, whose next two bytes would be 0 and 8.
    const std::vector<uint8_t> notTiff = {'M', 'M', 0, 43, 0, 0, 0, 8};
    const std::vector<uint8_t> empty;

    struct Case {
        const char* name;
        // A reference, so the vectors above must outlive the table.
        const std::vector<uint8_t>& bytes;
    };
    const Case cases[] = {{"huge", huge}, {"truncated", truncated}, {"not a TIFF", notTiff}, {"empty", empty}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZuGrim picture(kFormatBmp);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(decodeTiff(c.bytes, picture));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_STRNE(picture.GetLastError(), "");
        EXPECT_FALSE(picture.HasPicture());
    }
}

TEST(TiffRead, DetectionFindsATiffAfterTheOtherReaders) {
    Page page;
    page.width = 1;
    page.height = 1;
    page.rows = {77};
    const std::vector<uint8_t> bytes = makeTiff(page);
    ScratchDir dir;
    // Both the name and the format passed to Load say BMP. The content alone can lead to the TIFF
    // reader.
    const std::string path = dir.File("picture.bmp");
    WriteFileBytes(path, bytes);
    ZuGrim picture(kFormatBmp);
    ASSERT_TRUE(picture.Load(Utf8ToUtf16(path), kFormatBmp));
    EXPECT_EQ(picture.m_nFormatType, kFormatTiff);
    EXPECT_EQ(shownColour(picture, 0, 0), tiffGrey(77));
}

// ---- Writing

namespace {

struct Written {
    std::vector<uint8_t> bytes;
    // The tag fields start at 0 because TIFFGetField leaves its target untouched when it has
    // nothing to report, and 0 matches none of the expected values.
    uint16_t compression = 0;
    uint16_t photometric = 0;
    uint16_t samples = 0;
    uint16_t bits = 0;
    uint32_t rowsPerStrip = 0;
};

// Saves the picture and lets libtiff report the tags, so a mistake shared by the codec's writer
// and reader cannot hide. The bytes are returned as well for decoding them again.
Written encode(ZuGrim& picture) {
    Written written;
    ScratchDir dir;
    const std::string path = dir.File("out.tif");
    EXPECT_TRUE(picture.Save(Utf8ToUtf16(path), kFormatTiff)) << picture.GetLastError();
    written.bytes = ReadFileBytes(path);
    if (TIFF* tif = TIFFOpen(path.c_str(), "r")) {
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &written.compression);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &written.photometric);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &written.samples);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &written.bits);
        TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &written.rowsPerStrip);
        TIFFClose(tif);
    } else {
        ADD_FAILURE() << "libtiff cannot read what was written";
    }
    return written;
}

// Fills the raw rows, padding included, with bytes that wrap at 256: byte 40 of row 2 is 280 + 26
// = 306, stored as 50. What they mean depends on the depth, so in palette pictures they are packed
// indices.
void fillPattern(ZuGrim& picture) {
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.m_nRowBytes; ++x)
            picture.m_pBits[y * picture.m_nRowBytes + x] = static_cast<uint8_t>(x * 7 + y * 13);
}

} // namespace

TEST(TiffWrite, ChoosesCompressionAndPhotometricByDepthAndReadsBack) {
    struct Case {
        const char* name;
        int bpp;
        bool greyPalette;
        uint16_t compression;
        uint16_t photometric;
        uint32_t rowsPerStrip;
    };
    // Depth decides the compression and the palette decides the photometric: a grey ramp becomes
    // min-is-black, a 1-bit palette with white first min-is-white, and other palettes are stored
    // as colour maps. JPEG strips have 8 rows because JPEG works in blocks of 8.
    const Case cases[] = {
        {"1 bit", 1, true, COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISBLACK, 1},
        {"1 bit, white first", 1, false, COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 1},
        {"4-bit grey", 4, true, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 1},
        {"4-bit colours", 4, false, COMPRESSION_NONE, PHOTOMETRIC_PALETTE, 1},
        {"8-bit grey", 8, true, COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, 1},
        {"8-bit colours", 8, false, COMPRESSION_PACKBITS, PHOTOMETRIC_PALETTE, 1},
        {"24 bits", 24, false, COMPRESSION_JPEG, PHOTOMETRIC_RGB, 8},
        {"32 bits", 32, false, COMPRESSION_JPEG, PHOTOMETRIC_RGB, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZuGrim picture(37, 21, c.bpp, kFormatBmp);
        if (c.bpp <= 8) {
            // The ramp serves the grey cases as it is and is overwritten for the others, so the
            // palette must be set in this order.
            picture.SetGreyRamp();
            if (c.bpp == 1 && !c.greyPalette) {
                picture.SetPaletteRGB(0, 255, 255, 255);
                picture.SetPaletteRGB(1, 0, 0, 0);
            } else if (!c.greyPalette) {
                for (uint32_t i = 0; i < picture.m_head.biClrUsed; ++i)
                    picture.SetPaletteRGB(static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3), 40);
            }
        }
        fillPattern(picture);
        // The products stay below 256, at most 216 and 240, so the gradient has no jumps that JPEG
        // would blur. It replaces the pattern filled in just before.
        if (c.bpp >= 24) {
            // JPEG keeps smooth pictures close; make one.
            for (int y = 0; y < 21; ++y)
                for (int x = 0; x < 37; ++x)
                    PaintPixel(picture, x, y, MakeRgbValue(uint8_t(x * 6), uint8_t(y * 12), uint8_t(128)));
        }
        const Written written = encode(picture);
        ASSERT_GE(written.bytes.size(), 4u);
        // The file is expected in big-endian order on each host: MM, then 42 with its high byte
        // first.
        EXPECT_EQ(written.bytes[0], 'M');
        EXPECT_EQ(written.bytes[1], 'M');
        EXPECT_EQ(written.bytes[2], 0);
        EXPECT_EQ(written.bytes[3], 42);
        EXPECT_EQ(written.compression, c.compression);
        EXPECT_EQ(written.photometric, c.photometric);
        EXPECT_EQ(written.rowsPerStrip, c.rowsPerStrip);
        // A 32-bit picture is written with three samples too, so its fourth byte does not reach
        // the file.
        EXPECT_EQ(written.samples, c.bpp >= 24 ? 3 : 1);
        EXPECT_EQ(written.bits, c.bpp >= 24 ? 8 : c.bpp);

        ZuGrim back(kFormatBmp);
        ASSERT_TRUE(decodeTiff(written.bytes, back)) << back.GetLastError();
        ASSERT_EQ(back.GetWidth(), 37);
        ASSERT_EQ(back.GetHeight(), 21);
        int worst = 0;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x) {
                // Both pictures are asked with the same row number counted from the bottom, so no
                // flip is needed here.
                const RgbValue a = picture.GetPixelColor(x, y) & 0xFFFFFF;
                const RgbValue b = back.GetPixelColor(x, y) & 0xFFFFFF;
                for (int shift = 0; shift < 24; shift += 8)
                    worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
            }
        // Fax, PackBits and uncompressed data lose nothing and must match exactly; JPEG may differ
        // by up to 6 in a channel.
        EXPECT_LE(worst, c.bpp >= 24 ? 6 : 0);
    }
}

TEST(TiffWrite, KeepsTheResolution) {
    ZuGrim picture(8, 8, 8, kFormatBmp);
    picture.SetGreyRamp();
    // The two values differ, so exchanged axes would show.
    picture.SetXDpi(300);
    picture.SetYDpi(150);
    const Written written = encode(picture);
    ZuGrim back(kFormatBmp);
    ASSERT_TRUE(decodeTiff(written.bytes, back));
    EXPECT_EQ(back.m_nXDpi, 300);
    EXPECT_EQ(back.m_nYDpi, 150);
}

TEST(TiffWrite, AFailedWriteIsReported) {
    ZuGrim picture(300, 200, 24, kFormatBmp);
    fillPattern(picture);
    // On Linux this device opens normally but writing to it fails as on a full disk. Buffered
    // output may hide that until it is flushed, so the codec has to notice a late failure too.
    FileStream full = OpenFile("/dev/full", "wb");
    ASSERT_TRUE(full);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(picture.EncodeStream(full.Get(), kFormatTiff));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Closes the file before the message is checked; the reason is kept in the picture, not in the
    // stream.
    full.Reset();
    EXPECT_STREQ(picture.GetLastError(), "Error saving TIFF file");

    ScratchDir dir;
    // The folder in this path does not exist, so here the file cannot even be created.
    EXPECT_FALSE(picture.Save(Utf8ToUtf16(dir.File("missing/out.tif")), kFormatTiff));

    ZuGrimTIF codec;
    // Gives the codec a picture to write, so that the missing file is the reason for the refusal.
    codec.Copy(picture, true);
    ZuGrimFile nothing;
    EXPECT_FALSE(codec.Encode(nothing));
    EXPECT_STREQ(codec.GetLastError(), "invalid file pointer");
}
