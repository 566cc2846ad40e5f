#pragma once

#include "platform/DibTypes.h"
#include "platform/PlanePool.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZuGrim;

// Builds a palette of at most a given number of colours with an octree: every pixel goes
// down to a leaf at depth colourBits, and whenever the tree holds more leaves than allowed
// the newest branch of the deepest level that still has branches is merged into one leaf.
// Made on the stack for one palette: constructed, fed, asked for its table, destroyed;
// feeding more pixels after the table was taken refines the same tree.
class CQuantizer {
public:
    // Colour bits above 8 or below 0 mean 8.
    CQuantizer(int maxColours, int colourBits);
    virtual ~CQuantizer();
    CQuantizer(const CQuantizer&) = delete;
    CQuantizer& operator=(const CQuantizer&) = delete;

    // Adds every pixel of width x height rows that lie rowBytes apart: 1-, 4- and 8-bit
    // indices through palette (indices at or past paletteEntries count as black), 24-bit
    // blue, green, red and 32-bit blue, green, red, unused. 1, or 0 for another depth.
    [[nodiscard]] int ProcessRows(const uint8_t* rows, int width, int height, int bitsPerPixel,
                                  int rowBytes, const RgbQuad* palette = nullptr,
                                  int paletteEntries = 0);
    // The whole picture, through its own palette when it has one.
    [[nodiscard]] int ProcessImage(const ZuGrim& image);

    // Writes one entry per leaf, depth first and children in order, and leaves the rest of
    // table alone; table must hold GetLeafCount() entries (never more than the maximum
    // once a pixel has been added). Returns the number written.
    int GetColorTable(RgbQuad* table) const;
    int GetLeafCount() const { return m_nLeafCount; }

    // One colour; the tree is reduced afterwards as needed.
    void AddColor(uint8_t red, uint8_t green, uint8_t blue);

    struct Node {
        bool leaf = false;
        // 64 bits: a picture's worth of one colour overflows 32-bit sums.
        uint64_t pixelCount = 0;
        uint64_t redSum = 0;
        uint64_t greenSum = 0;
        uint64_t blueSum = 0;
        Node* child[8] = {};
        Node* next = nullptr; // next branch of the same level, or the next free node
    };
    const Node* Root() const { return m_pRoot; }

private:
    Node* CreateNode(int level);
    void FreeNode(Node* node);
    // False when no branch is left to merge.
    bool ReduceTree();

    Node* m_pRoot = nullptr;
    int m_nLeafCount = 0;
    Node* m_pReducible[9] = {};
    int m_nMaxColours = 0;
    int m_nColourBits = 8;

    // Nodes come from blocks owned here and go back to a free list when merged away.
    std::vector<std::unique_ptr<Node[]>> m_blocks;
    int m_nBlockUsed = 0;
    Node* m_pFree = nullptr;

    // The leaf the last colour reached; valid until the next merge.
    uint32_t m_lastColour = 0;
    Node* m_pLastLeaf = nullptr;
};

// The palette entry nearest to a colour: least sum of absolute blue, green and red
// differences, the lowest index among equals; 0 for an empty palette.
uint8_t FindNearestPaletteIndex(const RgbQuad* palette, int entries, uint8_t red, uint8_t green,
                                uint8_t blue);

// FindNearestPaletteIndex for whole pictures: the colour cube is cut into 8 x 8 x 8 cells,
// and the first time a cell is met the answers for all its colours are worked out from the
// few entries that can be nearest to any colour of it.
class NearestPaletteMap {
public:
    // entries is at most 256.
    NearestPaletteMap(const RgbQuad* palette, int entries);
    // False when the table could not be allocated; Lookup must not be used then.
    bool IsReady() const { return m_table != nullptr; }
    uint8_t Lookup(uint8_t red, uint8_t green, uint8_t blue) {
        const unsigned cell = ((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3);
        if (!m_filled[cell]) fillCell(cell);
        return m_table[(cell << 9) | ((red & 7) << 6) | ((green & 7) << 3) | (blue & 7)];
    }

private:
    void fillCell(unsigned cell);

    RgbQuad m_palette[256];
    int m_nEntries = 0;
    PlaneBytes m_table;
    std::vector<uint8_t> m_filled;
};

// Makes result an 8-bit copy of source (1, 4, 8, 24 or 32 bits, information block and
// resolution kept) whose 256-entry palette is the table of a 256-colour, 8-bit octree over
// the source's pixels, black past the table, and whose pixels are the nearest entries of
// that palette. result may be source. False, with the text in result, on failure.
[[nodiscard]] bool ReduceTo256Colours(const ZuGrim& source, ZuGrim& result);
