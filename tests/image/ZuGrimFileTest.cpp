/*
 * Checks a wrapper round a C stream: how it counts items, what its operations return without a
 * handle, and that a borrowed file outlives it.
 */
#include "image/ZuGrimFile.h"
#include "platform/Files.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <vector>

TEST(ZuGrimFile, ReadCountsWholeItems) {
    MemoryStream memory(std::vector<uint8_t>(6, 0xAB));
    ZuGrimFile file;
    file.AttachFile(memory.Get());
    uint32_t items[10] = {};
    // Six bytes hold one whole item of 4; the 2 bytes left over are not counted, and running into
    // the end is no error.
    EXPECT_EQ(file.Read(items, 4, 10), 1u);
    EXPECT_EQ(items[0], 0xABABABABu);
    EXPECT_EQ(file.Error(), 0);
}

TEST(ZuGrimFile, WithoutAHandleEveryOperationFails) {
    for (const int mode : {0, 1}) {
        ZuGrimFile file(mode);
        uint8_t buffer[4] = {};
        int64_t pos = 123;
        EXPECT_EQ(file.Read(buffer, 1, 4), 0u);
        EXPECT_EQ(file.Write(buffer, 1, 4), 0u);
        EXPECT_EQ(file.Seek(0, SEEK_SET), -1);
        EXPECT_EQ(file.Tell(), -1);
        EXPECT_EQ(file.GetPos(&pos), -1);
        // A failed GetPos leaves the caller's variable alone.
        EXPECT_EQ(pos, 123);
        EXPECT_EQ(file.Size(), -1);
        EXPECT_EQ(file.Flush(), -1);
        EXPECT_EQ(file.Error(), -1);
        // Without a handle only Close depends on the mode: it succeeds for 0 and fails for 1.
        EXPECT_EQ(file.Close(), mode == 0 ? 0 : -1);
    }
}

TEST(ZuGrimFile, ForwardsToTheBorrowedFileAndNeverClosesIt) {
    ScratchDir dir;
    FileStream owned = OpenFile(dir.File("bytes"), "w+b");
    FILE* raw = owned.Get();
    ASSERT_NE(raw, nullptr);
    {
        ZuGrimFile file(7);
        file.AttachFile(raw); // borrowing makes the mode 0
        const uint8_t data[6] = {1, 2, 3, 4, 5, 0xFF};
        EXPECT_EQ(file.Write(data, 1, 6), 6u);
        EXPECT_EQ(file.Flush(), 0);
        EXPECT_EQ(file.Tell(), 6);
        // A C stream needs a flush or a seek between writing and reading, and both stand before
        // the read below.
        EXPECT_EQ(file.Seek(2, SEEK_SET), 0);
        EXPECT_EQ(file.Size(), 6);
        EXPECT_EQ(file.Tell(), 2); // Size keeps the position
        int64_t pos = -5;
        EXPECT_EQ(file.GetPos(&pos), 0);
        EXPECT_EQ(pos, 2);
        uint8_t back[4] = {};
        EXPECT_EQ(file.Read(back, 1, 4), 4u);
        EXPECT_EQ(back[0], 3);
        EXPECT_EQ(back[3], 0xFF);
        // A position before the start is refused.
        EXPECT_EQ(file.Seek(-1, SEEK_SET), -1);
        EXPECT_EQ(file.Close(), -1);
    }
    // Still open after Close and after the stream is gone: the caller closes it.
    EXPECT_EQ(std::fseek(raw, 0, SEEK_END), 0);
    EXPECT_EQ(std::ftell(raw), 6);
    EXPECT_EQ(std::fputc('z', raw), 'z');
    EXPECT_TRUE(owned.Close());
}
