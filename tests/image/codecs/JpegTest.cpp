#include "image/ZuGrim.h"
#include "image/ZuGrimFile.h"
#include "image/codecs/ZuGrimJPG.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// ---- Fixtures made with libjpeg itself

struct Fixture {
    int width = 16;
    int height = 16;
    int components = 3;
    J_COLOR_SPACE space = JCS_RGB;
    std::vector<uint8_t> samples; // top row first, components interleaved
    std::function<void(jpeg_compress_struct&)> tweak;
};

std::vector<uint8_t> makeJpeg(const Fixture& f) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(f.width);
    cinfo.image_height = static_cast<JDIMENSION>(f.height);
    cinfo.input_components = f.components;
    cinfo.in_color_space = f.space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    for (int c = 0; c < f.components; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    if (f.tweak) f.tweak(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> samples = f.samples;
    samples.resize(static_cast<size_t>(f.width) * f.height * f.components, 128);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = samples.data() + static_cast<size_t>(cinfo.next_scanline) * f.width * f.components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

// Samples of a picture made of 8 x 8 blocks of one colour each (exact at quality 100).
std::vector<uint8_t> blockSamples(int width, int height, int components,
                                  const std::function<std::vector<uint8_t>(int, int)>& colourOfBlock) {
    std::vector<uint8_t> s(static_cast<size_t>(width) * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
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
    bool allQuantOne = false;
};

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

bool decodeBytes(ZuGrim& image, const std::vector<uint8_t>& bytes, int type = kFormatJpeg) {
    MemoryStream stream(bytes);
    return image.DecodeStream(stream.Get(), type);
}

std::vector<uint8_t> encodeBytes(ZuGrim& image, bool& ok) {
    FILE* f = std::tmpfile();
    ok = image.EncodeStream(f, kFormatJpeg);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(f)));
    std::rewind(f);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
    return bytes;
}

uint8_t* topRow(ZuGrim& image, int y) {
    return image.m_pBits + static_cast<size_t>(image.GetHeight() - 1 - y) * image.m_nRowBytes;
}

// Blue, green, red of the pixel at (x, y) counted from the top.
std::vector<int> bgrAt(ZuGrim& image, int x, int y) {
    const uint8_t* p = topRow(image, y) + x * (image.GetBpp() / 8);
    return {p[0], p[1], p[2]};
}

struct Pnm {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> samples; // top row first, red first
};

Pnm parsePnm(const std::vector<uint8_t>& bytes) {
    Pnm p;
    char magic[3] = {};
    int maxValue = 0, consumed = 0;
    const std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
    if (std::sscanf(head.c_str(), "%2s %d %d %d%n", magic, &p.width, &p.height, &maxValue, &consumed) != 4)
        return {};
    p.channels = std::strcmp(magic, "P6") == 0 ? 3 : 1;
    const size_t start = static_cast<size_t>(consumed) + 1;
    p.samples.assign(bytes.begin() + static_cast<long>(start), bytes.end());
    return p;
}

bool haveDjpeg() {
    return std::system("command -v djpeg >/dev/null 2>&1") == 0;
}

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
    if (image.GetWidth() != pnm.width || image.GetHeight() != pnm.height) return 256;
    const int bytes = image.GetBpp() / 8;
    if (bytes != pnm.channels) return 256;
    int worst = 0;
    for (int y = 0; y < pnm.height; ++y) {
        const uint8_t* row = topRow(image, y);
        const uint8_t* want = pnm.samples.data() + static_cast<size_t>(y) * pnm.width * bytes;
        for (int x = 0; x < pnm.width * bytes; ++x) {
            // The picture stores blue first.
            const int i = bytes == 3 ? (x / 3) * 3 + (2 - x % 3) : x;
            worst = std::max(worst, std::abs(row[x] - want[i]));
        }
    }
    return worst;
}

void fillColourPicture(ZuGrim& image) {
    const int bytes = image.GetBpp() / 8;
    for (int y = 0; y < image.GetHeight(); ++y) {
        uint8_t* p = topRow(image, y);
        for (int x = 0; x < image.GetWidth(); ++x, p += bytes) {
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
        ASSERT_TRUE(decodeBytes(image, makeJpeg(f))) << image.GetLastError();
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
    grey.samples = blockSamples(18, 16, 1, [](int bx, int by) { return std::vector<uint8_t>{uint8_t(40 + 100 * by + 50 * bx)}; });
    ZuGrim image(kFormatBmp);
    ASSERT_TRUE(decodeBytes(image, makeJpeg(grey))) << image.GetLastError();
    EXPECT_EQ(image.GetBpp(), 8);
    EXPECT_TRUE(image.IsGreyRamp());
    EXPECT_EQ(topRow(image, 0)[0], 40);
    EXPECT_EQ(topRow(image, 8)[0], 140);
    EXPECT_EQ(topRow(image, 0)[8], 90);
    EXPECT_EQ(topRow(image, 0)[17], 140);
    EXPECT_EQ(topRow(image, 0)[18], 255) << "row padding as a new picture has it";
    EXPECT_EQ(topRow(image, 15)[19], 255);

    // Adobe's inverted CMYK: 255 is no ink, so c, m, y, k = 255, 0, 0, 255 is red.
    Fixture cmyk;
    cmyk.components = 4;
    cmyk.space = JCS_CMYK;
    const std::vector<uint8_t> inks[4] = {{255, 0, 0, 255}, {128, 255, 64, 200}, {0, 0, 0, 0}, {255, 255, 255, 255}};
    cmyk.samples = blockSamples(16, 16, 4, [&](int bx, int by) { return inks[by * 2 + bx]; });
    cmyk.tweak = [](jpeg_compress_struct& cinfo) { jpeg_set_colorspace(&cinfo, JCS_CMYK); };
    const std::vector<uint8_t> cmykFile = makeJpeg(cmyk);
    ASSERT_EQ(inspect(cmykFile).space, JCS_CMYK);
    ASSERT_TRUE(decodeBytes(image, cmykFile)) << image.GetLastError();
    EXPECT_EQ(image.GetBpp(), 24);
    EXPECT_EQ(image.GetPaletteSize(), 0);
    EXPECT_EQ(bgrAt(image, 0, 0), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(bgrAt(image, 8, 0), (std::vector<int>{64 * 200 / 255, 200, 128 * 200 / 255}));
    EXPECT_EQ(bgrAt(image, 0, 8), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(bgrAt(image, 15, 15), (std::vector<int>{255, 255, 255}));

    // RGB stored as such (no colour transform), so exact: blue comes first in the picture.
    Fixture rgb;
    rgb.samples = blockSamples(16, 16, 3, [](int bx, int by) {
        return by == 0 ? std::vector<uint8_t>{200, uint8_t(10 + bx), 30} : std::vector<uint8_t>{0, 0, 250};
    });
    rgb.tweak = [](jpeg_compress_struct& cinfo) { jpeg_set_colorspace(&cinfo, JCS_RGB); };
    ASSERT_TRUE(decodeBytes(image, makeJpeg(rgb))) << image.GetLastError();
    EXPECT_EQ(bgrAt(image, 0, 0), (std::vector<int>{30, 10, 200}));
    EXPECT_EQ(bgrAt(image, 9, 0), (std::vector<int>{30, 11, 200}));
    EXPECT_EQ(bgrAt(image, 3, 12), (std::vector<int>{250, 0, 0}));
}

TEST(JpegDecode, RefusesWithLibjpegTexts) {
    ZuGrim image(kFormatBmp);
    EXPECT_FALSE(decodeBytes(image, {}));
    EXPECT_STREQ(image.GetLastError(), "Empty input file");

    EXPECT_FALSE(decodeBytes(image, {'B', 'M', 0, 0, 0, 0}));
    EXPECT_STREQ(image.GetLastError(), "Not a JPEG file: starts with 0x42 0x4d");

    // Only the start of the header: nothing to decode.
    std::vector<uint8_t> headerOnly = makeJpeg(Fixture{});
    headerOnly.resize(20);
    EXPECT_FALSE(decodeBytes(image, headerOnly));
    EXPECT_NE(image.GetLastError()[0], '\0');
    EXPECT_FALSE(image.HasPicture());
}

TEST(JpegDecode, TruncatedFileCompletesSilently) {
    const std::vector<uint8_t> whole = ReadFileBytes(TestDataPath("jpeg/testorig.jpg"));
    std::vector<uint8_t> half(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
    ZuGrim image(kFormatBmp);
    testing::internal::CaptureStderr();
    const bool ok = decodeBytes(image, half);
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok) << image.GetLastError();
    EXPECT_EQ(image.GetWidth(), 227);
    EXPECT_EQ(image.GetHeight(), 149);
    EXPECT_EQ(printed, "") << "libjpeg must print nothing";
}

TEST(JpegDecode, RefusesWhatIsOutsideItsLimits) {
    // Two components: not grey, colour or CMYK.
    Fixture two;
    two.components = 2;
    two.space = JCS_UNKNOWN;
    ZuGrim image(kFormatBmp);
    EXPECT_FALSE(decodeBytes(image, makeJpeg(two)));
    EXPECT_STREQ(image.GetLastError(), "Unsupported number of JPEG components");

    // 65500 x 65500 in the frame header is refused before anything is allocated.
    std::vector<uint8_t> huge = makeJpeg(Fixture{});
    bool patched = false;
    for (size_t i = 0; i + 8 < huge.size() && !patched; ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0xFF, huge[i + 6] = 0xDC; // height
            huge[i + 7] = 0xFF, huge[i + 8] = 0xDC; // width
            patched = true;
        }
    ASSERT_TRUE(patched);
    EXPECT_FALSE(decodeBytes(image, huge));
    EXPECT_STREQ(image.GetLastError(), "image too large");

    // 380 legal scans: each coefficient of each component in its own first and refining scan.
    static std::vector<jpeg_scan_info> script;
    script.clear();
    script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 1});
    script.push_back({3, {0, 1, 2, 0}, 0, 0, 1, 0});
    for (int ah = 0; ah < 2; ++ah)
        for (int c = 0; c < 3; ++c)
            for (int k = 1; k < 64; ++k) script.push_back({1, {c, 0, 0, 0}, k, k, ah, 1 - ah});
    Fixture many;
    many.tweak = [](jpeg_compress_struct& cinfo) {
        cinfo.scan_info = script.data();
        cinfo.num_scans = static_cast<int>(script.size());
    };
    EXPECT_FALSE(decodeBytes(image, makeJpeg(many)));
    EXPECT_STREQ(image.GetLastError(), "too many JPEG scans");

    // The library's own progressive script is far below the limit.
    Fixture progressive;
    progressive.tweak = [](jpeg_compress_struct& cinfo) { jpeg_simple_progression(&cinfo); };
    EXPECT_TRUE(decodeBytes(image, makeJpeg(progressive))) << image.GetLastError();
}

TEST(JpegDecode, LeavesTheStreamOpenForTheNextReader) {
    ZuGrim image(kFormatBmp);
    MemoryStream stream(ReadFileBytes(TestDataPath("jpeg/shira_bird8.bmp")));
    ZuGrimFile file;
    file.AttachFile(stream.Get());
    ZuGrimJPG codec;
    EXPECT_FALSE(codec.Decode(file));
    EXPECT_EQ(file.Seek(0, SEEK_SET), 0);
    EXPECT_TRUE(image.Decode(file, kFormatBmp)) << "the stream is still the caller's";

    // Detection tries BMP first, then JPEG.
    const std::vector<uint8_t> jpeg = ReadFileBytes(TestDataPath("jpeg/testorig.jpg"));
    ASSERT_TRUE(decodeBytes(image, jpeg, kFormatDetect));
    EXPECT_EQ(image.GetWidth(), 227);
}

// Every file of the shared folder loads or is refused with a text; testorig.jpg has the
// pixels of its .ppm twin within what a different IDCT changes, and the pixels djpeg
// makes from every file exactly, the same library doing the work.
TEST(JpegDecode, SharedTestFiles) {
    const std::string folder = TestDataPath("jpeg");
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
        const bool ok = decodeBytes(image, ReadFileBytes(path));
        const bool isJpeg = name.size() > 4 && name.substr(name.size() - 4) == ".jpg";
        if (!ok) {
            EXPECT_NE(image.GetLastError()[0], '\0');
            EXPECT_FALSE(image.HasPicture());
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
    EXPECT_FALSE(decodeBytes(twelveBits, ReadFileBytes(folder + "/monkey12.jpg")));
    EXPECT_STREQ(twelveBits.GetLastError(), "Unsupported JPEG data precision 12");
    if (!djpeg) GTEST_SKIP() << "djpeg is not installed; only the .ppm twin was compared";
}

// ---- Writing

TEST(JpegEncode, ColourPictureIsProgressiveJfifAtFullQuality) {
    ZuGrim image(40, 24, 24, kFormatBmp);
    fillColourPicture(image);
    bool ok = false;
    const std::vector<uint8_t> bytes = encodeBytes(image, ok);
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
    EXPECT_TRUE(f.allQuantOne);

    ZuGrim back(kFormatBmp);
    ASSERT_TRUE(decodeBytes(back, bytes)) << back.GetLastError();
    ASSERT_EQ(back.GetWidth(), 40);
    ASSERT_EQ(back.GetHeight(), 24);
    int worst = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40 * 3; ++x) worst = std::max(worst, std::abs(topRow(back, y)[x] - topRow(image, y)[x]));
    EXPECT_LE(worst, 3) << "only colour conversion rounding";
}

TEST(JpegEncode, ResolutionAndQualityComeFromThePicture) {
    ZuGrim image(16, 16, 24, kFormatBmp);
    image.SetXDpi(300);
    image.SetYDpi(150);
    image.m_nJpegQuality = 50;
    bool ok = false;
    const Facts f = inspect(encodeBytes(image, ok));
    ASSERT_TRUE(ok);
    EXPECT_EQ(f.xDensity, 300);
    EXPECT_EQ(f.yDensity, 150);
    EXPECT_FALSE(f.allQuantOne);
}

TEST(JpegEncode, ThirtyTwoBitRowsAreWrittenAsTheirColours) {
    ZuGrim wide(24, 16, 32, kFormatBmp);
    ZuGrim plain(24, 16, 24, kFormatBmp);
    fillColourPicture(wide);
    fillColourPicture(plain);
    bool okWide = false, okPlain = false;
    const std::vector<uint8_t> fromWide = encodeBytes(wide, okWide);
    const std::vector<uint8_t> fromPlain = encodeBytes(plain, okPlain);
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
        for (uint32_t i = 0; i < image.m_head.biClrUsed; ++i)
            image.SetPaletteRGB(static_cast<uint8_t>(i), uint8_t(i), uint8_t(i), uint8_t(i));
        ASSERT_TRUE(image.IsGreyRamp());
        // 8 x 8 blocks of one index: top-left the largest, top-right 0, bottom ones 1.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                image.SetPixelIndex(x, 15 - y, static_cast<uint8_t>(y < 8 ? (x < 8 ? c.maxIndex : 0) : 1));
        bool ok = false;
        const std::vector<uint8_t> bytes = encodeBytes(image, ok);
        ASSERT_TRUE(ok) << image.GetLastError();
        const Facts f = inspect(bytes);
        EXPECT_EQ(f.components, 1);
        EXPECT_EQ(f.space, JCS_GRAYSCALE);
        EXPECT_TRUE(f.progressive);
        ZuGrim back(kFormatBmp);
        ASSERT_TRUE(decodeBytes(back, bytes));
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
    image.SetPaletteRGB(200, 255, 0, 0);
    ZuGrim blackWhite(8, 8, 1, kFormatBmp);
    blackWhite.SetGreyRamp(); // 0 and 255: grey, but not the identity ramp
    for (ZuGrim* picture : {&image, &blackWhite}) {
        bool ok = true;
        const std::vector<uint8_t> bytes = encodeBytes(*picture, ok);
        EXPECT_FALSE(ok);
        EXPECT_STREQ(picture->GetLastError(), "JPEG 는 RGB 혹은 그레이스케일 이미지만 저장할 수 있음");
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(JpegEncode, WriteFailuresAreReported) {
    ZuGrim image(64, 64, 24, kFormatBmp);
    fillColourPicture(image);
    MemoryStream readOnly(std::vector<uint8_t>(16));
    EXPECT_FALSE(image.EncodeStream(readOnly.Get(), kFormatJpeg));
    EXPECT_STREQ(image.GetLastError(), "Output file write error --- out of disk space?");

    ZuGrim empty(kFormatBmp);
    bool ok = true;
    EXPECT_TRUE(encodeBytes(empty, ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_NE(empty.GetLastError()[0], '\0');
}

TEST(JpegEncode, SaveAndLoadThroughFiles) {
    ScratchDir dir;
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
    FILE* f = std::tmpfile();
    ASSERT_TRUE(image.EncodeStream(f, kFormatJpeg));
    std::rewind(f);
    ZuGrim again(kFormatBmp);
    EXPECT_TRUE(again.DecodeStream(f, kFormatJpeg)) << again.GetLastError();
    std::fclose(f);
}

} // namespace
