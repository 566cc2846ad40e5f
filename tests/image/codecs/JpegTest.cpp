/*
 * Tests the JPEG reading and writing of ZuGrim with libjpeg as the yardstick. Test files come from
 * makeJpeg, from transcoding, from the codec's own writer or from the shared test folder;
 * decodeJpeg and encodeJpeg carry them through ZuGrim in memory and scratch streams, while
 * decodeCovering drives ZuGrimJPG directly to reach its scan-skipping switch. Results are compared
 * as header facts from inspect, as single pixels, as whole sample buffers or as file bytes.
 * Pictures are stored bottom-up with blue first, whereas libjpeg and PNM samples run from the top
 * with red first, so topRow and the index swaps in the helpers bridge the two orders.
 */
#include "image/ZuGrim.h"
#include "image/ZuGrimFile.h"
#include "image/RowPool.h"
#include "image/codecs/ZuGrimJPG.h"
#include "platform/Files.h"
#include "platform/PlanePool.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// ---- Fixtures made with libjpeg itself

struct Fixture {
    // The defaults describe a 16 x 16 RGB picture, two blocks each way. With no samples given,
    // makeJpeg fills it with 128, so Fixture{} is already a complete valid file.
    int width = 16;
    int height = 16;
    int components = 3;
    J_COLOR_SPACE space = JCS_RGB;
    std::vector<uint8_t> samples; // top row first, components interleaved
    // Runs after the defaults, quality 100 and 1 x 1 sampling are set and before compression
    // starts, so whatever it changes wins over makeJpeg's own choices. It may be left empty.
    std::function<void(jpeg_compress_struct&)> tweak;
};

// Compresses the fixture in memory. jpeg_std_error installs the handler that exits the process on
// a fatal error, so settings that libjpeg refuses end the test program instead of failing one
// test.
std::vector<uint8_t> makeJpeg(const Fixture& f) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // A null pointer and a zero size tell jpeg_mem_dest to allocate the buffer itself and to
    // replace it as the file grows. Both variables hold their final values once
    // jpeg_finish_compress has run.
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(f.width);
    cinfo.image_height = static_cast<JDIMENSION>(f.height);
    cinfo.input_components = f.components;
    cinfo.in_color_space = f.space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    // For RGB input jpeg_set_defaults chooses YCbCr with the luma sampled 2 x 2. Setting the
    // factors to 1 keeps chroma at full resolution, so a block of one colour stays one colour.
    // This has to come before the tweak, which may ask for subsampling again.
    for (int c = 0; c < f.components; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    if (f.tweak) f.tweak(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> samples = f.samples;
    // Missing samples become mid grey, and surplus ones are cut off. The copy is needed because f
    // is const and libjpeg takes rows through a non-const pointer.
    samples.resize(static_cast<size_t>(f.width) * f.height * f.components, 128);
    // jpeg_write_scanlines advances next_scanline itself, so the loop has no counter of its own
    // and the row address follows the library's position.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = samples.data() + static_cast<size_t>(cinfo.next_scanline) * f.width * f.components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    // jpeg_destroy_compress does not release the buffer of jpeg_mem_dest. It was allocated with
    // malloc and belongs to the caller, and it can go now that its bytes have been copied.
    std::free(out);
    return bytes;
}

// Samples of a picture made of 8 x 8 blocks of one colour each (exact at quality 100).
std::vector<uint8_t> blockSamples(int width, int height, int components,
                                  const std::function<std::vector<uint8_t>(int, int)>& colourOfBlock) {
    // The callback gets block coordinates and must return exactly as many values as there are
    // components: more would spill into the next pixel, or past the end of s at the last one.
    std::vector<uint8_t> s(static_cast<size_t>(width) * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer division finds the block, so partial blocks at the edge count as well: at
            // width 18, columns 16 and 17 belong to block 2.
            const std::vector<uint8_t> c = colourOfBlock(x / 8, y / 8);
            std::copy(c.begin(), c.end(), s.begin() + (static_cast<size_t>(y) * width + x) * components);
        }
    return s;
}

// What a written file says of itself.
struct Facts {
    bool progressive = false;
    bool jfif = false;
    int unit = -1, xDensity = 0, yDensity = 0;
    int components = 0;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    std::vector<int> hSamp, vSamp;
    // True when every quantization step of every component is 1, which is what libjpeg's tables
    // become at quality 100.
    bool allQuantOne = false;
};

// Reads as far as the first scan header and decodes no samples. The frame header and the first
// tables lie before that point, which is enough for the facts collected here. Damaged bytes would
// exit the process through the standard error handler, so this is for files expected to be good.
Facts inspect(const std::vector<uint8_t>& bytes) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    Facts f;
    f.progressive = cinfo.progressive_mode;
    f.jfif = cinfo.saw_JFIF_marker;
    f.unit = cinfo.density_unit;
    f.xDensity = cinfo.X_density;
    f.yDensity = cinfo.Y_density;
    f.components = cinfo.num_components;
    f.space = cinfo.jpeg_color_space;
    // Starts true and is narrowed by each table entry below, so one step other than 1, or a
    // missing table, settles it as false for good.
    f.allQuantOne = true;
    for (int c = 0; c < cinfo.num_components; ++c) {
        f.hSamp.push_back(cinfo.comp_info[c].h_samp_factor);
        f.vSamp.push_back(cinfo.comp_info[c].v_samp_factor);
        const JQUANT_TBL* q = cinfo.quant_tbl_ptrs[cinfo.comp_info[c].quant_tbl_no];
        for (int i = 0; q && i < DCTSIZE2; ++i) f.allQuantOne = f.allQuantOne && q->quantval[i] == 1;
        if (!q) f.allQuantOne = false;
    }
    jpeg_destroy_decompress(&cinfo);
    return f;
}

// ---- Going through the dispatch

bool decodeJpeg(ZuGrim& image, const std::vector<uint8_t>& bytes, int type = kFormatJpeg) {
    // The stream lives to the end of this call, which covers the decode. The type is passed on so
    // that a test can ask for format detection instead of JPEG.
    MemoryStream stream(bytes);
    return image.DecodeStream(stream.Get(), type);
}

// Writes through a temporary file and returns its bytes. The encoder's verdict goes to ok; an
// empty result alone does not tell a refusal from a failed read back.
std::vector<uint8_t> encodeJpeg(ZuGrim& image, bool& ok) {
    const FileStream scratch(std::tmpfile());
    FILE* f = scratch.Get();
    ok = image.EncodeStream(f, kFormatJpeg);
    // The position after encoding is taken as the file's length, so the encoder has to leave the
    // stream at its end. A refusal before the first write leaves it at 0 and gives an empty
    // vector, which the refusal tests rely on.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(f)));
    std::rewind(f);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    return bytes;
}

// Turns a row counted from the top into the address of the stored row. With a height of 16, y = 0
// is stored row 15, the last in memory, and y = 15 is the start of m_pBits. y must lie inside the
// picture.
uint8_t* topRow(ZuGrim& image, int y) {
    return image.m_pBits + static_cast<size_t>(image.GetHeight() - 1 - y) * image.m_nRowBytes;
}

// Blue, green, red of the pixel at (x, y) counted from the top.
std::vector<int> bgrAt(ZuGrim& image, int x, int y) {
    // Works for 24 and 32 bits, where a pixel is 3 or 4 bytes. With 8-bit pictures the three
    // values would come from three neighbouring pixels, so the grey tests read topRow directly.
    const uint8_t* p = topRow(image, y) + x * (image.GetBpp() / 8);
    return {p[0], p[1], p[2]};
}

// A default one, with all sizes 0, stands for output that could not be parsed. maxDifference then
// reports a size mismatch rather than a small difference.
struct Pnm {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> samples; // top row first, red first
};

// Reads the binary PNM form: magic, width, height and largest value as text, then raw samples. The
// header has to fit in 64 bytes and hold no comment lines, as the scan accepts just blanks between
// the numbers.
Pnm parsePnm(const std::vector<uint8_t>& bytes) {
    Pnm p;
    char magic[3] = {};
    int maxValue = 0, consumed = 0;
    const std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
    // sscanf needs terminated text, which the copied head supplies and the raw bytes may not. The
    // %n is not counted in the result, so four converted fields mean a whole header.
    if (std::sscanf(head.c_str(), "%2s %d %d %d%n", magic, &p.width, &p.height, &maxValue, &consumed) != 4)
        return {};
    p.channels = std::strcmp(magic, "P6") == 0 ? 3 : 1;
    // One blank byte separates the header from the samples. For P6, 227 149 and 255 on three
    // lines, consumed is 14 and the samples begin at offset 15. Skipping more blanks would eat
    // samples that happen to have the value of a space or newline.
    const size_t start = static_cast<size_t>(consumed) + 1;
    p.samples.assign(bytes.begin() + static_cast<long>(start), bytes.end());
    return p;
}

// The shell's exit status is 0 when the program is on the path. Callers use this to leave the
// comparison with djpeg out where the tool is not installed.
bool haveDjpeg() {
    return std::system("command -v djpeg >/dev/null 2>&1") == 0;
}

// Lets djpeg write PNM to a pipe and parses what arrives. When the program cannot be started or
// refuses the file, the output is empty and the result is the default Pnm.
Pnm runDjpeg(const std::string& path) {
    std::vector<uint8_t> out;
    if (FILE* pipe = popen(("djpeg -pnm '" + path + "' 2>/dev/null").c_str(), "r")) {
        uint8_t chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.insert(out.end(), chunk, chunk + n);
        pclose(pipe);
    }
    return parsePnm(out);
}

// Largest difference between the picture and top-first red-first samples.
int maxDifference(ZuGrim& image, const Pnm& pnm) {
    // 256 is more than two bytes can differ, so a picture of the wrong size or depth fails against
    // whatever tolerance the caller allows, and the sample loops below do not run past the wanted
    // data.
    if (image.GetWidth() != pnm.width || image.GetHeight() != pnm.height) return 256;
    const int bytes = image.GetBpp() / 8;
    if (bytes != pnm.channels) return 256;
    int worst = 0;
    for (int y = 0; y < pnm.height; ++y) {
        const uint8_t* row = topRow(image, y);
        const uint8_t* want = pnm.samples.data() + static_cast<size_t>(y) * pnm.width * bytes;
        // For three channels x = 0, 1, 2 is paired with i = 2, 1, 0 and x = 3 with i = 5, which
        // reverses the channels inside a pixel and keeps the pixel. A grey sample is paired with
        // itself.
        for (int x = 0; x < pnm.width * bytes; ++x) {
            // The picture stores blue first.
            const int i = bytes == 3 ? (x / 3) * 3 + (2 - x % 3) : x;
            worst = std::max(worst, std::abs(row[x] - want[i]));
        }
    }
    return worst;
}

// Needs 24 or 32 bits a pixel. The colour bytes depend on the position alone, so two pictures of
// the same size and different depth get the same colours.
void fillColourPicture(ZuGrim& image) {
    const int bytes = image.GetBpp() / 8;
    for (int y = 0; y < image.GetHeight(); ++y) {
        uint8_t* p = topRow(image, y);
        for (int x = 0; x < image.GetWidth(); ++x, p += bytes) {
            // The products wrap at 256, which puts sharp jumps between the gradients: x = 28 gives
            // 252 and x = 29 gives 261 - 256 = 5.
            p[0] = static_cast<uint8_t>(x * 9);
            p[1] = static_cast<uint8_t>(y * 7);
            p[2] = static_cast<uint8_t>((x + y) * 5);
            if (bytes == 4) p[3] = static_cast<uint8_t>(x * 31 + y); // must not show anywhere
        }
    }
}

// ---- Reading

TEST(JpegDecode, ResolutionFromTheJfifDensity) {
    struct Case {
        int unit, x, y, wantX, wantY;
    };
    // 118 dots per centimetre are 118 x 2.54 = 299.7 dots per inch, rounded to 300. Unit 0 gives a
    // ratio and no size: 2 to 1 keeps 72 for x and makes y 36. Densities of 0 give 72 both ways
    // instead of a division by zero.
    const Case cases[] = {
        {2, 118, 118, 300, 300}, // dots per centimetre
        {1, 300, 150, 300, 150},
        {0, 2, 1, 72, 36},       // aspect ratio only
        {0, 1, 1, 72, 72},
        {0, 0, 0, 72, 72},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.tweak = [&](jpeg_compress_struct& cinfo) {
            cinfo.density_unit = static_cast<UINT8>(c.unit);
            cinfo.X_density = static_cast<UINT16>(c.x);
            cinfo.Y_density = static_cast<UINT16>(c.y);
        };
        ZuGrim image(kFormatBmp);
        ASSERT_TRUE(decodeJpeg(image, makeJpeg(f))) << image.GetLastError();
        EXPECT_EQ(image.m_nXDpi, c.wantX) << "unit " << c.unit << " " << c.x << " x " << c.y;
        EXPECT_EQ(image.m_nYDpi, c.wantY) << "unit " << c.unit << " " << c.x << " x " << c.y;
    }
}

TEST(JpegDecode, GreyColourAndCmykFilesBecomeBottomUpPictures) {
    // Top-left block and the block below it differ, so a flipped picture shows.
    Fixture grey;
    grey.width = 18;
    grey.components = 1;
    grey.space = JCS_GRAYSCALE;
    // The greys are 40, 90 and 140 along the top and 140, 190 and 240 below. Columns 16 and 17 are
    // the start of a third block that the picture's edge cuts, and column 17 must still read 140.
    grey.samples = blockSamples(18, 16, 1, [](int bx, int by) { return std::vector<uint8_t>{uint8_t(40 + 100 * by + 50 * bx)}; });
    ZuGrim image(kFormatBmp);
    ASSERT_TRUE(decodeJpeg(image, makeJpeg(grey))) << image.GetLastError();
    EXPECT_EQ(image.GetBpp(), 8);
    EXPECT_TRUE(image.IsGreyRamp());
    EXPECT_EQ(topRow(image, 0)[0], 40);
    EXPECT_EQ(topRow(image, 8)[0], 140);
    EXPECT_EQ(topRow(image, 0)[8], 90);
    EXPECT_EQ(topRow(image, 0)[17], 140);
    // A row has 18 grey bytes and is followed by two bytes of padding, at index 18 and 19. Their
    // value is checked because other tests compare whole rows with memcmp or vector equality,
    // padding included.
    EXPECT_EQ(topRow(image, 0)[18], 255) << "row padding as a new picture has it";
    EXPECT_EQ(topRow(image, 15)[19], 255);

    // Adobe's inverted CMYK: 255 is no ink, so c, m, y, k = 255, 0, 0, 255 is red.
    Fixture cmyk;
    cmyk.components = 4;
    cmyk.space = JCS_CMYK;
    const std::vector<uint8_t> inks[4] = {{255, 0, 0, 255}, {128, 255, 64, 200}, {0, 0, 0, 0}, {255, 255, 255, 255}};
    // by * 2 + bx picks inks[0] and inks[1] for the upper blocks and inks[2] and inks[3] for the
    // lower ones.
    cmyk.samples = blockSamples(16, 16, 4, [&](int bx, int by) { return inks[by * 2 + bx]; });
    cmyk.tweak = [](jpeg_compress_struct& cinfo) { jpeg_set_colorspace(&cinfo, JCS_CMYK); };
    const std::vector<uint8_t> cmykFile = makeJpeg(cmyk);
    // Makes sure the fixture was stored as plain CMYK, so the colours checked next come from the
    // ink conversion alone and from no YCC step before it.
    ASSERT_EQ(inspect(cmykFile).space, JCS_CMYK);
    ASSERT_TRUE(decodeJpeg(image, cmykFile)) << image.GetLastError();
    EXPECT_EQ(image.GetBpp(), 24);
    // The same image object held an 8-bit grey picture a moment ago. Its palette must be gone
    // after a 24-bit decode.
    EXPECT_EQ(image.GetPaletteSize(), 0);
    EXPECT_EQ(bgrAt(image, 0, 0), (std::vector<int>{0, 0, 255}));
    // Each colour is its ink times black over 255, rounded down: red 128 x 200 / 255 = 100, green
    // 255 x 200 / 255 = 200, blue 64 x 200 / 255 = 50.
    EXPECT_EQ(bgrAt(image, 8, 0), (std::vector<int>{64 * 200 / 255, 200, 128 * 200 / 255}));
    EXPECT_EQ(bgrAt(image, 0, 8), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(bgrAt(image, 15, 15), (std::vector<int>{255, 255, 255}));

    // RGB stored as such (no colour transform), so exact: blue comes first in the picture.
    Fixture rgb;
    rgb.samples = blockSamples(16, 16, 3, [](int bx, int by) {
        return by == 0 ? std::vector<uint8_t>{200, uint8_t(10 + bx), 30} : std::vector<uint8_t>{0, 0, 250};
    });
    rgb.tweak = [](jpeg_compress_struct& cinfo) { jpeg_set_colorspace(&cinfo, JCS_RGB); };
    ASSERT_TRUE(decodeJpeg(image, makeJpeg(rgb))) << image.GetLastError();
    EXPECT_EQ(bgrAt(image, 0, 0), (std::vector<int>{30, 10, 200}));
    EXPECT_EQ(bgrAt(image, 9, 0), (std::vector<int>{30, 11, 200}));
    EXPECT_EQ(bgrAt(image, 3, 12), (std::vector<int>{250, 0, 0}));
}

// The file with an Exif APP1 block right after its SOI, as a camera writes it: a first
// directory of a name entry and then the orientation entry, in either byte order. A
// directory offset past the block makes one that cannot be read.
std::vector<uint8_t> withExifOrientation(std::vector<uint8_t> jpeg, int orientation, bool little,
                                         bool brokenOffset = false) {
    // Built apart from the segment because offsets inside it count from its own first byte. The
    // finished block is 38 bytes: 8 of header, 2 for the entry count, two entries of 12 and 4 for
    // the link to a next directory.
    std::vector<uint8_t> tiff;
    auto put16 = [&](unsigned v) {
        const uint8_t lo = uint8_t(v & 0xFF), hi = uint8_t(v >> 8);
        tiff.insert(tiff.end(), {little ? lo : hi, little ? hi : lo});
    };
    // Writes the two halves in the order of the file and lets put16 order the bytes in each. The
    // value 8 becomes 08 00 00 00 in little and 00 00 00 08 in big order.
    auto put32 = [&](uint32_t v) {
        put16(little ? v & 0xFFFF : v >> 16);
        put16(little ? v >> 16 : v & 0xFFFF);
    };
    tiff.insert(tiff.end(), {uint8_t(little ? 'I' : 'M'), uint8_t(little ? 'I' : 'M')});
    put16(42);
    // The first directory normally follows the 8-byte header directly. 4000 lies far past the 38
    // bytes of the block, so no directory can be found there.
    put32(brokenOffset ? 4000 : 8);
    put16(2);
    put16(0x010F); // Make, ASCII, "cam" and its 0 in the value field
    put16(2);
    put32(4);
    tiff.insert(tiff.end(), {'c', 'a', 'm', 0});
    // The orientation entry: tag 0x0112, type 3 for a 16-bit value, a count of 1. The value fills
    // the first two bytes of a four-byte field in either byte order, hence a 16-bit zero after it
    // rather than one 32-bit number.
    put16(0x0112);
    put16(3);
    put32(1);
    put16(unsigned(orientation));
    put16(0);
    // A link of 0 says that no further directory follows.
    put32(0);
    std::vector<uint8_t> segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    // The length covers its own two bytes but not the two marker bytes, and is high byte first
    // whatever the order inside the block. The segment here has 48 bytes, so 46 is stored as 0x00
    // 0x2E.
    segment[2] = uint8_t((segment.size() - 2) >> 8);
    segment[3] = uint8_t((segment.size() - 2) & 0xFF);
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// Where stored pixel (column c, row r), rows counted from the top, stands in the picture as
// taken (w x h) for each Exif orientation: its first row and column lie at the picture's
// top-left (1), top-right (2), bottom-right (3), bottom-left (4), left-top (5), right-top (6),
// right-bottom (7) and left-bottom (8).
void takenPlace(int orientation, int c, int r, int w, int h, int& x, int& y) {
    // With orientation 6 and a taken size of 24 x 16, the stored rows are 16 wide and 24 high:
    // stored (0, 0) lands at (23, 0), the top right, and stored (15, 0) at (23, 15), below it.
    // Values outside 2 to 8 keep the place as it is.
    switch (orientation) {
    case 2: x = w - 1 - c; y = r; break;
    case 3: x = w - 1 - c; y = h - 1 - r; break;
    case 4: x = c; y = h - 1 - r; break;
    case 5: x = r; y = c; break;
    case 6: x = w - 1 - r; y = c; break;
    case 7: x = w - 1 - r; y = h - 1 - c; break;
    case 8: x = r; y = h - 1 - c; break;
    default: x = c; y = r; break;
    }
}

// A photo of 3 x 2 blocks of six colours, stored as a camera held each way stores it and
// tagged so: it opens as it was taken, whatever the tag and its byte order. A tag out of
// range or a directory that cannot be read leaves the rows as stored.
TEST(JpegDecode, ExifOrientationTurnsThePictureAsItWasTaken) {
    constexpr int kTakenWidth = 24, kTakenHeight = 16;
    auto colourOf = [](int x, int y) {
        // Numbers the blocks 0 to 5 along the rows. Red runs 0, 40, up to 200, so the six colours
        // differ and a wrong turn or mirroring moves at least some of them.
        const int block = (y / 8) * 3 + x / 8;
        return std::vector<int>{40 * block, 255 - 30 * block, block % 2 ? 220 : 20}; // red, green, blue
    };
    struct Case {
        int tag;
        bool brokenOffset;
        int turn; // the orientation the rows are stored in
    };
    // tag is what the file claims and turn is how its rows are really laid out. They agree for 1
    // to 8; the three added cases keep the rows upright and carry a tag that must be ignored.
    std::vector<Case> cases;
    for (int o = 1; o <= 8; ++o) cases.push_back({o, false, o});
    cases.push_back({0, false, 1});
    cases.push_back({9, false, 1});
    cases.push_back({6, true, 1});
    for (const Case& c : cases)
        for (const bool little : {false, true}) {
            SCOPED_TRACE(testing::Message() << "tag " << c.tag << (c.brokenOffset ? ", broken" : "")
                                            << (little ? ", Intel order" : ", Motorola order"));
            // Orientations 5 to 8 exchange rows and columns, so the stored picture is 16 wide and
            // 24 high. Both sides are multiples of 8, and the colour blocks stay aligned with the
            // JPEG blocks after the turn.
            const bool across = c.turn >= 5;
            Fixture f;
            f.width = across ? kTakenHeight : kTakenWidth;
            f.height = across ? kTakenWidth : kTakenHeight;
            // Without a colour transform, flat blocks survive quality 100 unchanged. That is why
            // the comparison below can ask for equality instead of a tolerance.
            f.tweak = [](jpeg_compress_struct& cinfo) { jpeg_set_colorspace(&cinfo, JCS_RGB); };
            f.samples.resize(size_t(f.width) * f.height * 3);
            for (int r = 0; r < f.height; ++r)
                for (int col = 0; col < f.width; ++col) {
                    int x, y;
                    // Works from the stored side: each stored pixel takes the colour of the place
                    // where it belongs in the taken picture. The decoder has to undo just this
                    // mapping.
                    takenPlace(c.turn, col, r, kTakenWidth, kTakenHeight, x, y);
                    const std::vector<int> rgb = colourOf(x, y);
                    for (int k = 0; k < 3; ++k)
                        f.samples[(size_t(r) * f.width + col) * 3 + k] = uint8_t(rgb[k]);
                }
            ZuGrim image(kFormatBmp);
            ASSERT_TRUE(decodeJpeg(image, withExifOrientation(makeJpeg(f), c.tag, little, c.brokenOffset)))
                << image.GetLastError();
            ASSERT_EQ(image.GetWidth(), kTakenWidth);
            ASSERT_EQ(image.GetHeight(), kTakenHeight);
            EXPECT_EQ(image.m_nStoredWidth, kTakenWidth);
            EXPECT_EQ(image.m_nStoredHeight, kTakenHeight);
            // Mismatches are counted and judged once, so a wrong turn gives one line of output per
            // case and not hundreds.
            int wrong = 0;
            for (int y = 0; y < kTakenHeight; ++y)
                for (int x = 0; x < kTakenWidth; ++x) {
                    const std::vector<int> rgb = colourOf(x, y);
                    if (bgrAt(image, x, y) != std::vector<int>{rgb[2], rgb[1], rgb[0]}) ++wrong;
                }
            EXPECT_EQ(wrong, 0);
        }
}

// A reduced decode of a photo stored on its side covers the box as the photo stands: the
// scale is chosen on the turned sizes, which are also the ones told as the file's own.
TEST(JpegDecode, ExifQuarterTurnsCoverTheBoxAsThePictureStands) {
    Fixture f;
    f.width = 64;
    f.height = 32;
    f.samples = blockSamples(64, 32, 3, [](int bx, int by) {
        return std::vector<uint8_t>{uint8_t(bx * 30), uint8_t(by * 60), 90};
    });
    ZuGrim image(kFormatBmp);
    // The photo is stored 64 x 32 and stands 32 x 64 after the turn. At 1/4 that is 8 x 16,
    // exactly the box, while 1/8 would be too small. Measured on the stored sizes, the 32 rows
    // could shrink no further than 1/2 and still cover 16.
    image.m_nCoverWidth = 8;
    image.m_nCoverHeight = 16;
    ASSERT_TRUE(decodeJpeg(image, withExifOrientation(makeJpeg(f), 6, false))) << image.GetLastError();
    EXPECT_EQ(image.GetWidth(), 8);
    EXPECT_EQ(image.GetHeight(), 16);
    EXPECT_EQ(image.m_nStoredWidth, 32);
    EXPECT_EQ(image.m_nStoredHeight, 64);
}

TEST(JpegDecode, RefusesWithLibjpegTexts) {
    ZuGrim image(kFormatBmp);
    EXPECT_FALSE(decodeJpeg(image, {}));
    EXPECT_STREQ(image.GetLastError(), "Empty input file");

    EXPECT_FALSE(decodeJpeg(image, {'B', 'M', 0, 0, 0, 0}));
    EXPECT_STREQ(image.GetLastError(), "Not a JPEG file: starts with 0x42 0x4d");

    // Only the start of the header: nothing to decode.
    std::vector<uint8_t> headerOnly = makeJpeg(Fixture{});
    // The start marker takes 2 bytes and the JFIF segment 18, so the cut falls right behind them:
    // a proper beginning with no frame header. The test asks for some error text and not for
    // particular words.
    headerOnly.resize(20);
    EXPECT_FALSE(decodeJpeg(image, headerOnly));
    EXPECT_NE(image.GetLastError()[0], '\0');
    EXPECT_FALSE(image.HasPicture());
}

TEST(JpegDecode, TruncatedFileCompletesSilently) {
    const std::string file = TestDataPath("jpeg/testorig.jpg");
    ASSERT_TEST_DATA(file);
    const std::vector<uint8_t> whole = ReadFileBytes(file);
    // The headers lie well inside the first half, so the picture must come out with the full
    // file's 227 x 149, although the data for it ends early.
    std::vector<uint8_t> half(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
    ZuGrim image(kFormatBmp);
    // Captures the process's error stream, which includes what the C library code prints. The
    // capture is ended before the assertions, as otherwise their own messages would be swallowed.
    testing::internal::CaptureStderr();
    const bool ok = decodeJpeg(image, half);
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok) << image.GetLastError();
    EXPECT_EQ(image.GetWidth(), 227);
    EXPECT_EQ(image.GetHeight(), 149);
    EXPECT_EQ(printed, "") << "libjpeg must print nothing";
}

TEST(JpegDecode, RefusesWhatIsOutsideItsLimits) {
    // Two components: not grey, colour or CMYK.
    Fixture two;
    // JCS_UNKNOWN makes libjpeg store the two channels as they are, which is a legal file. The
    // refusal therefore has to come from the component count.
    two.components = 2;
    two.space = JCS_UNKNOWN;
    ZuGrim image(kFormatBmp);
    EXPECT_FALSE(decodeJpeg(image, makeJpeg(two)));
    EXPECT_STREQ(image.GetLastError(), "Unsupported number of JPEG components");

    // 65500 x 65500 in the frame header is refused before anything is allocated.
    std::vector<uint8_t> huge = makeJpeg(Fixture{});
    bool patched = false;
    // In a frame header the marker and length take four bytes and the precision one, so height is
    // at offset 5 and width at offset 7, both high byte first. 0xFFDC is 65500. The search is for
    // the baseline marker, which makeJpeg produces without a progressive tweak.
    for (size_t i = 0; i + 8 < huge.size() && !patched; ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0xFF, huge[i + 6] = 0xDC; // height
            huge[i + 7] = 0xFF, huge[i + 8] = 0xDC; // width
            patched = true;
        }
    ASSERT_TRUE(patched);
    EXPECT_FALSE(decodeJpeg(image, huge));
    EXPECT_STREQ(image.GetLastError(), "image too large");

    // 380 legal scans: each coefficient of each component in its own first and refining scan.
    static std::vector<jpeg_scan_info> script;
    script.clear();
    // An entry holds the component count, the component indices, the first and last coefficient,
    // and the previous and new bit position. These two send the DC values without their lowest bit
    // and then that bit.
    script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 1});
    script.push_back({3, {0, 1, 2, 0}, 0, 0, 1, 0});
    // ah = 0 sends the coefficient with its lowest bit left off, ah = 1 refines it. That gives 2 x
    // 3 x 63 = 378 scans, and with the two DC scans 380. First scans must precede their
    // refinements, so ah is the outer loop.
    for (int ah = 0; ah < 2; ++ah)
        for (int c = 0; c < 3; ++c)
            for (int k = 1; k < 64; ++k) script.push_back({1, {c, 0, 0, 0}, k, k, ah, 1 - ah});
    Fixture many;
    many.tweak = [](jpeg_compress_struct& cinfo) {
        cinfo.scan_info = script.data();
        cinfo.num_scans = static_cast<int>(script.size());
    };
    EXPECT_FALSE(decodeJpeg(image, makeJpeg(many)));
    EXPECT_STREQ(image.GetLastError(), "too many JPEG scans");

    // The library's own progressive script is far below the limit.
    Fixture progressive;
    progressive.tweak = [](jpeg_compress_struct& cinfo) { jpeg_simple_progression(&cinfo); };
    EXPECT_TRUE(decodeJpeg(image, makeJpeg(progressive))) << image.GetLastError();
}

TEST(JpegDecode, LeavesTheStreamOpenForTheNextReader) {
    ZuGrim image(kFormatBmp);
    const std::string bmp = TestDataPath("jpeg/shira_bird8.bmp");
    const std::string jpg = TestDataPath("jpeg/testorig.jpg");
    ASSERT_TEST_DATA(bmp);
    ASSERT_TEST_DATA(jpg);
    MemoryStream stream(ReadFileBytes(bmp));
    ZuGrimFile file;
    file.AttachFile(stream.Get());
    ZuGrimJPG codec;
    // A refusal by the codec must neither close the stream nor leave it unusable: the seek has to
    // succeed and a different reader then has to decode the same handle from the start.
    EXPECT_FALSE(codec.Decode(file));
    EXPECT_EQ(file.Seek(0, SEEK_SET), 0);
    EXPECT_TRUE(image.Decode(file, kFormatBmp)) << "the stream is still the caller's";

    // Detection tries BMP first, then JPEG.
    const std::vector<uint8_t> jpeg = ReadFileBytes(jpg);
    ASSERT_TRUE(decodeJpeg(image, jpeg, kFormatDetect));
    EXPECT_EQ(image.GetWidth(), 227);
}

// Every file of the shared folder loads or is refused with a text; testorig.jpg has the
// pixels of its .ppm twin within what a different IDCT changes, and the pixels djpeg
// makes from every file exactly, the same library doing the work.
TEST(JpegDecode, SharedTestFiles) {
    const std::string folder = TestDataPath("jpeg");
    ASSERT_TEST_DATA(folder);
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        closedir(dir);
    }
    ASSERT_FALSE(names.empty());
    const bool djpeg = haveDjpeg();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = folder + "/" + name;
        ZuGrim image(kFormatBmp);
        // Every entry goes in as a JPEG, whatever its name says, so the BMP and PPM files of the
        // folder exercise the refusal path.
        const bool ok = decodeJpeg(image, ReadFileBytes(path));
        const bool isJpeg = name.size() > 4 && name.substr(name.size() - 4) == ".jpg";
        if (!ok) {
            EXPECT_NE(image.GetLastError()[0], '\0');
            EXPECT_FALSE(image.HasPicture());
            // Of the files named .jpg just the 12-bit one may be refused. For other names a
            // refusal is expected, and the text and the absence of a picture have been checked
            // already.
            EXPECT_TRUE(!isJpeg || name == "monkey12.jpg") << image.GetLastError();
            continue;
        }
        if (name == "testorig.jpg") {
            EXPECT_LE(maxDifference(image, parsePnm(ReadFileBytes(folder + "/testorig.ppm"))), 3);
        }
        if (djpeg && isJpeg) {
            EXPECT_EQ(maxDifference(image, runDjpeg(path)), 0);
        }
    }
    ZuGrim twelveBits(kFormatBmp);
    EXPECT_FALSE(decodeJpeg(twelveBits, ReadFileBytes(folder + "/monkey12.jpg")));
    EXPECT_STREQ(twelveBits.GetLastError(), "Unsupported JPEG data precision 12");
    // Comes last because it leaves the test: the decodes and the comparison with the twin have run
    // by then, and the report still shows that the djpeg part did not.
    if (!djpeg) GTEST_SKIP() << "djpeg is not installed; only the .ppm twin was compared";
}

// ---- Writing

TEST(JpegEncode, ColourPictureIsProgressiveJfifAtFullQuality) {
    ZuGrim image(40, 24, 24, kFormatBmp);
    fillColourPicture(image);
    bool ok = false;
    const std::vector<uint8_t> bytes = encodeJpeg(image, ok);
    ASSERT_TRUE(ok) << image.GetLastError();
    const Facts f = inspect(bytes);
    EXPECT_TRUE(f.progressive);
    EXPECT_TRUE(f.jfif);
    EXPECT_EQ(f.unit, 1);
    EXPECT_EQ(f.xDensity, 72);
    EXPECT_EQ(f.yDensity, 72);
    EXPECT_EQ(f.components, 3);
    EXPECT_EQ(f.space, JCS_YCbCr);
    EXPECT_EQ(f.hSamp, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(f.vSamp, (std::vector<int>{1, 1, 1}));
    // The picture's quality was not touched, so steps of 1 throughout are what a new picture's
    // default quality must give.
    EXPECT_TRUE(f.allQuantOne);

    ZuGrim back(kFormatBmp);
    ASSERT_TRUE(decodeJpeg(back, bytes)) << back.GetLastError();
    ASSERT_EQ(back.GetWidth(), 40);
    ASSERT_EQ(back.GetHeight(), 24);
    int worst = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40 * 3; ++x) worst = std::max(worst, std::abs(topRow(back, y)[x] - topRow(image, y)[x]));
    EXPECT_LE(worst, 3) << "only colour conversion rounding";
}

// libjpeg's own progressive file of the picture's samples, at its quality and resolution.
std::vector<uint8_t> libjpegProgressive(ZuGrim& image) {
    // Builds the reference with the library's own scan coder. The fixture's samples are gathered
    // top row first and red first, so both files start from the same picture even though ZuGrim
    // stores it otherwise.
    Fixture f;
    f.width = image.GetWidth();
    f.height = image.GetHeight();
    const bool grey = image.GetBpp() <= 8;
    f.components = grey ? 1 : 3;
    f.space = grey ? JCS_GRAYSCALE : JCS_RGB;
    const int bytes = image.GetBpp() / 8;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            if (grey) {
                // GetPixelIndex counts rows from the bottom, hence the turned row number. The
                // index itself serves as the grey value, which is right for pictures whose palette
                // maps index i to grey i.
                f.samples.push_back(image.GetPixelIndex(x, f.height - 1 - y));
                continue;
            }
            const uint8_t* p = topRow(image, y) + x * bytes;
            f.samples.insert(f.samples.end(), {p[2], p[1], p[0]});
        }
    const int quality = image.m_nJpegQuality;
    const int xDpi = image.m_nXDpi, yDpi = image.m_nYDpi;
    // The settings are captured by value. jpeg_set_quality replaces the 100 set by makeJpeg; it
    // limits larger numbers to 100, so a picture quality of 150 gives steps of 1 on this side too.
    f.tweak = [=](jpeg_compress_struct& c) {
        jpeg_set_quality(&c, quality, TRUE);
        jpeg_simple_progression(&c);
        c.density_unit = 1;
        c.X_density = static_cast<UINT16>(xDpi);
        c.Y_density = static_cast<UINT16>(yDpi);
    };
    return makeJpeg(f);
}

// Fills every byte of a pixel, including the fourth one at 32 bits. The same seed gives the same
// picture in each run, so a mismatch can be reproduced.
void fillNoise(ZuGrim& image, uint32_t seed) {
    const int bytes = image.GetBpp() / 8;
    for (int y = 0; y < image.GetHeight(); ++y) {
        uint8_t* p = topRow(image, y);
        for (int x = 0; x < image.GetWidth(); ++x, p += bytes)
            for (int c = 0; c < bytes; ++c) {
                seed = seed * 1103515245u + 12345u;
                // Bits 16 to 23 are used because the low bits of a generator that wraps at 2^32
                // repeat after very few steps.
                p[c] = uint8_t(seed >> 16);
            }
    }
}

TEST(JpegEncode, AProgressiveSaveIsLibjpegsOwnFileAtEveryThreadCount) {
    // The scans are coded apart from libjpeg, so every rule of theirs that a picture can
    // reach is here: edges that cut blocks, one block, grey and colour, flat pictures whose
    // end-of-band runs pass their limit, noise whose correction bits pass theirs, the largest
    // coefficients, other quantization tables, a photograph's statistics.
    struct Case {
        const char* name;
        int width, height, bpp, quality;
        std::function<void(ZuGrim&)> fill;
    };
    // Copies three bytes a pixel and so needs a 24-bit target. Rows repeat when the target is
    // higher than the source, and columns past the source's width are left as they were.
    const auto photo = [](ZuGrim& image) {
        ZuGrim source(kFormatBmp);
        ASSERT_TRUE(decodeJpeg(source, ReadFileBytes(TestDataPath("jpeg") + "/testorig.jpg")));
        for (int y = 0; y < image.GetHeight(); ++y)
            std::memcpy(topRow(image, y), topRow(source, y % source.GetHeight()),
                        size_t(std::min(image.GetWidth(), source.GetWidth())) * 3);
    };
    // Neighbouring pixels alternate between 0 and 255 in both directions, which puts the most
    // energy a block can hold into the highest frequency.
    const auto checker = [](ZuGrim& image) {
        const int bytes = image.GetBpp() / 8;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth() * bytes; ++x)
                topRow(image, y)[x] = ((x / bytes + y) & 1) ? 255 : 0;
    };
    // In the 2048 x 1032 case this makes 256 x 129 = 33024 blocks without AC coefficients. An
    // end-of-band run can count 32767 at most, so one scan has to close its run and begin another.
    const auto flat = [](ZuGrim& image) {
        for (int y = 0; y < image.GetHeight(); ++y)
            std::memset(topRow(image, y), 90, size_t(image.m_nRowBytes));
    };
    const auto greyNoise = [](ZuGrim& image) {
        for (uint32_t i = 0; i < image.m_head.biClrUsed; ++i) // the identity ramp
            image.SetPaletteRGB(static_cast<uint8_t>(i), uint8_t(i), uint8_t(i), uint8_t(i));
        uint32_t seed = 11;
        // Scales the noise to the index range: at 4 bits most is 15, so 255 becomes 15 and 128
        // becomes 7. The last factor is 0 for a third of the 8 x 8 areas, which mixes empty blocks
        // among the noisy ones.
        const int most = (1 << image.GetBpp()) - 1;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) {
                seed = seed * 1103515245u + 12345u;
                image.SetPixelIndex(x, y, uint8_t(((seed >> 16) & 0xFF) * most / 255 * ((x / 8 + y / 8) % 3 != 0)));
            }
    };
    const Case cases[] = {
        {"one pixel", 1, 1, 24, 150, [](ZuGrim& i) { fillNoise(i, 3); }},
        {"edges inside blocks", 37, 21, 24, 150, fillColourPicture},
        {"thirty-two bits", 45, 30, 32, 150, [](ZuGrim& i) { fillNoise(i, 4); }},
        {"noise", 512, 512, 24, 150, [](ZuGrim& i) { fillNoise(i, 5); }},
        {"largest coefficients", 96, 72, 24, 150, checker},
        {"runs past their limit", 2048, 1032, 24, 150, flat},
        {"grey", 300, 170, 8, 150, greyNoise},
        {"grey four bits", 66, 40, 4, 150, greyNoise},
        {"photograph", 227, 149, 24, 150, photo},
        {"photograph at 75", 227, 149, 24, 75, photo},
        {"photograph at 5", 227, 149, 24, 5, photo},
        {"noise at 40", 200, 96, 24, 40, [](ZuGrim& i) { fillNoise(i, 6); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZuGrim image(c.width, c.height, c.bpp, kFormatBmp);
        image.m_nJpegQuality = c.quality;
        // Different values for the two directions make exchanged densities show up in the byte
        // comparison.
        image.SetXDpi(300);
        image.SetYDpi(96);
        c.fill(image);
        const std::vector<uint8_t> theirs = libjpegProgressive(image);
        // The reference is made once, and the picture is then saved with one, three and eight
        // threads. The way the work is split must leave no trace in the bytes.
        for (int threads : {1, 3, 8}) {
            SCOPED_TRACE(threads);
            const RowPool::ThreadCountForScope count(threads);
            bool ok = false;
            const std::vector<uint8_t> ours = encodeJpeg(image, ok);
            ASSERT_TRUE(ok) << image.GetLastError();
            // The sizes are compared first because that failure prints two readable numbers. The
            // content is compared as a plain truth value, which keeps a mismatch from printing
            // both files.
            ASSERT_EQ(ours.size(), theirs.size());
            ASSERT_TRUE(ours == theirs);
        }
    }
}

TEST(JpegEncode, AProgressiveSaveReusesItsCoefficientMemory) {
    // 1.5 MB of coefficients: a plane the pool keeps.
    ZuGrim image(512, 512, 24, kFormatBmp);
    // 512 x 512 x 3 coefficients of two bytes are 1572864 bytes. The size matters: a plane that
    // the pool did not keep could not be taken again.
    fillNoise(image, 5);
    bool ok = false;
    const std::vector<uint8_t> first = encodeJpeg(image, ok);
    ASSERT_TRUE(ok);
    // Counted after the first save, which may have had to allocate. From here on the second save
    // must add no fresh plane and at least one reused one, and must still write the same bytes.
    const PlanePoolCounts before = CountPlanePool();
    EXPECT_EQ(encodeJpeg(image, ok), first);
    const PlanePoolCounts after = CountPlanePool();
    EXPECT_EQ(after.freshTakes, before.freshTakes);
    EXPECT_GT(after.reusedTakes, before.reusedTakes);
}

TEST(JpegEncode, ResolutionAndQualityComeFromThePicture) {
    ZuGrim image(16, 16, 24, kFormatBmp);
    image.SetXDpi(300);
    image.SetYDpi(150);
    image.m_nJpegQuality = 50;
    bool ok = false;
    const Facts f = inspect(encodeJpeg(image, ok));
    ASSERT_TRUE(ok);
    EXPECT_EQ(f.xDensity, 300);
    EXPECT_EQ(f.yDensity, 150);
    // At quality 50 libjpeg's standard tables are used as they stand, with steps well above 1, so
    // a writer that ignored the picture's setting would be noticed here.
    EXPECT_FALSE(f.allQuantOne);
}

TEST(JpegEncode, ThirtyTwoBitRowsAreWrittenAsTheirColours) {
    ZuGrim wide(24, 16, 32, kFormatBmp);
    ZuGrim plain(24, 16, 24, kFormatBmp);
    // The two pictures get the same blue, green and red bytes, and the wide one a varying fourth
    // byte as well. Equal files therefore show that the fourth byte was skipped and not mixed into
    // a colour.
    fillColourPicture(wide);
    fillColourPicture(plain);
    bool okWide = false, okPlain = false;
    const std::vector<uint8_t> fromWide = encodeJpeg(wide, okWide);
    const std::vector<uint8_t> fromPlain = encodeJpeg(plain, okPlain);
    ASSERT_TRUE(okWide && okPlain);
    EXPECT_EQ(fromWide, fromPlain) << "the fourth byte must not reach the file";
}

TEST(JpegEncode, GreyRampPicturesAreOneComponent) {
    // 8-bit grey, and 1- and 4-bit identity ramps with their indices widened to bytes.
    struct Case {
        int bpp;
        int maxIndex;
    };
    for (const Case c : {Case{8, 255}, Case{4, 15}, Case{1, 1}}) {
        SCOPED_TRACE(c.bpp);
        ZuGrim image(16, 16, c.bpp, kFormatBmp);
        // Index i gets the grey i, so index and sample are the same number. The largest index of a
        // 4-bit picture is then grey 15 and must come back as 15, not stretched to 255.
        for (uint32_t i = 0; i < image.m_head.biClrUsed; ++i)
            image.SetPaletteRGB(static_cast<uint8_t>(i), uint8_t(i), uint8_t(i), uint8_t(i));
        ASSERT_TRUE(image.IsGreyRamp());
        // 8 x 8 blocks of one index: top-left the largest, top-right 0, bottom ones 1.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                image.SetPixelIndex(x, 15 - y, static_cast<uint8_t>(y < 8 ? (x < 8 ? c.maxIndex : 0) : 1));
        bool ok = false;
        const std::vector<uint8_t> bytes = encodeJpeg(image, ok);
        ASSERT_TRUE(ok) << image.GetLastError();
        const Facts f = inspect(bytes);
        EXPECT_EQ(f.components, 1);
        EXPECT_EQ(f.space, JCS_GRAYSCALE);
        EXPECT_TRUE(f.progressive);
        ZuGrim back(kFormatBmp);
        ASSERT_TRUE(decodeJpeg(back, bytes));
        ASSERT_EQ(back.GetBpp(), 8);
        EXPECT_EQ(topRow(back, 0)[0], c.maxIndex);
        EXPECT_EQ(topRow(back, 0)[8], 0);
        EXPECT_EQ(topRow(back, 12)[3], 1);
        EXPECT_EQ(topRow(back, 12)[15], 1);
    }
}

TEST(JpegEncode, OtherPalettesAreRefusedBeforeWriting) {
    ZuGrim image(8, 8, 8, kFormatBmp);
    image.SetGreyRamp();
    // A single red entry is enough to break the ramp, even though no pixel needs to use it: the
    // palette is judged and not the picture.
    image.SetPaletteRGB(200, 255, 0, 0);
    ZuGrim blackWhite(8, 8, 1, kFormatBmp);
    blackWhite.SetGreyRamp(); // 0 and 255: grey, but not the identity ramp
    for (ZuGrim* picture : {&image, &blackWhite}) {
        // Starts true so that the refusal has to clear it. The empty result afterwards shows that
        // the check came before the first byte went out.
        bool ok = true;
        const std::vector<uint8_t> bytes = encodeJpeg(*picture, ok);
        EXPECT_FALSE(ok);
        EXPECT_STREQ(picture->GetLastError(), "JPEG 는 RGB 혹은 그레이스케일 이미지만 저장할 수 있음");
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(JpegEncode, WriteFailuresAreReported) {
    ZuGrim image(64, 64, 24, kFormatBmp);
    fillColourPicture(image);
    // The stream serves its 16 bytes for reading and is not meant to take output, so the failure
    // arises while the file is being written. It has to surface as an error text and a false
    // result.
    MemoryStream readOnly(std::vector<uint8_t>(16));
    EXPECT_FALSE(image.EncodeStream(readOnly.Get(), kFormatJpeg));
    EXPECT_STREQ(image.GetLastError(), "Output file write error --- out of disk space?");

    // A picture object without pixels has nothing to encode. It must be refused with a text and
    // leave the file empty.
    ZuGrim empty(kFormatBmp);
    bool ok = true;
    EXPECT_TRUE(encodeJpeg(empty, ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_NE(empty.GetLastError()[0], '\0');
}

TEST(JpegEncode, SaveAndLoadThroughFiles) {
    ScratchDir dir;
    // The directory name is widened one byte at a time, which is right for ASCII names. The file
    // name goes beyond ASCII on purpose, so that the path conversion for saving and loading is
    // exercised.
    const std::u16string path = std::u16string(dir.Path().begin(), dir.Path().end()) + u"/사진.jpg";
    ZuGrim image(30, 20, 24, kFormatBmp);
    fillColourPicture(image);
    ASSERT_TRUE(image.Save(path, kFormatJpeg)) << image.GetLastError();

    ZuGrim back(path, kFormatJpeg);
    ASSERT_TRUE(back.HasPicture()) << back.GetLastError();
    EXPECT_EQ(back.GetWidth(), 30);
    EXPECT_EQ(back.GetHeight(), 20);
    EXPECT_EQ(back.m_nXDpi, 72);

    // The stream stays open after a write: the same handle reads the file back.
    const FileStream f(std::tmpfile());
    // The picture is written and read through one handle that the test owns, so neither direction
    // may close it. The rewind is needed because writing leaves the position at the end.
    ASSERT_TRUE(image.EncodeStream(f.Get(), kFormatJpeg));
    std::rewind(f.Get());
    ZuGrim again(kFormatBmp);
    EXPECT_TRUE(again.DecodeStream(f.Get(), kFormatJpeg)) << again.GetLastError();
}

// ---- Reduced decodes that leave scans out

// A photograph-like picture: gradients, edges and grain, so every scan carries data.
std::vector<uint8_t> photoSamples(int width, int height, int components, uint32_t seed) {
    std::vector<uint8_t> s(static_cast<size_t>(width) * height * components);
    uint32_t noise = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                // Another wrapping generator. Its top four bits are the grain, 0 to 15, and the
                // fixed seed makes the picture the same in each run.
                noise = noise * 1664525u + 1013904223u;
                const int edge = ((x / 37 + y / 23) & 1) * 60;
                // The gradient stays below 160, the checkered edges add 0 or 60 and the grain at
                // most 15, so the sum ends at 234 and is not clipped.
                const int v =
                    (x * (c + 1) * 3 + y * (3 - c) * 2) / 5 % 160 + edge + int(noise >> 28);
                s[(static_cast<size_t>(y) * width + x) * components + c] =
                    static_cast<uint8_t>(std::min(v, 255));
            }
    return s;
}

std::vector<uint8_t> progressivePhoto(int width, int height, int components, bool subsampled,
                                      unsigned restartInterval, int restartRows) {
    Fixture f;
    f.width = width;
    f.height = height;
    f.components = components;
    f.space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    f.samples = photoSamples(width, height, components, uint32_t(width * 31 + height));
    f.tweak = [=](jpeg_compress_struct& cinfo) {
        jpeg_set_quality(&cinfo, 85, TRUE);
        // Turns the first component to 2 x 2 while makeJpeg has left the others at 1 x 1, which is
        // 4:2:0. Meant for three components; the grey callers pass false.
        if (subsampled) cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 2;
        // The interval is counted in MCUs. A row count above 0 takes its place, as libjpeg then
        // works the interval out anew for each scan from that scan's own MCUs per row.
        cinfo.restart_interval = restartInterval;
        cinfo.restart_in_rows = restartRows;
        jpeg_simple_progression(&cinfo);
    };
    return makeJpeg(f);
}

// The file's own coefficients written again as a progressive file, as jpegtran does.
std::vector<uint8_t> transcodeProgressive(const std::vector<uint8_t>& bytes,
                                          unsigned restartInterval) {
    // Moves the quantized coefficients over without an inverse DCT, so both files stand for
    // identical samples and differ just in how the scans are laid out.
    jpeg_decompress_struct in{};
    jpeg_compress_struct out{};
    jpeg_error_mgr inErr{}, outErr{};
    in.err = jpeg_std_error(&inErr);
    out.err = jpeg_std_error(&outErr);
    jpeg_create_decompress(&in);
    jpeg_create_compress(&out);
    jpeg_mem_src(&in, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&in, TRUE);
    // The coefficient arrays belong to the reading object. They are written during
    // jpeg_finish_compress and not before, so that call has to come before the reader is finished
    // and destroyed.
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&out, &buffer, &size);
    // Sets the defaults along with size, sampling and quantization tables, and with that drops any
    // scan list. The progression and the restart interval therefore have to be set after it.
    jpeg_copy_critical_parameters(&in, &out);
    jpeg_simple_progression(&out);
    out.restart_interval = restartInterval;
    jpeg_write_coefficients(&out, coefficients);
    jpeg_finish_compress(&out);
    jpeg_finish_decompress(&in);
    std::vector<uint8_t> result(buffer, buffer + size);
    jpeg_destroy_compress(&out);
    jpeg_destroy_decompress(&in);
    std::free(buffer);
    return result;
}

std::vector<uint8_t> withScanScript(int width, int height, std::vector<jpeg_scan_info> script) {
    Fixture f;
    f.width = width;
    f.height = height;
    f.samples = photoSamples(width, height, 3, 7u);
    // libjpeg stores just the pointer to the list. The lambda shares ownership of it, so the list
    // stays alive as long as the fixture, past the end of the compression.
    auto shared = std::make_shared<std::vector<jpeg_scan_info>>(std::move(script));
    f.tweak = [shared](jpeg_compress_struct& cinfo) {
        cinfo.scan_info = shared->data();
        cinfo.num_scans = static_cast<int>(shared->size());
    };
    return makeJpeg(f);
}

// The outcome of one decode, copied out of the codec so that it outlasts the codec and its stream.
// The sizes and bits stay empty when the decode failed.
struct Decoded {
    bool ok = false;
    bool leftOut = false;
    std::string error;
    int width = 0, height = 0, bpp = 0;
    std::vector<uint8_t> bits;
};

// Decodes with a square box of side cover: 0 asks for a full decode, and 1 is covered even by the
// smallest scale, 1/8. skip chooses whether scans may be left out, and leftOut tells whether the
// codec did so.
Decoded decodeCovering(const std::vector<uint8_t>& bytes, int cover, bool skip) {
    MemoryStream stream(bytes);
    ZuGrimFile file;
    file.AttachFile(stream.Get());
    ZuGrimJPG codec;
    codec.m_nCoverWidth = codec.m_nCoverHeight = cover;
    codec.m_bSkipUnusedScans = skip;
    Decoded d;
    d.ok = codec.Decode(file);
    d.leftOut = codec.m_bScansLeftOut;
    d.error = codec.GetLastError();
    if (d.ok && codec.HasPicture()) {
        d.width = codec.GetWidth();
        d.height = codec.GetHeight();
        d.bpp = codec.GetBpp();
        // Takes whole rows with their padding, so an equality of bits also covers the bytes
        // between the pixels and the end of a row.
        d.bits.assign(codec.m_pBits,
                      codec.m_pBits + static_cast<size_t>(codec.m_nRowBytes) * d.height);
    }
    return d;
}

// After a failure on either side the error texts are compared and nothing else, as there is no
// picture to look at. leftOut is not compared, because the callers expect it to differ.
void expectSameDecode(const Decoded& skipping, const Decoded& full) {
    EXPECT_EQ(skipping.ok, full.ok);
    if (!skipping.ok || !full.ok) {
        EXPECT_EQ(skipping.error, full.error);
        return;
    }
    EXPECT_EQ(skipping.width, full.width);
    EXPECT_EQ(skipping.height, full.height);
    EXPECT_EQ(skipping.bpp, full.bpp);
    EXPECT_TRUE(skipping.bits == full.bits) << "samples differ";
}

// A progressive file from ZuGrim's own writer at quality 90. The samples are copied without
// exchanging red and blue: their meaning does not matter here, just that the scans carry data.
std::vector<uint8_t> ourProgressive(int width, int height, bool grey) {
    ZuGrim image(width, height, grey ? 8 : 24, kFormatBmp);
    if (grey) image.SetGreyRamp();
    const int channels = grey ? 1 : 3;
    const std::vector<uint8_t> s = photoSamples(width, height, channels, 99u);
    for (int y = 0; y < height; ++y)
        std::copy_n(s.data() + static_cast<size_t>(y) * width * channels,
                    static_cast<size_t>(width) * channels, topRow(image, y));
    image.m_nJpegQuality = 90;
    bool ok = false;
    return encodeJpeg(image, ok);
}

// At 1/8 the inverse DCT of a 4:4:4 or grey file reads DC coefficients only, and of a 4:2:0
// file the luma's, so the decode leaves the other scans out and still makes every sample
// the decode of the whole stream makes, also over restart intervals.
TEST(JpegReducedDecode, LeavingOutAcScansKeepsEverySampleOfTheFullStream) {
    ASSERT_TEST_DATA(TestDataPath("jpeg/testorig.jpg"));
    ASSERT_TEST_DATA(TestDataPath("jpeg/testimgint.jpg"));
    const std::vector<uint8_t> testorig = ReadFileBytes(TestDataPath("jpeg/testorig.jpg"));
    const std::vector<uint8_t> testimgint = ReadFileBytes(TestDataPath("jpeg/testimgint.jpg"));
    ASSERT_FALSE(testorig.empty());
    ASSERT_FALSE(testimgint.empty());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"ours, colour, odd size", ourProgressive(803, 611, false)},
        {"ours, grey", ourProgressive(517, 333, true)},
        {"ours, one block high", ourProgressive(1001, 7, false)},
        {"4:4:4 restarts every 3 MCUs", progressivePhoto(640, 480, 3, false, 3, 0)},
        {"4:2:0, luma scans left out", progressivePhoto(700, 500, 3, true, 0, 0)},
        {"grey restarts every row", progressivePhoto(333, 999, 1, false, 0, 1)},
        {"testorig.jpg progressive", transcodeProgressive(testorig, 0)},
        {"testorig.jpg progressive, restart each MCU", transcodeProgressive(testorig, 1)},
        {"testimgint.jpg progressive", transcodeProgressive(testimgint, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both decodes get the same bytes and the same box, and differ in the skip switch alone. A
        // difference between them can then come from nothing but the scans left out.
        const Decoded skipping = decodeCovering(c.bytes, 1, true);
        const Decoded full = decodeCovering(c.bytes, 1, false);
        ASSERT_TRUE(full.ok) << full.error;
        // Without this check the test could pass while skipping nothing, since two full decodes
        // agree trivially.
        EXPECT_TRUE(skipping.leftOut);
        EXPECT_FALSE(full.leftOut);
        expectSameDecode(skipping, full);
    }
}

// Files whose 1/8 picture could depend on the data left out, and scales that read AC
// coefficients, decode every scan.
TEST(JpegReducedDecode, DecodesEveryScanWhereLeavingOutIsNotProven) {
    const std::vector<uint8_t> photo = progressivePhoto(640, 480, 3, false, 0, 0);
    Fixture arithmetic;
    arithmetic.width = 320;
    arithmetic.height = 240;
    arithmetic.samples = photoSamples(320, 240, 3, 5u);
    arithmetic.tweak = [](jpeg_compress_struct& cinfo) {
        cinfo.arith_code = TRUE;
        jpeg_simple_progression(&cinfo);
    };
    Fixture baseline;
    baseline.width = 640;
    baseline.height = 480;
    baseline.samples = photoSamples(640, 480, 3, 6u);
    // The two scripts are edge cases of progression. One has a DC scan alone, so there is no AC
    // scan to leave out; the other sends coefficients 1 to 63 without their lowest bit and has no
    // scan that adds it.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int cover;
    } cases[] = {
        {"1/4", photo, 640 / 4},
        {"1/2", photo, 640 / 2},
        {"only DC scans", withScanScript(320, 240, {{3, {0, 1, 2, 0}, 0, 0, 0, 0}}), 1},
        {"AC never refined",
         withScanScript(320, 240,
                        {{3, {0, 1, 2, 0}, 0, 0, 0, 0},
                         {1, {0, 0, 0, 0}, 1, 63, 0, 1},
                         {1, {1, 0, 0, 0}, 1, 63, 0, 1},
                         {1, {2, 0, 0, 0}, 1, 63, 0, 1}}),
         1},
        {"arithmetic coding", makeJpeg(arithmetic), 1},
        {"baseline", makeJpeg(baseline), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded skipping = decodeCovering(c.bytes, c.cover, true);
        const Decoded full = decodeCovering(c.bytes, c.cover, false);
        ASSERT_TRUE(full.ok) << full.error;
        // The codec was allowed to skip here and must have decided against it. Equal samples alone
        // would not show that.
        EXPECT_FALSE(skipping.leftOut);
        expectSameDecode(skipping, full);
    }
}

// Offsets of the scan headers (0xFF 0xDA) and what the nth says of itself.
std::vector<size_t> scanHeaders(const std::vector<uint8_t>& bytes) {
    // In coded data a 0xFF byte is followed by 0x00 or belongs to a marker, so this pair cannot be
    // ordinary data of a scan. The offsets come out in file order.
    std::vector<size_t> at;
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) at.push_back(i);
    return at;
}

// Damage anywhere, in the data left out as much as elsewhere, gives the same picture or
// the same error as the decode of every scan.
TEST(JpegReducedDecode, DamagedFilesGiveTheAnswerOfTheFullStream) {
    ASSERT_TEST_DATA(TestDataPath("jpeg/testorig.jpg"));
    for (const std::vector<uint8_t>& base :
         {progressivePhoto(640, 480, 3, false, 4, 0), ourProgressive(400, 300, false),
          transcodeProgressive(ReadFileBytes(TestDataPath("jpeg/testorig.jpg")), 0)}) {
        const std::vector<size_t> scans = scanHeaders(base);
        // The cuts and patches below use the second and third scan and the last one, so the file
        // needs several scans for them to hit different places.
        ASSERT_GE(scans.size(), 4u);
        const size_t ac = scans[1]; // the first AC scan of the simple progression
        std::vector<std::pair<std::string, std::vector<uint8_t>>> damaged;
        // The cuts run from inside the first segment over the first scan's header and data to the
        // AC scan's header, its early data and its middle, then to the last scan's marker and
        // finally to just before and halfway through the end marker.
        for (size_t cut : {size_t(3), scans[0] + 5, (scans[0] + ac) / 2, ac + 4, ac + 40,
                           (ac + scans[2]) / 2, scans.back() + 2, base.size() - 2, base.size() - 1})
            damaged.emplace_back(
                "cut at " + std::to_string(cut),
                std::vector<uint8_t>(base.begin(), base.begin() + static_cast<long>(cut)));
        // Overwrites bytes in a fresh copy of the file and keeps its length, so that the offsets
        // found in base hold for each patch and the damages do not add up.
        auto patched = [&](const std::string& name, size_t at, std::vector<uint8_t> with) {
            std::vector<uint8_t> b = base;
            for (size_t i = 0; i < with.size() && at + i < b.size(); ++i)
                b[at + i] = with[i];
            damaged.emplace_back(name, b);
        };
        // The header's length field sits behind the two marker bytes and counts itself. With one
        // component it is 8, so the coded data starts at ac + 10.
        const size_t acData = ac + 2 + (size_t(base[ac + 2]) << 8 | base[ac + 3]);
        patched("marker 0x50 in AC data", acData + 100, {0xFF, 0x50});
        patched("marker 0x01 in AC data", acData + 100, {0xFF, 0x01});
        patched("unknown marker in AC data", acData + 100, {0xFF, 0xF7});
        patched("restart in AC data", acData + 100, {0xFF, 0xD3});
        patched("garbage Huffman codes", acData + 10, std::vector<uint8_t>(64, 0xFE));
        // For a scan of one component the header bytes are: component count at ac + 4, component
        // number at 5, tables at 6, first coefficient at 7, last at 8 and bit positions at 9. The
        // patches below aim at these.
        patched("AC scan of an unknown component", ac + 5, {9});
        // Starts at 0x30 = 48 and ends at 0x10 = 16, a range that runs backwards. The next patch
        // leaves the start alone and sets the end to 0x50 = 80, past the last coefficient.
        patched("AC scan ending before it starts", ac + 7, {0x30, 0x10});
        patched("AC scan past coefficient 63", ac + 8, {0x50});
        patched("AC scan with a missing table", ac + 6, {0x33});
        patched("bad scan header length", ac + 3, {0x09});
        patched("end marker lost", base.size() - 2, {0x00, 0x00});
        std::vector<uint8_t> twoFrames = base;
        // Repeats the segments between the start marker and the first scan, so a second frame
        // header turns up in the middle of the file, in the part that a skipping decode passes
        // over.
        twoFrames.insert(twoFrames.begin() + static_cast<long>(ac), base.begin() + 2,
                         base.begin() + static_cast<long>(scans[0]));
        damaged.emplace_back("tables and frame again before an AC scan", twoFrames);
        std::vector<uint8_t> junk = base;
        junk.insert(junk.begin() + static_cast<long>(ac), {0x12, 0x34, 0x00});
        damaged.emplace_back("junk before an AC scan", junk);
        for (const auto& [name, bytes] : damaged) {
            SCOPED_TRACE(name);
            expectSameDecode(decodeCovering(bytes, 1, true), decodeCovering(bytes, 1, false));
        }
    }
}

// How far a decode at 1/d lies from the means of the d x d areas of the full decode it
// stands for (cut at the picture's edges), over every sample and channel.
struct Nearness {
    int worst = 0;
    int within99 = 0; // 99 % of the differences are at most this
    double mean = 0;
};

Nearness againstAreaMeans(ZuGrim& scaled, ZuGrim& full, int d) {
    const int channels = full.GetBpp() / 8;
    std::vector<int> counts(256);
    int64_t total = 0, all = 0;
    for (int y = 0; y < scaled.GetHeight(); ++y)
        for (int x = 0; x < scaled.GetWidth(); ++x)
            for (int c = 0; c < channels; ++c) {
                int sum = 0, count = 0;
                // Areas are cut at the edge: with 227 columns and d = 8, the 29th sample stands
                // for columns 224 to 226. The scaled size is rounded up, so at least one pixel
                // lies in each area and count is not 0.
                for (int yy = y * d; yy < std::min((y + 1) * d, full.GetHeight()); ++yy)
                    for (int xx = x * d; xx < std::min((x + 1) * d, full.GetWidth()); ++xx, ++count)
                        sum += topRow(full, yy)[xx * channels + c];
                // Adding half the count before dividing rounds the mean to the nearest level.
                // Plain division would round down and add a bias to the differences.
                const int diff =
                    std::abs(topRow(scaled, y)[x * channels + c] - (sum + count / 2) / count);
                ++counts[diff];
                total += diff;
                ++all;
            }
    Nearness n;
    int64_t seen = 0;
    for (int v = 0; v < 256; ++v) {
        if (counts[v] == 0) continue;
        n.worst = v;
        seen += counts[v];
        if (n.within99 == 0 && seen * 100 >= all * 99) n.within99 = v;
    }
    n.mean = all ? double(total) / all : 0;
    return n;
}

// The thumbnail rule of the browser: a picture decoded at 1/2, 1/4 or 1/8 is the full
// decode scaled down by area within a few levels a channel. The DC term is the block's
// mean; rounding, the clipping of the full decode at strong edges and the chroma
// upsampling of a 4:2:0 file make the rest, the most at edges of saturated colour.
TEST(JpegReducedDecode, ScaledDecodesStayNearTheAreaMeansOfTheFullDecode) {
    // Limits in levels of 0 to 255: the largest single difference, the one that 99 % of the
    // samples stay within, and the average.
    constexpr int kWorst = 24;
    constexpr int kWithin99 = 8;
    constexpr double kMean = 1.0;
    ASSERT_TEST_DATA(TestDataPath("jpeg/testorig.jpg"));
    ASSERT_TEST_DATA(TestDataPath("jpeg/testorig.ppm"));
    const std::vector<uint8_t> testorig = ReadFileBytes(TestDataPath("jpeg/testorig.jpg"));
    const Pnm pnm = parsePnm(ReadFileBytes(TestDataPath("jpeg/testorig.ppm")));
    ASSERT_FALSE(testorig.empty());
    ASSERT_EQ(pnm.channels, 3);
    ZuGrim photo(pnm.width, pnm.height, 24, kFormatBmp);
    // The PNM samples have red first and the picture blue first, hence the 2 - c. With this
    // picture our own writer also supplies a photograph to be judged.
    for (int y = 0; y < pnm.height; ++y)
        for (int x = 0; x < pnm.width; ++x)
            for (int c = 0; c < 3; ++c)
                topRow(photo, y)[x * 3 + c] =
                    pnm.samples[(static_cast<size_t>(y) * pnm.width + x) * 3 + 2 - c];
    photo.m_nJpegQuality = 90;
    bool written = false;
    const std::vector<uint8_t> ours = encodeJpeg(photo, written);
    ASSERT_TRUE(written);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } photos[] = {{"testorig.jpg", testorig},
                  {"testorig.jpg progressive", transcodeProgressive(testorig, 0)},
                  {"testorig.ppm through our writer", ours}};
    for (const auto& p : photos) {
        ZuGrim full(kFormatBmp);
        ASSERT_TRUE(decodeJpeg(full, p.bytes)) << p.name;
        for (int d : {2, 4, 8}) {
            SCOPED_TRACE(std::string(p.name) + " at 1/" + std::to_string(d));
            MemoryStream stream(p.bytes);
            ZuGrim scaled(kFormatBmp);
            // Rounds up, as libjpeg does for scaled sizes: 227 x 149 at 1/8 becomes 29 x 19. With
            // that as the box the next smaller scale would not cover it, so the decoder has to
            // settle on 1/d.
            scaled.m_nCoverWidth = (full.GetWidth() + d - 1) / d;
            scaled.m_nCoverHeight = (full.GetHeight() + d - 1) / d;
            ASSERT_TRUE(scaled.DecodeStream(stream.Get(), kFormatJpeg));
            // Confirms that the scale was the intended one. At another scale the areas compared
            // below would not correspond to the samples.
            ASSERT_EQ(scaled.GetWidth(), (full.GetWidth() + d - 1) / d);
            const Nearness n = againstAreaMeans(scaled, full, d);
            EXPECT_LE(n.worst, kWorst);
            EXPECT_LE(n.within99, kWithin99);
            EXPECT_LE(n.mean, kMean);
        }
    }
}

// ---- Full decodes against libjpeg's own memory

// The samples libjpeg makes of the file with its own memory manager, in the picture's blue,
// green, red (or grey) order and bottom-up rows of rowBytes, padding left at 255.
std::vector<uint8_t> libjpegOwnDecode(const std::vector<uint8_t>& bytes, int rowBytes) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // The output order has to be chosen after the header is read and before decompression starts.
    // JCS_EXT_BGR is an extension of libjpeg-turbo that delivers blue first, so the rows need no
    // swapping.
    cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const int height = static_cast<int>(cinfo.output_height);
    std::vector<uint8_t> bits(static_cast<size_t>(rowBytes) * height, 255);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = bits.data() + static_cast<size_t>(height - 1 - int(cinfo.output_scanline)) * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return bits;
}

// A full decode takes its coefficient blocks from huge pages of its own: every sample is
// the one libjpeg makes with its own memory, for progressive files of odd sizes, in turn
// with reduced decodes that keep the thread's store, and for a baseline file that has no
// coefficient blocks at all.
TEST(JpegFullDecode, SamplesAreThoseOfLibjpegsOwnMemory) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"ours, colour, odd size", ourProgressive(1283, 719, false)},
        {"ours, grey, odd size", ourProgressive(421, 1003, true)},
        {"ours, one pixel wide", ourProgressive(1, 77, false)},
        {"4:2:0 progressive, restarts", progressivePhoto(333, 257, 3, true, 5, 0)},
        {"baseline", makeJpeg(Fixture{301, 203, 3, JCS_RGB, photoSamples(301, 203, 3, 5u), {}})},
    };
    // The first round decodes the files one after another at full size, the second puts a reduced
    // decode before each. Memory kept from a decode of another size or scale must not show in the
    // samples.
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (round ? ", after a reduced decode" : ""));
            if (round) {
                ASSERT_TRUE(decodeCovering(c.bytes, 16, true).ok);
            }
            const Decoded ours = decodeCovering(c.bytes, 0, true);
            ASSERT_TRUE(ours.ok) << ours.error;
            ASSERT_GT(ours.height, 0);
            // Decoded does not keep the row length, so it is worked out from the size of the
            // buffer. The height was checked just before, as it is the divisor.
            const int rowBytes = int(ours.bits.size() / size_t(ours.height));
            EXPECT_TRUE(ours.bits == libjpegOwnDecode(c.bytes, rowBytes)) << "samples differ";
        }
    // Gives back the memory that the decodes kept, so that it does not carry over into later
    // tests.
    ZuGrimJPG::ReleaseDecodeMemory();
}

// ---- Sequential working files

// Samples of the kind: a photograph, uniform noise, or stripes of 0 and 255 (the largest
// coefficients).
void fillWorkingPicture(ZuGrim& image, int kind, uint32_t seed) {
    const int width = image.GetWidth(), height = image.GetHeight();
    const int channels = image.GetBpp() / 8;
    const std::vector<uint8_t> photo = photoSamples(width, height, channels, seed);
    uint32_t noise = seed;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = topRow(image, y);
        for (int x = 0; x < width * channels; ++x) {
            // Advances for every byte whatever the kind, although just the noise picture uses it.
            noise = noise * 1103515245u + 12345u;
            // In the striped kind columns alternate between 0 and 255, and the pattern shifts by
            // one every 8 stored rows. Inside eight such rows the lines are alike, so the contrast
            // lies in the horizontal direction alone.
            row[x] = kind == 0   ? photo[static_cast<size_t>(y) * width * channels + x]
                     : kind == 1 ? static_cast<uint8_t>(noise >> 24)
                                 : static_cast<uint8_t>(((x / channels + y / 8) & 1) * 255);
        }
    }
}

// A working file is one sequential scan with the standard tables, and its decode has every
// sample of the decode of the progressive file the same picture makes.
TEST(JpegEncode, SequentialFilesDecodeToTheSamplesOfTheProgressiveFile) {
    const struct {
        const char* name;
        int width, height, bpp, kind, quality;
    } cases[] = {
        {"photo, odd size, full quality", 1283, 719, 24, 0, 150},
        {"noise, full quality", 333, 257, 24, 1, 150},
        {"stripes, full quality", 97, 61, 24, 2, 150},
        {"grey noise, odd size", 421, 203, 8, 1, 150},
        {"32-bit photo, quality 75", 203, 111, 32, 0, 75},
        {"one pixel wide", 1, 77, 24, 1, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZuGrim image(c.width, c.height, c.bpp, kFormatBmp);
        // The writer takes 8-bit pictures with a grey ramp and refuses other palettes, so the ramp
        // has to be in place before the first save.
        if (c.bpp == 8) image.SetGreyRamp();
        fillWorkingPicture(image, c.kind, uint32_t(c.width * 7 + c.height));
        image.m_nJpegQuality = static_cast<uint8_t>(c.quality);
        bool ok = false;
        const std::vector<uint8_t> progressive = encodeJpeg(image, ok);
        ASSERT_TRUE(ok) << image.GetLastError();
        // Set on the same picture after its progressive save, so that both files come from
        // identical pixels, quality and resolution.
        image.m_bJpegSequential = true;
        const std::vector<uint8_t> sequential = encodeJpeg(image, ok);
        ASSERT_TRUE(ok) << image.GetLastError();
        // Both headers are checked, because if the switch had no effect the two files would be
        // alike and the comparison of samples would prove nothing.
        EXPECT_TRUE(inspect(progressive).progressive);
        EXPECT_FALSE(inspect(sequential).progressive);
        ZuGrim fromProgressive(kFormatBmp), fromSequential(kFormatBmp);
        ASSERT_TRUE(decodeJpeg(fromProgressive, progressive)) << fromProgressive.GetLastError();
        ASSERT_TRUE(decodeJpeg(fromSequential, sequential)) << fromSequential.GetLastError();
        ASSERT_EQ(fromSequential.GetWidth(), c.width);
        ASSERT_EQ(fromSequential.GetHeight(), c.height);
        ASSERT_EQ(fromSequential.GetBpp(), fromProgressive.GetBpp());
        // Compares complete rows including padding. The width, height and depth were found equal
        // before, so the row length of one picture holds for the other.
        const size_t bytes = static_cast<size_t>(fromProgressive.m_nRowBytes) * c.height;
        EXPECT_EQ(std::memcmp(fromSequential.m_pBits, fromProgressive.m_pBits, bytes), 0)
            << "samples differ";
    }
}

} // namespace
