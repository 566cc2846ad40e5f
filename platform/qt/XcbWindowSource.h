#pragma once

#include "platform/WindowSource.h"

#include <memory>

struct xcb_connection_t;

// The window source of an X11 display through xcb. Windows come from the window manager's
// stacking list, or without one from the root window's children; a capture reads the root
// window's pixels.
class XcbWindowSource : public WindowSource {
public:
    // On connection (not owned) and its screen screenNumber; the screen rectangle is the
    // root window's unless screen is given.
    XcbWindowSource(xcb_connection_t* connection, int screenNumber,
                    std::optional<Rect> screen = std::nullopt);
    ~XcbWindowSource() override;

    std::vector<TopLevelWindow> ListWindows() override;
    std::optional<Rect> WindowRect(WindowId id) override;
    Rect ScreenRect() override;
    void Raise(WindowId id) override;
    bool Grab(const Rect& rect, Surface& pixels) override;

private:
    struct Atoms;
    xcb_connection_t* m_connection;
    uint32_t m_root = 0;
    std::optional<Rect> m_screen;
    std::unique_ptr<Atoms> m_atoms;
};

// The source on the program's own X connection with the primary screen, when Qt runs on
// xcb; null on any other platform.
std::unique_ptr<WindowSource> MakeProgramWindowSource();
