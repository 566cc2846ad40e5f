// Clipboard blocks come from any program: CreateFromDibHandle must refuse or read them
// without touching a byte outside the block, with the paste check and without it; the new
// image dialog's size read must stay inside it too.
#include "image/ZuGrim.h"
#include "platform/PlanePool.h"
#include "shell/ClipboardPicture.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReleaseKeptPlanesLast planesGoBack; // the input's planes go back at its end, as on a close
    if (const auto shown = ReadDibPictureSize(data, size)) {
        volatile int64_t pixels = int64_t(shown->width) * shown->height;
        (void)pixels;
    }
    for (const bool check : {true, false}) {
        ZuGrim picture(kFormatBmp);
        BitmapInfoHeader head;
        int32_t mark = 0;
        if (!picture.CreateFromDibHandle(&head, data, size, &mark, check)) continue;
        // Reading every byte of the new block lets the sanitizer see a short allocation.
        const uint8_t* block = picture.GetDib();
        unsigned sum = 0;
        for (int64_t i = 0; i < picture.GetBlockSize(); ++i)
            sum += block[i];
        if (sum == 0xFFFFFFFFu) return 1;
    }
    return 0;
}
