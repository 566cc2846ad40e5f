/*
 * Reduces a picture to a limited palette and finds the palette entry closest to a colour.
 * CQuantizer sorts pixels into an octree, one bit of each channel per level, and folds deep
 * branches into leaves while there are more leaves than allowed; GetColorTable then averages each
 * leaf into one entry. NearestPaletteMap keeps a table with one index per colour, which it fills a
 * cell at a time. ReduceTo256Colours runs these in turn: quantise the source, build the map from
 * the palette, write an 8-bit picture, and hand it to the result only at the end.
 */
#include "image/Quantizer.h"
#include "image/PackedIndex.h"

#include "image/ZuGrim.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int kNodesPerBlock = 4096;

uint32_t packColour(uint8_t red, uint8_t green, uint8_t blue) {
    return (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue;
}

} // namespace

CQuantizer::CQuantizer(int maxColours, int colourBits)
    : m_nMaxColours(maxColours), m_nColourBits(colourBits < 0 || colourBits > 8 ? 8 : colourBits) {}

// The nodes belong to m_blocks and go with it, so the tree needs no walk to be freed.
CQuantizer::~CQuantizer() = default;

// Takes a freed node first, then one from the last block. Blocks stay where they are when m_blocks
// grows, so node pointers remain valid. Null means that memory ran out, with the tree and the leaf
// count unchanged.
CQuantizer::Node* CQuantizer::CreateNode(int level) {
    Node* node = m_pFree;
    if (node) {
        m_pFree = node->next;
        *node = Node{};
    } else {
        if (m_blocks.empty() || m_nBlockUsed == kNodesPerBlock) {
            std::unique_ptr<Node[]> block(new (std::nothrow) Node[kNodesPerBlock]);
            if (!block) return nullptr;
            m_blocks.push_back(std::move(block));
            m_nBlockUsed = 0;
        }
        node = &m_blocks.back()[m_nBlockUsed++];
    }
    // The deepest level holds leaves. A node above it joins the chain of its level, where
    // ReduceTree looks for branches to fold.
    if (level == m_nColourBits) {
        node->leaf = true;
        ++m_nLeafCount;
    } else {
        node->next = m_pReducible[level];
        m_pReducible[level] = node;
    }
    return node;
}

// The free list uses the same next field as the reducible chains, so a node must be off its chain
// before it comes here. ReduceTree passes leaves, which are on none.
void CQuantizer::FreeNode(Node* node) {
    node->next = m_pFree;
    m_pFree = node;
}

void CQuantizer::AddColor(uint8_t red, uint8_t green, uint8_t blue) {
    const uint32_t colour = packColour(red, green, blue);
    Node* node = nullptr;
    // Runs of one colour skip the descent. ReduceTree clears m_pLastLeaf, because the leaf it
    // points to may have been folded away.
    if (m_pLastLeaf && colour == m_lastColour) {
        node = m_pLastLeaf;
    } else {
        Node** slot = &m_pRoot;
        for (int level = 0;; ++level) {
            // Without memory for a node the colour is dropped and counted nowhere.
            if (!*slot && !(*slot = CreateNode(level))) return;
            node = *slot;
            // A leaf can lie above the deepest level after a fold, and the colour then joins that
            // leaf. Leaving here also keeps the shift below from going negative.
            if (node->leaf) break;
            const int shift = 7 - level;
            // Red gives bit 2, green bit 1 and blue bit 0 of the child number. For (200, 100, 50)
            // level 0 reads the bits 1, 0, 0 and takes child 4; level 1 reads 1, 1, 0 and takes
            // child 6.
            const int index =
                (((red >> shift) & 1) << 2) | (((green >> shift) & 1) << 1) | ((blue >> shift) & 1);
            slot = &node->child[index];
        }
        m_lastColour = colour;
        m_pLastLeaf = node;
    }
    ++node->pixelCount;
    node->redSum += red;
    node->greenSum += green;
    node->blueSum += blue;
    // One fold may not be enough, since folding a branch with a single child leaves the count as
    // it was. The loop also ends when nothing is left to fold.
    while (m_nLeafCount > m_nMaxColours && ReduceTree()) {
    }
}

bool CQuantizer::ReduceTree() {
    // The deepest level with a branch is used, so that all children of the chosen node are leaves
    // whose sums can simply be added. With zero colour bits the level starts at -1 and there is
    // nothing to fold.
    int level = m_nColourBits - 1;
    while (level > 0 && !m_pReducible[level])
        --level;
    if (level < 0) return false;
    Node* node = m_pReducible[level];
    if (!node) return false;
    m_pReducible[level] = node->next;
    node->next = nullptr;

    int merged = 0;
    for (Node*& child : node->child) {
        if (!child) continue;
        node->pixelCount += child->pixelCount;
        node->redSum += child->redSum;
        node->greenSum += child->greenSum;
        node->blueSum += child->blueSum;
        FreeNode(child);
        child = nullptr;
        ++merged;
    }
    node->leaf = true;
    // A branch left without children by a failed allocation holds no colour: it becomes
    // an empty leaf that is neither counted nor written into the table.
    if (merged > 0) m_nLeafCount += 1 - merged;
    m_pLastLeaf = nullptr;
    return true;
}

// Returns 0 only for a depth it cannot read; missing rows or an empty size give 1 and add nothing.
// Calls accumulate in the same tree, so several blocks of rows can share one palette.
int CQuantizer::ProcessRows(const uint8_t* rows, int width, int height, int bitsPerPixel,
                            int rowBytes, const RgbQuad* palette, int paletteEntries) {
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 &&
        bitsPerPixel != 32)
        return 0;
    if (!rows || width <= 0 || height <= 0) return 1;

    if (bitsPerPixel <= 8) {
        // Colours of the indices, black for an index the palette does not have.
        RgbQuad colours[256] = {};
        if (palette) std::copy(palette, palette + std::clamp(paletteEntries, 0, 256), colours);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = rows + static_cast<size_t>(y) * rowBytes;
            for (int x = 0; x < width; ++x) {
                const RgbQuad& c = colours[ReadPackedIndex(row, bitsPerPixel, x)];
                AddColor(c.rgbRed, c.rgbGreen, c.rgbBlue);
            }
        }
        return 1;
    }
    // Pixels are stored blue, green, red; the fourth byte of a 32-bit pixel is stepped over and
    // has no influence.
    const int step = bitsPerPixel / 8;
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = rows + static_cast<size_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x, p += step)
            AddColor(p[2], p[1], p[0]);
    }
    return 1;
}

int CQuantizer::ProcessImage(const ZuGrim& image) {
    if (!image.HasPicture()) return 0;
    return ProcessRows(image.m_pBits, image.GetWidth(), image.GetHeight(), image.GetBpp(),
                       image.m_nRowBytes, image.GetPalette(),
                       static_cast<int>(image.m_head.biClrUsed));
}

// The table needs room for the maximum number of colours given to the constructor. Entries past
// the returned count are not written.
int CQuantizer::GetColorTable(RgbQuad* table) const {
    if (!table || !m_pRoot) return 0;
    int written = 0;
    // Depth first with an explicit stack: at most 8 levels of up to 8 pending children.
    const Node* stack[8 * 9 + 1];
    int top = 0;
    stack[top++] = m_pRoot;
    while (top > 0) {
        const Node* node = stack[--top];
        if (node->leaf) {
            if (node->pixelCount == 0) continue;
            // The division drops the fraction: two pixels with red 10 and 11 give 21 / 2 = 10.
            const uint64_t n = node->pixelCount;
            table[written++] = RgbQuad{static_cast<uint8_t>(node->blueSum / n),
                                       static_cast<uint8_t>(node->greenSum / n),
                                       static_cast<uint8_t>(node->redSum / n), 0};
            continue;
        }
        // Children are pushed from 7 down to 0 so that child 0 is popped first, which fixes the
        // order of the palette entries.
        for (int i = 7; i >= 0; --i)
            if (node->child[i]) stack[top++] = node->child[i];
    }
    return written;
}

// ---- Nearest palette entries

uint8_t FindNearestPaletteIndex(const RgbQuad* palette, int entries, uint8_t red, uint8_t green,
                                uint8_t blue) {
    if (!palette) return 0;
    // Above the greatest possible sum of 3 * 255 = 765, so the first entry replaces it. Later
    // entries must be strictly closer, so the lowest index wins a tie.
    int best = 9000;
    uint8_t bestIndex = 0;
    for (int i = 0; i < entries && i < 256; ++i) {
        const int d = std::abs(palette[i].rgbBlue - blue) + std::abs(palette[i].rgbGreen - green) +
                      std::abs(palette[i].rgbRed - red);
        if (d == 0) return static_cast<uint8_t>(i);
        if (d < best) {
            best = d;
            bestIndex = static_cast<uint8_t>(i);
        }
    }
    return bestIndex;
}

NearestPaletteMap::NearestPaletteMap(const RgbQuad* palette, int entries)
    : m_nEntries(palette ? std::clamp(entries, 0, 256) : 0) {
    if (m_nEntries > 0) std::copy(palette, palette + m_nEntries, m_palette);
    // One byte for each 24-bit colour, in 32768 cells of 512 colours with a flag each. The bytes
    // mean nothing until their cell is flagged.
    m_table = AllocateBytes(size_t(1) << 24);
    m_filled.assign(size_t(1) << 15, 0);
}

// Finds the nearest entry for all 8 x 8 x 8 colours of one cell at once. It writes to m_table
// without a test, so the table must have been allocated.
void NearestPaletteMap::fillCell(unsigned cell) {
    m_filled[cell] = 1;
    uint8_t* out = m_table.get() + (size_t(cell) << 9);
    if (m_nEntries == 0) {
        std::memset(out, 0, 512);
        return;
    }
    // The cell number holds the top five bits of red, green and blue. Colour (200, 100, 50) has
    // 25, 12 and 6 there, which is cell 25990, covering red 200 to 207, green 96 to 103 and blue
    // 48 to 55.
    const int low[3] = {int(cell >> 10) << 3, int((cell >> 5) & 31) << 3, int(cell & 31) << 3};
    // An entry whose nearest point of the cell lies further than the furthest point of the
    // closest entry can be no colour's nearest entry, nor tie with it.
    int nearDistance[256];
    int bound = 1 << 30;
    for (int i = 0; i < m_nEntries; ++i) {
        const int value[3] = {m_palette[i].rgbRed, m_palette[i].rgbGreen, m_palette[i].rgbBlue};
        int nearSum = 0;
        int farSum = 0;
        for (int c = 0; c < 3; ++c) {
            const int lo = low[c];
            const int hi = low[c] + 7;
            // For a channel range of 200 to 207 the value 190 adds 10 to the near sum and 17 to
            // the far sum, while 203 lies inside and adds 0 and 4.
            if (value[c] < lo)
                nearSum += lo - value[c];
            else if (value[c] > hi)
                nearSum += value[c] - hi;
            farSum += std::max(std::abs(value[c] - lo), std::abs(value[c] - hi));
        }
        nearDistance[i] = nearSum;
        bound = std::min(bound, farSum);
    }
    // Candidates nearest the cell first: the search for a colour stops at the first whose
    // least possible distance exceeds the best found, and among equal sums the lower
    // index is kept explicitly, as the full search in index order would.
    uint8_t candidates[256];
    int count = 0;
    // Needs the final bound, so it cannot be merged into the loop above. The entry that set the
    // bound passes its own test, so at least one candidate remains.
    for (int i = 0; i < m_nEntries; ++i)
        if (nearDistance[i] <= bound) candidates[count++] = static_cast<uint8_t>(i);
    std::stable_sort(candidates, candidates + count,
                     [&](uint8_t a, uint8_t b) { return nearDistance[a] < nearDistance[b]; });

    // Blue runs fastest, then green, then red, so a colour lies at r * 64 + g * 8 + b within its
    // cell; (200, 100, 50) is at 4 * 8 + 2 = 34.
    for (int r = 0; r < 8; ++r) {
        for (int g = 0; g < 8; ++g) {
            for (int b = 0; b < 8; ++b) {
                const int red = low[0] + r, green = low[1] + g, blue = low[2] + b;
                int best = 1 << 30;
                int bestIndex = 0;
                for (int k = 0; k < count; ++k) {
                    const int index = candidates[k];
                    // Equality must not stop the search, because an entry at exactly the best
                    // distance may still win through its lower index.
                    if (nearDistance[index] > best) break;
                    const RgbQuad& q = m_palette[index];
                    const int d = std::abs(q.rgbRed - red) + std::abs(q.rgbGreen - green) +
                                  std::abs(q.rgbBlue - blue);
                    if (d < best || (d == best && index < bestIndex)) {
                        best = d;
                        bestIndex = index;
                    }
                }
                *out++ = static_cast<uint8_t>(bestIndex);
            }
        }
    }
}

// Until the last step failures touch nothing of the result but its error text, and the new picture
// grows in a local.
bool ReduceTo256Colours(const ZuGrim& source, ZuGrim& result) {
    if (!source.HasPicture()) {
        result.SetLastError("no picture to reduce");
        return false;
    }
    const int bits = source.GetBpp();
    CQuantizer quantizer(256, 8);
    if (!quantizer.ProcessImage(source)) {
        result.SetLastError("Unsupported bit depth for colour reduction");
        return false;
    }
    // Entries the quantizer does not fill stay black. All 256 go into the map and the new picture,
    // so these black entries take part in the matching as well.
    RgbQuad palette[256] = {};
    quantizer.GetColorTable(palette);

    NearestPaletteMap map(palette, 256);
    // Has to come before the first Lookup, as the map is of no use without its table.
    if (!map.IsReady()) {
        result.SetLastError("can't allocate memory");
        return false;
    }
    ZuGrim reduced(source.m_nFormatType);
    reduced.CopyInfoBlock(source);
    const int width = source.GetWidth();
    const int height = source.GetHeight();
    if (!reduced.Create(width, height, 8, source.m_nFormatType, true)) {
        result.SetLastError(reduced.m_szLastError);
        return false;
    }
    reduced.SetPaletteFromQuads(palette, 256);
    reduced.SetXDpi(source.m_nXDpi);
    reduced.SetYDpi(source.m_nYDpi);
    reduced.m_head.Store(reduced.GetDib());

    if (bits <= 8) {
        // Each index's colour once; the pixels then go through that table.
        uint8_t byIndex[256] = {};
        const RgbQuad* own = source.GetPalette();
        const int ownEntries = static_cast<int>(source.m_head.biClrUsed);
        for (int i = 0; i < 256; ++i) {
            // An index beyond the source's palette counts as black, just as in ProcessRows, so
            // pixels are matched by the same colours that built the palette.
            const RgbQuad c = own && i < ownEntries ? own[i] : RgbQuad{};
            byIndex[i] = map.Lookup(c.rgbRed, c.rgbGreen, c.rgbBlue);
        }
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = source.m_pBits + static_cast<size_t>(y) * source.m_nRowBytes;
            uint8_t* out = reduced.m_pBits + static_cast<size_t>(y) * reduced.m_nRowBytes;
            for (int x = 0; x < width; ++x) {
                uint8_t index;
                if (bits == 8)
                    index = in[x];
                else if (bits == 4)
                    index = (x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4);
                else
                    index = (in[x >> 3] >> (7 - (x & 7))) & 1;
                out[x] = byIndex[index];
            }
            // Clears the padding after the pixels: with a width of 5 and rows of 8 bytes, the last
            // 3 bytes become 0.
            std::memset(out + width, 0, static_cast<size_t>(reduced.m_nRowBytes - width));
        }
    } else {
        const int step = bits / 8;
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = source.m_pBits + static_cast<size_t>(y) * source.m_nRowBytes;
            uint8_t* out = reduced.m_pBits + static_cast<size_t>(y) * reduced.m_nRowBytes;
            // The channel order must match the one ProcessRows reads: byte 2 is red and byte 0 is
            // blue.
            for (int x = 0; x < width; ++x, in += step)
                out[x] = map.Lookup(in[2], in[1], in[0]);
            std::memset(out + width, 0, static_cast<size_t>(reduced.m_nRowBytes - width));
        }
    }
    return result.TakeOverFrom(reduced);
}
