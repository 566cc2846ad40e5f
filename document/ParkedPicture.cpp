/*
 * Writes the pixel block of a 24-bit picture to a temporary file, lets the memory go and reads it
 * back on request. Park notes the picture's address, block size and dimensions beside the path;
 * Holds compares them with the picture it is given, and Restore relies on that to tell a parked
 * picture from another one. One object has at most one file, since Park begins with Discard.
 */
#include "document/ParkedPicture.h"

#include "image/ZuGrim.h"
#include "platform/Files.h"
#include "platform/Locations.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

// Documents of one process park under names of their own.
std::string nextParkingName() {
    static std::atomic<uint64_t> count{0};
    return "work-image-" + std::to_string(++count) + ".dib";
}

} // namespace

bool ParkedPicture::Park(ZuGrim& picture) {
    Discard();
    const BitmapInfoHeader& head = picture.m_head;
    if (!picture.HasPicture() || head.biBitCount != 24 || head.biClrUsed != 0 ||
        head.biSize != BitmapInfoHeader::kBytes || head.biWidth <= 0 || head.biHeight <= 0)
        return false;
    const std::string path = Locations::TempFilePath(nextParkingName());
    if (path.empty()) return false;
    const int64_t bytes = picture.GetBlockSize();
    const int32_t width = head.biWidth, height = head.biHeight;
    FileStream file = OpenFile(path, "wb");
    const bool written =
        file && std::fwrite(picture.GetDib(), 1, size_t(bytes), file.Get()) == size_t(bytes);
    // Close comes first in the test, so the stream is closed after a short write too, and an error
    // that shows up only at closing counts as a failed write.
    if (!file.Close() || !written) {
        ::unlink(path.c_str());
        return false;
    }
    // The picture gives its block up and keeps the header that describes it.
    ZuGrim block(picture.m_nFormatType);
    picture.SwapPicture(block);
    picture.m_head = block.m_head;
    m_path = path;
    m_owner = &picture;
    m_blockBytes = bytes;
    m_width = width;
    m_height = height;
    return true;
}

bool ParkedPicture::Holds(const ZuGrim& picture) const {
    return !m_path.empty() && m_owner == &picture && !picture.HasPicture() &&
           picture.m_head.biWidth == m_width && picture.m_head.biHeight == m_height;
}

bool ParkedPicture::Restore(ZuGrim& picture) {
    if (!Holds(picture)) return picture.HasPicture();
    ZuGrim block(picture.m_nFormatType);
    bool restored = block.Create(m_width, m_height, 24, picture.m_nFormatType, true) &&
                    block.GetBlockSize() == m_blockBytes;
    if (restored) {
        const FileStream file = OpenFile(m_path, "rb");
        restored = file && std::fread(block.GetDib(), 1, size_t(m_blockBytes), file.Get()) ==
                               size_t(m_blockBytes);
    }
    // The file goes whether or not it could be read. After a failed read a second Restore finds
    // nothing held and answers with HasPicture.
    Discard();
    if (!restored) return false;
    block.m_head = picture.m_head;
    picture.SwapPicture(block);
    return true;
}

void ParkedPicture::Discard() {
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_path.clear();
    m_owner = nullptr;
}
