#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The byte stream every codec reads and writes: a thin layer over an open stdio file whose
// operations return what stdio returns. A stream made with AttachFile borrows the file and
// never closes it; the caller that opened it does.
class ZuGrimFile {
public:
    // No handle yet; a mode other than 0 makes every operation fail.
    explicit ZuGrimFile(int mode = 0);
    ~ZuGrimFile();
    ZuGrimFile(const ZuGrimFile&) = delete;
    ZuGrimFile& operator=(const ZuGrimFile&) = delete;

    // Borrows file (mode 0); the position is the file's own.
    void AttachFile(FILE* file);

    [[nodiscard]] size_t Read(void* buffer, size_t itemSize, size_t itemCount);
    [[nodiscard]] size_t Write(const void* buffer, size_t itemSize, size_t itemCount);
    // fseek's result, or -1 without a handle.
    [[nodiscard]] int Seek(int64_t offset, int origin);
    int64_t Tell();
    // 0 with the position in *pos, -1 when it cannot be taken.
    [[nodiscard]] int GetPos(int64_t* pos);
    // The offset of the end, with the position kept; -1 on failure.
    int64_t Size();
    [[nodiscard]] int Flush();
    int Error();
    // fclose's result for an owned handle; -1 for a borrowed one, which stays open.
    [[nodiscard]] int Close();

private:
    bool usable() const { return m_pFile != nullptr && m_nMode == 0; }

    FILE* m_pFile = nullptr;
    int32_t m_nMode = 0;
    int32_t m_bBorrowed = 0;
};
