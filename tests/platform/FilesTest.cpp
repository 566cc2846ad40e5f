/*
 * Exercises opening, owning and replacing files on a real file system, each test in its own
 * scratch folder. The stream tests follow one descriptor through moves, release and close. The
 * writer tests go through Open, writes to Stream and Commit, then compare the target's contents
 * and the folder's listing, so that both a damaged target and a forgotten temporary file show up.
 * Failures that a disk rarely gives are forced through one-shot hooks for rename and fchmod, which
 * have to be set just before the call they are meant for.
 */
#include "platform/Files.h"

#include "platform/Utf.h"

#include "FailingFileCalls.h"
#include "FailingRename.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Keeps the permission bits with setuid, setgid and sticky, and drops the file type. A failed stat
// gives 0, which no test here expects as a mode.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Sets the process's umask for one test and puts the old one back.
class UmaskScope {
public:
    // umask can only be read by setting it, so one call both installs the new mask and yields the
    // old one to restore.
    explicit UmaskScope(mode_t mask) : m_old(umask(mask)) {}
    ~UmaskScope() { umask(m_old); }

private:
    mode_t m_old;
};

// True means only that stdio took the bytes. They may still sit in its buffer, so a write error
// can come to light as late as Commit.
bool writeAll(SafeFileWriter& writer, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), writer.Stream()) == text.size();
}

std::string readText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Whether the descriptor is still open in this process.
bool descriptorOpen(int fd) {
    // F_GETFD fails on a closed number. The system hands numbers out again, so the answer holds
    // only if nothing was opened since the descriptor in question was closed.
    return fcntl(fd, F_GETFD) != -1;
}

} // namespace

TEST(OpenFileUtf16, OpensAKoreanNameThroughItsUtf8Form) {
    ScratchDir dir;
    WriteFileBytes(dir.File("사진 1.bmp"), {'o', 'k'});
    FileStream f = OpenFileUtf16(Utf8ToUtf16(dir.Path()) + u"/사진 1.bmp", "rb");
    ASSERT_TRUE(f);
    // Three zeroed bytes for a read of two, so the text stays terminated for the string
    // comparison.
    char buffer[3] = {};
    EXPECT_EQ(std::fread(buffer, 1, 2, f.Get()), 2u);
    EXPECT_STREQ(buffer, "ok");
    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(OpenFileUtf16(u"", "rb"));
    EXPECT_FALSE(OpenFileUtf16(u"/no/such/folder/x.bmp", "rb"));
    // "사진 1.bmp" exists, but a name cut short by a NUL must not open it.
    const std::u16string withNul = Utf8ToUtf16(dir.Path()) + u"/사진 1.bmp" + std::u16string(1, u'\0') + u".txt";
    EXPECT_FALSE(OpenFileUtf16(withNul, "rb"));
}

TEST(FileStream, ClosesWhatItOwnsOnceAndHandsOwnershipOn) {
    ScratchDir dir;
    WriteFileBytes(dir.File("a.txt"), {'a'});
    int fd = -1;
    {
        FileStream first = OpenFile(dir.File("a.txt"), "rb");
        ASSERT_TRUE(first);
        fd = fileno(first.Get());
        FileStream second = std::move(first);
        // The moved-from stream must be empty, or both objects would close the same FILE at the
        // end of the block.
        EXPECT_FALSE(first);
        EXPECT_FALSE(first.Close()) << "nothing left to close";
        EXPECT_TRUE(descriptorOpen(fd)) << "a move keeps the stream open";
        // Moves the stream back into the object that gave it away; the end of the block must then
        // close it exactly once.
        first = std::move(second);
        EXPECT_TRUE(descriptorOpen(fd));
    }
    EXPECT_FALSE(descriptorOpen(fd)) << "dropping the stream closes it";

    FileStream kept = OpenFile(dir.File("a.txt"), "rb");
    // After Release the raw pointer has no owner until adopted takes it, and kept must not close
    // it any more.
    FILE* raw = kept.Release();
    ASSERT_NE(raw, nullptr);
    EXPECT_FALSE(kept);
    FileStream adopted(raw);
    fd = fileno(adopted.Get());
    adopted.Reset();
    EXPECT_FALSE(adopted);
    EXPECT_FALSE(descriptorOpen(fd));
    EXPECT_FALSE(OpenFile(dir.File("missing.txt"), "rb"));
}

TEST(FileStream, CloseReportsBytesThatNeverReachedTheFile) {
    // /dev/full takes the open and the buffered write, and refuses the flush at the close.
    FileStream full = OpenFile("/dev/full", "wb");
    ASSERT_TRUE(full);
    ASSERT_GE(std::fputs("lost", full.Get()), 0);
    EXPECT_FALSE(full.Close());
    // A failed close still gives up the stream: fclose ends a FILE even when its flush fails, so
    // it must not be closed again.
    EXPECT_FALSE(full);

    ScratchDir dir;
    FileStream good = OpenFile(dir.File("b.txt"), "wb");
    ASSERT_TRUE(good);
    ASSERT_GE(std::fputs("kept", good.Get()), 0);
    EXPECT_TRUE(good.Close());
    EXPECT_EQ(readText(dir.File("b.txt")), "kept");
}

TEST(SafeFileWriter, WritesThroughATemporaryFileInTheTargetFolder) {
    ScratchDir dir;
    const std::string target = dir.File("picture.bmp");
    WriteFileBytes(target, {'o', 'l', 'd'});
    SafeFileWriter writer(target);
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writeAll(writer, "new contents"));
    // Until the commit the old file stands; the new bytes sit beside it, in an unnamed file
    // or in one named after this process.
    EXPECT_EQ(readText(target), "old");
    for (const std::string& entry : dir.Entries())
        EXPECT_TRUE(entry == "picture.bmp" ||
                    entry.rfind(".picture.bmp.saving-" + std::to_string(getpid()) + ".", 0) == 0)
            << entry;
    EXPECT_TRUE(writer.Commit());
    EXPECT_EQ(readText(target), "new contents");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"picture.bmp"});
    // The stream is gone after a commit, so a late write cannot reach the finished file.
    EXPECT_EQ(writer.Stream(), nullptr);
}

TEST(SafeFileWriter, NoTemporaryFileSurvivesAFailure) {
    ScratchDir dir;
    const std::string target = dir.File("keep.bmp");
    WriteFileBytes(target, {'o', 'l', 'd'});
    {
        SafeFileWriter dropped(target);
        ASSERT_TRUE(dropped.Open());
        // No Commit follows, so the destructor alone has to clear up the half-written file.
        writeAll(dropped, "half");
    }
    {
        SafeFileWriter abandoned(target);
        ASSERT_TRUE(abandoned.Open());
        writeAll(abandoned, "half");
        abandoned.Abandon();
        // Committing after Abandon must report failure and not put an empty or partial file over
        // the old one.
        EXPECT_FALSE(abandoned.Commit());
    }
    {
        SafeFileWriter renameFails(target);
        ASSERT_TRUE(renameFails.Open());
        writeAll(renameFails, "half");
        // Set right before the commit, so that no other rename uses up the hook.
        FailNextRename();
        EXPECT_FALSE(renameFails.Commit());
    }
    {
        // A stream in error (here: written after reading from a write-only stream fails).
        SafeFileWriter broken(target);
        ASSERT_TRUE(broken.Open());
        EXPECT_EQ(std::fgetc(broken.Stream()), EOF);
        ASSERT_TRUE(std::ferror(broken.Stream()));
        // The bytes written so far met no error; Commit has to look at the stream's error flag to
        // refuse.
        EXPECT_FALSE(broken.Commit());
    }
    // Checked once after all four failures: each would have left its mark here, either in the old
    // contents or as an extra entry.
    EXPECT_EQ(readText(target), "old");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"keep.bmp"});
    // The test hook is used up: the next commit renames again.
    SafeFileWriter after(target);
    ASSERT_TRUE(after.Open());
    writeAll(after, "new");
    EXPECT_TRUE(after.Commit());
    EXPECT_EQ(readText(target), "new");
}

TEST(SafeFileWriter, OpenFailsForAMissingFolderOrNoName) {
    ScratchDir dir;
    SafeFileWriter missing(dir.File("no-such-folder/x.bmp"));
    EXPECT_FALSE(missing.Open());
    EXPECT_EQ(missing.Stream(), nullptr);
    EXPECT_FALSE(missing.Commit());
    // A path ending in a slash names a folder and leaves no file name to write to.
    SafeFileWriter folderOnly(dir.Path() + "/");
    EXPECT_FALSE(folderOnly.Open());
    SafeFileWriter empty("");
    EXPECT_FALSE(empty.Open());
    // A C call would stop at the NUL and create "a", a file nobody asked for; the empty listing
    // below would show it.
    SafeFileWriter withNul(dir.File("a") + std::string(1, '\0') + "b");
    EXPECT_FALSE(withNul.Open());
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(SafeFileWriter, KeepsTheOldModeOrGivesANewFile0666LessTheUmask) {
    ScratchDir dir;
    // The mask takes bits from 0666: with 027 a new file gets 0640, and with 002 further down
    // 0664. The two scopes end in reverse order, so the process gets its first mask back.
    const UmaskScope mask(027);
    const std::string old = dir.File("old.bmp");
    WriteFileBytes(old, {'x'});
    // 0604 is no mode that this umask could produce from 0666, so finding it after the commit
    // proves that it came from the old file. chmod itself ignores the umask.
    ASSERT_EQ(chmod(old.c_str(), 0604), 0);
    SafeFileWriter replace(old);
    ASSERT_TRUE(replace.Open());
    writeAll(replace, "y");
    ASSERT_TRUE(replace.Commit());
    EXPECT_EQ(modeOf(old), 0604u);

    const std::string fresh = dir.File("fresh.bmp");
    SafeFileWriter create(fresh);
    ASSERT_TRUE(create.Open());
    writeAll(create, "z");
    ASSERT_TRUE(create.Commit());
    EXPECT_EQ(modeOf(fresh), 0640u);

    const UmaskScope other(002);
    const std::string fresh2 = dir.File("fresh2.bmp");
    SafeFileWriter create2(fresh2);
    ASSERT_TRUE(create2.Open());
    // Nothing was written: an empty file is a valid save.
    ASSERT_TRUE(create2.Commit());
    EXPECT_EQ(modeOf(fresh2), 0664u);
}

// A FAT stick keeps no modes: its driver refuses the change (EPERM), and so does FUSE's
// (ENOSYS); the bytes still reach the file.
TEST(SafeFileWriter, SavesWhereTheFileSystemRefusesTheMode) {
    for (const int error : {EPERM, ENOSYS}) {
        SCOPED_TRACE(error);
        ScratchDir dir;
        const std::string old = dir.File("old.bmp");
        WriteFileBytes(old, {'x'});
        SafeFileWriter replace(old);
        ASSERT_TRUE(replace.Open());
        ASSERT_TRUE(writeAll(replace, "replaced"));
        // Set after Open, so the refusal falls on the mode change made during the commit.
        FailNextFchmod(error);
        EXPECT_TRUE(replace.Commit()) << replace.ErrorText();
        // A refused mode counts as no error at all, so no message may be left for a caller to
        // show.
        EXPECT_TRUE(replace.ErrorText().empty());
        EXPECT_EQ(readText(old), "replaced");

        const std::string fresh = dir.File("fresh.bmp");
        SafeFileWriter create(fresh);
        ASSERT_TRUE(create.Open());
        ASSERT_TRUE(writeAll(create, "new"));
        FailNextFchmod(error);
        EXPECT_TRUE(create.Commit()) << create.ErrorText();
        EXPECT_EQ(readText(fresh), "new");
        // Just old.bmp and fresh.bmp: the refusal leaves no temporary file behind in either save.
        EXPECT_EQ(dir.Entries().size(), 2u);
    }
}

TEST(SafeFileWriter, TakesTheLongestNameTheFolderAllows) {
    ScratchDir dir;
    std::string name;
    // 84 syllables of 3 bytes make 252, and ".bm" brings the name to 255 bytes. A temporary name
    // that simply added its marker and process id to the full name would be too long for the
    // folder.
    for (int i = 0; i < 84; ++i) name += "\xEA\xB0\x80"; // 가
    name += ".bm";
    ASSERT_EQ(name.size(), 255u);
    const std::string target = dir.File(name);
    WriteFileBytes(target, {'o', 'l', 'd'});
    SafeFileWriter writer(target);
    ASSERT_TRUE(writer.Open());
    writeAll(writer, "new");
    EXPECT_TRUE(writer.Commit());
    EXPECT_EQ(readText(target), "new");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{name});
}

namespace {

// The id of a process that has ended and been reaped.
pid_t endedProcess() {
    // The child leaves by _exit so that it neither flushes the parent's copied stdio buffers nor
    // runs its exit handlers. waitpid is needed as well: until it is reaped, an ended child still
    // holds its process id and would look alive.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

} // namespace

TEST(SafeFileWriter, ASaveRemovesTheTemporaryFilesOfSavesWhoseProcessIsGone) {
    ScratchDir dir;
    const pid_t ended = endedProcess();
    // The parent that started this test stands for another running process.
    const std::string living = std::to_string(getppid());
    const std::string self = std::to_string(getpid());
    const std::string dead = std::to_string(ended);
    // A file goes only if the whole name fits: a leading dot, ".saving-", a number of an ended
    // process, a dot and six characters. Each case that stays breaks one of these or names a
    // living process.
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {".ten.vqd.saving-" + dead + ".a8Kx2Q", true},
        {".other picture.bmp.saving-" + dead + ".000000", true},
        {".ten.vqd.saving-" + living + ".b9Lz3R", false},  // a save still running
        {".ten.vqd.saving-" + self + ".c0Ma4S", false},    // perhaps ours, of another thread
        {".ten.vqd.saving-" + dead + ".short", false},     // not our pattern
        {"ten.vqd.saving-" + dead + ".a8Kx2Q", false},     // not hidden: the person's own file
        {".ten.vqd.saving-" + dead + "x.a8Kx2Q", false},
        {".ten.vqd.a8Kx2Q", false},
    };
    for (const Case& c : cases)
        WriteFileBytes(dir.File(c.name), {'l', 'e', 'f', 't'});
    // The name fits the pattern and its process is gone, so only the check for a regular file can
    // spare this folder.
    ASSERT_EQ(mkdir(dir.File(".folder.saving-" + dead + ".d1Nb5T").c_str(), 0700), 0);

    // The target shares no name with the leftovers: the clean-up covers the folder, not just
    // earlier saves of the same file.
    SafeFileWriter writer(dir.File("new.bmp"));
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writeAll(writer, "new"));
    ASSERT_TRUE(writer.Commit());
    for (const Case& c : cases)
        EXPECT_EQ(FileExists(dir.File(c.name)), !c.removed) << c.name;
    EXPECT_TRUE(FileExists(dir.File(".folder.saving-" + dead + ".d1Nb5T"))) << "only files go";
}

TEST(SafeFileWriter, AKilledSaveLeavesNothingPastTheNextSave) {
    ScratchDir dir;
    const std::string target = dir.File("ten.vqd");
    WriteFileBytes(target, {'o', 'l', 'd'});
    const pid_t child = fork();
    if (child == 0) {
        SafeFileWriter writer(target);
        if (writer.Open()) {
            // 65536 bytes and the flush make sure that data has really reached the temporary file
            // before the kill.
            const std::string half(1 << 16, 'x');
            std::fwrite(half.data(), 1, half.size(), writer.Stream());
            std::fflush(writer.Stream());
        }
        // SIGKILL runs no destructor, so the writer cannot tidy up. The _exit is reached only if
        // the signal could not be sent, and WIFSIGNALED then fails the test.
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    // Reaping the child also frees its process id; without that the next save would take the
    // killed one for running.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(readText(target), "old");

    SafeFileWriter next(dir.File("next.bmp"));
    ASSERT_TRUE(next.Open());
    ASSERT_TRUE(writeAll(next, "next"));
    ASSERT_TRUE(next.Commit());
    // The target of the killed save stays, and its temporary file is gone although the next save
    // was for another name.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"next.bmp", "ten.vqd"}));
}
