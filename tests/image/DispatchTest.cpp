/*
 * Checks how ZuGrim picks a codec by format code, on open streams through EncodeStream and Decode
 * and on paths through Load and Save. The tests make BMP bytes from a small fixed picture, hand
 * them over with matching, wrong and detecting codes, and compare pixels, information fields and
 * error text. Failure tests first give the image or target file a known state and then require it
 * back unchanged. Save tests work in scratch folders and list the entries too, so a leftover
 * temporary file would be noticed.
 */
#include "image/ZuGrim.h"

#include "image/ZuGrimFile.h"
#include "platform/Files.h"
#include "platform/Utf.h"

#include "FailingRename.h"
#include "TestSupport.h"
#include "PixelFixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Compared as a whole string, so a change of wording in the dispatcher has to be made here too.
constexpr const char* kUnsupported = "Unsupported operation for this format";

// Format codes that no reader or writer will ever take.
constexpr int kNeverTypes[] = {-2, 7, 100};

// The file helpers here take UTF-8 paths while Load and Save take UTF-16, so a path is converted
// just at the call.
std::u16string u16(const std::string& path) {
    return Utf8ToUtf16(path);
}

// A 3 x 2 picture with distinct bytes.
struct TestPicture : ZuGrim {
    explicit TestPicture(int bits = 24) : ZuGrim(3, 2, bits, kFormatBmp) {
        // Fills whole rows, padding included. At 24 bits a row is 9 colour bytes padded to 12, so
        // the block has 24 bytes; the last value is 23 * 11 + 5 = 258, stored as 2. As 11 is odd,
        // values repeat only after 256 bytes.
        for (uint32_t i = 0; i < m_head.biSizeImage; ++i) m_pBits[i] = static_cast<uint8_t>(i * 11 + 5);
    }
};

// Takes the bytes from EncodeStream itself. Comparing a saved file with them shows that Save
// delivers the encoder's output, not that the output is correct BMP.
std::vector<uint8_t> bmpBytesOf(ZuGrim& image) {
    const FileStream scratch(std::tmpfile());
    FILE* f = scratch.Get();
    EXPECT_TRUE(image.EncodeStream(f, kFormatBmp));
    std::fflush(f);
    // Encoding leaves the position after the last byte written, so reading has to go back to the
    // start first.
    std::rewind(f);
    std::vector<uint8_t> bytes;
    // An int holds the result so that a 0xFF byte stays distinct from EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

// A stream over bytes whose position the test can read.
struct Stream {
    explicit Stream(const std::vector<uint8_t>& bytes) : memory(bytes) { file.AttachFile(memory.Get()); }
    // Declared before file, so it is destroyed after it and the attached handle outlives its user.
    MemoryStream memory;
    ZuGrimFile file;
};

// A good BMP file in a scratch folder that a failing save must leave as it was.
class SaveOverGoodFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Eight bits deep, while the tests that save a picture over it use 24, so old and new
        // contents cannot be confused.
        TestPicture old(8);
        m_old = bmpBytesOf(old);
        WriteFileBytes(target(), m_old);
        // Under the common umask 022 a new file would get 0644, so a replacement that forgot to
        // carry the mode over would show.
        ASSERT_EQ(chmod(target().c_str(), 0640), 0);
    }
    std::string target() const { return m_dir.File("picture.bmp"); }
    // Besides the bytes, the exact list of entries is compared: a temporary file left beside the
    // target fails the check even when the target is intact.
    void expectOldFileAlone() const {
        EXPECT_EQ(ReadFileBytes(target()), m_old);
        EXPECT_EQ(m_dir.Entries(), std::vector<std::string>{"picture.bmp"});
        struct stat st {};
        ASSERT_EQ(stat(target().c_str(), &st), 0);
        // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }

    ScratchDir m_dir;
    std::vector<uint8_t> m_old;
};

} // namespace

TEST(DispatchEncode, RefusedTypesWriteNothing) {
    TestPicture image;
    // PCX has a reader, as the detection test shows, but no writer; detection has no meaning when
    // writing.
    for (const int type : {int(kFormatPcx), int(kFormatDetect), -2, 7, 100}) {
        const FileStream f(std::tmpfile());
        // Set again on each pass, so the text checked below must come from this refusal and not
        // from the one before.
        image.SetLastError("before");
        EXPECT_FALSE(image.EncodeStream(f.Get(), type)) << type;
        EXPECT_STREQ(image.GetLastError(), kUnsupported) << type;
        EXPECT_EQ(std::ftell(f.Get()), 0) << type;
    }
}

TEST(DispatchEncode, NativeTypesSucceedAndWriteNothing) {
    TestPicture image;
    // For these two codes true does not mean that bytes were written; a caller that needs a file
    // has to check the code itself.
    for (const int type : {int(kFormatNative), int(kFormatNativeAlt)}) {
        const FileStream f(std::tmpfile());
        EXPECT_TRUE(image.EncodeStream(f.Get(), type));
        EXPECT_EQ(std::ftell(f.Get()), 0);
    }
}

TEST(DispatchEncode, LeavesThePictureAloneAndPassesTheCodecsError) {
    TestPicture image;
    const uint8_t* block = image.GetDib();
    const std::vector<uint8_t> before(block, block + image.GetBlockSize());
    FileStream f(std::tmpfile());
    ASSERT_TRUE(image.EncodeStream(f.Get(), kFormatBmp));
    // A BMP file is a 14-byte file header followed by the DIB block, so the position gives the
    // full length. Asking for it also needs the handle to be still open.
    EXPECT_EQ(std::ftell(f.Get()), 14 + image.GetBlockSize()); // the caller's stream stays open
    f.Reset();
    // The same address, not just equal content: pointers obtained from GetDib before an encode
    // stay valid after it.
    EXPECT_EQ(image.GetDib(), block);
    EXPECT_EQ(std::vector<uint8_t>(block, block + image.GetBlockSize()), before);

    // This Linux device opens normally and fails writes with "no space". A picture this small fits
    // in the stdio buffer, so the error appears only at a flush, and EncodeStream has to notice it
    // before it returns.
    const FileStream full = OpenFile("/dev/full", "wb");
    // Skipping leaves the test function, so this part stands last, after the checks that need no
    // special device.
    if (!full) GTEST_SKIP() << "no /dev/full";
    image.SetLastError("");
    EXPECT_FALSE(image.EncodeStream(full.Get(), kFormatBmp));
    EXPECT_STRNE(image.GetLastError(), "");
}

TEST(DispatchDecode, NativeTypesSucceedAndReadNothing) {
    TestPicture picture;
    Stream s(bmpBytesOf(picture));
    for (const int type : {int(kFormatNative), int(kFormatNativeAlt)}) {
        ZuGrim image(kFormatBmp);
        EXPECT_TRUE(image.Decode(s.file, type));
        EXPECT_FALSE(image.HasPicture());
        // Both passes share one stream, so the second also relies on the first not having moved
        // it.
        EXPECT_EQ(s.file.Tell(), 0);
    }
}

TEST(DispatchDecode, NeverTypesAreRefused) {
    TestPicture picture;
    Stream s(bmpBytesOf(picture));
    // Unlike in the encoding test, PCX and detection are absent here because Decode accepts both.
    for (const int type : kNeverTypes) {
        ZuGrim image(kFormatBmp);
        EXPECT_FALSE(image.Decode(s.file, type));
        EXPECT_STREQ(image.GetLastError(), kUnsupported);
        EXPECT_FALSE(image.HasPicture());
    }
}

TEST(DispatchDecode, TheReadingCodecsTypeAndInformationComeBack) {
    TestPicture picture;
    // Only the horizontal value is changed; the vertical one must come back as 72, which would
    // expose a reader that copies one into the other.
    picture.SetXDpi(96);
    const std::vector<uint8_t> bytes = bmpBytesOf(picture);
    for (const int type : {int(kFormatBmp), int(kFormatDetect)}) {
        Stream s(bytes);
        // Size, depth, type and the fields below all differ from the file's, so a value left over
        // from the old image fails a check.
        ZuGrim image(2, 2, 8, kFormatJpeg);
        image.m_nBkIndex = 7;
        image.m_nFrameDelay = 40;
        image.SetLastError("old");
        ASSERT_TRUE(image.Decode(s.file, type)) << type;
        EXPECT_EQ(image.m_nFormatType, kFormatBmp);
        EXPECT_EQ(image.GetBpp(), 24);
        EXPECT_EQ(image.GetWidth(), 3);
        EXPECT_EQ(image.m_nXDpi, 96);
        EXPECT_EQ(image.m_nYDpi, 72);
        // A fresh codec object's block: the defaults plus what the reader set.
        EXPECT_EQ(image.m_nBkIndex, -1);
        EXPECT_EQ(image.m_nFrameDelay, 0u);
        EXPECT_EQ(image.m_nJpegQuality, 150);
        // Three pixels of 3 bytes make 9, rounded up to a multiple of 4 gives 12.
        EXPECT_EQ(image.m_nRowBytes, 12);
        EXPECT_EQ(0, std::memcmp(image.m_pBits, picture.m_pBits, picture.m_head.biSizeImage));
    }
}

TEST(DispatchDecode, AFailedDecodeKeepsPictureAndInformation) {
    TestPicture picture;
    std::vector<uint8_t> truncated = bmpBytesOf(picture);
    // Three bytes are exactly the padding of the last stored row (9 colour bytes of 12). The
    // pixels are complete, yet the reader must refuse the file.
    truncated.resize(truncated.size() - 3);
    const std::vector<uint8_t> garbage(100, 0x5A);

    struct Case {
        const char* name;
        // A reference, so the vectors above have to outlive the table.
        const std::vector<uint8_t>& bytes;
        int type;
        const char* text; // null: unchanged
    } cases[] = {
        {"truncated, explicit", truncated, kFormatBmp, "BMP file is truncated"},
        {"truncated, detected", truncated, kFormatDetect, nullptr},
        {"garbage, detected", garbage, kFormatDetect, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stream s(c.bytes);
        ZuGrim image(4, 4, 8, kFormatGif);
        image.m_nBkIndex = 3;
        image.SetXDpi(150);
        image.SetLastError("old");
        // Kept to show that a failed decode leaves the very same block in place instead of freeing
        // it and building an equal one.
        const uint8_t* block = image.GetDib();
        EXPECT_FALSE(image.Decode(s.file, c.type));
        EXPECT_EQ(image.GetDib(), block);
        EXPECT_EQ(image.GetBpp(), 8);
        EXPECT_EQ(image.m_nFormatType, kFormatGif);
        EXPECT_EQ(image.m_nBkIndex, 3);
        EXPECT_EQ(image.m_nXDpi, 150);
        // An explicit code passes the reader's own text on, while a failed detection leaves the
        // text alone: several readers may have tried, and none of them speaks for the file.
        EXPECT_STREQ(image.GetLastError(), c.text ? c.text : "old");
    }
}

TEST(DispatchLoad, FallsBackToDetection) {
    ScratchDir dir;
    TestPicture picture;
    WriteFileBytes(dir.File("really-a.bmp"), bmpBytesOf(picture));
    ZuGrim image(kFormatJpeg);
    // The PCX reader fails on these bytes, after which Load tries detection and takes the type it
    // finds, so the requested code is a first guess and not a demand.
    EXPECT_TRUE(image.Load(u16(dir.File("really-a.bmp")), kFormatPcx));
    EXPECT_EQ(image.m_nFormatType, kFormatBmp);
    EXPECT_EQ(image.GetWidth(), 3);

    // A constructor has no result to return, so HasPicture is the way to learn whether loading
    // worked.
    const ZuGrim constructed(u16(dir.File("really-a.bmp")), kFormatDetect);
    EXPECT_TRUE(constructed.HasPicture());
    EXPECT_EQ(constructed.m_nFormatType, kFormatBmp);
}

TEST(DispatchLoad, AFileNoReaderTakesLeavesTheImageWithTheFirstAttemptsText) {
    ScratchDir dir;
    TestPicture picture;
    std::vector<uint8_t> truncated = bmpBytesOf(picture);
    // One missing padding byte is enough for the reader to refuse the file.
    truncated.resize(truncated.size() - 1);
    WriteFileBytes(dir.File("cut.bmp"), truncated);

    ZuGrim image(2, 2, 1, kFormatGif);
    image.SetLastError("old");
    const uint8_t* block = image.GetDib();
    EXPECT_FALSE(image.Load(u16(dir.File("cut.bmp")), kFormatBmp));
    EXPECT_EQ(image.GetDib(), block);
    EXPECT_EQ(image.m_nFormatType, kFormatGif);
    // Detection also ran and failed after the BMP attempt, and it must not overwrite the text that
    // the first attempt left.
    EXPECT_STREQ(image.GetLastError(), "BMP file is truncated");

    image.SetLastError("old");
    // With detection asked for from the start there is no explicit attempt, so no reader's text
    // reaches the caller.
    EXPECT_FALSE(image.Load(u16(dir.File("cut.bmp")), kFormatDetect));
    EXPECT_STREQ(image.GetLastError(), "old");
    EXPECT_EQ(image.GetDib(), block);

    // A file that cannot be opened fails without a new text. After a false result the text may
    // therefore belong to an earlier call.
    EXPECT_FALSE(image.Load(u16(dir.File("missing.bmp")), kFormatBmp));
    EXPECT_STREQ(image.GetLastError(), "old");
    const ZuGrim none(u16(dir.File("missing.bmp")), kFormatBmp);
    EXPECT_FALSE(none.HasPicture());
}

TEST(DispatchSave, WritesAFileThatReadsBack) {
    ScratchDir dir;
    TestPicture picture;
    // Letters outside ASCII and a space: the file is read back through the UTF-8 path, so a wrong
    // conversion from UTF-16 would put it under another name.
    const std::string path = dir.File("새 그림.bmp");
    ASSERT_TRUE(picture.Save(u16(path), kFormatBmp));
    EXPECT_EQ(ReadFileBytes(path), bmpBytesOf(picture));
    EXPECT_EQ(dir.Entries().size(), 1u);
    ZuGrim back(kFormatJpeg);
    ASSERT_TRUE(back.Load(u16(path), kFormatBmp));
    EXPECT_EQ(0, std::memcmp(back.m_pBits, picture.m_pBits, picture.m_head.biSizeImage));
}

TEST(DispatchSave, IntoAMissingFolderFailsWithTheTextUnchanged) {
    ScratchDir dir;
    TestPicture picture;
    picture.SetLastError("old");
    // As with a missing file in Load, a path problem is reported by the result alone.
    EXPECT_FALSE(picture.Save(u16(dir.File("no-such-folder/x.bmp")), kFormatBmp));
    EXPECT_STREQ(picture.GetLastError(), "old");
    EXPECT_FALSE(picture.Save(u"", kFormatBmp));
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(DispatchSave, NativeTypesLeaveTheFolderAlone) {
    ScratchDir dir;
    TestPicture picture;
    // Matches EncodeStream for this code: success without output, so not even an empty file may
    // appear.
    EXPECT_TRUE(picture.Save(u16(dir.File("x.vqd")), kFormatNative));
    EXPECT_TRUE(dir.Entries().empty());
}

TEST_F(SaveOverGoodFile, ReplacesItKeepingItsMode) {
    TestPicture picture;
    ASSERT_TRUE(picture.Save(u16(target()), kFormatBmp));
    EXPECT_EQ(ReadFileBytes(target()), bmpBytesOf(picture));
    struct stat st {};
    ASSERT_EQ(stat(target().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(m_dir.Entries().size(), 1u);
}

TEST_F(SaveOverGoodFile, ARefusedTypeLeavesIt) {
    TestPicture picture;
    for (const int type : {int(kFormatPcx), int(kFormatDetect), 7}) {
        // Cleared so that the text of the previous pass cannot satisfy the check.
        picture.SetLastError("");
        EXPECT_FALSE(picture.Save(u16(target()), type)) << type;
        EXPECT_STREQ(picture.GetLastError(), kUnsupported);
        expectOldFileAlone();
    }
}

TEST_F(SaveOverGoodFile, ARefusedPictureLeavesIt) {
    // This constructor sets a type but no picture, so there is nothing to encode.
    ZuGrim empty(kFormatBmp);
    EXPECT_FALSE(empty.Save(u16(target()), kFormatBmp));
    expectOldFileAlone();
}

TEST_F(SaveOverGoodFile, AFailingWriteLeavesIt) {
    // A file size limit makes the writes fail as a full disk would.
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process when a write crosses the limit; ignored, it lets the
    // write fail with EFBIG instead.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // The picture needs 200 * 200 * 3 = 120000 bytes, far above 4096. Only the soft limit is
    // lowered, because an ordinary process could not raise the hard one again.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ZuGrim big(200, 200, 24, kFormatBmp);
    const bool saved = big.Save(u16(target()), kFormatBmp);
    // The limit goes back before the signal handler, and both before the checks, since the test's
    // own output may go to a file as well.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_STRNE(big.GetLastError(), "");
    expectOldFileAlone();
}

TEST_F(SaveOverGoodFile, AFailingRenameLeavesIt) {
    TestPicture picture;
    // Here the new contents are written completely and just the last step, moving them over the
    // target, fails. Save must then remove its temporary file too.
    FailNextRename();
    EXPECT_FALSE(picture.Save(u16(target()), kFormatBmp));
    EXPECT_STRNE(picture.GetLastError(), "");
    expectOldFileAlone();
}

TEST(DispatchDecode, ReadsFromTheStreamsOwnPosition) {
    TestPicture picture(8);
    // Offsets inside a BMP count from its own start, so with 5 foreign bytes in front a reader
    // that seeks from the start of the stream would land 5 bytes early. Detection likewise has to
    // return to position 5 between readers.
    std::vector<uint8_t> bytes(5, 0x77);
    const std::vector<uint8_t> bmp = bmpBytesOf(picture);
    bytes.insert(bytes.end(), bmp.begin(), bmp.end());
    for (const int type : {int(kFormatBmp), int(kFormatDetect)}) {
        Stream s(bytes);
        ASSERT_EQ(s.file.Seek(5, SEEK_SET), 0);
        ZuGrim image(kFormatJpeg);
        ASSERT_TRUE(image.Decode(s.file, type)) << type;
        EXPECT_EQ(0, std::memcmp(image.m_pBits, picture.m_pBits, picture.m_head.biSizeImage));
    }
}

TEST(DispatchLoad, AGifNamedJpegFailsAsJpegThenLoadsByDetection) {
    ScratchDir dir;
    ZuGrim picture(4, 3, 8, kFormatGif);
    picture.SetGreyRamp();
    picture.SetPixelIndex(1, 1, 7);
    ASSERT_TRUE(picture.Save(u16(dir.File("photo.gif")), kFormatGif));
    // Renamed on disk, so the contents stay GIF while both the name and the requested code say
    // JPEG.
    ASSERT_EQ(std::rename(dir.File("photo.gif").c_str(), dir.File("photo.jpg").c_str()), 0);

    ZuGrim image(kFormatJpeg);
    EXPECT_TRUE(image.Load(u16(dir.File("photo.jpg")), kFormatJpeg));
    EXPECT_EQ(image.m_nFormatType, kFormatGif);
    // GIF compression is lossless, so the palette index itself can be compared.
    EXPECT_EQ(image.GetPixelIndex(1, 1), 7);
}

TEST(DispatchDecode, DetectionFindsEveryReadersFiles) {
    // Each writable format, and a PCX made by hand, comes back through detection alone.
    ScratchDir dir;
    ZuGrim picture(5, 4, 24, kFormatBmp);
    PaintPixel(picture, 2, 1, 0x00336699);
    for (const int type : {int(kFormatBmp), int(kFormatJpeg), int(kFormatGif), int(kFormatTiff)}) {
        // The name has no extension, which leaves the contents as the only clue to the format.
        const std::string path = dir.File("picture" + std::to_string(type));
        ZuGrim source(picture, true);
        if (type == kFormatGif) {
            // GIF takes palette pictures only.
            ASSERT_TRUE(source.Create(5, 4, 8, kFormatGif));
            source.SetGreyRamp();
        }
        ASSERT_TRUE(source.Save(u16(path), type)) << type << " " << source.GetLastError();
        ZuGrim image(kFormatBmp);
        EXPECT_TRUE(image.Load(u16(path), kFormatDetect)) << type;
        EXPECT_EQ(image.m_nFormatType, type);
        EXPECT_EQ(image.GetWidth(), 5) << type;
    }
    // A 2 x 1 picture: the window runs from 0, 0 to 1, 0 inclusive, with 8 bits, one plane and 2
    // bytes a line. The header comes to 128 bytes. The data bytes 3 and 4 are below 0xC0 and so
    // stand for themselves, and the byte 12 announces the 768-byte palette at the end.
    ByteWriter pcx;
    pcx.U8(10).U8(5).U8(1).U8(8).U16(0).U16(0).U16(1).U16(0).U16(72).U16(72).Zeros(48);
    pcx.U8(0).U8(1).U16(2).U16(1).Zeros(58);
    pcx.U8(3).U8(4);
    pcx.U8(12).Zeros(768);
    WriteFileBytes(dir.File("picture4"), pcx.Data());
    ZuGrim image(kFormatBmp);
    EXPECT_TRUE(image.Load(u16(dir.File("picture4")), kFormatDetect)) << image.GetLastError();
    EXPECT_EQ(image.m_nFormatType, kFormatPcx);
}

TEST(DispatchSave, ThroughASymbolicLinkWritesTheFileItNames) {
    ScratchDir dir;
    TestPicture picture;
    WriteFileBytes(dir.File("real.bmp"), {'o', 'l', 'd'});
    // The link holds a relative name, which is resolved from the link's own folder and not from
    // the working directory.
    ASSERT_EQ(symlink("real.bmp", dir.File("link.bmp").c_str()), 0);
    ASSERT_TRUE(picture.Save(u16(dir.File("link.bmp")), kFormatBmp));
    struct stat st {};
    // lstat looks at the link itself. Renaming a new file onto the link's path would replace the
    // link and leave real.bmp with its old bytes.
    ASSERT_EQ(lstat(dir.File("link.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFileBytes(dir.File("real.bmp")), bmpBytesOf(picture));
}

TEST(DispatchSave, NeverReplacesAFolderOrAPipe) {
    ScratchDir dir;
    TestPicture picture;
    ASSERT_EQ(mkdir(dir.File("folder.bmp").c_str(), 0700), 0);
    // Opening a pipe for writing normally blocks until a reader comes, and a rename would replace
    // it with a regular file, so Save has to recognise it beforehand.
    ASSERT_EQ(mkfifo(dir.File("pipe.bmp").c_str(), 0600), 0);
    EXPECT_FALSE(picture.Save(u16(dir.File("folder.bmp")), kFormatBmp));
    EXPECT_FALSE(picture.Save(u16(dir.File("pipe.bmp")), kFormatBmp));
    struct stat st {};
    ASSERT_EQ(lstat(dir.File("pipe.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(dir.Entries().size(), 2u);
}
