/*
 * Exercises saving: which format a name leads to, what happens to an old file when a write fails,
 * and what the user is asked or told. SaveToFile just writes a picture, while DoSave also finds a
 * name when needed and, on success, adopts the path and clears the unsaved state. Failures are
 * planted ahead of the call with FailNextRename or FailNextFchmod, and what the user would choose
 * is set in the fake frame's saveAnswer and its prompter's answers. The checks then read the
 * scratch folder, the collected messages and HasHistory, which stays true as long as the changes
 * are in no file.
 */
#include "DocumentFakes.h"
#include "FailingFileCalls.h"
#include "FailingRename.h"
#include "TestSupport.h"

#include "image/ZuGrim.h"
#include "platform/Files.h"
#include "platform/Utf.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::u16string u16Text(const std::string& text) {
    return Utf8ToUtf16(text);
}

// Returns fewer than n bytes when the file is shorter, so a cut file fails the comparison instead
// of being read past its end.
std::string head(const std::string& path, size_t n) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.begin() + std::min(n, bytes.size()));
}

RgbValue savedPixel(const std::string& path, int format, int x, int y) {
    ZuGrim picture(u16Text(path), format);
    // The value for an unreadable file has bits above the 24 of a colour, so it cannot match an
    // expected pixel by chance.
    return picture.HasPicture() ? picture.GetPixelColor(x, y) : 0xDEADBEEF;
}

// A document with one step after the opening one, so that closing would ask to save it.
struct EditedDocument {
    // The colour has red in its low byte, so the default 0x0000FF is red and reads back from a
    // saved picture as 0xFF0000. The frame is declared first because the document is built from
    // it.
    explicit EditedDocument(ColorRef colour = 0x0000FF) : doc(frame.DocumentRoles()) {
        MakeBlankDocument(doc, frame, 6, 4, colour);
        doc.PushUndo(u"레이어추가", 2, -1);
    }
    FakeFrame frame;
    CVemoDoc doc;
};

struct FormatCase {
    const char* name;
    const char* magic;
};

TEST(VemoDocSave, WritesTheFormatTheExtensionNames) {
    // The mixed-case names show that the writer is picked without regard to case. "MM" is the
    // big-endian mark of a TIFF file, and FF D8 is the start of a JPEG.
    const FormatCase cases[] = {
        {"a.bmp", "BM"}, {"a.JPG", "\xFF\xD8"}, {"a.jpeg", "\xFF\xD8"}, {"a.gif", "GIF87a"},
        {"a.TIFF", "MM"}, {"a.tif", "MM"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        EditedDocument edited;
        ASSERT_TRUE(edited.doc.SaveToFile(u16Text(dir.File(c.name))));
        EXPECT_EQ(head(dir.File(c.name), std::strlen(c.magic)), c.magic);
        // Saving changes neither the document's depth nor its layers.
        EXPECT_EQ(edited.doc.State().bitsPerPixel, 24);
        EXPECT_EQ(edited.doc.GetLayerCount(), 1);
    }
}

TEST(VemoDocSave, RefusesNamesWithoutAWriterAndWritesNothing) {
    // PCX has a reader but no writer, so being able to open a format does not mean being able to
    // save it.
    for (const char* name : {"a.zlq", "a", "a.pcx", "a.txt"}) {
        ScratchDir dir;
        EditedDocument edited;
        EXPECT_FALSE(edited.doc.SaveToFile(u16Text(dir.File(name)))) << name;
        EXPECT_TRUE(dir.Entries().empty()) << name;
    }
}

TEST(VemoDocSave, SavedPictureIsTheComposite) {
    ScratchDir dir;
    EditedDocument edited(0x0000FF);
    ASSERT_TRUE(edited.doc.SaveToFile(u16Text(dir.File("red.bmp"))));
    // Column 5 of row 3 is the last pixel of the 6 x 4 picture.
    EXPECT_EQ(savedPixel(dir.File("red.bmp"), kFormatBmp, 5, 3), 0xFF0000u);
    ASSERT_TRUE(edited.doc.SaveToFile(u16Text(dir.File("red.gif"))));
    EXPECT_EQ(savedPixel(dir.File("red.gif"), kFormatGif, 0, 0), 0xFF0000u);
    // The composite is built for the save and is not kept once the file is written.
    EXPECT_TRUE(edited.doc.CompositeBuffer().empty());
}

TEST(VemoDocSave, SuccessfulSaveClearsTheQuestionAndPrintCopiesDoNot) {
    ScratchDir dir;
    EditedDocument edited;
    ASSERT_TRUE(edited.doc.HasHistory());
    // The print preview's bitmap is written through SaveToFile alone.
    ASSERT_TRUE(edited.doc.SaveToFile(u16Text(dir.File("ttemp.bmp"))));
    EXPECT_TRUE(edited.doc.HasHistory());
    const std::u16string path = u16Text(dir.File("a.bmp"));
    // Unlike SaveToFile, DoSave with true as its second argument makes the path the document's own
    // and marks the changes as saved.
    ASSERT_TRUE(edited.doc.DoSave(&path, true));
    EXPECT_FALSE(edited.doc.HasHistory());
    EXPECT_EQ(edited.doc.GetPathName(), path);
}

TEST(VemoDocSave, FailedWriteKeepsTheOldFileAndTheQuestion) {
    for (const char* name : {"old.bmp", "old.jpg", "old.gif", "old.tif", "old.vqd"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        const std::vector<uint8_t> old{'o', 'l', 'd', 0, 1, 2};
        WriteFileBytes(dir.File(name), old);
        EditedDocument edited;
        const std::u16string path = u16Text(dir.File(name));
        // A save writes a temporary file first and renames it over the old one as its last step.
        // Failing the rename therefore tests the latest moment at which the old file can still be
        // kept.
        FailNextRename();
        EXPECT_FALSE(edited.doc.DoSave(&path, true));
        {
            // Uses up the planted failure in case the save stopped before its rename.
            ScratchDir other;
            // The planted failure outlives the call that asked for it. Left unused, it would hit
            // the save of the next name in this loop or of a later test.
            SafeFileWriter writer(other.File("x"));
            // Fails when the planted failure was still waiting, which is all it is for.
            if (writer.Open()) (void)writer.Commit();
        }
        EXPECT_EQ(ReadFileBytes(dir.File(name)), old);
        EXPECT_TRUE(edited.doc.HasHistory());
        // The path is adopted after a successful write, so a failed one leaves the new document
        // without a name.
        EXPECT_TRUE(edited.doc.GetPathName().empty());
        // No temporary file is left beside it.
        EXPECT_EQ(dir.Entries().size(), 1u);
    }
}

// A FAT stick refuses the old file's mode: every format saves there all the same.
TEST(VemoDocSave, SavesOntoAFileSystemThatKeepsNoModes) {
    for (const char* name : {"old.bmp", "old.jpg", "old.gif", "old.tif", "old.vqd"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        const std::vector<uint8_t> old{'o', 'l', 'd'};
        WriteFileBytes(dir.File(name), old);
        EditedDocument edited;
        const std::u16string path = u16Text(dir.File(name));
        // Carrying the old file's mode over to the new one is refused here with EPERM. The save
        // must go on regardless, since the picture matters more than the mode.
        FailNextFchmod(EPERM);
        EXPECT_TRUE(edited.doc.DoSave(&path, true));
        EXPECT_NE(ReadFileBytes(dir.File(name)), old);
        EXPECT_FALSE(edited.doc.HasHistory());
        EXPECT_EQ(edited.doc.GetPathName(), path);
        EXPECT_EQ(dir.Entries().size(), 1u);
    }
}

TEST(VemoDocSave, FailedSaveAsKeepsTheFileTheUserChose) {
    ScratchDir dir;
    const std::vector<uint8_t> old{'k', 'e', 'e', 'p'};
    WriteFileBytes(dir.File("chosen.bmp"), old);
    EditedDocument edited;
    // The answer the fake frame gives when DoSave, called without a path, asks for a name and
    // type.
    edited.frame.saveAnswer = FrameServices::SaveChoice{u16Text(dir.File("chosen.bmp")), kFormatBmp};
    FailNextRename();
    EXPECT_FALSE(edited.doc.DoSave(nullptr, true));
    ASSERT_TRUE(FileExists(dir.File("chosen.bmp")));
    EXPECT_EQ(ReadFileBytes(dir.File("chosen.bmp")), old);
    EXPECT_TRUE(edited.doc.HasHistory());
}

TEST(VemoDocSave, FailedGifLeavesTheDocumentAt24Bits) {
    ScratchDir dir;
    EditedDocument edited;
    const std::u16string path = u16Text(dir.File("a.gif"));
    FailNextRename();
    EXPECT_FALSE(edited.doc.DoSave(&path, true));
    // A GIF needs a palette of at most 256 colours. Were that reduction left in the document after
    // the failure, the BMP saved next would lose colours too.
    EXPECT_EQ(edited.doc.State().bitsPerPixel, 24);
    EXPECT_EQ(edited.doc.State().paletteEntries, 0);
    EXPECT_EQ(edited.doc.State().palette, nullptr);
    // And the next save is a true-colour one.
    const std::u16string bmp = u16Text(dir.File("a.bmp"));
    ASSERT_TRUE(edited.doc.DoSave(&bmp, true));
    ZuGrim saved(bmp, kFormatBmp);
    EXPECT_EQ(saved.GetBpp(), 24);
}

TEST(VemoDocSave, InactiveDocumentSavesItsOwnPixels) {
    ScratchDir dir;
    FakeFrame frame;
    CVemoDoc red(frame.DocumentRoles()), blue(frame.DocumentRoles());
    // The two documents differ in size and colour, red 3 x 3 and blue 5 x 2, so the width and one
    // pixel tell which of them was saved.
    ASSERT_TRUE(MakeBlankDocument(red, frame, 3, 3, 0x0000FF));
    ASSERT_TRUE(MakeBlankDocument(blue, frame, 5, 2, 0xFF0000));
    FakeView blueView(&blue);
    // The blue document owns the active view. Saving the red one must take the pixels from red
    // itself and not from whatever is on show.
    frame.activeView = &blueView;
    blue.AddView(&blueView);
    const std::u16string path = u16Text(dir.File("red.bmp"));
    ASSERT_TRUE(red.DoSave(&path, true));
    ZuGrim saved(path, kFormatBmp);
    EXPECT_EQ(saved.GetWidth(), 3);
    EXPECT_EQ(saved.GetPixelColor(1, 1), 0xFF0000u);
    // Back at zero, so a wait begun on the active view during the save has also ended.
    EXPECT_EQ(blueView.waitDepth, 0);
}

TEST(VemoDocSave, AsksForANameWithATitleMadeSafe) {
    ScratchDir dir;
    WriteFileBytes(dir.File("in.bmp"), {});
    ZuGrim bmp(2, 2, 24, kFormatBmp);
    ASSERT_TRUE(bmp.Save(u16Text(dir.File("in.bmp")), kFormatBmp));
    FakeFrame frame;
    CVemoDoc doc(frame.DocumentRoles());
    ASSERT_TRUE(doc.OnOpenDocument(u16Text(dir.File("in.bmp"))));
    // The # makes the title unfit as a file name, and the whole title is replaced by UntitledImage
    // rather than having the one character dropped.
    doc.SetTitle(u"a#b");
    EXPECT_FALSE(doc.DoSave(nullptr, true));  // Cancel
    ASSERT_EQ(frame.promptedNames.size(), 1u);
    EXPECT_EQ(frame.promptedNames[0], u"UntitledImage.bmp");
    // The offered type and extension follow the format the picture was opened from, BMP.
    EXPECT_EQ(frame.promptedTypes[0], kFormatBmp);
    EXPECT_TRUE(frame.promptReplace);

    // A chosen name without an extension gets the chosen type's.
    frame.saveAnswer = FrameServices::SaveChoice{u16Text(dir.File("out")), kFormatTiff};
    ASSERT_TRUE(doc.DoSave(nullptr, true));
    EXPECT_TRUE(FileExists(dir.File("out.tif")));
    EXPECT_EQ(doc.GetPathName(), u16Text(dir.File("out.tif")));

    // Save a Copy keeps the document's path and offers it.
    frame.saveAnswer = FrameServices::SaveChoice{u16Text(dir.File("copy.jpg")), kFormatJpeg};
    const std::u16string empty;
    // An empty path asks for a name just as a null one does. With false as the second argument the
    // copy is written, but the document keeps out.tif as its path.
    ASSERT_TRUE(doc.DoSave(&empty, false));
    EXPECT_EQ(frame.promptedNames.back(), u16Text(dir.File("out.tif")));
    EXPECT_FALSE(frame.promptReplace);
    EXPECT_EQ(doc.GetPathName(), u16Text(dir.File("out.tif")));
}

TEST(VemoDocSave, PictureOfAFormatWithoutWriterAsksForAName) {
    ScratchDir dir;
    WriteFileBytes(dir.File("in.pcx"), Pcx24File());
    FakeFrame frame;
    CVemoDoc doc(frame.DocumentRoles());
    ASSERT_TRUE(doc.OnOpenDocument(u16Text(dir.File("in.pcx"))));
    const std::u16string path = u16Text(dir.File("in.pcx"));
    doc.SetPathName(path);
    // A path is given, but its format cannot be written, so DoSave turns to the name prompt with
    // the old path and type on offer. No answer is set, which counts as Cancel, hence the false.
    EXPECT_FALSE(doc.DoSave(&path, true));
    ASSERT_EQ(frame.promptedNames.size(), 1u);
    EXPECT_EQ(frame.promptedNames[0], path);
    EXPECT_EQ(frame.promptedTypes[0], kFormatPcx);
}

TEST(VemoDocSave, NativeSaveMakesTheHeadCurrentAndSelectsNoDrawingTool) {
    ScratchDir dir;
    EditedDocument edited;
    ASSERT_TRUE(edited.doc.AddLayer(0));
    ASSERT_EQ(edited.doc.CurLayer(), 1);
    // Writing the native format changes state: the current layer moves from 1 to 0 and the frame's
    // tool becomes the composite one. A caller cannot expect the earlier layer or tool to survive
    // the save.
    ASSERT_TRUE(edited.doc.SaveToFile(u16Text(dir.File("a.vqd"))));
    EXPECT_EQ(edited.doc.CurLayer(), 0);
    EXPECT_EQ(edited.frame.m_nCurTool, CVemoDoc::kToolSaveComposite);
}

// The frame marker of a JPEG file: 0xC0 for a sequential one, 0xC2 for a progressive
// one; 0 when there is none.
int jpegFrameMarker(const std::vector<uint8_t>& bytes) {
    size_t at = 2;
    // Four bytes must be left, because the step below reads the marker pair and the two length
    // bytes.
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        const int marker = bytes[at + 1];
        // C4, C8 and CC lie inside the range of frame markers but do not start a frame, for
        // example C4 holds Huffman tables.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker;
        // The length is big-endian and counts its own two bytes but not the marker's two. A first
        // segment of length 16 therefore leads from offset 2 to 2 + 2 + 16 = 20.
        at += 2 + (size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
    }
    return 0;
}

// The movie maker's working copy of a picture: one sequential scan whose samples are those
// of the file SaveToFile writes, which stays progressive after it.
TEST(VemoDocSave, WorkingCopyIsASequentialJpegOfTheSameSamples) {
    ScratchDir dir;
    constexpr int kWidth = 203, kHeight = 77;
    ZuGrim grain(kWidth, kHeight, 24, kFormatBmp);
    PaintNoise(grain, 17u);
    ASSERT_TRUE(grain.Save(u16Text(dir.File("grain.bmp")), kFormatBmp));
    FakeFrame frame;
    CVemoDoc doc(frame.DocumentRoles());
    ASSERT_TRUE(doc.OnOpenDocument(u16Text(dir.File("grain.bmp"))));
    // The order matters: a normal save before the working copy gives the samples to compare with,
    // and another after it shows that the sequential setting did not stick.
    ASSERT_TRUE(doc.SaveToFile(u16Text(dir.File("saved.jpg"))));
    bool copied = false;
    doc.SaveWorkingCopyAsLongWork(u16Text(dir.File("working.jpg")),
                                  [&](bool saved) { copied = saved; });
    ASSERT_TRUE(copied);
    ASSERT_TRUE(doc.SaveToFile(u16Text(dir.File("after.jpg"))));
    EXPECT_EQ(jpegFrameMarker(ReadFileBytes(dir.File("saved.jpg"))), 0xC2);
    EXPECT_EQ(jpegFrameMarker(ReadFileBytes(dir.File("working.jpg"))), 0xC0);
    EXPECT_EQ(jpegFrameMarker(ReadFileBytes(dir.File("after.jpg"))), 0xC2);
    ZuGrim saved(u16Text(dir.File("saved.jpg")), kFormatJpeg);
    ZuGrim working(u16Text(dir.File("working.jpg")), kFormatJpeg);
    ASSERT_TRUE(saved.HasPicture() && working.HasPicture());
    ASSERT_EQ(working.GetWidth(), kWidth);
    ASSERT_EQ(working.GetHeight(), kHeight);
    // Progressive and sequential JPEG differ in how the coefficients are ordered and coded, not in
    // their values, so the decoded rows must agree byte for byte even though both files are lossy.
    EXPECT_EQ(std::memcmp(working.GetPixelBits(), saved.GetPixelBits(),
                          size_t(saved.m_nRowBytes) * kHeight),
              0)
        << "samples differ";
}

} // namespace

namespace {

// A folder this process cannot write into. Root may write into any folder of mode 0555,
// so a test run by root takes the kernel's own.
std::string unwritableFolder(ScratchDir& dir) {
    if (geteuid() == 0) return "/sys";
    const std::string folder = dir.File("locked");
    std::filesystem::create_directory(folder);
    // Replaces the permissions with read and search for the owner, without write. Calling the
    // helper twice on one ScratchDir works, as create_directory accepts a folder that is already
    // there.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    return folder;
}

// Starts with the closing bracket because the message puts the file name in front of it, as in
// "[a.bmp] ...".
const std::u16string kCannotSave = u"] 파일을 저장할 수 없습니다.\n";

} // namespace

TEST(VemoDocSave, AFolderThatRefusesTheFileIsReportedWithItsReason) {
    ScratchDir dir;
    EditedDocument edited;
    const std::u16string path = u16Text(unwritableFolder(dir) + "/a.bmp");
    EXPECT_FALSE(edited.doc.DoSave(&path, true));
    ASSERT_EQ(edited.frame.prompter.messages.size(), 1u);
    const std::u16string& message = edited.frame.prompter.messages[0];
    // Searching backwards from position 0 can match at the very start alone, so this tests for a
    // prefix.
    EXPECT_EQ(message.rfind(u"[a.bmp" + kCannotSave, 0), 0u) << Utf16ToUtf8(message);
    // The system's reason, marked as not the program's own text.
    EXPECT_EQ(message.find(u"라이브러리 원문: "), (u"[a.bmp" + kCannotSave).size()) << Utf16ToUtf8(message);
    // Some text must follow the mark. Its wording is left open because the two kinds of folder can
    // give different reasons.
    EXPECT_GT(message.size(), (u"[a.bmp" + kCannotSave + u"라이브러리 원문: ").size());
    EXPECT_FALSE(FileExists(Utf16ToUtf8(path)));
    EXPECT_TRUE(edited.doc.HasHistory());
    EXPECT_TRUE(edited.doc.GetPathName().empty());
    // The same for a native file.
    const std::u16string native = u16Text(unwritableFolder(dir) + "/a.vqd");
    // Messages pile up in the prompter, so they are cleared before each part that counts them.
    edited.frame.prompter.messages.clear();
    EXPECT_FALSE(edited.doc.DoSave(&native, true));
    ASSERT_EQ(edited.frame.prompter.messages.size(), 1u);
    EXPECT_EQ(edited.frame.prompter.messages[0].rfind(u"[a.vqd" + kCannotSave, 0), 0u);
    // A rename that fails says so too, and the old file stays whole.
    const std::vector<uint8_t> old{'o', 'l', 'd'};
    WriteFileBytes(dir.File("old.jpg"), old);
    const std::u16string jpg = u16Text(dir.File("old.jpg"));
    edited.frame.prompter.messages.clear();
    FailNextRename();
    EXPECT_FALSE(edited.doc.DoSave(&jpg, true));
    EXPECT_EQ(ReadFileBytes(dir.File("old.jpg")), old);
    ASSERT_EQ(edited.frame.prompter.messages.size(), 1u);
    EXPECT_EQ(edited.frame.prompter.messages[0].rfind(u"[old.jpg" + kCannotSave, 0), 0u);
}

TEST(VemoDocSave, ANameWithoutAWriterIsSavedUnderTheChosenTypeOnlyWhenTheUserSaysYes) {
    ScratchDir dir;
    EditedDocument edited;
    const std::u16string question =
        u"png 형식으로는 저장할 수 없습니다.\n[photo.jpg] 파일로 저장하시겠습니까?";
    // No: nothing is written and the picture still asks to be saved.
    edited.frame.saveAnswer = FrameServices::SaveChoice{u16Text(dir.File("photo.png")), kFormatJpeg};
    // Answers are handed out in order, one for each question, so the list is set again before each
    // further save that asks.
    edited.frame.prompter.answers = {Prompter::kAnswerNo};
    EXPECT_FALSE(edited.doc.DoSave(nullptr, true));
    EXPECT_EQ(edited.frame.prompter.messages, std::vector<std::u16string>{question});
    EXPECT_TRUE(dir.Entries().empty());
    EXPECT_TRUE(edited.doc.GetPathName().empty());
    EXPECT_TRUE(edited.doc.HasHistory());

    // Yes: the file is the name the question gave.
    edited.frame.prompter.messages.clear();
    edited.frame.prompter.answers = {Prompter::kAnswerYes};
    ASSERT_TRUE(edited.doc.DoSave(nullptr, true));
    EXPECT_EQ(edited.frame.prompter.messages, std::vector<std::u16string>{question});
    // The name is the chosen one with its extension replaced by that of the chosen type, and the
    // folder holds nothing named photo.png.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"photo.jpg"});
    EXPECT_EQ(head(dir.File("photo.jpg"), 2), "\xFF\xD8");
    EXPECT_EQ(edited.doc.GetPathName(), u16Text(dir.File("photo.jpg")));
    // The title and the close question name the new file.
    EXPECT_EQ(edited.doc.DisplayTitle(), u"photo.jpg");
    EXPECT_EQ(edited.doc.GetTitle().rfind(u"photo.jpg ", 0), 0u);
    EXPECT_EQ(std::u16string(edited.doc.State().imageName), u16Text(dir.File("photo.jpg")));

    // A known extension is kept, and the type follows it whatever entry was chosen.
    edited.frame.prompter.messages.clear();
    // The entry picked is the native type, but .bmp has a writer of its own, so the extension wins
    // and no question is put.
    edited.frame.saveAnswer = FrameServices::SaveChoice{u16Text(dir.File("kept.bmp")), kFormatNative};
    ASSERT_TRUE(edited.doc.DoSave(nullptr, true));
    EXPECT_TRUE(edited.frame.prompter.messages.empty());
    EXPECT_EQ(head(dir.File("kept.bmp"), 2), "BM");
    EXPECT_FALSE(FileExists(dir.File("kept.vqd")));

    // A file of the new name is not replaced without a second Yes.
    const std::vector<uint8_t> other{'k', 'e', 'e', 'p'};
    WriteFileBytes(dir.File("other.bmp"), other);
    // The save of kept.bmp cleared the unsaved state. This sets it again, so the last checks can
    // tell that a declined save leaves it standing.
    edited.doc.MarkNotInAnyFile();
    edited.frame.prompter.messages.clear();
    // The Yes accepts other.bmp in place of other.webp, and the No declines to replace the file of
    // that name.
    edited.frame.prompter.answers = {Prompter::kAnswerYes, Prompter::kAnswerNo};
    edited.frame.saveAnswer = FrameServices::SaveChoice{u16Text(dir.File("other.webp")), kFormatBmp};
    EXPECT_FALSE(edited.doc.DoSave(nullptr, true));
    ASSERT_EQ(edited.frame.prompter.messages.size(), 2u);
    EXPECT_EQ(edited.frame.prompter.messages[0],
              u"webp 형식으로는 저장할 수 없습니다.\n[other.bmp] 파일로 저장하시겠습니까?");
    EXPECT_EQ(edited.frame.prompter.messages[1].rfind(u"[other.bmp] 파일이 이미 있습니다.", 0), 0u);
    EXPECT_EQ(ReadFileBytes(dir.File("other.bmp")), other);
    EXPECT_TRUE(edited.doc.HasHistory());

    // With no type to go by, nothing is written and the user learns why.
    edited.frame.prompter.messages.clear();
    // The extension has no writer and -1 names no type, so there is no other name to suggest.
    // DoSave reports the failure under the name the user gave.
    edited.frame.saveAnswer = FrameServices::SaveChoice{u16Text(dir.File("x.png")), -1};
    EXPECT_FALSE(edited.doc.DoSave(nullptr, true));
    ASSERT_EQ(edited.frame.prompter.messages.size(), 1u);
    EXPECT_EQ(edited.frame.prompter.messages[0].rfind(u"[x.png" + kCannotSave, 0), 0u);
    EXPECT_FALSE(FileExists(dir.File("x.png")));
    EXPECT_TRUE(edited.doc.HasHistory());
}
