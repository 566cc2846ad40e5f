#pragma once

#include "image/ZuGrim.h"

#include <cstdint>

// GIF files: reads frame m_nFrame (from 0) of a file at that frame's own size, as a 1-, 4-
// or 8-bit picture by the size of its colour table, with its transparent index in
// m_nBkIndex and its delay in m_nFrameDelay; writes a 1-, 4- or 8-bit picture as a
// single-frame "GIF87a" file with a graphic-control block. Both directions use our own LZW
// coder: 12-bit codes, and a 5003-slot hash table in the encoder.
class ZuGrimGIF : public ZuGrim {
public:
    ZuGrimGIF() : ZuGrim(kFormatGif) {}

    // False for a picture of more than 8 bits, or when the stream reports a write error
    // ("Write Error in GIF file").
    [[nodiscard]] bool Encode(ZuGrimFile& file);
    // False for a file that is not a GIF or has no frame m_nFrame; a frame whose data is
    // corrupt or ends early keeps what was decoded.
    [[nodiscard]] bool Decode(ZuGrimFile& file);

private:
    // ---- Reading, through a 16 KB buffer
    // The next byte, or -1 at the end of the stream.
    int ReadByte() {
        if (m_nInPos < m_nInCount) return m_inBuffer[m_nInPos++];
        return refillAndRead();
    }
    int refillAndRead();
    [[nodiscard]] bool readBytes(uint8_t* out, int count);
    [[nodiscard]] bool skipBytes(int count);
    // Passes over data sub-blocks up to the zero-length terminator; false at the end of
    // the stream.
    [[nodiscard]] bool skipSubBlocks();
    int64_t inputPosition() const { return m_nInStart + m_nInPos; }
    [[nodiscard]] bool seekInput(int64_t position);

    [[nodiscard]] bool ReadExtension();
    // Image descriptors from the current position on; the position, the transparent index
    // and the delay are put back afterwards.
    int CountFrames();
    // Reads a colour table of entries red, green, blue triples.
    [[nodiscard]] bool readColourTable(uint8_t* table, int entries);
    [[nodiscard]] bool DecodeImage(int width, bool interlaced);
    // The next code of the frame's data, or -1 when the data has ended.
    int GetNextCode();
    // Places one line of indices; false once the frame has no row left for another.
    bool OutputLine(uint8_t* line);

    // ---- Writing
    void WriteHeader();
    void WriteGraphicControl();
    void WriteImage();
    void Compress(int initialWidth);
    void OutputCode(int code);
    void putByte(uint8_t value);
    void flushPacket();
    void writeBytes(const void* data, size_t count);

    // Graphic-control bytes: packed flags, delay, transparent index.
    uint8_t m_graphicControl[4] = {};

    // Decoder input
    ZuGrimFile* m_pIn = nullptr;
    uint8_t m_inBuffer[16384];
    int m_nInPos = 0;
    int m_nInCount = 0;
    int64_t m_nInStart = 0; // stream offset of m_inBuffer[0]
    bool m_bInEnded = false;

    // Interlace state; rows counted from the top
    bool m_bInterlaced = false;
    int m_nCurRow = 0;
    int m_nRowStep = 1;
    int m_nFrameHeight = 0;
    int m_nPass = 0;

    // LZW decoder state
    int m_nCodeSize = 0;
    int m_nTopSlot = 0;
    int m_nClearCode = 0;
    int m_nEndCode = 0;
    int m_nFirstFree = 0;
    int m_nSlot = 0;
    uint32_t m_nBitBuffer = 0;
    int m_nBitsInBuffer = 0;
    int m_nBlockLeft = 0;
    bool m_bDataEnded = false;
    uint8_t m_pixelStack[4096];
    uint8_t m_suffix[4096];
    uint16_t m_prefix[4096];

    // LZW encoder state
    static constexpr int kHashSize = 5003;
    int32_t m_hashTable[kHashSize];
    uint16_t m_codeTable[kHashSize];
    int m_nBits = 0;
    int m_nMaxCode = 0;
    int m_nFreeEnt = 0;
    bool m_bClearFlag = false;
    int m_nInitBits = 0;
    int m_nEncClearCode = 0;
    int m_nEofCode = 0;
    uint32_t m_nCurAccum = 0;
    int m_nCurBits = 0;
    uint8_t m_packet[256];
    int m_nPacketCount = 0;
    ZuGrimFile* m_pOut = nullptr;
    bool m_bWriteFailed = false;
};
