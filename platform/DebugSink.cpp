/*
 * Sends each diagnostic line to the installed sink or, without one, appends it as UTF-8 to the log
 * file. One mutex guards both the sink and the writing.
 */
#include "platform/DebugSink.h"

#include "platform/Files.h"
#include "platform/Locations.h"
#include "platform/Utf.h"

#include <cstdio>
#include <mutex>

namespace DebugSink {
namespace {

// FFmpeg logs from its own threads, so every write is serialised.
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

Sink& installed() {
    static Sink sink;
    return sink;
}

void writeToFile(std::u16string_view line) {
    const std::string path = Locations::TempFilePath("debug.log");
    if (path.empty()) return;
    if (const FileStream log = OpenFile(path, "ab")) {
        const std::string bytes = Utf16ToUtf8(line);
        std::fwrite(bytes.data(), 1, bytes.size(), log.Get());
    }
}

} // namespace

void Install(Sink sink) {
    std::lock_guard lock(sinkMutex());
    installed() = std::move(sink);
}

void Write(std::u16string_view line) {
    // The lock is held while the sink runs and is not recursive, so a sink must not call Write or
    // Install.
    std::lock_guard lock(sinkMutex());
    if (installed())
        installed()(line);
    else
        writeToFile(line);
}

} // namespace DebugSink
