/*
 * Decides which windows a capture list offers and which part of the screen a chosen one covers.
 * CaptureArea asks the source for the rectangle at the time of the call, so a window that closed
 * after being listed gives nothing.
 */
#include "platform/WindowSource.h"

#include <algorithm>

std::u16string CutUtf16(std::u16string_view text, size_t units) {
    if (text.size() <= units) return std::u16string(text);
    size_t end = units;
    // A high surrogate at the cut would lose its low half.
    if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
    return std::u16string(text.substr(0, end));
}

std::vector<CaptureEntry> ChooseCaptureWindows(const std::vector<TopLevelWindow>& windows) {
    std::vector<CaptureEntry> entries;
    for (const TopLevelWindow& w : windows) {
        // Counts accepted entries, so windows skipped below use up no places.
        if (entries.size() >= kMaxCaptureEntries) break;
        if (!w.visible || w.minimised) continue;
        if (w.clientWidth < kMinCaptureSide || w.clientHeight < kMinCaptureSide) continue;
        std::u16string title = CutUtf16(w.title, kMaxTitleUnits);
        if (title.empty()) continue;
        CaptureEntry entry;
        entry.id = w.id;
        // Cut from the already shortened title, so the item text is a prefix of it.
        entry.itemText = CutUtf16(title, kMaxItemUnits);
        entry.title = std::move(title);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<Rect> CaptureArea(WindowSource& source, WindowId id) {
    const Rect screen = source.ScreenRect();
    Rect area = screen;
    if (id != kDesktopWindow) {
        const std::optional<Rect> window = source.WindowRect(id);
        if (!window) return std::nullopt;
        area = *window;
    }
    area.left = std::max(area.left, screen.left);
    area.top = std::max(area.top, screen.top);
    area.right = std::min(area.right, screen.right);
    area.bottom = std::min(area.bottom, screen.bottom);
    // A window wholly off screen leaves crossed edges: at left 2000 on a screen ending at 1920,
    // left stays 2000 and right becomes 1920.
    if (area.IsEmpty()) return std::nullopt;
    return area;
}
