#pragma once

#include "platform/Colour.h"
#include "platform/Surface.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The windows of the screen as the screen-capture command sees them: a list of top-level
// windows, each one's rectangle at the moment of the capture, raising one, and reading the
// screen's pixels. The X11 source reads them from the window system; tests use a fake.
using WindowId = uint32_t;
inline constexpr WindowId kDesktopWindow = 0; // the whole screen

struct TopLevelWindow {
    WindowId id = 0;
    std::u16string title; // at most kMaxTitleUnits UTF-16 units
    bool visible = false;
    bool minimised = false;
    int clientWidth = 0;
    int clientHeight = 0;
};

class WindowSource {
public:
    virtual ~WindowSource() = default;
    // The top-level windows, topmost first.
    virtual std::vector<TopLevelWindow> ListWindows() = 0;
    // The window's rectangle in screen coordinates with its frame, read now; nothing when
    // the window is gone.
    virtual std::optional<Rect> WindowRect(WindowId id) = 0;
    // The screen the capture copies from, in screen coordinates.
    virtual Rect ScreenRect() = 0;
    // Brings the window to the top without changing whether it stays on top.
    virtual void Raise(WindowId id) = 0;
    // The screen's pixels inside rect (within ScreenRect), opaque; false on any error.
    virtual bool Grab(const Rect& rect, Surface& pixels) = 0;
};

// One line of the capture list: the window, its title and the text the list shows.
struct CaptureEntry {
    WindowId id = 0;
    std::u16string title;
    std::u16string itemText;
};

inline constexpr size_t kMaxCaptureEntries = 254;
inline constexpr size_t kMaxTitleUnits = 259;
inline constexpr size_t kMaxItemUnits = 99;
inline constexpr int kMinCaptureSide = 5; // a client 4 pixels wide or high is not listed

// The windows worth listing, in order: visible, not minimised, with a client area of at
// least 5 x 5 pixels and a title; at most 254.
std::vector<CaptureEntry> ChooseCaptureWindows(const std::vector<TopLevelWindow>& windows);

// text cut to at most units UTF-16 units, never between the halves of a pair.
std::u16string CutUtf16(std::u16string_view text, size_t units);

// The part of window (or of the whole screen) that lies on screen, in screen coordinates;
// nothing when no pixel of it does or the window is gone.
std::optional<Rect> CaptureArea(WindowSource& source, WindowId id);
