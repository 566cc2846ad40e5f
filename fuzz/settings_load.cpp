// Any bytes as "DuvoZiv_380.ini" and as "FirstShow.ini". Each read must keep to its buffer
// and give settings that the writer puts out and the reader takes back unchanged.
#include "platform/Files.h"
#include "shell/Settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

FileStream openBytes(const void* data, size_t size) {
    return FileStream(size != 0 ? fmemopen(const_cast<void*>(data), size, "rb") : nullptr);
}

AppSettings readBoth(const void* settingsData, size_t settingsSize, const void* firstData,
                     size_t firstSize) {
    AppSettings s;
    // An empty file reads as one without any field.
    ReadSettingsStream(openBytes(settingsData, settingsSize).Get(), s);
    ReadFirstShowStream(openBytes(firstData, firstSize).Get(), s, u"/start");
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AppSettings s = readBoth(data, size, data, size);

    const std::string settings = FormatSettingsFile(s);
    const std::string firstShow = FormatFirstShowFile(s);
    const AppSettings again =
        readBoth(settings.data(), settings.size(), firstShow.data(), firstShow.size());
    // Written as their stored forms: the gap without its sign, the first-show flag as 0.
    s.m_nGridGap = s.m_nGridGap == INT32_MIN ? INT32_MAX : std::abs(s.m_nGridGap);
    s.m_nFirstShow = 0;
    if (!(again == s)) std::abort();
    return 0;
}
