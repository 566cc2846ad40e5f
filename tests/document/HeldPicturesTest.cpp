#include "DocumentFakes.h"
#include "PixelFixtures.h"
#include "TestSupport.h"

#include "document/ChannelPictures.h"
#include "image/ZuGrim.h"
#include "platform/Files.h"
#include "platform/Locations.h"
#include "platform/PlanePool.h"
#include "platform/Utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kParkWidth = 64;
constexpr int kParkHeight = 40;

// A picture whose every pixel differs from its neighbours, saved as a file of type.
bool writeParkingPicture(const std::string& path, int type) {
    ZuGrim picture(kParkWidth, kParkHeight, 24, type);
    for (int y = 0; y < kParkHeight; ++y)
        for (int x = 0; x < kParkWidth; ++x)
            PaintPixel(picture, x, y, RgbValue(uint32_t(x * 4) << 16 | uint32_t(y * 6) << 8 | 77u));
    picture.m_nJpegQuality = 90;
    return picture.Save(Utf8ToUtf16(path), type);
}

std::vector<uint8_t> blockOf(const ZuGrim& picture) {
    if (!picture.HasPicture()) return {};
    return std::vector<uint8_t>(picture.GetDib(), picture.GetDib() + picture.GetBlockSize());
}

// The work images parked in the process's temporary folder.
int parkedFiles() {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Locations::TempFolder(), error))
        if (entry.path().filename().string().rfind("work-image-", 0) == 0) ++count;
    return count;
}

// Paints the whole layer black, so that the layer no longer shows what was opened.
void blackenLayer(CVemoDoc& doc) {
    LayerRecord& r = DocumentFixture::State(doc).layers[doc.CurLayer()];
    std::memset(r.colourRows.get(), 0, size_t(r.colourBytes));
}

TEST(ParkedWorkImage, AnOpenedPictureIsHeldOnceAndComesBackByteForByte) {
    struct Case {
        const char* name;
        int type;
    };
    for (const Case& c : {Case{"p.jpg", kFormatJpeg}, Case{"p.bmp", kFormatBmp}}) {
        ScratchDir dir;
        ASSERT_TRUE(writeParkingPicture(dir.File(c.name), c.type)) << c.name;
        const ZuGrim decoded(Utf8ToUtf16(dir.File(c.name)), c.type);
        ASSERT_TRUE(decoded.HasPicture()) << c.name;
        {
            FakeFrame frame;
            CVemoDoc doc(frame.DocumentRoles());
            ASSERT_TRUE(doc.OnOpenDocument(Utf8ToUtf16(dir.File(c.name)))) << c.name;
            // The layer holds the pixels; the picture they were read into does not.
            EXPECT_FALSE(doc.Engine()->HasPicture()) << c.name;
            EXPECT_EQ(parkedFiles(), 1) << c.name;
            EXPECT_TRUE(doc.HasWorkImage()) << c.name;
            EXPECT_EQ(doc.Engine()->GetWidth(), kParkWidth) << c.name;
            EXPECT_EQ(doc.Engine()->GetHeight(), kParkHeight) << c.name;
            EXPECT_EQ(doc.Engine()->GetBpp(), 24) << c.name;

            blackenLayer(doc);
            doc.Engine()->SetXDpi(150); // as the print preview sets it
            const ZuGrim* work = doc.WorkImage();
            ASSERT_TRUE(work && work->HasPicture()) << c.name;
            EXPECT_EQ(blockOf(*work), blockOf(decoded)) << c.name;
            EXPECT_EQ(work->m_nXDpi, 150) << c.name;
            EXPECT_EQ(work->m_head.biXPelsPerMeter, doc.Engine()->m_head.biXPelsPerMeter);
            EXPECT_EQ(work->m_nRowBytes, decoded.m_nRowBytes) << c.name;
            EXPECT_EQ(parkedFiles(), 0) << c.name;

            // Parked again, the file goes with the document.
            ASSERT_TRUE(doc.SaveToFile(Utf8ToUtf16(dir.File("again.bmp")))) << c.name;
            EXPECT_FALSE(doc.Engine()->HasPicture()) << c.name;
            EXPECT_EQ(parkedFiles(), 1) << c.name;
        }
        EXPECT_EQ(parkedFiles(), 0) << c.name;
    }
}

TEST(ParkedWorkImage, TheFlatPictureOfASaveIsWhatAPrintAndTheChannelViewerGetAfterIt) {
    ScratchDir dir;
    ASSERT_TRUE(writeParkingPicture(dir.File("in.bmp"), kFormatBmp));
    FakeFrame frame;
    FakeView view;
    frame.activeView = &view;
    CVemoDoc doc(frame.DocumentRoles());
    view.document = &doc;
    ASSERT_TRUE(doc.OnOpenDocument(Utf8ToUtf16(dir.File("in.bmp"))));
    blackenLayer(doc);
    ASSERT_TRUE(doc.SaveToFile(Utf8ToUtf16(dir.File("flat.bmp"))));
    EXPECT_FALSE(doc.Engine()->HasPicture());
    ASSERT_TRUE(doc.HasWorkImage());

    // The channel viewer's first row is the work image: the black flat picture just saved.
    ChannelPictures pictures;
    ASSERT_TRUE(doc.MakeChannelPictures(pictures));
    const ZuGrim* composite = pictures.Row(0);
    ASSERT_NE(composite, nullptr);
    const ZuGrim saved(Utf8ToUtf16(dir.File("flat.bmp")), kFormatBmp);
    ASSERT_TRUE(saved.HasPicture());
    for (int y = 0; y < kParkHeight; ++y)
        ASSERT_EQ(std::memcmp(composite->GetPixelBits() + int64_t(y) * composite->m_nRowBytes,
                              saved.GetPixelBits() + int64_t(y) * saved.m_nRowBytes,
                              size_t(kParkWidth) * 3),
                  0)
            << "row " << y;
    EXPECT_EQ(composite->GetPixelColor(5, 5) & 0xFFFFFFu, 0u);
}

TEST(ParkedWorkImage, ANewPictureAndAReopenForgetTheParkedOne) {
    ScratchDir dir;
    ASSERT_TRUE(writeParkingPicture(dir.File("a.bmp"), kFormatBmp));
    FakeFrame frame;
    CVemoDoc doc(frame.DocumentRoles());
    ASSERT_TRUE(doc.OnOpenDocument(Utf8ToUtf16(dir.File("a.bmp"))));
    ASSERT_EQ(parkedFiles(), 1);
    ASSERT_TRUE(doc.OnOpenDocument(Utf8ToUtf16(dir.File("a.bmp"))));
    EXPECT_EQ(parkedFiles(), 1);
    // A blank picture is filled in its work image, which stays in memory.
    ASSERT_TRUE(doc.CreateBlankImage(10, 8, 24, 0));
    EXPECT_EQ(parkedFiles(), 0);
    EXPECT_TRUE(doc.Engine()->HasPicture());
    EXPECT_EQ(doc.Engine()->GetWidth(), 10);
}

} // namespace

namespace {

// The zeros ZeroBytes cleared while body ran: those it wrote, and those whose pages it left
// to the system, which give no memory to a plane until the plane is written.
struct ZeroesCleared {
    uint64_t written = 0;
    uint64_t leftToTheSystem = 0;
};
template <class Body> ZeroesCleared zeroesClearedBy(Body body) {
    const PlanePoolCounts before = CountPlanePool();
    body();
    const PlanePoolCounts after = CountPlanePool();
    return {after.zeroesWritten - before.zeroesWritten,
            after.zeroesLeftToTheSystem - before.zeroesLeftToTheSystem};
}

// All but the partial pages at either end of a plane of n bytes went back to the system.
void expectLeftToTheSystem(const ZeroesCleared& cleared, uint64_t n, const char* what) {
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    EXPECT_GE(cleared.leftToTheSystem, n - 2 * page) << what;
    EXPECT_LT(cleared.written, n) << what << ": its zeros were written";
}

// The opened photo's work image waits on disk, yet the engine still holds the picture: the
// filters that ask whether it holds one work on the opened layer as on any other.
TEST(ParkedWorkImage, FiltersThatAskForThePictureStillRunOnTheOpenedLayer) {
    struct Case {
        const char* name;
        void (*apply)(CVemoDoc&);
    };
    const Case cases[] = {{"blur", [](CVemoDoc& d) { d.ApplyBlur(3); }},
                          {"soften", [](CVemoDoc& d) { d.ApplySoften(3); }},
                          {"dilate", [](CVemoDoc& d) { d.ApplyDilate(3); }},
                          {"erode", [](CVemoDoc& d) { d.ApplyErode(3); }}};
    ScratchDir dir;
    ASSERT_TRUE(writeParkingPicture(dir.File("p.jpg"), kFormatJpeg));
    for (const Case& c : cases) {
        FakeFrame frame;
        FakeView view;
        CVemoDoc doc(frame.DocumentRoles());
        frame.activeView = &view;
        view.document = &doc;
        ASSERT_TRUE(doc.OnOpenDocument(Utf8ToUtf16(dir.File("p.jpg")))) << c.name;
        ASSERT_FALSE(doc.Engine()->HasPicture()) << c.name;
        const LayerRecord& r = doc.State().layers[doc.CurLayer()];
        const std::vector<uint8_t> before(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
        c.apply(doc);
        const std::vector<uint8_t> after(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
        EXPECT_NE(before, after) << c.name << " left the opened photo as it was";
        frame.activeView = nullptr;
    }
}

TEST(HeldPlanes, AnOpenedPhotosShadowPlaneHoldsNoMemoryUntilAShadowIsDrawn) {
    ScratchDir dir;
    ZuGrim picture(2048, 1024, 24, kFormatBmp);
    ASSERT_TRUE(picture.HasPicture());
    ASSERT_TRUE(picture.Save(Utf8ToUtf16(dir.File("wide.bmp")), kFormatBmp));
    FakeFrame frame;
    CVemoDoc doc(frame.DocumentRoles());
    bool ok = false;
    const ZeroesCleared opened =
        zeroesClearedBy([&] { ok = doc.OnOpenDocument(Utf8ToUtf16(dir.File("wide.bmp"))); });
    ASSERT_TRUE(ok);
    const LayerRecord& r = doc.State().layers[doc.CurLayer()];
    ASSERT_TRUE(r.effectPlane);
    expectLeftToTheSystem(opened, uint64_t(r.alphaBytes), "the opened photo's shadow plane");
    EXPECT_TRUE(std::all_of(r.effectPlane.get(), r.effectPlane.get() + r.alphaBytes,
                            [](uint8_t v) { return v == 0; }));

    // Stored in the layered format and read back, the plane of zeros takes no memory either.
    ASSERT_TRUE(doc.SaveToFile(Utf8ToUtf16(dir.File("wide.vqd"))));
    FakeFrame otherFrame;
    CVemoDoc reopened(otherFrame.DocumentRoles());
    const ZeroesCleared read = zeroesClearedBy(
        [&] { ok = reopened.OnOpenDocument(Utf8ToUtf16(dir.File("wide.vqd"))); });
    ASSERT_TRUE(ok);
    const LayerRecord& readLayer = reopened.State().layers[reopened.CurLayer()];
    ASSERT_TRUE(readLayer.effectPlane);
    expectLeftToTheSystem(read, uint64_t(readLayer.alphaBytes), "the read layer's shadow plane");
    EXPECT_TRUE(std::all_of(readLayer.effectPlane.get(),
                            readLayer.effectPlane.get() + readLayer.alphaBytes,
                            [](uint8_t v) { return v == 0; }));

    // A shadow needs the plane, and gets its values there.
    LayerRecord& shaded = DocumentFixture::State(doc).layers[doc.CurLayer()];
    ASSERT_TRUE(doc.MaterializeCommitted(doc.CurLayer()));
    std::fill_n(shaded.alphaPlane.get(), size_t(shaded.width) * 512, uint8_t(0));
    shaded.shadowSize = 8;
    shaded.shadowStrength = 200;
    ASSERT_TRUE(doc.ApplyLayerEffect());
    EXPECT_TRUE(std::any_of(shaded.effectPlane.get(), shaded.effectPlane.get() + shaded.alphaBytes,
                            [](uint8_t v) { return v != 0; }));
}

} // namespace
