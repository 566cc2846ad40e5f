/*
 * Passes each operation to its stdio counterpart once usable() finds a handle and mode 0; without
 * them reads and writes give 0 items, and position and status calls give -1. m_bBorrowed, set by
 * AttachFile, keeps the destructor and Close away from the caller's file.
 */
#include "image/ZuGrimFile.h"

#include "platform/Files.h"

#include <sys/types.h>
#include <utility>

ZuGrimFile::ZuGrimFile(int mode) : m_nMode(mode) {}

ZuGrimFile::~ZuGrimFile() {
    if (!m_bBorrowed) FileStream(m_pFile).Reset();
}

void ZuGrimFile::AttachFile(FILE* file) {
    m_pFile = file;
    m_nMode = 0;
    m_bBorrowed = 1;
}

size_t ZuGrimFile::Read(void* buffer, size_t itemSize, size_t itemCount) {
    if (!usable()) return 0;
    return std::fread(buffer, itemSize, itemCount, m_pFile);
}

size_t ZuGrimFile::Write(const void* buffer, size_t itemSize, size_t itemCount) {
    if (!usable()) return 0;
    return std::fwrite(buffer, itemSize, itemCount, m_pFile);
}

int ZuGrimFile::Seek(int64_t offset, int origin) {
    if (!usable()) return -1;
    return fseeko(m_pFile, static_cast<off_t>(offset), origin);
}

int64_t ZuGrimFile::Tell() {
    if (!usable()) return -1;
    return ftello(m_pFile);
}

int ZuGrimFile::GetPos(int64_t* pos) {
    if (!usable() || !pos) return -1;
    const off_t at = ftello(m_pFile);
    if (at < 0) return -1;
    *pos = at;
    return 0;
}

int64_t ZuGrimFile::Size() {
    if (!usable()) return -1;
    // Finding the end moves the position, so it is taken first; failing to return to it fails the
    // call.
    const off_t here = ftello(m_pFile);
    if (here < 0 || fseeko(m_pFile, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(m_pFile);
    if (fseeko(m_pFile, here, SEEK_SET) != 0) return -1;
    return end;
}

int ZuGrimFile::Flush() {
    if (!usable()) return -1;
    return std::fflush(m_pFile);
}

int ZuGrimFile::Error() {
    if (!usable()) return -1;
    return std::ferror(m_pFile);
}

int ZuGrimFile::Close() {
    if (m_nMode != 0 || m_bBorrowed) return -1;
    if (!m_pFile) return 0;
    // The member is cleared before closing, so neither a second Close nor the destructor touches
    // the handle again.
    return FileStream(std::exchange(m_pFile, nullptr)).Close() ? 0 : EOF;
}
