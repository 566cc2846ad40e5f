// The X11 window source against a private X server: a virtual frame buffer of its own,
// without a window manager, so the source reads the root window's children.
#include "platform/qt/XcbWindowSource.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs an Xvfb process for the lifetime of the object. The constructor blocks until the server has
// written its display number to a pipe, which happens once it is ready for connections. If it
// cannot be started, Display() stays empty and the test is skipped. The object must outlive the
// connections made to it.
class PrivateXServer {
public:
    PrivateXServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            // Reached if Xvfb could not be executed. _exit avoids running the test program's exit
            // handlers in the child, and the end of the process closes the pipe.
            _exit(127);
        }
        // The parent must drop its own write end, or the read below would never see the end of the
        // pipe when the child dies.
        close(fds[1]);
        char number[16] = {};
        ssize_t got = 0, n;
        // Reads one byte at a time up to the newline and at most 15 characters, so "99" and a
        // newline become ":99".
        while (got < ssize_t(sizeof number) - 1 && (n = read(fds[0], number + got, 1)) > 0 &&
               number[got] != '\n')
            ++got;
        close(fds[0]);
        if (got > 0) m_display = ":" + std::string(number, size_t(got));
    }
    ~PrivateXServer() {
        // The check matters because kill with -1 or 0 would signal many processes. waitpid then
        // keeps the ended server from staying behind as a zombie.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// Queues the requests without waiting for the server, so the caller has to make a round trip
// before relying on the window.
xcb_window_t makeWindow(xcb_connection_t* c, xcb_screen_t* screen, int x, int y, int w, int h,
                        uint32_t colour, const char* title, bool map) {
    const xcb_window_t id = xcb_generate_id(c);
    const uint32_t values[] = {colour};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, int16_t(x), int16_t(y),
                      uint16_t(w), uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(std::strlen(title)), title);
    if (map) xcb_map_window(c, id);
    return id;
}

TEST(XcbWindowSource, ListsMappedWindowsAndGrabsTheirPixels) {
    PrivateXServer server;
    if (server.Display().empty()) GTEST_SKIP() << "Xvfb is needed";
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(server.Display().c_str(), &screenNumber);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;

    const xcb_window_t red = makeWindow(c, screen, 10, 20, 60, 40, 0xFF0000, "red", true);
    const xcb_window_t blue = makeWindow(c, screen, 100, 30, 50, 70, 0x0000FF, "blue", true);
    makeWindow(c, screen, 0, 0, 80, 80, 0x00FF00, "unmapped", false);
    // A width and height of 0 reach to the window's far edges, so the whole window is painted in
    // its background colour.
    xcb_clear_area(c, 0, red, 0, 0, 0, 0);
    xcb_clear_area(c, 0, blue, 0, 0, 0, 0);
    // The server handles a connection's requests in order, so once this reply arrives the windows
    // are made and cleared. The reply itself is unused but has to be freed.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    XcbWindowSource source(c, screenNumber);
    EXPECT_EQ(source.ScreenRect(), (Rect{0, 0, 320, 240}));
    const std::vector<CaptureEntry> listed = ChooseCaptureWindows(source.ListWindows());
    ASSERT_EQ(listed.size(), 2u);
    // X lists a root's children from bottom to top, while the result has the topmost first. The
    // unmapped window must be absent.
    EXPECT_EQ(listed[0].title, u"blue") << "made last, so on top";
    EXPECT_EQ(listed[1].title, u"red");
    // Right and bottom are exclusive: 10 + 60 = 70 and 20 + 40 = 60.
    EXPECT_EQ(source.WindowRect(red), (Rect{10, 20, 70, 60}));
    EXPECT_EQ(source.WindowRect(blue), (Rect{100, 30, 150, 100}));

    source.Raise(red);
    const std::optional<Rect> area = CaptureArea(source, red);
    ASSERT_TRUE(area);
    Surface pixels;
    ASSERT_TRUE(source.Grab(*area, pixels));
    ASSERT_EQ(pixels.Width(), 60);
    ASSERT_EQ(pixels.Height(), 40);
    EXPECT_EQ(pixels.Row(0)[0], 0xFFFF0000u);
    // The opposite corner, (59, 39), shows that the grab covers the full 60 x 40.
    EXPECT_EQ(pixels.Row(39)[59], 0xFFFF0000u);

    xcb_destroy_window(c, red);
    // Another round trip, so the window is gone before the source is asked about it.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_FALSE(source.WindowRect(red)) << "gone";
    EXPECT_FALSE(CaptureArea(source, red));
    xcb_disconnect(c);
}

} // namespace
