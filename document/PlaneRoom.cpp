#include "document/PlaneRoom.h"

#include "platform/MemoryRoom.h"
#include "platform/Prompter.h"
#include "platform/Utf.h"
#include "res/DocumentTexts.h"

#include <string>
#include <string_view>

namespace {

void replaceMark(std::u16string& text, std::u16string_view mark, const std::u16string& value) {
    if (const size_t at = text.find(mark); at != std::u16string::npos)
        text.replace(at, mark.size(), value);
}

uint64_t nonNegative(int value) {
    return value > 0 ? uint64_t(value) : 0;
}

} // namespace

uint64_t LayerMemoryBytes(int width, int height, int bitsPerPixel) {
    const uint64_t w = nonNegative(width), h = nonNegative(height);
    // In 64 bits: the sizes may come from outside, unchecked yet.
    const uint64_t colour = (w * nonNegative(bitsPerPixel) + 31) / 32 * 4 * h, alpha = w * h;
    // Own colour, alpha and effect; work colour and alpha; the mask; the committed colour and
    // alpha (a committed effect plane of zeros takes no memory).
    return colour + 2 * alpha + colour + 2 * alpha + colour + alpha;
}

std::u16string NotEnoughMemoryText(int width, int height, uint64_t bytes) {
    constexpr uint64_t kMegabyte = uint64_t(1) << 20;
    std::u16string text(DocumentText::kNotEnoughMemory);
    replaceMark(text, u"%1", Utf8ToUtf16(std::to_string(nonNegative(width))));
    replaceMark(text, u"%2", Utf8ToUtf16(std::to_string(nonNegative(height))));
    replaceMark(text, u"%3", Utf8ToUtf16(std::to_string((bytes + kMegabyte - 1) / kMegabyte)));
    return text;
}

bool RoomForPicture(Prompter* prompter, int width, int height, uint64_t bytes) {
    if (MemoryRoomFor(bytes)) return true;
    if (prompter) prompter->ShowMessage(NotEnoughMemoryText(width, height, bytes));
    return false;
}
