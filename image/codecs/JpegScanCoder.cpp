/*
 * Turns zig-zag coefficient blocks into a progressive JPEG, delivered as byte vectors that make
 * the file when joined in order: the header, one part per scan, the end marker. Code checks the
 * frame, writes the header and lets a pool run codeScan for each scan, every one into its own
 * vector. codeScan sends a ScanPass over the blocks to count symbols, builds optimal Huffman
 * tables from the counts, then sends a second ScanPass that writes through a BitWriter. Both
 * passes must take the same path through the blocks, since a symbol that was not counted has no
 * code.
 */
#include "image/codecs/JpegScanCoder.h"

#include "image/RowPool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using Frame = JpegScanCoder::Frame;
using Scan = JpegScanCoder::Scan;

// The zig-zag order: the natural index of the k-th coefficient of a block.
constexpr int kNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                              12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                              35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                              58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// A coefficient of 8-bit samples has at most this many magnitude bits (a DC difference one
// more).
constexpr int kMaxCoefBits = 10;
// Correction bits a refinement scan holds back behind an end-of-band run; the run is written
// before a block could overflow them.
constexpr int kMaxCorrectionBits = 1000;
// The longest run a symbol can carry: 0x7FFF has 15 bits, giving symbol 0xE0 and 14 extra bits. A
// run one longer would need 0xF0, which already means sixteen zeros.
constexpr int kMaxEndOfBandRun = 0x7FFF;

// Zero is handled apart because __builtin_clz is undefined for it. A value of 5 gives 3.
int bitLength(unsigned value) {
    return value ? 32 - __builtin_clz(value) : 0;
}

// bits and values are what writeTable sends, with the symbols sorted by code length. code and size
// are indexed by symbol for the writing pass; a size of 0 marks a symbol that has no code.
struct HuffTable {
    uint8_t bits[17] = {}; // bits[n]: symbols with an n-bit code
    uint8_t values[256] = {};
    int count = 0;
    uint16_t code[256] = {};
    uint8_t size[256] = {};
};

// Huffman's procedure with the JPEG standard's limit of 16 bits (its section K.2), as libjpeg
// runs it: ties go to the larger symbol, and a pseudo-symbol 256, dropped at the end, keeps
// every real code from being all ones. freq is used up. False where libjpeg gives up: a code
// longer than 32 bits before the limit.
bool makeOptimalTable(long freq[257], HuffTable& table) {
    constexpr int kMaxLength = 32;
    uint8_t bits[kMaxLength + 1] = {};
    int codeSize[257] = {};
    int others[257];
    std::fill(std::begin(others), std::end(others), -1);
    freq[256] = 1;
    for (;;) {
        int c1 = -1;
        long v = 1000000000L;
        for (int i = 0; i <= 256; ++i)
            if (freq[i] && freq[i] <= v) {
                v = freq[i];
                c1 = i;
            }
        int c2 = -1;
        v = 1000000000L;
        for (int i = 0; i <= 256; ++i)
            if (freq[i] && freq[i] <= v && i != c1) {
                v = freq[i];
                c2 = i;
            }
        if (c2 < 0) break;
        // c1 now stands for the merged tree and c2 drops out of the search. The others chain links
        // the symbols of a tree, so that walking both chains puts each symbol one level deeper.
        freq[c1] += freq[c2];
        freq[c2] = 0;
        ++codeSize[c1];
        while (others[c1] >= 0) {
            c1 = others[c1];
            ++codeSize[c1];
        }
        // The walk has left c1 at the tail of its chain, so the second chain is appended there and
        // nothing is cut off.
        others[c1] = c2;
        ++codeSize[c2];
        while (others[c2] >= 0) {
            c2 = others[c2];
            ++codeSize[c2];
        }
    }
    for (int i = 0; i <= 256; ++i)
        if (codeSize[i]) {
            // Checked before the count, as bits has no entry beyond 32.
            if (codeSize[i] > kMaxLength) return false;
            ++bits[codeSize[i]];
        }
    int i = kMaxLength;
    // Brings the lengths down to 16 without changing the number of codes. Two codes of length i
    // give way to their common prefix, one bit shorter, and a code of length j is split in two to
    // house the symbol left over. With two codes of 17 bits, none of 15 and one of 14, the result
    // is one of 16 and two of 15.
    for (; i > 16; --i)
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0)
                --j;
            bits[i] = uint8_t(bits[i] - 2);
            ++bits[i - 1];
            bits[j + 1] = uint8_t(bits[j + 1] + 2);
            --bits[j];
        }
    // Needs at least one code to stop at. codeScan ensures it, since a valid frame has a block and
    // its tables are made for scans whose blocks yield symbols.
    while (bits[i] == 0)
        --i;
    // Takes away the pseudo-symbol's code, which is among the longest. With a single real symbol
    // both start at one bit, and the real one is left with the code 0.
    --bits[i];
    std::memcpy(table.bits, bits, sizeof table.bits);
    int p = 0;
    // Runs to 32 because codeSize still holds the lengths from before the limit. They serve just
    // to order the symbols; the final lengths come from bits.
    for (int length = 1; length <= kMaxLength; ++length)
        for (int symbol = 0; symbol <= 255; ++symbol)
            if (codeSize[symbol] == length) table.values[p++] = uint8_t(symbol);
    table.count = p;
    // The canonical codes, shortest first.
    uint32_t code = 0;
    int at = 0;
    // Codes of one length are consecutive, and a step to the next length appends a zero bit. Two
    // codes of 2 bits and one of 3 become 00, 01 and 100.
    for (int length = 1; length <= 16; ++length) {
        for (int n = 0; n < table.bits[length]; ++n, ++at) {
            table.code[table.values[at]] = uint16_t(code++);
            table.size[table.values[at]] = uint8_t(length);
        }
        code <<= 1;
    }
    return true;
}

// The entropy-coded bytes: big-endian bits, a zero byte after every 0xFF.
class BitWriter {
public:
    // Starts behind what out already holds and enlarges it ahead of the writing. Until Finish
    // trims it, the vector's size is not the end of the data, so nothing else may append to it.
    BitWriter(std::vector<uint8_t>& out, size_t expected) : m_out(out), m_at(out.size()) {
        m_out.resize(m_at + expected + 64);
    }
    // Fewer than 32 bits are pending between calls, so the 64-bit accumulator has room for a
    // further write of up to 31. Bits already written stay above m_bits and do no harm, as later
    // shifts and casts drop them.
    void Put(uint32_t value, int size) {
        m_acc = (m_acc << size) | (value & ((1u << size) - 1));
        m_bits += size;
        if (m_bits >= 32) spill();
    }
    // The last byte is padded with ones, as every scan ends.
    void Finish() {
        // Seven ones complete any partial byte, and those left over are dropped. With 3 bits
        // pending, five ones fill the byte and two are discarded; with none pending, no byte is
        // added.
        Put(0x7F, 7);
        while (m_bits >= 8) {
            m_bits -= 8;
            byte(uint8_t(m_acc >> m_bits));
        }
        m_out.resize(m_at);
    }

private:
    void spill() {
        m_bits -= 32;
        const uint32_t word = uint32_t(m_acc >> m_bits);
        // Four bytes of 0xFF, each with its zero, are the worst case.
        room(8);
        const uint32_t inverted = ~word;
        // Tests all four bytes at once: a 0xFF in word is a zero byte in inverted, and the
        // expression is nonzero when there is one. For 0x12FF3456 it gives 0x00800000, so that
        // word goes byte by byte to have its zero stuffed.
        if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0) {
            uint8_t* p = m_out.data() + m_at;
            p[0] = uint8_t(word >> 24);
            p[1] = uint8_t(word >> 16);
            p[2] = uint8_t(word >> 8);
            p[3] = uint8_t(word);
            m_at += 4;
        } else {
            for (int shift = 24; shift >= 0; shift -= 8)
                byte(uint8_t(word >> shift));
        }
    }
    void byte(uint8_t b) {
        room(2);
        m_out[m_at++] = b;
        if (b == 0xFF) m_out[m_at++] = 0;
    }
    void room(size_t n) {
        if (m_at + n > m_out.size()) m_out.resize(std::max(m_out.size() * 2, m_at + n + 4096));
    }
    std::vector<uint8_t>& m_out;
    // Where the next byte goes.
    size_t m_at;
    uint64_t m_acc = 0;
    // How many low bits of m_acc are still to be written.
    int m_bits = 0;
};

// Bits Ss..Se of a block's 64.
uint64_t bandMask(int Ss, int Se) {
    // A shift by 64 would be undefined, hence the separate case for 63. Ss 1 and Se 5 give 0x3F
    // without bit 0, which is 0x3E.
    const uint64_t upTo = Se >= 63 ? ~uint64_t(0) : (uint64_t(1) << (Se + 1)) - 1;
    return upTo & ~((uint64_t(1) << Ss) - 1);
}

// A zig-zag block's magnitudes after the point transform by Al and the bits a first scan
// writes for each (the magnitude, or its complement for a negative coefficient); the
// coefficients that are not zero after it, as bits.
uint64_t prepareFirst(const int16_t* block, int Al, uint16_t* magnitude, uint16_t* written) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i shift = _mm_cvtsi32_si128(Al);
    uint64_t zeros = 0;
    for (int i = 0; i < 64; i += 16) {
        __m128i z[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i + 8 * h));
            // All ones for a negative value and zero otherwise, so the xor and subtraction below
            // give the magnitude without a branch.
            const __m128i sign = _mm_srai_epi16(v, 15);
            // The shift acts on the magnitude and so rounds toward zero: -5 with Al 1 becomes 2.
            // The DC path shifts the signed value instead and would get -3.
            const __m128i m = _mm_srl_epi16(_mm_sub_epi16(_mm_xor_si128(v, sign), sign), shift);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(magnitude + i + 8 * h), m);
            // The xor complements the magnitude of a negative coefficient. For -5 with Al 0 the
            // low three bits turn from 101 to 010; the bits above them are masked off when
            // written.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(written + i + 8 * h),
                             _mm_xor_si128(m, sign));
            z[h] = _mm_cmpeq_epi16(m, zero);
        }
        // Packing narrows the 16-bit compare masks to bytes in the same order, so movemask yields
        // one bit per coefficient, and the shift by i puts these sixteen in place.
        zeros |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_packs_epi16(z[0], z[1])))) << i;
    }
    return ~zeros;
#else
    // The portable path gives the same magnitudes, written bits and mask as the vector one.
    uint64_t nonzero = 0;
    for (int k = 0; k < 64; ++k) {
        const int v = block[k];
        const int sign = v >> 31;
        const int m = ((v ^ sign) - sign) >> Al;
        magnitude[k] = uint16_t(m);
        written[k] = uint16_t(m ^ sign);
        nonzero |= uint64_t(m != 0) << k;
    }
    return nonzero;
#endif
}

// The same for a refinement scan: the magnitudes, those that become nonzero in it (a
// magnitude of 1), the negative coefficients; the nonzero ones returned.
uint64_t prepareRefine(const int16_t* block, int Al, uint16_t* magnitude, uint64_t& newOnes,
                       uint64_t& negative) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i shift = _mm_cvtsi32_si128(Al);
    uint64_t zeros = 0;
    newOnes = 0;
    negative = 0;
    for (int i = 0; i < 64; i += 16) {
        __m128i z[2], o[2], n[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i + 8 * h));
            const __m128i sign = _mm_srai_epi16(v, 15);
            const __m128i m = _mm_srl_epi16(_mm_sub_epi16(_mm_xor_si128(v, sign), sign), shift);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(magnitude + i + 8 * h), m);
            z[h] = _mm_cmpeq_epi16(m, zero);
            o[h] = _mm_cmpeq_epi16(m, one);
            n[h] = sign;
        }
        zeros |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_packs_epi16(z[0], z[1])))) << i;
        newOnes |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_packs_epi16(o[0], o[1])))) << i;
        // A coefficient whose magnitude is shifted to zero can have its bit set here too. acRefine
        // looks at the sign just where newOnes is set.
        negative |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_packs_epi16(n[0], n[1])))) << i;
    }
    return ~zeros;
#else
    uint64_t nonzero = 0;
    newOnes = 0;
    negative = 0;
    for (int k = 0; k < 64; ++k) {
        const int v = block[k];
        const int sign = v >> 31;
        const int m = ((v ^ sign) - sign) >> Al;
        magnitude[k] = uint16_t(m);
        nonzero |= uint64_t(m != 0) << k;
        newOnes |= uint64_t(m == 1) << k;
        negative |= uint64_t(sign & 1) << k;
    }
    return nonzero;
#endif
}

// One pass over a scan's blocks, in libjpeg's order and with its rules for end-of-band runs
// and correction bits: counting the symbols of each table (kCount), or writing them with the
// tables made from those counts.
template <bool kCount> class ScanPass {
public:
    // The counting pass uses counts, the writing pass tables and out; codeScan passes null for the
    // rest. The frame and the scan are held by reference and must outlive the pass.
    ScanPass(const Frame& frame, const Scan& scan, long (*counts)[257], const HuffTable* tables,
             BitWriter* out)
        : m_frame(frame), m_scan(scan), m_counts(counts), m_tables(tables), m_out(out) {}

    // False for a coefficient out of range.
    bool Run() {
        const Scan& s = m_scan;
        const size_t blocks = size_t(m_frame.blocksWide) * size_t(m_frame.blocksHigh);
        if (s.Ss == 0) {
            // DC scans interleave their components block by block.
            int last[4] = {};
            // The predictors in last go by position in the scan, not by component index, and start
            // at zero.
            for (size_t b = 0; b < blocks; ++b)
                for (int i = 0; i < s.count; ++i) {
                    const JpegScanCoder::Component& c = m_frame.components[size_t(s.component[i])];
                    const int dc = c.blocks[b][0];
                    if (s.Ah != 0) {
                        // A refinement sends bit Al of the value as it is, with no symbol and no
                        // table.
                        bits(uint32_t(dc >> s.Al), 1);
                        continue;
                    }
                    // The arithmetic shift rounds down, so that later refinement bits simply
                    // append: -5 is first sent as -3 with Al 1, then its low bit 1 restores -3 * 2
                    // + 1 = -5.
                    const int value = dc >> s.Al;
                    int diff = value - last[i];
                    last[i] = value;
                    int written = diff;
                    if (diff < 0) {
                        diff = -diff;
                        // Subtracting one makes the low n bits the complement of the magnitude. A
                        // difference of -3 has n = 2 and sends 00, where 3 would send 11.
                        --written;
                    }
                    const int n = bitLength(unsigned(diff));
                    if (n > kMaxCoefBits + 1) return false;
                    symbolAndBits(c.dcTable, n, uint32_t(written), n);
                }
        } else {
            const JpegScanCoder::Component& c = m_frame.components[size_t(s.component[0])];
            m_ac = c.acTable;
            for (size_t b = 0; b < blocks; ++b)
                if (!(s.Ah == 0 ? acFirst(c.blocks[b]) : acRefine(c.blocks[b]))) return false;
            // The last blocks may still be waiting in a run; without this they would be missing
            // from the scan.
            endOfBandRun();
        }
        return true;
    }

private:
    void symbol(int table, int value) {
        if constexpr (kCount)
            ++m_counts[table][value];
        else
            m_out->Put(m_tables[table].code[value], m_tables[table].size[value]);
    }
    void bits(uint32_t value, int n) {
        if constexpr (!kCount) m_out->Put(value, n);
    }
    // Each char holds one bit, 0 or 1. They are packed sixteen at a time to save calls to Put.
    void correctionBits(const char* from, int n) {
        if constexpr (!kCount) {
            int i = 0;
            for (; i + 16 <= n; i += 16) {
                uint32_t word = 0;
                for (int j = 0; j < 16; ++j)
                    word = (word << 1) | uint32_t(from[i + j]);
                m_out->Put(word, 16);
            }
            for (; i < n; ++i)
                m_out->Put(uint32_t(from[i]), 1);
        }
    }
    // Writes the pending end-of-band run and the correction bits held behind it.
    void endOfBandRun() {
        if (m_run == 0) return;
        // The symbol gives the power of two and the extra bits the remainder. A run of 5 has n =
        // 2: symbol 0x20, then 01, for 4 + 1.
        const int n = bitLength(unsigned(m_run)) - 1;
        symbolAndBits(m_ac, n << 4, uint32_t(m_run), n);
        m_run = 0;
        // The held bits must follow the run's symbol, and m_held is cleared after they are
        // written. It is zero whenever m_run is, as acRefine raises the two together.
        correctionBits(m_correction, m_held);
        m_held = 0;
    }
    // A symbol and the value bits after it, in one write.
    void symbolAndBits(int table, int value, uint32_t extra, int n) {
        if constexpr (kCount) {
            ++m_counts[table][value];
        } else {
            // The longest write is a 16-bit code with the 14 extra bits of an end-of-band run, 30
            // in all, which Put can take.
            const HuffTable& t = m_tables[table];
            m_out->Put((uint32_t(t.code[value]) << n) | (extra & ((1u << n) - 1)),
                       t.size[value] + n);
        }
    }
    bool acFirst(const int16_t* block) {
        const int Ss = m_scan.Ss;
        const int Se = m_scan.Se;
        uint16_t magnitude[64];
        uint16_t written[64];
        // Visits just the nonzero coefficients of the band, by taking the lowest set bit of the
        // mask each time.
        uint64_t nonzero = prepareFirst(block, m_scan.Al, magnitude, written) & bandMask(Ss, Se);
        int next = Ss; // the first coefficient after the last one written
        while (nonzero) {
            const int k = __builtin_ctzll(nonzero);
            nonzero &= nonzero - 1;
            int r = k - next;
            next = k + 1;
            // The pending run covers earlier blocks, so it has to come out before this block's
            // first symbol.
            endOfBandRun();
            // A symbol has four bits for the zeros before it, and 0xF0 stands for sixteen of them.
            // Twenty zeros and then a 5 are sent as 0xF0, 0x43 and the bits 101.
            while (r > 15) {
                symbol(m_ac, 0xF0);
                r -= 16;
            }
            const int n = bitLength(magnitude[k]);
            if (n > kMaxCoefBits) return false;
            symbolAndBits(m_ac, (r << 4) + n, written[k], n);
        }
        // Zeros up to the end of the band make the block part of a run. A block whose last
        // coefficient is at Se needs no such mark.
        if (next <= Se && ++m_run == kMaxEndOfBandRun) endOfBandRun();
        return true;
    }
    bool acRefine(const int16_t* block) {
        const int Ss = m_scan.Ss;
        const int Se = m_scan.Se;
        uint16_t magnitude[64];
        uint64_t newOnes = 0; // those that become nonzero in this scan
        uint64_t negative = 0;
        const uint64_t band = bandMask(Ss, Se);
        uint64_t nonzero = prepareRefine(block, m_scan.Al, magnitude, newOnes, negative) & band;
        newOnes &= band;
        // Zeros behind the last new coefficient are left to the end-of-band run, so 0xF0 is used
        // up to this index and no further. With no new coefficient, -1 keeps the loop below from
        // running.
        const int lastNew = newOnes ? 63 - __builtin_clzll(newOnes) : -1;
        int r = 0;
        int next = Ss;
        int held = 0;
        // This block's correction bits are collected behind those of the pending run, which is
        // still unwritten. Once a symbol has flushed that run the buffer is free, and heldBits
        // returns to its start.
        char* heldBits = m_correction + m_held;
        while (nonzero) {
            const int k = __builtin_ctzll(nonzero);
            nonzero &= nonzero - 1;
            // r counts coefficients that are still zero. Those already nonzero from earlier scans
            // are passed over without being counted.
            r += k - next;
            next = k + 1;
            while (r > 15 && k <= lastNew) {
                endOfBandRun();
                symbol(m_ac, 0xF0);
                r -= 16;
                correctionBits(heldBits, held);
                heldBits = m_correction;
                held = 0;
            }
            // Already nonzero before this scan: it gets no symbol, just its next lower bit, held
            // until the symbol that covers it is written. A magnitude of 5 adds a 1.
            if (!((newOnes >> k) & 1)) {
                if constexpr (!kCount) heldBits[held] = char(magnitude[k] & 1);
                ++held;
                continue;
            }
            endOfBandRun();
            // A new coefficient has magnitude 1, so its size is 1 and its single extra bit is the
            // sign, 1 for positive. The correction bits of the coefficients passed over follow it.
            symbolAndBits(m_ac, (r << 4) + 1, uint32_t(((negative >> k) & 1) ^ 1), 1);
            correctionBits(heldBits, held);
            heldBits = m_correction;
            held = 0;
            r = 0;
        }
        r += Se + 1 - next;
        // Held bits alone also put the block into a run, even with no zeros left, because they
        // need a symbol to stand behind.
        if (r > 0 || held > 0) {
            ++m_run;
            m_held += held;
            // A block adds at most 63 correction bits. Flushing above 937 leaves room for the next
            // one: 937 + 63 is exactly the buffer's 1000.
            if (m_run == kMaxEndOfBandRun || m_held > kMaxCorrectionBits - 64 + 1) endOfBandRun();
        }
        return true;
    }

    const Frame& m_frame;
    const Scan& m_scan;
    long (*m_counts)[257];
    const HuffTable* m_tables;
    BitWriter* m_out;
    int m_ac = 0;
    int m_run = 0;  // blocks in the pending end-of-band run
    int m_held = 0; // correction bits held behind it
    char m_correction[kMaxCorrectionBits];
};

void put16(std::vector<uint8_t>& out, unsigned value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void marker(std::vector<uint8_t>& out, uint8_t code) {
    out.push_back(0xFF);
    out.push_back(code);
}

void writeHeader(const Frame& f, std::vector<uint8_t>& out) {
    marker(out, 0xD8);
    if (f.jfif) {
        marker(out, 0xE0);
        // Segment lengths count their own two bytes but not the marker: 2 + 8 + 4 + 2 here.
        put16(out, 16);
        out.insert(out.end(), {'J', 'F', 'I', 'F', 0, f.jfifMajor, f.jfifMinor, f.densityUnit});
        put16(out, f.xDensity);
        put16(out, f.yDensity);
        // A thumbnail of zero by zero, that is, none.
        out.insert(out.end(), {0, 0});
    }
    bool sent[4] = {};
    for (const JpegScanCoder::Component& c : f.components) {
        const int t = c.quantTable;
        // Components may share a quantization table, which is then sent once.
        if (sent[t]) continue;
        sent[t] = true;
        // A single entry above 255 makes the whole table 16-bit, with 0x10 added to its index to
        // say so.
        const bool wide = std::any_of(std::begin(f.quant[t]), std::end(f.quant[t]),
                                      [](uint16_t q) { return q > 255; });
        marker(out, 0xDB);
        put16(out, wide ? 64 * 2 + 3 : 64 + 3);
        out.push_back(uint8_t(t + (wide ? 0x10 : 0)));
        for (int k = 0; k < 64; ++k) {
            // The frame keeps its quantization tables in natural order, while the file wants them
            // in zig-zag order.
            const unsigned q = f.quant[t][kNatural[k]];
            if (wide) out.push_back(uint8_t(q >> 8));
            out.push_back(uint8_t(q));
        }
    }
    marker(out, 0xC2); // progressive, Huffman
    put16(out, unsigned(3 * f.components.size() + 8));
    out.push_back(8);
    put16(out, unsigned(f.height));
    put16(out, unsigned(f.width));
    out.push_back(uint8_t(f.components.size()));
    // 0x11 declares no subsampling, which fits the one blocksWide and blocksHigh that all
    // components share.
    for (const JpegScanCoder::Component& c : f.components)
        out.insert(out.end(), {uint8_t(c.id), 0x11, uint8_t(c.quantTable)});
}

void writeTable(std::vector<uint8_t>& out, int index, const HuffTable& t) {
    marker(out, 0xC4);
    // Two bytes of length, one of index and sixteen counts make the 19.
    put16(out, unsigned(t.count + 19));
    out.push_back(uint8_t(index));
    out.insert(out.end(), t.bits + 1, t.bits + 17);
    out.insert(out.end(), t.values, t.values + t.count);
}

// The scan's tables, its header and its coded blocks.
bool codeScan(const Frame& f, const Scan& s, std::vector<uint8_t>& out) {
    long counts[4][257] = {};
    ScanPass<true> count(f, s, counts, nullptr, nullptr);
    // An out-of-range coefficient is found here, before anything is appended to out.
    if (!count.Run()) return false;
    const bool dc = s.Ss == 0;
    // A DC refinement consists of raw bits, so it has no Huffman table to send.
    const bool usesTables = !(dc && s.Ah != 0);
    HuffTable tables[4];
    bool made[4] = {};
    uint64_t bitsExpected = 0;
    if (usesTables)
        for (int i = 0; i < s.count; ++i) {
            const JpegScanCoder::Component& c = f.components[size_t(s.component[i])];
            const int t = dc ? c.dcTable : c.acTable;
            // Components that share a table were counted into it together, so it is made and sent
            // once.
            if (made[t]) continue;
            made[t] = true;
            long used[257];
            // makeOptimalTable destroys the counts, which the size estimate below still needs.
            std::memcpy(used, counts[t], sizeof used);
            if (!makeOptimalTable(counts[t], tables[t])) return false;
            for (int symbol = 0; symbol < 256; ++symbol) {
                // The extra bits that follow a symbol: a DC symbol is their number, an AC symbol
                // has it in the low four bits, or in the high four for an end-of-band run. 0xF0
                // has none but is counted with 15, which just makes the estimate larger.
                const int extra = dc ? symbol : (symbol & 15) ? (symbol & 15) : (symbol >> 4);
                bitsExpected += uint64_t(used[symbol]) * uint64_t(tables[t].size[symbol] + extra);
            }
            writeTable(out, t + (dc ? 0 : 0x10), tables[t]);
        }
    marker(out, 0xDA);
    put16(out, unsigned(2 * s.count + 6));
    out.push_back(uint8_t(s.count));
    for (int i = 0; i < s.count; ++i) {
        const JpegScanCoder::Component& c = f.components[size_t(s.component[i])];
        // A scan that does not use a table names 0 for it.
        const int td = dc && s.Ah == 0 ? c.dcTable : 0;
        const int ta = s.Se ? c.acTable : 0;
        out.insert(out.end(), {uint8_t(c.id), uint8_t((td << 4) + ta)});
    }
    out.insert(out.end(), {uint8_t(s.Ss), uint8_t(s.Se), uint8_t((s.Ah << 4) + s.Al)});
    // Room for the bits counted, a refinement's correction bits at most one a coefficient, and
    // the stuffed zero bytes; more is made should a picture need it.
    const size_t blocks = size_t(f.blocksWide) * size_t(f.blocksHigh) * size_t(s.count);
    uint64_t bytes = (bitsExpected + 7) / 8;
    if (s.Ah != 0) bytes += blocks * size_t(s.Se - s.Ss + 1) / 8;
    BitWriter writer(out, size_t(bytes + bytes / 64 + 16));
    ScanPass<false> write(f, s, nullptr, tables, &writer);
    if (!write.Run()) return false;
    writer.Finish();
    return true;
}

// The other functions index their arrays with these values unchecked, so a frame has to pass here
// before any of them runs.
bool validFrame(const Frame& f) {
    if (f.width <= 0 || f.height <= 0 || f.width > 65535 || f.height > 65535) return false;
    if (f.components.empty() || f.components.size() > 4 || f.scans.empty()) return false;
    // Every component is taken to have the full block grid, with the picture's edges rounded up: a
    // width of 17 needs 3 blocks.
    if (f.blocksWide != (f.width + 7) / 8 || f.blocksHigh != (f.height + 7) / 8) return false;
    for (const JpegScanCoder::Component& c : f.components)
        if (!c.blocks || c.quantTable < 0 || c.quantTable > 3 || c.dcTable < 0 || c.dcTable > 3 ||
            c.acTable < 0 || c.acTable > 3)
            return false;
    for (const Scan& s : f.scans) {
        if (s.count < 1 || s.count > 4 || s.Ss < 0 || s.Se > 63 || s.Ss > s.Se) return false;
        // DC and AC coefficients may not share a scan, and an AC scan has one component. ScanPass
        // relies on this when it tells the two apart by Ss alone.
        if ((s.Ss == 0) != (s.Se == 0) || (s.Ss > 0 && s.count != 1)) return false;
        if (s.Ah < 0 || s.Ah > 13 || s.Al < 0 || s.Al > 13) return false;
        for (int i = 0; i < s.count; ++i)
            if (s.component[i] < 0 || size_t(s.component[i]) >= f.components.size()) return false;
    }
    return true;
}

} // namespace

// Works in place and must be applied once to each block before Code, which expects this order and
// does not establish it. A second call would shuffle the coefficients again.
void JpegScanCoder::ToZigZag(Block* blocks, size_t count) {
    for (size_t b = 0; b < count; ++b) {
        int16_t natural[64];
        std::memcpy(natural, blocks[b], sizeof natural);
        for (int k = 0; k < 64; ++k)
            blocks[b][k] = natural[kNatural[k]];
    }
}

// On success parts[0] is the header, parts[1 + i] is scan i and the last part is the end marker.
// On failure parts is left empty.
bool JpegScanCoder::Code(const Frame& frame, std::vector<std::vector<uint8_t>>& parts) {
    parts.clear();
    if (!validFrame(frame)) return false;
    const size_t scans = frame.scans.size();
    try {
        // All parts exist before the pool starts, so each scan fills its own vector and the outer
        // one is not resized meanwhile.
        parts.resize(scans + 2);
        writeHeader(frame, parts[0]);
        // The longest scans first, so that no thread is left with one at the end.
        std::vector<size_t> order(scans);
        for (size_t i = 0; i < scans; ++i)
            order[i] = i;
        // A rough weight by coefficients, with refinements dearer: band 1 to 63 weighs 189 as a
        // refinement and 126 as a first scan, while a DC scan of three components weighs 3.
        const auto cost = [&](size_t i) {
            const Scan& s = frame.scans[i];
            return s.Ss == 0 ? s.count : (s.Se - s.Ss + 1) * (s.Ah ? 3 : 2);
        };
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return cost(a) > cost(b); });
        std::atomic<bool> failed{false};
        RowPool::Shared().Run(int(scans), 1, [&](int first, int last) {
            for (int i = first; i < last && !failed; ++i) {
                // The order affects only when a scan is coded. Its part is chosen by its own
                // index, so the file keeps the frame's sequence.
                const size_t scan = order[size_t(i)];
                // Running out of memory inside the callback is turned into the flag here; the
                // outer handler is for allocations made outside it.
                try {
                    if (!codeScan(frame, frame.scans[scan], parts[1 + scan])) failed = true;
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
            }
        });
        if (failed) {
            parts.clear();
            return false;
        }
        parts.back() = {0xFF, 0xD9};
    } catch (const std::bad_alloc&) {
        parts.clear();
        return false;
    }
    return true;
}
