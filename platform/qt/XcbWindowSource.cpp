/*
 * Answers questions about an X display's windows over one xcb connection: which top-level windows
 * exist, where they lie, and what the screen shows. The constructor finds the root window and
 * resolves the atoms once, and the later methods rely on both. Queries wait for their reply
 * straight away and keep it in a Freed, so early returns leak nothing. Property bytes and image
 * data go to the X11 helpers, which turn them into lists, titles, extents and pixels. Other
 * programs can destroy a window between two requests, so a failed reply is an ordinary outcome
 * that drops that window or gives an empty result.
 */
#include "platform/qt/XcbWindowSource.h"

#include "platform/X11Replies.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Frees a reply of xcb's, which malloc made.
template <class T> struct Freed {
    // Both pointers are owned. Keep a Freed in place and pass it by reference, because a copy
    // would free the same memory again.
    T* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    ~Freed() {
        std::free(reply);
        std::free(error);
    }
    // Test this before using the arrow operator, which does not check for a null reply.
    explicit operator bool() const { return reply && !error; }
    T* operator->() const { return reply; }
};

xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name) {
    Freed<xcb_intern_atom_reply_t> r;
    // The 0 is only_if_exists: the server creates a name it does not know yet, so XCB_ATOM_NONE
    // here means the request itself failed.
    r.reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.data()),
                                    &r.error);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

struct XcbWindowSource::Atoms {
    xcb_atom_t clientListStacking, netWmName, utf8String, wmState, netWmState, hidden, frameExtents,
        activeWindow;
};

XcbWindowSource::XcbWindowSource(xcb_connection_t* connection, int screenNumber,
                                 std::optional<Rect> screen)
    : m_connection(connection), m_screen(screen), m_atoms(std::make_unique<Atoms>()) {
    // Steps screenNumber screens along. With one screen, number 1 steps past the end, rem becomes
    // 0 and m_root keeps its 0.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem && i < screenNumber; ++i)
        xcb_screen_next(&it);
    if (it.rem) m_root = it.data->root;
    auto& a = *m_atoms;
    // Each atom costs a round trip to the server, which is why they are fetched once here and
    // kept.
    a.clientListStacking = internAtom(connection, "_NET_CLIENT_LIST_STACKING");
    a.netWmName = internAtom(connection, "_NET_WM_NAME");
    a.utf8String = internAtom(connection, "UTF8_STRING");
    a.wmState = internAtom(connection, "WM_STATE");
    a.netWmState = internAtom(connection, "_NET_WM_STATE");
    a.hidden = internAtom(connection, "_NET_WM_STATE_HIDDEN");
    a.frameExtents = internAtom(connection, "_NET_FRAME_EXTENTS");
    a.activeWindow = internAtom(connection, "_NET_ACTIVE_WINDOW");
}

// Defined here rather than in the header because unique_ptr can only delete Atoms where the struct
// is complete.
XcbWindowSource::~XcbWindowSource() = default;

namespace {

// A property's value, at most maxBytes of it; an empty one on an error or none.
struct PropertyValue {
    // Get passes on a pointer into this reply, so the PropertyValue has to stay alive while the
    // Property is in use.
    Freed<xcb_get_property_reply_t> r;
    X11::Property Get() const {
        if (!r) return {};
        return X11::Property{r->format,
                             static_cast<const uint8_t*>(xcb_get_property_value(r.reply)),
                             size_t(xcb_get_property_value_length(r.reply))};
    }
};

void readProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                  uint32_t maxBytes, PropertyValue& out) {
    // An atom that could not be resolved leaves out empty, which reads the same as a window
    // without the property.
    if (property == XCB_ATOM_NONE) return;
    // The length is counted in 4-byte units and rounded up: 16 bytes ask for (16 + 3) / 4 = 4
    // units, 5 bytes for 2.
    out.r.reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, (maxBytes + 3) / 4), &out.r.error);
}

} // namespace

std::vector<TopLevelWindow> XcbWindowSource::ListWindows() {
    std::vector<uint32_t> bottomFirst;
    bool managed = false;
    {
        PropertyValue stacking;
        // A window id takes 4 bytes, hence the factor.
        readProperty(m_connection, m_root, m_atoms->clientListStacking, XCB_ATOM_WINDOW,
                     X11::kMaxListedWindows * 4, stacking);
        // A property that does not exist comes back with format 0. A list that exists but is empty
        // still has format 32, so it counts as managed and the fallback below is not tried.
        if (stacking.r && stacking.r->format == 32) {
            bottomFirst = X11::Cardinals(stacking.Get());
            managed = true;
        }
    }
    // The root's children also arrive bottom-most first, so both sources can go through
    // TopmostFirst in the same way.
    if (!managed) {
        Freed<xcb_query_tree_reply_t> tree;
        tree.reply =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), &tree.error);
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.reply);
            const int count = std::min<int>(xcb_query_tree_children_length(tree.reply),
                                            int(X11::kMaxListedWindows));
            bottomFirst.assign(children, children + std::max(count, 0));
        }
    }
    std::vector<TopLevelWindow> windows;
    for (uint32_t id : X11::TopmostFirst(bottomFirst)) {
        TopLevelWindow w;
        w.id = id;
        Freed<xcb_get_window_attributes_reply_t> attributes;
        attributes.reply = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, id), &attributes.error);
        // The window may have gone since the list was read; only this entry is skipped.
        if (!attributes) continue;
        w.visible = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        // Override-redirect windows, such as menus and tooltips, bypass window managers. They need
        // filtering only among the raw children of the root.
        if (!managed && attributes->override_redirect) continue;
        Freed<xcb_get_geometry_reply_t> geometry;
        geometry.reply = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, id),
                                                &geometry.error);
        if (!geometry) continue;
        w.clientWidth = geometry->width;
        w.clientHeight = geometry->height;
        PropertyValue wmState, netState;
        // WM_STATE is both the property's name and its type. Its 8 bytes are two 32-bit words.
        readProperty(m_connection, id, m_atoms->wmState, m_atoms->wmState, 8, wmState);
        readProperty(m_connection, id, m_atoms->netWmState, XCB_ATOM_ATOM, 4096, netState);
        // Either sign is enough. The atom is checked first so that an unresolved one, 0, is never
        // searched for.
        w.minimised =
            X11::IsIconic(wmState.Get()) ||
            (m_atoms->hidden != XCB_ATOM_NONE && X11::HasAtom(netState.Get(), m_atoms->hidden));
        PropertyValue name;
        readProperty(m_connection, id, m_atoms->netWmName, m_atoms->utf8String, X11::kMaxTitleBytes,
                     name);
        w.title = X11::Title(name.Get(), true);
        // Older programs set only WM_NAME. It is requested as STRING, so a name stored under
        // another type arrives without a value.
        if (w.title.empty()) {
            PropertyValue legacy;
            readProperty(m_connection, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, X11::kMaxTitleBytes,
                         legacy);
            w.title = X11::Title(legacy.Get(), false);
        }
        windows.push_back(std::move(w));
    }
    return windows;
}

std::optional<Rect> XcbWindowSource::WindowRect(WindowId id) {
    Freed<xcb_get_geometry_reply_t> geometry;
    geometry.reply =
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, id), &geometry.error);
    if (!geometry) return std::nullopt;
    Freed<xcb_translate_coordinates_reply_t> place;
    // The geometry's own position is relative to the parent, which is often a frame made by the
    // window manager. Translating the window's corner (0, 0) to the root gives its place on the
    // screen.
    place.reply = xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, id, m_root, 0, 0), &place.error);
    if (!place) return std::nullopt;
    PropertyValue extents;
    // 16 bytes hold four cardinals, the widths of the frame's left, right, top and bottom edges.
    readProperty(m_connection, id, m_atoms->frameExtents, XCB_ATOM_CARDINAL, 16, extents);
    return X11::FramedRect(place->dst_x, place->dst_y, geometry->width, geometry->height,
                           X11::Extents(extents.Get()));
}

Rect XcbWindowSource::ScreenRect() {
    // A rectangle given at construction is fixed. Otherwise the root is asked at every call, so a
    // changed screen size is picked up.
    if (m_screen) return *m_screen;
    Freed<xcb_get_geometry_reply_t> geometry;
    geometry.reply = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_root),
                                            &geometry.error);
    if (!geometry) return Rect{};
    return Rect{0, 0, geometry->width, geometry->height};
}

void XcbWindowSource::Raise(WindowId id) {
    if (id == kDesktopWindow) return;
    // Asking the window manager to activate it raises it and leaves its always-on-top state
    // alone; without a manager the window is stacked above its siblings.
    xcb_client_message_event_t message;
    // The event is sent as raw bytes, so the data words not set below must be zero rather than
    // stack contents.
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = m_atoms->activeWindow;
    message.data.data32[0] = 2; // a request from a pager-like tool
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the root with these masks, the message reaches the client that manages its children,
    // not the window itself.
    xcb_send_event(m_connection, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_connection, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // Nothing here waits for a reply, so without the flush both requests could stay in the output
    // buffer.
    xcb_flush(m_connection);
}

bool XcbWindowSource::Grab(const Rect& rect, Surface& pixels) {
    // The request has 16-bit fields, signed for the position and unsigned for the size. Without
    // the size test a width of 70000 would be cast to 4464.
    if (rect.IsEmpty() || rect.left < INT16_MIN || rect.top < INT16_MIN ||
        rect.Width() > UINT16_MAX || rect.Height() > UINT16_MAX)
        return false;
    Freed<xcb_get_image_reply_t> image;
    image.reply = xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(rect.left),
                      int16_t(rect.top), uint16_t(rect.Width()), uint16_t(rect.Height()), ~0u),
        &image.error);
    // The server also refuses a rectangle that reaches outside the root window, and that ends here
    // with false.
    if (!image) return false;
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    int bitsPerPixel = 0, pad = 0;
    // The reply names only its depth; the row layout comes from the server's format list. At 32
    // bits per pixel and a pad of 32, a row of 5 pixels takes 20 bytes. Without a matching depth
    // both values stay 0.
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem;
         xcb_format_next(&f))
        if (f.data->depth == image->depth) {
            bitsPerPixel = f.data->bits_per_pixel;
            pad = f.data->scanline_pad;
        }
    // The byte order is the server's, which can differ from this machine's on a remote display.
    return X11::DecodeImage(xcb_get_image_data(image.reply),
                            size_t(xcb_get_image_data_length(image.reply)), rect.Width(),
                            rect.Height(), image->depth, bitsPerPixel, pad,
                            setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST, pixels);
}

std::unique_ptr<WindowSource> MakeProgramWindowSource() {
    // Tested first, so qGuiApp is used only once Qt runs on xcb.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return nullptr;
    std::optional<Rect> screen;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect g = primary->geometry();
        // Right and bottom are computed because QRect::right() is the last column inside: for a
        // 1920 pixel wide screen at 0 it is 1919, while Rect needs 1920.
        screen = Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
    // The connection belongs to Qt, so the source must not be used after the application object is
    // gone.
    return std::make_unique<XcbWindowSource>(x11->connection(), 0, screen);
}
