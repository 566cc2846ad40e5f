#pragma once

#include "document/VqdFormat.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The thumbnail browser's and the open preview's rules that need no window: which names a
// folder page lists, where they go, thumbnail sizes, and the checked reader of a native
// file's flat picture.

struct ThumbnailSize {
    int width = 0;
    int height = 0;
};

// The thumbnail of a picture in the 90 x 90 cell: aspect kept, each side at least 0.4 of
// the cell, never larger than the picture. A side of 0 or less gives 0 x 0.
ThumbnailSize FitThumbnail(int width, int height);

// A PSD picture in the preview's picture control: fitted to the control's height when it is
// taller than wide, else to its width. A side of 0 or less gives 0 x 0.
ThumbnailSize FitPsdPreview(int width, int height, int controlWidth, int controlHeight);

// ---- Listing
inline constexpr int kBrowserColumns = 4;
inline constexpr int kBrowserRows = 3;
inline constexpr int kBrowserCells = kBrowserColumns * kBrowserRows;
inline constexpr int kMaxOpenFiles = 20;

// The search pattern of a type-list entry: every extension of its type ("*.jpg;*.jpeg" for
// "jpg"), for the types the document saves; "*.*" for others.
std::u16string BrowserSearchPattern(std::u16string_view typeEntry);
// "*.*" matches every name; "*.ext" a name ending in ".ext", in any case; "a;b" either.
bool MatchesSearchPattern(std::u16string_view name, std::u16string_view pattern);
// Whether the name's extension, in any case, is one of a type the open list offers (bmp,
// gif, jpg, jpeg, tif, tiff, pcx or vqd).
bool HasPictureExtension(std::u16string_view name);

struct BrowserEntry {
    std::u16string name;
    bool isFolder = false;
};

// A folder's entries as the browser lists them: the matching pictures, then the visible
// sub-folders, each group in name order. names holds files and folders as read.
std::vector<BrowserEntry> ArrangeBrowserEntries(const std::vector<BrowserEntry>& names,
                                                std::u16string_view pattern);
// The index of the last row that holds an entry (the scroll range); 0 for none.
int CountBrowserRows(size_t entries);
// The entries shown on the page whose first row is firstRow: [first, first + count).
struct PageSpan {
    size_t first = 0;
    size_t count = 0;
};
PageSpan BrowserPage(size_t entries, int firstRow);

// ---- Native files
// What the browser and the preview take from a native file's version line and header.
// Width and height are 0 unless both lie in 1..32767 with at most 2^28 pixels; drawable
// also needs a 24-bit flat picture whose imageBytes cover its rows and lie within the file.
// A thumbnail as 0xAARRGGBB pixels, top row first, opaque.
struct ThumbnailPixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// A picture through the image library's reader for its extension, scaled once
// (nearest neighbour) to its FitThumbnail size; width and height receive its own size.
// False, with pixels empty, when the extension has no reader or the reading fails.
bool LoadPictureThumbnail(std::u16string_view path, ThumbnailPixels& pixels, int& width,
                          int& height);

enum class VqdFit {
    Cell,    // the browser's cell by FitThumbnail
    Preview, // squeezed to exactly 225 x 180 when larger, else 1:1 up to 225 x 180
};

// The size and the source steps of a native thumbnail: source row (int)(stepY x i) and
// column (int)(stepX x j) give thumbnail pixel (j, i), rows counted from the bottom.
struct VqdSampling {
    int width = 0;
    int height = 0;
    double stepX = 1;
    double stepY = 1;
};
VqdSampling VqdThumbnailSampling(int width, int height, VqdFit fit);

// Reads only the flat picture's rows the thumbnail samples. False, with pixels empty, when
// the file is not drawable (see VqdPictureInfo) or a read fails.
bool ReadVqdThumbnail(FILE* stream, VqdFit fit, ThumbnailPixels& pixels,
                      VqdPictureInfo* info = nullptr);
bool ReadVqdThumbnail(std::u16string_view path, VqdFit fit, ThumbnailPixels& pixels,
                      VqdPictureInfo* info = nullptr);

// ---- A page's cells, made off the user interface's thread

// The thumbnail of one browser cell by its file's kind: a native file's sampled flat
// picture, any other picture through its reader. width and height receive the picture's own
// size (0 when unknown); false, with pixels empty, when no thumbnail can be made.
bool LoadCellThumbnail(std::u16string_view path, ThumbnailPixels& pixels, int& width, int& height);

struct ThumbnailJob {
    uint64_t generation = 0; // the page the job belongs to
    int cell = 0;
    std::u16string path;
};

struct ThumbnailResult {
    uint64_t generation = 0;
    int cell = 0;
    bool ok = false;
    ThumbnailPixels pixels;
    int width = 0; // the picture's own size
    int height = 0;
};

// A few worker threads that make cell thumbnails in the order queued and hand each result,
// on the worker's thread, to the done callback. A new page's jobs replace the queued ones of
// the page before; a job already running finishes and its result comes with its own
// generation, for the receiver to drop. The destructor waits for the running jobs, so no
// callback runs after it.
class ThumbnailPool {
public:
    using Done = std::function<void(ThumbnailResult&&)>;
    // threads 0: a number fitting the machine (at least 1, at most 4).
    ThumbnailPool(Done done, int threads = 0);
    ~ThumbnailPool();
    ThumbnailPool(const ThumbnailPool&) = delete;
    ThumbnailPool& operator=(const ThumbnailPool&) = delete;

    void Queue(std::vector<ThumbnailJob> jobs);
    // Drops the queued jobs.
    void Cancel();
    int Threads() const { return int(m_threads.size()); }

private:
    void work();

    Done m_done;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<ThumbnailJob> m_jobs;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};
