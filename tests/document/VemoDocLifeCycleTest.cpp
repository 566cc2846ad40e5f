/*
 * Exercises how a document comes into being: a blank picture made from the frame's settings, or a
 * file opened by its extension. Successful opens are checked for pixels, depth, title and the
 * opening history step; failed ones for the message the user gets and for leaving no picture
 * engine behind. Most tests build a fresh fake frame and document for each case, so prompter
 * messages from one case do not mix with the next. Two tests run the same file through two ways of
 * opening and compare the saved bytes, since those ways must give the same picture.
 */
#include "DocumentFakes.h"
#include "TestSupport.h"

#include "document/FileTypes.h"
#include "image/ZuGrim.h"
#include "platform/Utf.h"
#include "PixelFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

std::u16string u16(const std::string& text) {
    return Utf8ToUtf16(text);
}

// The format is passed to Save apart from the path, so the bytes are a BMP whatever extension the
// name has. The tests use this to put a valid picture under a name that no reader accepts.
bool writeBmp(const std::string& path, int width, int height, RgbValue colour) {
    ZuGrim picture(width, height, 24, kFormatBmp);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) PaintPixel(picture, x, y, colour);
    return picture.Save(u16(path), kFormatBmp);
}

// The expected colour is listed blue, green, red, the order in which LayerPixel returns the bytes.
struct ModeCase {
    int mode;
    uint8_t alpha;
    std::vector<uint8_t> bgr;
};

TEST(VemoDocNew, ModesGiveTheirBackgroundAndAlpha) {
    const ModeCase cases[] = {
        {0, 255, {255, 255, 255}},
        {1, 0, {255, 255, 255}},
        {2, 255, {0x30, 0x20, 0x10}},  // the frame's COLORREF 0x302010 is red 0x10
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        FakeFrame frame;
        frame.m_crBackground = 0x302010;
        frame.m_strChildTitle = u"새 그림";
        frame.m_nNewWidth = 5;
        frame.m_nNewHeight = 3;
        frame.m_nNewImageMode = c.mode;
        CVemoDoc doc(frame.DocumentRoles());
        // OnNewDocument takes no arguments: size, mode, title and background colour come from the
        // frame, so they must be set before this call.
        ASSERT_TRUE(doc.OnNewDocument());
        const LayerRecord& layer = doc.State().layers[0];
        EXPECT_EQ(layer.alphaPlane[0], c.alpha);
        // Index 14 is the last of the 5 x 3 = 15 pixels, so both ends of the alpha plane are
        // checked.
        EXPECT_EQ(layer.alphaPlane[14], c.alpha);
        EXPECT_EQ(LayerPixel(doc, 0, 4, 2), c.bgr);
        EXPECT_EQ(doc.State().bitsPerPixel, 24);
    }
}

TEST(VemoDocNew, StartsAHistoryWithTitleSerialAndBackgroundLayer) {
    FakeFrame frame;
    FakeView view;
    FakeLayerPanel panel;
    frame.activeView = &view;
    frame.layerPanel = &panel;
    CVemoDoc doc(frame.DocumentRoles());
    view.document = &doc;
    // The view is attached before the picture is made; otherwise it would miss the canvas hint
    // checked below.
    doc.AddView(&view);
    ASSERT_TRUE(MakeBlankDocument(doc, frame, 4, 4, 0xFFFFFF, u"그림1"));

    // The space after the percent sign belongs to the title even when no extra text follows.
    EXPECT_EQ(doc.GetTitle(), u"그림1 100 % ");
    EXPECT_EQ(doc.State().documentSerial, 101);
    EXPECT_EQ(doc.HeadLayer(), 0);
    EXPECT_EQ(doc.CurLayer(), 0);
    EXPECT_EQ(doc.State().layers[0].kind, kLayerPicture);
    EXPECT_EQ(std::u16string(doc.State().layers[0].name), u"배경영상");
    EXPECT_EQ(doc.History().Position(), 0);
    EXPECT_EQ(doc.StepName(0), u"Opening....");
    // The opening step sits at position 0 but does not count as a change, so a new picture has
    // nothing to ask about on closing.
    EXPECT_FALSE(doc.HasHistory());
    EXPECT_TRUE(frame.m_bDocOpened);
    EXPECT_EQ(view.hints, std::vector<int>{DocumentView::kHintCanvasChanged});
    EXPECT_EQ(doc.Canvas().right, 4);
    EXPECT_EQ(doc.Canvas().bottom, 4);
    EXPECT_EQ(frame.selectedTools.front(), -1);
}

TEST(VemoDocNew, RefusesEmptyAndHugeSizes) {
    FakeFrame frame;
    CVemoDoc doc(frame.DocumentRoles());
    EXPECT_FALSE(MakeBlankDocument(doc, frame, 0, 10, 0));
    EXPECT_FALSE(MakeBlankDocument(doc, frame, 40000, 10, 0));
    // After a refusal the engine may be missing or may exist without a picture; either is
    // accepted.
    EXPECT_FALSE(doc.Engine() && doc.Engine()->HasPicture());
}

// A picture read beforehand opens as its file does: the same title and the same saved
// picture; types without a codec are not read beforehand.
TEST(VemoDocOpen, APictureReadBeforehandOpensAsItsFileDoes) {
    ScratchDir dir;
    // A row of 181 pixels takes 543 bytes, which is not a multiple of four, so BMP rows need a
    // padding byte. Neither side is a multiple of eight, so JPEG blocks overhang the edges too.
    constexpr int kWidth = 181, kHeight = 97;
    ZuGrim grain(kWidth, kHeight, 24, kFormatBmp);
    PaintNoise(grain, 5u);
    for (const char* name : {"grain.jpg", "grain.BMP", "grain.tif"}) {
        SCOPED_TRACE(name);
        const std::u16string path = u16(dir.File(name));
        ASSERT_TRUE(grain.Save(path, GetFileTypeOfPath(path)));
        FakeFrame plainFrame, aheadFrame;
        CVemoDoc plain(plainFrame.DocumentRoles()), ahead(aheadFrame.DocumentRoles());
        ASSERT_TRUE(plain.OnOpenDocument(path));
        std::unique_ptr<ZuGrim> decoded = CVemoDoc::DecodePictureFile(path);
        ASSERT_NE(decoded, nullptr);
        // The address is kept before the move empties the pointer. It serves for comparison alone,
        // as ownership passes to the document.
        const ZuGrim* handed = decoded.get();
        ASSERT_TRUE(ahead.OnOpenDocument(path, {.decoded = std::move(decoded)}));
        // The open takes the picture it was handed instead of reading the file again.
        EXPECT_EQ(ahead.Engine(), handed);
        EXPECT_EQ(ahead.GetTitle(), plain.GetTitle());
        // Both go out as BMP, which stores the pixels without loss, so equal files mean equal
        // pixels.
        ASSERT_TRUE(plain.SaveToFile(u16(dir.File("plain.bmp"))));
        ASSERT_TRUE(ahead.SaveToFile(u16(dir.File("ahead.bmp"))));
        EXPECT_TRUE(ReadFileBytes(dir.File("plain.bmp")) == ReadFileBytes(dir.File("ahead.bmp")));
    }
    for (const char* name : {"a.png", "a.vqd", "noextension", ""})
        EXPECT_EQ(CVemoDoc::DecodePictureFile(u16(dir.File(name))), nullptr) << name;
}

TEST(VemoDocOpen, PicksTheReaderByTheLowerCasedExtension) {
    ScratchDir dir;
    WriteFileBytes(dir.File("x.PCX"), Pcx24File());
    FakeFrame frame;
    CVemoDoc doc(frame.DocumentRoles());
    ASSERT_TRUE(doc.OnOpenDocument(u16(dir.File("x.PCX"))));
    EXPECT_EQ(doc.State().canvasWidth, 2);
    // The bytes are blue 50, green 30, red 10.
    EXPECT_EQ(LayerPixel(doc, 0, 0, 0), (std::vector<uint8_t>{50, 30, 10}));
    // The title shows the file name alone, in its original case, while imageName keeps the whole
    // path.
    EXPECT_EQ(doc.GetTitle(), u"x.PCX 100 % ");
    EXPECT_EQ(std::u16string(doc.State().imageName), u16(dir.File("x.PCX")));
    EXPECT_TRUE(frame.prompter.messages.empty());
}

TEST(VemoDocOpen, UnknownOrMissingExtensionsAndZlqSayTheFileCannotBeOpened) {
    ScratchDir dir;
    // A real picture under a name no reader knows, or under the second native extension,
    // is not opened, and the user hears why as for any unreadable file.
    for (const char* name : {"x", "x.abc", "x.", "x.png", "x.zlq"}) {
        ASSERT_TRUE(writeBmp(dir.File(name), 2, 2, 0));
        FakeFrame frame;
        CVemoDoc doc(frame.DocumentRoles());
        EXPECT_FALSE(doc.OnOpenDocument(u16(dir.File(name)))) << name;
        // With no reader for the name, the second line ends at the path; a reader that fails adds
        // a colon and its reason, as the next test shows.
        EXPECT_EQ(frame.prompter.messages,
                  std::vector<std::u16string>{u"해당 파일을 열 수 없습니다.\n라이브러리 원문: " +
                                              u16(dir.File(name))})
            << name;
        EXPECT_EQ(doc.Engine(), nullptr) << name;
    }
    // A quiet open stays quiet.
    FakeFrame frame;
    CVemoDoc doc(frame.DocumentRoles());
    EXPECT_FALSE(doc.OnOpenDocument(u16(dir.File("x.png")), {.quiet = true}));
    EXPECT_TRUE(frame.prompter.messages.empty());
    // An empty path fails without a message even though quiet is not set.
    EXPECT_FALSE(doc.OnOpenDocument(u""));
    EXPECT_TRUE(frame.prompter.messages.empty());
}

TEST(VemoDocOpen, AFailedReadNamesTheFileAndWhyOnASecondLineMarkedAsTheLibrarys) {
    ScratchDir dir;
    // A BMP whose rows stop after two bytes: the reader says it is cut short.
    std::vector<uint8_t> cut = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                                0,   0,   0, 4, 0, 0, 0, 4, 0, 0, 0,  1, 0, 24, 0};
    // The header announces 4 x 4 pixels of 24 bits at offset 54, which is 4 * 12 = 48 bytes of
    // rows. The resize fills the rest of the header with zeros and leaves just two of those bytes.
    cut.resize(54 + 2, 0);
    WriteFileBytes(dir.File("cut.bmp"), cut);
    FakeFrame frame;
    CVemoDoc doc(frame.DocumentRoles());
    EXPECT_FALSE(doc.OnOpenDocument(u16(dir.File("cut.bmp"))));
    EXPECT_EQ(frame.prompter.messages,
              std::vector<std::u16string>{u"해당 파일을 열 수 없습니다.\n라이브러리 원문: " +
                                          u16(dir.File("cut.bmp")) + u": BMP file is truncated"});

    // A file that is gone, or whose folder is (a disk taken out), of every type a reader
    // knows: the system's reason.
    WriteFileBytes(dir.File("plain"), {'x'});
    const struct {
        std::string path;
        std::u16string reason;
    } cases[] = {
        {dir.File("gone.bmp"), u"No such file or directory"},
        {dir.File("gone.vqd"), u"No such file or directory"},
        {dir.File("unmounted/stick/photo.jpg"), u"No such file or directory"},
        {dir.File("plain/photo.tif"), u"Not a directory"},
    };
    for (const auto& c : cases) {
        FakeFrame gone;
        CVemoDoc missing(gone.DocumentRoles());
        EXPECT_FALSE(missing.OnOpenDocument(u16(c.path)));
        EXPECT_EQ(gone.prompter.messages,
                  std::vector<std::u16string>{u"해당 파일을 열 수 없습니다.\n라이브러리 원문: " +
                                              u16(c.path) + u": " + c.reason});
        EXPECT_EQ(missing.Engine(), nullptr);
    }
}

TEST(VemoDocOpen, DirectoryOf99UnitsOpensAnd100IsRefused) {
    ScratchDir dir;
    // The limit applies to the directory part with its closing slash; the file name p.bmp is not
    // counted in it.
    for (size_t length : {99u, 100u}) {
        SCOPED_TRACE(length);
        // dir + '/' + padding + '/' makes the directory part exactly length units.
        std::string folder = dir.Path() + "/";
        ASSERT_LT(folder.size() + 1, length);
        // With a scratch path of 20 characters including its slash, 99 - 20 - 1 = 78 letters of
        // padding and one more slash give 99.
        folder += std::string(length - folder.size() - 1, char('a' + length % 26)) + "/";
        ASSERT_EQ(folder.size(), length);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_TRUE(writeBmp(folder + "p.bmp", 2, 2, 0));
        FakeFrame frame;
        CVemoDoc doc(frame.DocumentRoles());
        const bool opened = doc.OnOpenDocument(u16(folder + "p.bmp"));
        EXPECT_EQ(opened, length == 99);
        // The length has a message of its own, so the user is not told that the file is
        // unreadable.
        if (length == 100) {
            EXPECT_EQ(frame.prompter.messages, std::vector<std::u16string>{u"그림파일명이 너무 깁니다."});
        }
    }
}

TEST(VemoDocOpen, PaletteGifBecomes24BitWithOneOpeningStep) {
    ScratchDir dir;
    ZuGrim gif(3, 2, 8, kFormatGif);
    // Entry i is red i, green 255 - i, blue 7. Index 10 must therefore come back as the bytes 7,
    // 245, 10 and index 200 as 7, 55, 200.
    for (int i = 0; i < 256; ++i) gif.SetPaletteRGB(uint8_t(i), uint8_t(i), uint8_t(255 - i), 7);
    gif.SetPixelIndex(0, 0, 10);
    gif.SetPixelIndex(2, 1, 200);
    ASSERT_TRUE(gif.Save(u16(dir.File("p.gif")), kFormatGif));

    FakeFrame frame;
    CVemoDoc doc(frame.DocumentRoles());
    ASSERT_TRUE(doc.OnOpenDocument(u16(dir.File("p.gif"))));
    EXPECT_EQ(doc.State().bitsPerPixel, 24);
    EXPECT_EQ(doc.State().paletteEntries, 0);
    EXPECT_EQ(doc.Engine()->GetBpp(), 24);
    EXPECT_EQ(LayerPixel(doc, 0, 0, 0), (std::vector<uint8_t>{7, 245, 10}));
    EXPECT_EQ(LayerPixel(doc, 0, 2, 1), (std::vector<uint8_t>{7, 55, 200}));
    // The change from palette to 24 bits is part of opening: it adds no step that an undo could
    // stop at.
    EXPECT_EQ(doc.History().Position(), 0);
    EXPECT_EQ(doc.StepName(0), u"Opening....");
}

TEST(VemoDocTitle, ShowsZoomAndSelectionAndExtraText) {
    ScratchDir dir;
    ZuGrim jpeg(4, 4, 24, kFormatJpeg);
    ASSERT_TRUE(jpeg.Save(u16(dir.File("cat.jpg")), kFormatJpeg));
    FakeFrame frame;
    CVemoDoc doc(frame.DocumentRoles());
    ASSERT_TRUE(doc.OnOpenDocument(u16(dir.File("cat.jpg"))));
    EXPECT_EQ(doc.GetTitle(), u"cat.jpg 100 % ");
    doc.SetZoom(0.5);
    // UpdateTitle builds the title anew from the current zoom and selection, so it is called after
    // the setters: 0.5 gives 50 and 0.333 gives 33.
    doc.UpdateTitle();
    EXPECT_EQ(doc.GetTitle(), u"cat.jpg 50 % ");
    doc.SetZoom(0.333);
    doc.SetSelectionActive(true);
    doc.SetSelectionFilled(true);
    doc.UpdateTitle(u"레이어 1");
    // The selection note stands between the zoom and the extra text, and the extra text brings its
    // own leading space. Without a selection two spaces are left there, as in the layer tests.
    EXPECT_EQ(doc.GetTitle(), u"cat.jpg 33 % 영역선택중 레이어 1");
}

TEST(VemoDocHistoryKey, KeysAreUniqueOverManyDocuments) {
    FakeFrame frame;
    std::vector<uint64_t> keys;
    // Each document is destroyed before the next one is made, so a key derived from something
    // reusable, such as the object's address, would soon repeat.
    for (int i = 0; i < 1000; ++i) keys.push_back(CVemoDoc(frame.DocumentRoles()).GetHistoryKey());
    // Sorting brings equal keys side by side, which is where adjacent_find looks for them.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

} // namespace

// The movie maker opens its pictures without history, resizes and saves them: the saved
// picture must be the one the user's open (with its opening step) gives.
TEST(VemoDocOpen, AnOpenWithoutHistoryTakesNoStepAndSavesTheSamePicture) {
    ScratchDir dir;
    // The source type is passed to Save, while the extension of the saved name picks the output
    // format. The rows cover JPEG to JPEG, BMP to JPEG and JPEG to BMP.
    const struct {
        const char* source;
        int type;
        const char* saved;
    } cases[] = {{"p.jpg", kFormatJpeg, "out.jpg"}, {"p.bmp", kFormatBmp, "out.jpg"},
                 {"q.jpg", kFormatJpeg, "out.bmp"}};
    ZuGrim picture(97, 61, 24, kFormatBmp);
    uint32_t noise = 12345;
    for (int y = 0; y < picture.GetHeight(); ++y) {
        uint8_t* row = picture.GetPixelBits() + int64_t(y) * picture.m_nRowBytes;
        for (int x = 0; x < 3 * picture.GetWidth(); ++x) {
            noise = noise * 1103515245u + 12345u;
            // The top five bits of the generator add 0 to 31 to a slope over x and y, and the sum
            // wraps at 256. The fixed seed gives the same picture on each run.
            row[x] = uint8_t(x + y + (noise >> 27));
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ASSERT_TRUE(picture.Save(u16(dir.File(c.source)), c.type));
        std::vector<std::vector<uint8_t>> files;
        for (const bool withHistory : {true, false}) {
            FakeFrame frame;
            CVemoDoc doc(frame.DocumentRoles());
            ASSERT_TRUE(
                doc.OnOpenDocument(u16(dir.File(c.source)), {.withoutHistory = !withHistory}));
            // Without history there is not even the opening step, so the position is -1 instead of
            // 0.
            EXPECT_EQ(doc.History().Position(), withHistory ? 0 : -1);
            ASSERT_TRUE(doc.ResizeImage(40, 30));
            // The prefix keeps the two results apart: a for the open with history, b for the one
            // without.
            const std::string saved = dir.File(std::string(withHistory ? "a" : "b") + c.saved);
            ASSERT_TRUE(doc.SaveToFile(u16(saved)));
            files.push_back(ReadFileBytes(saved));
        }
        // Two files that could not be read would also compare equal, so an empty result is ruled
        // out first.
        EXPECT_FALSE(files[0].empty());
        EXPECT_TRUE(files[0] == files[1]);
    }
}
