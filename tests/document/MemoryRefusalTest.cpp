/*
 * Runs document commands that need new pixel planes while memory is short, and checks that they
 * are refused with a message naming the picture's size. Two tests make the memory probe report
 * zero bytes, and the third runs a callable under a real limit and reads its return code. The
 * fixture joins one document to a fake frame, view and layer panel, and the refusals are read from
 * the frame's prompter. Pictures a test starts from must be made before memory runs out, because
 * making them needs planes too.
 */
#include "DocumentFakes.h"
#include "MemoryLimit.h"
#include "TestSupport.h"

#include "platform/MemoryRoom.h"
#include "platform/Utf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

constexpr uint64_t kMebibyte = uint64_t(1) << 20;

// A foreign 24-bit block of width x height; without rows when only its header is asked for.
std::vector<uint8_t> foreignBlock(int width, int height, bool withRows = true) {
    const int rowBytes = (width * 3 + 31) / 32 * 4;
    ByteWriter w;
    // The 40-byte Windows bitmap header: its own size, width, height, one plane, 24 bits a pixel,
    // no compression. A positive height means that the rows run bottom up.
    w.U32(40).U32(uint32_t(width)).U32(uint32_t(height)).U16(1).U16(24).U32(0);
    w.U32(uint32_t(rowBytes * height)).U32(2835).U32(2835).U32(0).U32(0);
    if (withRows) w.Zeros(size_t(rowBytes) * size_t(height));
    return w.Data();
}

// Follows the NextLayer links from the head, so comparing two results checks the order of the
// layers as well as which slots are used. The size test ends the walk at 41 entries, so a chain
// that loops cannot hang the test.
std::vector<int> slotsInOrder(CVemoDoc& doc) {
    std::vector<int> slots;
    for (int layer = doc.HeadLayer(); layer != kNoLayer && slots.size() <= 40;
         layer = doc.State().layers[layer].NextLayer())
        slots.push_back(layer);
    return slots;
}

struct MemoryRefusal : ::testing::Test {
    MemoryRefusal() : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        frame.layerPanel = &panel;
        view.document = &doc;
        doc.AddView(&view);
    }
    // A failed ASSERT leaves the test body early, so the probe is put back here too; otherwise the
    // next test would start without memory.
    void TearDown() override { SetMemoryProbe({}); }
    // From here on the system has nothing more to give.
    static void memoryRunsOut() {
        // The optional holds 0, which reports zero bytes and is not the same as an empty optional.
        SetMemoryProbe([] { return std::optional<uint64_t>(0); });
    }

    FakeFrame frame;
    FakeView view;
    FakeLayerPanel panel;
    // Declared last: it is built from the roles of frame, and it is destroyed before the fakes it
    // is joined to.
    CVemoDoc doc;
};

} // namespace

TEST_F(MemoryRefusal, EachCommandThatMakesPlanesIsRefusedNamingTheSizeAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(CVemoDoc&, FakeFrame&)> run;
        // The size the message must name is that of the planes asked for: the canvas for a new or
        // duplicated layer, the block for a paste, the requested size for a resize.
        std::u16string size;
    };
    const Case cases[] = {
        {"layer add", [](CVemoDoc& d, FakeFrame&) { d.OnLayerAdd(); }, u"400 x 300"},
        {"layer duplicate", [](CVemoDoc& d, FakeFrame&) { d.OnLayerDuplicate(); }, u"400 x 300"},
        {"paste",
         [](CVemoDoc& d, FakeFrame& f) {
             f.clipboard.block = foreignBlock(600, 500);
             d.OnEditPaste();
         },
         u"600 x 500"},
        {"paste of a block whose rows are still to come",
         [](CVemoDoc& d, FakeFrame& f) {
             // With the header alone, the size in the message can come only from the header's
             // fields.
             f.clipboard.block = foreignBlock(20000, 10000, false);
             d.OnEditPaste();
         },
         u"20000 x 10000"},
        {"canvas size",
         [](CVemoDoc& d, FakeFrame& f) {
             f.dialogs.canvasSize = DialogServices::CanvasSize{800, 600, 4};
             d.OnCanvasSize();
         },
         u"800 x 600"},
        {"image size", [](CVemoDoc& d, FakeFrame&) { d.ApplyImageSize(72, 1200, 900); },
         u"1200 x 900"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame.prompter.messages.clear();
        // Every case gets a fresh picture while memory is still there.
        ASSERT_TRUE(MakeBlankDocument(doc, frame, 400, 300, 0x336699));
        const std::vector<int> layers = slotsInOrder(doc);
        const int position = doc.History().Position();
        // A copy of the first 64 colour bytes, about 21 pixels of the first row, to compare after
        // the command.
        const std::vector<uint8_t> pixels(doc.State().layers[0].colourRows.get(),
                                          doc.State().layers[0].colourRows.get() + 64);
        memoryRunsOut();
        c.run(doc, frame);
        // Memory comes back before the checks, so the next case can make its picture.
        SetMemoryProbe({});
        ASSERT_EQ(frame.prompter.messages.size(), 1u);
        const std::u16string& said = frame.prompter.messages.back();
        // The Korean text says that memory is insufficient; the word after the size means pixels.
        EXPECT_NE(said.find(u"메모리가 부족합니다."), std::u16string::npos) << Utf16ToUtf8(said);
        EXPECT_NE(said.find(c.size + u" 픽셀"), std::u16string::npos) << Utf16ToUtf8(said);
        EXPECT_NE(said.find(u" MB"), std::u16string::npos) << Utf16ToUtf8(said);
        EXPECT_EQ(slotsInOrder(doc), layers);
        EXPECT_EQ(doc.History().Position(), position);
        EXPECT_EQ(doc.State().canvasWidth, 400);
        EXPECT_EQ(doc.State().canvasHeight, 300);
        EXPECT_EQ(doc.State().layers[0].width, 400);
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), doc.State().layers[0].colourRows.get()));
        // The early exit must also end the busy state.
        EXPECT_FALSE(doc.Busy());
    }
}

TEST_F(MemoryRefusal, ANewOrOpenedPictureBeyondMemoryIsNotMadeAndSaysWhy) {
    const std::string path = TestDataPath("jpeg/testorig.jpg");
    ASSERT_TEST_DATA(path);
    memoryRunsOut();
    EXPECT_FALSE(MakeBlankDocument(doc, frame, 640, 480, 0xFFFFFF));
    EXPECT_FALSE(doc.OnOpenDocument(Utf8ToUtf16(path)));
    ASSERT_EQ(frame.prompter.messages.size(), 2u);
    EXPECT_NE(frame.prompter.messages[0].find(u"640 x 480 픽셀"), std::u16string::npos);
    EXPECT_NE(frame.prompter.messages[1].find(u"227 x 149 픽셀"), std::u16string::npos);
    EXPECT_EQ(doc.Engine(), nullptr);
    // With memory back, the same document opens the same file, so the refusals left nothing behind
    // that blocks it.
    SetMemoryProbe({});
    EXPECT_TRUE(doc.OnOpenDocument(Utf8ToUtf16(path)));
}

TEST_F(MemoryRefusal, ABigPictureRefusedUnderAnAddressSpaceLimitSaysMemoryAndNeverAborts) {
    if (!kMemoryLimitsWork) GTEST_SKIP() << "a sanitizer aborts on a failed allocation";
    const std::string path = TestDataPath("jpeg/testorig.jpg");
    ASSERT_TEST_DATA(path);
    // The same JPEG claiming 12000 x 12000: its reader asks for the whole picture at once.
    std::vector<uint8_t> jpeg = ReadFileBytes(path);
    // Looks for the frame header, marker FF C0 or FF C1. Two length bytes and a precision byte
    // follow the marker, then height and width, high byte first: 12000 is written as 46 and 224,
    // since 46 * 256 + 224 = 12000.
    for (size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC1)) {
            jpeg[i + 5] = 12000 >> 8;
            jpeg[i + 6] = 12000 & 0xFF;
            jpeg[i + 7] = 12000 >> 8;
            jpeg[i + 8] = 12000 & 0xFF;
            break;
        }
    ScratchDir dir;
    WriteFileBytes(dir.File("big.jpg"), jpeg);
    ASSERT_TRUE(MakeBlankDocument(doc, frame, 400, 300, 0xFFFFFF));
    const std::vector<uint8_t> block = foreignBlock(6000, 4000);
    // The return code names the failed check: 1 the file opened, 2 wrong message for it, 3 layers
    // besides slot 0, 4 not fifty messages, 5 wrong size in the first. At three bytes a pixel the
    // JPEG's colours need 432,000,000 bytes, more than the 314,572,800 allowed.
    const int code = RunWithMemoryLimit(300 * kMebibyte, [&] {
        FakeFrame childFrame;
        CVemoDoc opened(childFrame.DocumentRoles());
        if (opened.OnOpenDocument(Utf8ToUtf16(dir.File("big.jpg")))) return 1;
        if (childFrame.prompter.messages.size() != 1 ||
            childFrame.prompter.messages[0].find(u"12000 x 12000 픽셀") == std::u16string::npos) {
            for (const std::u16string& m : childFrame.prompter.messages)
                std::fprintf(stderr, "said: %s\n", Utf16ToUtf8(m).c_str());
            return 2;
        }
        // Fifty pastes of a 24-megapixel picture: each is refused before its planes.
        frame.clipboard.block = block;
        for (int i = 0; i < 50; ++i) doc.OnEditPaste();
        if (slotsInOrder(doc) != std::vector<int>{0}) return 3;
        if (frame.prompter.messages.size() != 50) return 4;
        if (frame.prompter.messages[0].find(u"6000 x 4000 픽셀") == std::u16string::npos) return 5;
        return 0;
    });
    EXPECT_EQ(code, 0);
}
