/*
 * Picks which folder entries a thumbnail page shows and turns picture files into small pixel
 * blocks, partly on worker threads. Names pass pattern and extension checks, are sorted, and are
 * then cut into pages by row. For pixels, a pool worker takes a job, chooses between sampling a
 * native file's rows directly and decoding another format through its reader, and hands the result
 * to the callback. Both branches size a cell by the same fitting rule. Workers and callers share
 * the job queue and the stop flag under one mutex.
 */
#include "shell/BrowserRules.h"

#include "document/FileTypes.h"
#include "document/VqdFormat.h"
#include "image/FormatTable.h"
#include "image/ZuGrim.h"
#include "platform/CheckedSize.h"
#include "platform/Files.h"
#include "platform/Surface.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

constexpr int kCellSide = 90;
constexpr double kLeastScale = 0.4;
constexpr int kPreviewWidth = 225;
constexpr int kPreviewHeight = 180;

char16_t lowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// Rows are padded to whole 32-bit words: 5 pixels of 24 bits make 120 bits, so (120 + 31) / 32 * 4
// = 16 bytes.
int64_t rowBytesOf(int bitsPerPixel, int width) {
    return (int64_t(bitsPerPixel) * width + 31) / 32 * 4;
}

// Fills pixels from rowAt(stored row) which yields at least the bytes up to the last
// sampled column; false when a row cannot be had.
template <typename RowSource>
bool sample(const VqdSampling& s, int width, int height, ThumbnailPixels& out, RowSource rowAt) {
    if (s.width <= 0 || s.height <= 0) return false;
    out.width = s.width;
    out.height = s.height;
    out.pixels.assign(size_t(s.width) * size_t(s.height), 0);
    std::vector<int> columns(size_t(s.width));
    // The source columns are worked out once for all rows; the cap keeps a product that rounds up
    // from passing the last pixel.
    for (int j = 0; j < s.width; ++j)
        columns[size_t(j)] = std::min(width - 1, static_cast<int>(s.stepX * j));
    for (int i = 0; i < s.height; ++i) {
        const int source = std::min(height - 1, static_cast<int>(s.stepY * i));
        // Columns never decrease, so the last one tells the row source how many bytes it must
        // supply.
        const uint8_t* row = rowAt(source, columns.back());
        if (!row) return false;
        // Stored rows go bottom-up, the thumbnail's top-down.
        uint32_t* target = out.pixels.data() + size_t(s.height - 1 - i) * size_t(s.width);
        for (int j = 0; j < s.width; ++j) {
            const uint8_t* p = row + 3 * columns[size_t(j)];
            target[j] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    }
    return true;
}

} // namespace

// The longer side gets the full 90 and the shorter its share, but at least 36: 200 x 100 gives 90
// x 45, while 1000 x 100 gives 90 x 36 and loses its proportions. The cap by the picture's own
// size comes last, so a tiny picture may end below 36.
ThumbnailSize FitThumbnail(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    const double r = double(height) / width;
    const double heightScale = std::max(std::min(r, 1.0), kLeastScale);
    const double widthScale = std::max(std::min(1.0 / r, 1.0), kLeastScale);
    return {std::min(static_cast<int>(widthScale * kCellSide), width),
            std::min(static_cast<int>(heightScale * kCellSide), height)};
}

ThumbnailSize FitPsdPreview(int width, int height, int controlWidth, int controlHeight) {
    if (width <= 0 || height <= 0) return {};
    // A square picture is fitted by width. In a 225 x 180 control, 200 x 400 gives 180 * 200 / 400
    // = 90 by 180.
    if (width < height)
        return {static_cast<int>(int64_t(controlHeight) * width / height), controlHeight};
    return {controlWidth, static_cast<int>(int64_t(height) * controlWidth / width)};
}

std::u16string BrowserSearchPattern(std::u16string_view typeEntry) {
    for (const FormatRow& row : FormatTable())
        if (row.saved && typeEntry == row.name) return PatternOfTypes({&row.type, 1}, true);
    return u"*.*";
}

bool MatchesSearchPattern(std::u16string_view name, std::u16string_view pattern) {
    const size_t semicolon = pattern.find(u';');
    // Splits at the first semicolon and leaves the rest to the recursion, so a list of several
    // patterns works.
    if (semicolon != std::u16string_view::npos)
        return MatchesSearchPattern(name, pattern.substr(0, semicolon)) ||
               MatchesSearchPattern(name, pattern.substr(semicolon + 1));
    if (pattern == u"*.*" || pattern == u"*") return true;
    if (pattern.substr(0, 2) != u"*.") return equalsIgnoringCase(name, pattern);
    // The dot stays in the tail, so *.jpeg takes a.jpeg but not ajpeg.
    const std::u16string_view tail = pattern.substr(1);
    return name.size() >= tail.size() &&
           equalsIgnoringCase(name.substr(name.size() - tail.size()), tail);
}

bool HasPictureExtension(std::u16string_view name) {
    const std::u16string extension = GetPathExtension(name);
    for (const FormatRow& row : FormatTable())
        if (row.inOpenList)
            for (std::u16string_view known : row.extensions)
                if (equalsIgnoringCase(extension, known)) return true;
    return false;
}

std::vector<BrowserEntry> ArrangeBrowserEntries(const std::vector<BrowserEntry>& names,
                                                std::u16string_view pattern) {
    std::vector<BrowserEntry> pictures, folders;
    for (const BrowserEntry& entry : names) {
        // A leading dot hides files and folders alike, which also drops the . and .. entries.
        if (entry.name.empty() || entry.name.front() == u'.') continue;
        if (entry.isFolder)
            folders.push_back(entry);
        else if (MatchesSearchPattern(entry.name, pattern) && HasPictureExtension(entry.name))
            pictures.push_back(entry);
    }
    // Names compare by UTF-16 code unit, without regard to language or case rules, so Z sorts
    // before a.
    const auto byName = [](const BrowserEntry& a, const BrowserEntry& b) {
        return a.name < b.name;
    };
    std::sort(pictures.begin(), pictures.end(), byName);
    std::sort(folders.begin(), folders.end(), byName);
    pictures.insert(pictures.end(), folders.begin(), folders.end());
    return pictures;
}

int CountBrowserRows(size_t entries) {
    // Zero is handled apart because entries - 1 would wrap round; 12 entries give 2 and 13 give 3.
    return entries == 0 ? 0 : static_cast<int>((entries - 1) / kBrowserColumns);
}

PageSpan BrowserPage(size_t entries, int firstRow) {
    const size_t first = size_t(std::max(firstRow, 0)) * kBrowserColumns;
    if (first >= entries) return {entries, 0};
    // With 14 entries, row 1 starts at entry 4 and shows the 10 that remain.
    return {first, std::min(entries - first, size_t(kBrowserCells))};
}

VqdSampling VqdThumbnailSampling(int width, int height, VqdFit fit) {
    VqdSampling s;
    if (width <= 0 || height <= 0) return s;
    if (fit == VqdFit::Cell) {
        const ThumbnailSize size = FitThumbnail(width, height);
        s.width = size.width;
        s.height = size.height;
        s.stepX = double(width) / s.width;
        s.stepY = double(height) / s.height;
        if (s.stepX < 1 || s.stepY < 1) {
            s.width = std::min(s.width, width);
            s.height = std::min(s.height, height);
            s.stepX = s.stepY = 1;
        }
        return s;
    }
    s.width = kPreviewWidth;
    s.height = kPreviewHeight;
    s.stepX = width / double(kPreviewWidth);
    s.stepY = height / double(kPreviewHeight);
    // If either side is smaller than the preview, both axes go 1:1 and the longer one is cut off:
    // 1000 x 100 gives 225 x 100 with steps of 1.
    if (s.stepX < 1 || s.stepY < 1) {
        s.width = std::min(width, kPreviewWidth);
        s.height = std::min(height, kPreviewHeight);
        s.stepX = s.stepY = 1;
    }
    return s;
}

bool ReadVqdThumbnail(FILE* stream, VqdFit fit, ThumbnailPixels& pixels, VqdPictureInfo* info) {
    pixels = {};
    const VqdPictureInfo found = ReadVqdPictureInfo(stream);
    // Filled before the drawable test, so the caller can still show what was found when no
    // thumbnail comes back.
    if (info) *info = found;
    if (!found.drawable) return false;
    const VqdSampling s = VqdThumbnailSampling(found.width, found.height, fit);
    const int64_t rowBytes = rowBytesOf(24, found.width);
    std::vector<uint8_t> row;
    const bool ok = sample(s, found.width, found.height, pixels,
                           [&](int source, int lastColumn) -> const uint8_t* {
                               // Reads three bytes per pixel up to the last sampled column, not
                               // the whole stored row.
                               const size_t needed = 3 * size_t(lastColumn + 1);
                               row.resize(needed);
                               const int64_t at = found.flatOffset + source * rowBytes;
                               // Where long has 32 bits, fseek cannot reach this offset and the
                               // cast would change it.
                               if (at > INT32_MAX && sizeof(long) < 8) return nullptr;
                               if (std::fseek(stream, static_cast<long>(at), SEEK_SET) != 0 ||
                                   std::fread(row.data(), 1, needed, stream) != needed)
                                   return nullptr;
                               return row.data();
                           });
    // A failure part way leaves the buffer sized and partly filled, so it is emptied here.
    if (!ok) pixels = {};
    return ok;
}

bool ReadVqdThumbnail(std::u16string_view path, VqdFit fit, ThumbnailPixels& pixels,
                      VqdPictureInfo* info) {
    const FileStream file = OpenFileUtf16(path, "rb");
    if (!file) {
        pixels = {};
        if (info) *info = {};
        return false;
    }
    return ReadVqdThumbnail(file.Get(), fit, pixels, info);
}

bool LoadPictureThumbnail(std::u16string_view path, ThumbnailPixels& pixels, int& width,
                          int& height) {
    pixels = {};
    width = height = 0;
    const int type = GetFileTypeOfPath(path);
    if (type < 0) return false;
    ZuGrim picture(type);
    picture.m_nCoverWidth = picture.m_nCoverHeight = kCellSide;
    if (!picture.Load(std::u16string(path), type) || !picture.HasPicture()) return false;
    // The picture's own size is reported from here on, even if no thumbnail follows.
    width = picture.m_nStoredWidth;
    height = picture.m_nStoredHeight;
    const ThumbnailSize size = FitThumbnail(width, height);
    if (size.width <= 0 || size.height <= 0) return false;
    Surface surface(size.width, size.height);
    picture.Draw(&surface, 0, 0, size.width, size.height);
    pixels.width = size.width;
    pixels.height = size.height;
    pixels.pixels.resize(size_t(size.width) * size_t(size.height));
    // Opaque premultiplied pixels are plain 0xAARRGGBB values.
    for (int y = 0; y < size.height; ++y)
        std::copy_n(surface.Row(y), size.width,
                    pixels.pixels.data() + size_t(y) * size_t(size.width));
    return true;
}

bool LoadCellThumbnail(std::u16string_view path, ThumbnailPixels& pixels, int& width, int& height) {
    const int type = GetFileTypeOfPath(path);
    if (type != kFormatNative) return LoadPictureThumbnail(path, pixels, width, height);
    VqdPictureInfo info;
    const bool ok = ReadVqdThumbnail(path, VqdFit::Cell, pixels, &info);
    // The size is passed on even when sampling failed; it is 0 if the file could not be opened.
    width = info.width;
    height = info.height;
    return ok;
}

ThumbnailPool::ThumbnailPool(Done done, int threads) : m_done(std::move(done)) {
    if (threads <= 0) {
        const int cores = int(std::thread::hardware_concurrency());
        // hardware_concurrency may return 0 when the count is unknown; the clamp then still gives
        // one worker. Eight cores give 4.
        threads = std::clamp(cores - 1, 1, 4);
    }
    // Workers start using the mutex, the queue and the flag at once, so m_threads must stay
    // declared after them.
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

// The flag is set under the lock so that a worker about to sleep cannot miss it. The joins wait
// for running callbacks, so a callback must not wait for the thread that destroys the pool.
ThumbnailPool::~ThumbnailPool() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void ThumbnailPool::Queue(std::vector<ThumbnailJob> jobs) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Replaces whatever is still waiting; a job already taken by a worker is no longer in the
        // queue and still reports.
        m_jobs.assign(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
    }
    m_wake.notify_all();
}

void ThumbnailPool::Cancel() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.clear();
}

// The lock covers only taking a job. Loading and the callback run without it, so workers proceed
// in parallel and the callback may call Queue or Cancel, but it must cope with being called from
// several threads at once and with results out of order.
void ThumbnailPool::work() {
    for (;;) {
        ThumbnailJob job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            // Stop is tested before the queue, so no new job starts once the destructor has begun.
            if (m_stop) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        ThumbnailResult result;
        result.generation = job.generation;
        result.cell = job.cell;
        result.ok = LoadCellThumbnail(job.path, result.pixels, result.width, result.height);
        m_done(std::move(result));
    }
}
