// Any bytes as the X server's replies to the screen capture: property values of every
// format, a title in either encoding, an image of a claimed layout. Nothing is read past
// the reply, titles keep to their limits and the window list to its 254 entries.
#include "platform/WindowSource.h"
#include "platform/X11Replies.h"

#include <cstdint>
#include <cstdlib>

namespace {

void checkTitle(const std::u16string& title) {
    if (title.size() > kMaxTitleUnits) std::abort();
    if (!title.empty() && title.back() >= 0xD800 && title.back() <= 0xDBFF) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t formats[] = {8, 16, 32, 0};
    const uint8_t format = formats[data[0] & 3];
    const X11::Property property{format, data + 4, size - 4};

    if (X11::Cardinals(property).size() > X11::kMaxListedWindows) std::abort();
    X11::TopmostFirst(X11::Cardinals(property, 300));
    X11::IsIconic(property);
    X11::HasAtom(property, data[1]);
    X11::FramedRect(-5, 7, 100, 100, X11::Extents(property));
    const X11::Property text{8, data + 4, size - 4};
    const std::u16string utf8 = X11::Title(text, true);
    const std::u16string latin = X11::Title(text, false);
    checkTitle(utf8);
    checkTitle(latin);

    // Windows made of the bytes, each title from the bytes after its own.
    std::vector<TopLevelWindow> windows;
    for (size_t i = 4; i + 2 <= size && windows.size() < 400; i += 2) {
        TopLevelWindow w;
        w.id = WindowId(i);
        w.visible = data[i] & 1;
        w.minimised = data[i] & 2;
        w.clientWidth = data[i + 1] & 15;
        w.clientHeight = data[i + 1] >> 4;
        // A title as the reader gives it: never half a surrogate pair at its end.
        w.title = (data[i] & 4) ? utf8.substr(0, data[i] >> 3) : std::u16string();
        if (!w.title.empty() && w.title.back() >= 0xD800 && w.title.back() <= 0xDBFF)
            w.title.pop_back();
        windows.push_back(std::move(w));
    }
    for (const CaptureEntry& entry : ChooseCaptureWindows(windows)) {
        checkTitle(entry.title);
        if (entry.title.empty() || entry.itemText.size() > kMaxItemUnits) std::abort();
    }
    if (ChooseCaptureWindows(windows).size() > kMaxCaptureEntries) std::abort();

    // An image whose claimed layout comes from the first bytes.
    const int width = 1 + (data[1] & 63), height = 1 + (data[2] & 63);
    const int depth = (data[3] & 1) ? 24 : 32, bpp = (data[3] & 2) ? 24 : 32;
    const int pads[] = {8, 16, 32, 7};
    Surface pixels;
    if (X11::DecodeImage(data + 4, size - 4, width, height, depth, bpp, pads[(data[3] >> 2) & 3],
                         (data[3] & 16) == 0, pixels) &&
        (pixels.Width() != width || pixels.Height() != height))
        std::abort();
    return 0;
}
