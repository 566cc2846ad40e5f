#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The bytes of a progressive JPEG, from its quantized coefficients: the markers, then each
// scan of the script with Huffman tables made from that scan's own symbols, then the end.
// They are the bytes libjpeg writes for the same frame, script and coefficients (its tables,
// its end-of-band runs and correction bits, its padding), but the scans are coded at once on
// the row pool's threads, each in two passes of its own: one counts the symbols, one writes
// them. Only what the program writes is taken: 8-bit samples, every component 1 x 1, no
// restart markers, Huffman coding.
class JpegScanCoder {
public:
    // In zig-zag order, the order the scans take them in (libjpeg keeps them row by row).
    using Block = int16_t[64];
    // Puts blocks as libjpeg keeps them into zig-zag order, in place.
    static void ToZigZag(Block* blocks, size_t count);

    struct Component {
        int id = 0;
        int quantTable = 0;
        int dcTable = 0;
        int acTable = 0;
        const Block* blocks = nullptr; // blocksHigh rows of blocksWide blocks
    };
    struct Scan {
        int count = 0;         // components in the scan
        int component[4] = {}; // indices into Frame::components
        int Ss = 0, Se = 0, Ah = 0, Al = 0;
    };
    struct Frame {
        int width = 0;
        int height = 0;
        int blocksWide = 0; // every component's, at 1 x 1
        int blocksHigh = 0;
        std::vector<Component> components;
        std::vector<Scan> scans;
        uint16_t quant[4][64] = {}; // natural order; a table is written when a component uses it
        bool jfif = true;
        uint8_t jfifMajor = 1, jfifMinor = 1;
        uint8_t densityUnit = 0;
        uint16_t xDensity = 1, yDensity = 1;
    };

    // The file in parts, to be written in order: the header, one part a scan, the end.
    // False (parts empty) when a coefficient lies beyond what 8-bit samples give or memory
    // runs out; libjpeg's own coefficients never do the first.
    static bool Code(const Frame& frame, std::vector<std::vector<uint8_t>>& parts);
};
