/*
 * Turns GIF data into the picture's bottom-up rows and back. Decode reads the header, walks the
 * blocks once with CountFrames, seeks back, then steps over frames to the wanted one, where
 * DecodeImage takes codes from GetNextCode and passes finished lines to OutputLine. Encode runs
 * the other way: Compress finds strings, OutputCode packs their codes into bits and flushPacket
 * writes them as sub-blocks. Reading goes through one buffer, so stream offsets come from
 * inputPosition() and not from the file. Coder, interlace and buffer state lives in members that
 * Decode, DecodeImage, Encode and Compress reset before use.
 */
#include "image/codecs/ZuGrimGIF.h"
#include "image/PackedIndex.h"

#include "image/ZuGrimFile.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace {

// GIF codes have at most 12 bits, so codes run from 0 to 4095. The decoder's suffix, prefix and
// stack arrays have this many elements too.
constexpr int kMaxCodes = 4096;
constexpr const char* kNotGif = "not a GIF file";
constexpr const char* kTruncated = "GIF file is truncated";

// The low three bits give the size as a power of two: 0 means 2 entries, 3 means 16 and 7 means
// 256, so 256 * 3 bytes hold the largest table.
int tableEntries(uint8_t packed) {
    return 2 << (packed & 7);
}

} // namespace

// ---- Reading

int ZuGrimGIF::refillAndRead() {
    // Once the end is seen the stream is not asked again until seekInput really moves it.
    if (m_bInEnded || !m_pIn) return -1;
    // The start moves past the used-up buffer before the count is overwritten; otherwise
    // inputPosition() would lose the length of that buffer.
    m_nInStart += m_nInCount;
    m_nInPos = 0;
    m_nInCount = static_cast<int>(m_pIn->Read(m_inBuffer, 1, sizeof m_inBuffer));
    if (m_nInCount <= 0) {
        // An empty buffer at the new start keeps inputPosition() at the end of the data, and makes
        // later ReadByte calls come back here.
        m_nInCount = 0;
        m_bInEnded = true;
        return -1;
    }
    return m_inBuffer[m_nInPos++];
}

// On false the bytes before the end have already been stored and consumed; Decode uses the
// position to tell how many arrived.
bool ZuGrimGIF::readBytes(uint8_t* out, int count) {
    for (int i = 0; i < count; ++i) {
        const int b = ReadByte();
        if (b < 0) return false;
        out[i] = static_cast<uint8_t>(b);
    }
    return true;
}

// Moves the position inside the buffer where it can. When the buffer is used up, ReadByte refills
// it and itself consumes one of the bytes to skip. A count of zero succeeds without reading.
bool ZuGrimGIF::skipBytes(int count) {
    while (count > 0) {
        if (m_nInPos == m_nInCount) {
            if (ReadByte() < 0) return false;
            --count;
            continue;
        }
        const int n = std::min(count, m_nInCount - m_nInPos);
        m_nInPos += n;
        count -= n;
    }
    return true;
}

bool ZuGrimGIF::skipSubBlocks() {
    for (;;) {
        const int size = ReadByte();
        if (size < 0) return false;
        if (size == 0) return true;
        if (!skipBytes(size)) return false;
    }
}

// A position inside the buffer needs no stream access, and the stream stays at the buffer's end,
// where the next refill expects it. The buffer's end itself is accepted too: the next ReadByte
// then refills.
bool ZuGrimGIF::seekInput(int64_t position) {
    if (position >= m_nInStart && position <= m_nInStart + m_nInCount) {
        m_nInPos = static_cast<int>(position - m_nInStart);
        return true;
    }
    if (!m_pIn || m_pIn->Seek(position, SEEK_SET) != 0) return false;
    m_nInStart = position;
    m_nInPos = m_nInCount = 0;
    // A pass that ran to the end of the stream left this set, and reads after the seek would fail
    // at once if it stayed.
    m_bInEnded = false;
    return true;
}

// Called with the 0x21 introducer already consumed. Only the graphic control (0xF9) is
// interpreted; other labels are passed over as plain sub-blocks, which start right after the
// label.
bool ZuGrimGIF::ReadExtension() {
    const int label = ReadByte();
    if (label < 0) return false;
    if (label == 0xF9) {
        const int size = ReadByte();
        if (size < 0) return false;
        if (size == 4) {
            if (!readBytes(m_graphicControl, 4)) return false;
            if (m_graphicControl[0] & 1) m_nBkIndex = m_graphicControl[3];
            // The delay is the little-endian 16-bit value after the flag byte, kept in the file's
            // own unit.
            m_nFrameDelay = LoadLE16(m_graphicControl + 1);
        } else {
            // A size of zero is already the terminator. Going on to skipSubBlocks would swallow
            // the start of the next block.
            if (size == 0) return true;
            if (!skipBytes(size)) return false;
        }
    }
    return skipSubBlocks();
}

// Returns -1 only when the stream cannot be put back, which Decode reports differently from 0
// frames. A frame counts as soon as its 0x2C is met, so one cut off later in its data can still be
// chosen and partly decoded.
int ZuGrimGIF::CountFrames() {
    const int64_t start = inputPosition();
    const int32_t bkIndex = m_nBkIndex;
    const uint32_t delay = m_nFrameDelay;
    int frames = 0;
    for (bool more = true; more;) {
        const int b = ReadByte();
        switch (b) {
        case -1:
        case 0x3B:
            more = false;
            break;
        case 0x21:
            more = ReadExtension();
            break;
        case 0x2C: {
            // Counted without decoding: a small file may announce many huge frames.
            ++frames;
            uint8_t descriptor[9];
            // The order follows the file: descriptor, optional local table, LZW code size, data
            // sub-blocks. With a flag byte of 0x87 the table is 256 entries, so 768 bytes are
            // skipped.
            more = readBytes(descriptor, 9) &&
                   (!(descriptor[8] & 0x80) || skipBytes(3 * tableEntries(descriptor[8]))) &&
                   ReadByte() >= 0 && skipSubBlocks();
            break;
        }
        // Bytes that start no known block are passed over one at a time; the loop in Decode does
        // the same, so both find the same frames.
        default:
            break;
        }
    }
    // Frame n must not take the transparency and delay of a later frame.
    m_nBkIndex = bkIndex;
    m_nFrameDelay = delay;
    if (!seekInput(start)) return -1;
    return frames;
}

bool ZuGrimGIF::readColourTable(uint8_t* table, int entries) {
    return readBytes(table, 3 * entries);
}

bool ZuGrimGIF::Decode(ZuGrimFile& file) {
    m_pIn = &file;
    // Offsets are counted from where the caller left the stream, so the GIF need not begin at
    // offset 0. A negative Tell() is taken as 0.
    m_nInStart = std::max<int64_t>(0, file.Tell());
    m_nInPos = m_nInCount = 0;
    m_bInEnded = false;

    uint8_t header[13] = {};
    const int64_t start = inputPosition();
    // The signature is checked before completeness: 3 bytes are no GIF, while 10 bytes starting
    // with "GIF8" are a truncated one. Four characters match both GIF87a and GIF89a.
    const bool whole = readBytes(header, sizeof header);
    if (inputPosition() - start < 4 || std::memcmp(header, "GIF8", 4) != 0) {
        SetLastError(kNotGif);
        return false;
    }
    if (!whole) {
        SetLastError(kTruncated);
        return false;
    }
    uint8_t globalTable[256 * 3];
    int globalEntries = 0;
    if (header[10] & 0x80) {
        globalEntries = tableEntries(header[10]);
        if (!readColourTable(globalTable, globalEntries)) {
            SetLastError(kTruncated);
            return false;
        }
    }

    // Counting first lets a missing frame be refused before a picture is created.
    const int frames = CountFrames();
    if (frames < 0) {
        SetLastError("GIF file cannot be read again");
        return false;
    }
    if (m_nFrame < 0 || m_nFrame >= frames) {
        SetLastError(frames == 0 ? "GIF file holds no picture" : "GIF file has no such frame");
        return false;
    }

    bool decoded = false;
    bool failed = false;
    int frame = 0;
    // A break with failed still false means the data ran out or a trailer came first, and gets the
    // general message after the loop.
    while (!decoded) {
        const int b = ReadByte();
        if (b < 0 || b == 0x3B) break;
        if (b == 0x21) {
            if (!ReadExtension()) break;
            continue;
        }
        if (b != 0x2C) continue;

        uint8_t descriptor[9];
        if (!readBytes(descriptor, 9)) break;
        const uint8_t packed = descriptor[8];
        uint8_t localTable[256 * 3];
        const uint8_t* table = globalTable;
        int entries = globalEntries;
        if (packed & 0x80) {
            entries = tableEntries(packed);
            if (!readColourTable(localTable, entries)) break;
            table = localTable;
        }
        // An unwanted frame is passed without decoding: one byte of LZW code size, then its
        // sub-blocks. Its colour table was read above, which also moved the position past it.
        if (frame < m_nFrame) {
            if (ReadByte() < 0 || !skipSubBlocks()) break;
            ++frame;
            continue;
        }

        const int width = LoadLE16(descriptor + 4);
        const int height = LoadLE16(descriptor + 6);
        // Table sizes are rounded up to a depth the picture supports: 2 entries give 1 bit, 4 to
        // 16 give 4 bits, 32 to 256 give 8 bits. Without any table entries is 0, which gives 1
        // bit, and the palette is left as Create made it.
        const int bits = entries <= 2 ? 1 : entries <= 16 ? 4 : 8;
        if (!Create(width, height, bits, kFormatGif)) return false;

        if (entries > 0) {
            RgbQuad* palette = GetPalette();
            const int paletteEntries = static_cast<int>(m_head.biClrUsed);
            // With a transparent index, entries the table lacks are white, so the
            // transparent colour has a known value even past the file's table.
            const int filled =
                m_nBkIndex == -1 ? std::min(entries, paletteEntries) : paletteEntries;
            for (int i = 0; i < filled; ++i) {
                if (i < entries) {
                    const uint8_t* rgb = table + 3 * i;
                    // The file stores red, green, blue; RgbQuad starts with blue.
                    palette[i] = RgbQuad{rgb[2], rgb[1], rgb[0], 0};
                } else {
                    palette[i] = RgbQuad{255, 255, 255, 0};
                }
            }
        }
        if (!DecodeImage(width, (packed & 0x40) != 0)) {
            // A frame with no decoded pixel is no picture, whatever its fill colour shows;
            // its reason is given.
            Destroy();
            failed = true;
            break;
        }
        // A frame whose data ends early keeps what was decoded.
        if (!m_bDataEnded && skipBytes(m_nBlockLeft)) (void)skipSubBlocks();
        decoded = true;
    }
    // The stream stands right after what was read. The picture stands either way: a stream
    // that cannot be put back only misleads a later read of it.
    if (inputPosition() != file.Tell()) (void)file.Seek(inputPosition(), SEEK_SET);
    // When DecodeImage failed, its more exact reason must not be overwritten.
    if (!decoded && !failed) SetLastError("GIF file ends before its picture");
    return decoded;
}

// Codes are packed from the lowest bit up and may span bytes and sub-blocks. With a code size of
// 3, the byte 0x44 gives 4, then 0, and the two bits left (value 1) wait to become the low bits of
// the next code. At most 11 bits are held when a byte is added, so 19 bits fit easily into the 32.
int ZuGrimGIF::GetNextCode() {
    while (m_nBitsInBuffer < m_nCodeSize) {
        if (m_bDataEnded) return -1;
        if (m_nBlockLeft == 0) {
            // A zero-length block ends the data as the end code would.
            const int size = ReadByte();
            if (size <= 0) {
                // This also tells Decode that the terminator is already consumed or the stream is
                // over, so it must not skip sub-blocks again.
                m_bDataEnded = true;
                return -1;
            }
            m_nBlockLeft = size;
        }
        const int b = ReadByte();
        if (b < 0) {
            m_bDataEnded = true;
            return -1;
        }
        --m_nBlockLeft;
        m_nBitBuffer |= static_cast<uint32_t>(b) << m_nBitsInBuffer;
        m_nBitsInBuffer += 8;
    }
    const int code = static_cast<int>(m_nBitBuffer & ((1u << m_nCodeSize) - 1));
    m_nBitBuffer >>= m_nCodeSize;
    m_nBitsInBuffer -= m_nCodeSize;
    return code;
}

// Expands the LZW codes into lines of one index per byte. Returns true once a pixel has been
// decoded, also when it stops because the frame is full; Decode then skips the data that is left.
bool ZuGrimGIF::DecodeImage(int width, bool interlaced) {
    m_bInterlaced = interlaced;
    m_nFrameHeight = GetHeight();
    m_nCurRow = 0;
    m_nPass = 0;
    m_nRowStep = interlaced ? 8 : 1;
    m_nBitBuffer = 0;
    m_nBitsInBuffer = 0;
    m_nBlockLeft = 0;
    m_bDataEnded = false;

    // Literal codes of sizes 10 and 11 still leave the table its 12-bit codes.
    const int size = ReadByte();
    if (size < 2 || size > 11) {
        SetLastError("GIF frame has an invalid LZW code size");
        return false;
    }
    auto line = AllocateBytes(static_cast<size_t>(width));
    if (!line) {
        SetLastError("can't allocate memory");
        return false;
    }
    std::memset(line.get(), 255, static_cast<size_t>(width));

    // A size of 2 makes the literals 0 to 3, clear code 4, end code 5, first free entry 6 and
    // 3-bit codes, with room below slot 8 before the codes widen.
    m_nClearCode = 1 << size;
    m_nEndCode = m_nClearCode + 1;
    m_nFirstFree = m_nClearCode + 2;
    m_nCodeSize = size + 1;
    m_nTopSlot = 1 << m_nCodeSize;
    m_nSlot = m_nFirstFree;
    for (int i = 0; i < m_nClearCode; ++i) {
        m_suffix[i] = static_cast<uint8_t>(i);
        m_prefix[i] = 0;
    }

    // Once a code is decoded, damage further on only ends the frame early.
    bool anyPixel = false;
    int oldCode = -1;
    uint8_t firstPixel = 0;
    int x = 0;
    for (;;) {
        int c = GetNextCode();
        if (c < 0 || c == m_nEndCode) break;
        if (c == m_nClearCode) {
            // Old entries need no erasing: codes from m_nSlot up count as undefined, so resetting
            // the slot forgets them.
            m_nCodeSize = size + 1;
            m_nTopSlot = 1 << m_nCodeSize;
            m_nSlot = m_nFirstFree;
            // Several clear codes in a row act as one.
            do
                c = GetNextCode();
            while (c == m_nClearCode);
            if (c < 0 || c == m_nEndCode) break;
            // The next code has no predecessor, so it must add no table entry; -1 sends it through
            // the branch below.
            oldCode = -1;
        }
        anyPixel = true;
        if (oldCode < 0) {
            // The first code after a clear stands for itself.
            if (c >= m_nSlot) c = 0;
            oldCode = c;
            firstPixel = m_suffix[c];
            line[x++] = firstPixel;
            if (x == width) {
                x = 0;
                // No row is left, so further codes could not be placed.
                if (!OutputLine(line.get())) return true;
            }
            continue;
        }

        int sp = 0;
        int code = c;
        if (code >= m_nSlot) {
            // Not yet in the table: the previous string and its first pixel. Codes even
            // further on are taken the same way, so every prefix stays below its entry.
            c = m_nSlot;
            // Example: after the string A comes the code about to be defined. Its string is A plus
            // A's first pixel. That pixel is pushed first because the stack is emptied from the
            // top, so it comes out last.
            code = oldCode;
            m_pixelStack[sp++] = firstPixel;
        }
        // Follows the prefixes back to a literal, collecting pixels last to first. Each prefix is
        // smaller than its entry, so the walk ends.
        while (code >= m_nFirstFree) {
            // Keeps one stack place free for the literal pushed after the loop.
            if (sp >= kMaxCodes - 1) return true;
            m_pixelStack[sp++] = m_suffix[code];
            code = m_prefix[code];
        }
        firstPixel = m_suffix[code];
        m_pixelStack[sp++] = firstPixel;
        // At 4096 entries the table is full and stays as it is until a clear code; decoding goes
        // on with 12-bit codes.
        if (m_nSlot < m_nTopSlot) {
            m_suffix[m_nSlot] = firstPixel;
            m_prefix[m_nSlot] = static_cast<uint16_t>(oldCode);
            ++m_nSlot;
        }
        // The width grows as soon as the last code of the present width is defined. Starting with
        // 3 bits, the second and third codes after a clear define slots 6 and 7, so the fourth is
        // read with 4 bits. OutputCode widens at the same point.
        if (m_nSlot >= m_nTopSlot && m_nCodeSize < 12) {
            m_nTopSlot <<= 1;
            ++m_nCodeSize;
        }
        oldCode = c;
        while (sp > 0) {
            line[x++] = m_pixelStack[--sp];
            if (x == width) {
                x = 0;
                if (!OutputLine(line.get())) return true;
            }
        }
    }
    if (x > 0) {
        // Data ended within a line: the rest of it gets index 255, which OutputLine cuts to the
        // picture's depth.
        std::memset(line.get() + x, 255, static_cast<size_t>(width - x));
        OutputLine(line.get());
    }
    if (!anyPixel) SetLastError("GIF frame holds no picture data");
    return anyPixel;
}

// Packs the indices to the picture's depth, dropping higher bits, and then moves m_nCurRow to the
// row the next line belongs to.
bool ZuGrimGIF::OutputLine(uint8_t* line) {
    const int height = m_nFrameHeight;
    if (m_nCurRow >= height) return false;
    const int width = GetWidth();
    // Rows are counted from the top but stored bottom-up: in a frame of height 10, row 0 goes to
    // stored row 9.
    uint8_t* row = m_pBits + static_cast<size_t>(height - 1 - m_nCurRow) * m_nRowBytes;
    switch (GetBpp()) {
    case 1:
        // The leftmost of eight pixels takes the highest bit; unused bits of a last partial byte
        // are 0.
        for (int i = 0; i < width; i += 8) {
            uint8_t b = 0;
            const int n = std::min(8, width - i);
            for (int k = 0; k < n; ++k)
                b |= static_cast<uint8_t>((line[i + k] & 1) << (7 - k));
            row[i >> 3] = b;
        }
        break;
    case 4:
        for (int i = 0; i < width; i += 2) {
            const int low = i + 1 < width ? (line[i + 1] & 0x0F) : 0;
            row[i >> 1] = static_cast<uint8_t>(((line[i] & 0x0F) << 4) | low);
        }
        break;
    default:
        std::memcpy(row, line, static_cast<size_t>(width));
        break;
    }

    if (!m_bInterlaced) return ++m_nCurRow < height;
    // Passes start at rows 0, 4, 2 and 1 with steps 8, 8, 4 and 2; a pass that would
    // start below the frame is skipped.
    m_nCurRow += m_nRowStep;
    // A loop, as several passes may be empty. At height 3 the rows come as 0, 2, 1: the pass
    // starting at row 4 is stepped over on the way to row 2.
    while (m_nCurRow >= height) {
        switch (++m_nPass) {
        case 1:
            m_nCurRow = 4;
            m_nRowStep = 8;
            break;
        case 2:
            m_nCurRow = 2;
            m_nRowStep = 4;
            break;
        case 3:
            m_nCurRow = 1;
            m_nRowStep = 2;
            break;
        default:
            // Leaves the row at the height, so a further call is turned away at the top.
            m_nCurRow = height;
            return false;
        }
    }
    return true;
}

// ---- Writing

void ZuGrimGIF::writeBytes(const void* data, size_t count) {
    // The first failure sticks and later writes do nothing, so the writers need no checks of their
    // own and Encode asks once at the end.
    if (m_bWriteFailed) return;
    if (m_pOut->Write(data, 1, count) != count) m_bWriteFailed = true;
}

bool ZuGrimGIF::Encode(ZuGrimFile& file) {
    if (!HasPicture() || GetBpp() > 8) return false;
    m_pOut = &file;
    m_bWriteFailed = false;
    WriteHeader();
    WriteGraphicControl();
    WriteImage();
    const uint8_t trailer = 0x3B;
    writeBytes(&trailer, 1);
    // Flushing before asking for the error brings out failures of data still held in the stream's
    // buffer.
    if (m_bWriteFailed || file.Flush() != 0 || file.Error() != 0) {
        SetLastError("Write Error in GIF file");
        return false;
    }
    return true;
}

void ZuGrimGIF::WriteHeader() {
    const int bits = GetBpp();
    uint8_t header[13];
    std::memcpy(header, "GIF87a", 6);
    StoreLE16(header + 6, static_cast<uint16_t>(GetWidth()));
    StoreLE16(header + 8, static_cast<uint16_t>(GetHeight()));
    // A global table of 2^bits entries: 0x80, 0xE3 and 0xE7 for 1, 4 and 8 bits.
    header[10] = static_cast<uint8_t>(0x80 | (((bits + 7) * 32 + bits - 1) & 0xFF));
    header[11] = 0;
    header[12] = 0;
    writeBytes(header, sizeof header);

    // Zeroed, so entries the palette lacks are written as black and the table always has the full
    // size the header announces.
    uint8_t table[256 * 3] = {};
    const RgbQuad* palette = GetPalette();
    const int entries = 1 << bits;
    const int known = std::min<int>(entries, static_cast<int>(m_head.biClrUsed));
    for (int i = 0; i < known; ++i) {
        table[3 * i] = palette[i].rgbRed;
        table[3 * i + 1] = palette[i].rgbGreen;
        table[3 * i + 2] = palette[i].rgbBlue;
    }
    writeBytes(table, static_cast<size_t>(3 * entries));
}

void ZuGrimGIF::WriteGraphicControl() {
    uint8_t block[8] = {0x21, 0xF9, 0x04};
    block[3] = m_nBkIndex != -1 ? 1 : 0;
    StoreLE16(block + 4, static_cast<uint16_t>(m_nFrameDelay));
    // Without a transparent index this is 0xFF, which means nothing while the flag above is 0.
    block[6] = static_cast<uint8_t>(m_nBkIndex);
    block[7] = 0;
    writeBytes(block, sizeof block);
}

void ZuGrimGIF::WriteImage() {
    uint8_t descriptor[10];
    descriptor[0] = 0x2C;
    StoreLE16(descriptor + 1, static_cast<uint16_t>(m_nFrameLeft));
    StoreLE16(descriptor + 3, static_cast<uint16_t>(m_nFrameTop));
    StoreLE16(descriptor + 5, static_cast<uint16_t>(GetWidth()));
    StoreLE16(descriptor + 7, static_cast<uint16_t>(GetHeight()));
    // Zero flags: no local colour table, rows not interlaced.
    descriptor[9] = 0;
    writeBytes(descriptor, sizeof descriptor);
    // One-bit pictures also use 2. With 1, the clear and end codes would be 2 and 3 and the first
    // free code 4 would not fit the starting width of 2 bits.
    const uint8_t codeSize = static_cast<uint8_t>(std::max(2, GetBpp()));
    writeBytes(&codeSize, 1);
    Compress(codeSize + 1);
    const uint8_t terminator = 0;
    writeBytes(&terminator, 1);
}

// Grows the string in ent pixel by pixel while the hash table knows it, then writes its code and
// records the longer string under the next free code. A failed allocation is reported through
// m_bWriteFailed.
void ZuGrimGIF::Compress(int initialWidth) {
    m_nInitBits = initialWidth;
    m_nBits = initialWidth;
    m_nMaxCode = (1 << m_nBits) - 1;
    m_nEncClearCode = 1 << (initialWidth - 1);
    m_nEofCode = m_nEncClearCode + 1;
    m_nFreeEnt = m_nEncClearCode + 2;
    m_bClearFlag = false;
    m_nCurAccum = 0;
    m_nCurBits = 0;
    m_nPacketCount = 0;
    std::fill(std::begin(m_hashTable), std::end(m_hashTable), -1);
    OutputCode(m_nEncClearCode);

    const int width = GetWidth();
    const int height = GetHeight();
    const int bits = GetBpp();
    // 1- and 4-bit rows are spread into one index per byte first.
    PlaneBytes spread;
    if (bits < 8) {
        spread = AllocateBytes(static_cast<size_t>(width));
        if (!spread) {
            m_bWriteFailed = true;
            return;
        }
    }

    // The current string runs on from one row into the next; only the very first pixel of the
    // picture starts it afresh.
    int ent = -1;
    // Stored rows are bottom-up, so the last one is the top line that the file needs first.
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* row = m_pBits + static_cast<size_t>(y) * m_nRowBytes;
        const uint8_t* pixels = row;
        if (bits < 8) {
            for (int x = 0; x < width; ++x)
                spread[x] = ReadPackedIndex(row, bits, x);
            pixels = spread.get();
        }
        int x = 0;
        if (ent < 0) ent = pixels[x++];
        for (; x < width; ++x) {
            const int c = pixels[x];
            // The key joins an 8-bit pixel and a 12-bit code without overlap. The slot below is an
            // exclusive or of two values under 4096, so it lies within the 5003 slots.
            const int32_t key = (c << 12) + ent;
            int i = (c << 4) ^ ent;
            if (m_hashTable[i] == key) {
                ent = m_codeTable[i];
                continue;
            }
            if (m_hashTable[i] >= 0) {
                // Each probe goes back by the same step and wraps round: from 100 the step is
                // 4903, which leads to 200, then 300. Slot 0 needs its own step, as 5003 would
                // lead back to itself.
                const int step = i == 0 ? 1 : kHashSize - i;
                bool found = false;
                do {
                    i -= step;
                    if (i < 0) i += kHashSize;
                    if (m_hashTable[i] == key) {
                        ent = m_codeTable[i];
                        found = true;
                        break;
                    }
                } while (m_hashTable[i] > 0);
                if (found) continue;
            }
            OutputCode(ent);
            ent = c;
            if (m_nFreeEnt < kMaxCodes) {
                // Here i is the slot where the probing stopped, so the new string is found again
                // by the same path.
                m_codeTable[i] = static_cast<uint16_t>(m_nFreeEnt++);
                m_hashTable[i] = key;
            } else {
                // A full table starts over: empty hash, first free code, initial width.
                std::fill(std::begin(m_hashTable), std::end(m_hashTable), -1);
                m_nFreeEnt = m_nEncClearCode + 2;
                // Set before the clear code is sent: OutputCode writes that code at the old width,
                // which the decoder still expects, and only then returns to the initial width.
                m_bClearFlag = true;
                OutputCode(m_nEncClearCode);
            }
        }
    }
    // The last string is still pending when the pixels run out.
    OutputCode(ent);
    OutputCode(m_nEofCode);
}

// Adds the code above the bits still waiting, at most 7, and sends whole bytes. The 3-bit codes 4,
// 0 and 1 give the byte 0x44 and leave one bit for the next.
void ZuGrimGIF::OutputCode(int code) {
    m_nCurAccum &= (1u << m_nCurBits) - 1;
    m_nCurAccum |= static_cast<uint32_t>(code) << m_nCurBits;
    m_nCurBits += m_nBits;
    while (m_nCurBits >= 8) {
        putByte(static_cast<uint8_t>(m_nCurAccum));
        m_nCurAccum >>= 8;
        m_nCurBits -= 8;
    }
    // Checked after the code is out, so a new width applies from the next code on.
    if (m_nFreeEnt > m_nMaxCode || m_bClearFlag) {
        if (m_bClearFlag) {
            m_nBits = m_nInitBits;
            m_nMaxCode = (1 << m_nBits) - 1;
            m_bClearFlag = false;
        } else {
            ++m_nBits;
            // At 12 bits the limit is 4096, which m_nFreeEnt never exceeds, so the width cannot
            // reach 13.
            m_nMaxCode = m_nBits == 12 ? kMaxCodes : (1 << m_nBits) - 1;
        }
    }
    // The end code pads the remaining bits to a byte and sends the unfinished packet.
    if (code == m_nEofCode) {
        while (m_nCurBits > 0) {
            putByte(static_cast<uint8_t>(m_nCurAccum));
            m_nCurAccum >>= 8;
            m_nCurBits -= 8;
        }
        flushPacket();
    }
}

void ZuGrimGIF::putByte(uint8_t value) {
    // The first byte of the packet is kept for its length.
    m_packet[1 + m_nPacketCount++] = value;
    if (m_nPacketCount >= 254) flushPacket();
}

void ZuGrimGIF::flushPacket() {
    // An empty packet must not be written: its length byte of 0 would end the image data.
    if (m_nPacketCount == 0) return;
    m_packet[0] = static_cast<uint8_t>(m_nPacketCount);
    writeBytes(m_packet, static_cast<size_t>(m_nPacketCount) + 1);
    m_nPacketCount = 0;
}
