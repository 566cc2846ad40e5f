#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ZuGrimFile;

// Where the entropy-coded data of each scan of a progressive JPEG lies, found by the marker
// rules libjpeg itself follows, so that a reader can leave out the data of scans it does not
// need while libjpeg still sees every marker segment, scan header included, as written.
struct JpegScanData {
    int64_t begin = 0; // first byte after the scan header
    int64_t end = 0;   // the first 0xFF of the marker that ends the data
    int componentCount = 0;
    uint8_t componentIds[4] = {};
    int spectralStart = 0;
};

struct JpegScanLayout {
    std::vector<JpegScanData> scans;
};

// Walks the stream from its current position to the end-of-image marker. True only for a
// progressive Huffman-coded file laid out plainly: a start-of-image marker first, then
// marker segments with nothing between them but fill bytes, one progressive frame header
// before the first scan, no more than maxScans scans, entropy data whose only markers are
// restarts, and an end-of-image marker before the stream ends. Anything else (baseline,
// arithmetic coding, a truncated or damaged file) gives false, often after a few bytes.
// The stream's position afterwards is left where the walk stopped.
[[nodiscard]] bool ReadProgressiveScanLayout(ZuGrimFile& file, size_t maxScans,
                                             JpegScanLayout& layout);
