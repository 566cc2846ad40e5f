/*
 * Formats diagnostics as UTF-8 and passes them on as UTF-16 to the debug sink. The program's own
 * messages and FFmpeg's log lines meet in sendLine, which applies the length limit. RouteFfmpegLog
 * installs the callback through which FFmpeg's lines arrive.
 */
#include "platform/media/DebugPrintf.h"

#include "platform/DebugSink.h"
#include "platform/Utf.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr size_t kMaxDebugChars = 1023;

void sendLine(const std::string& utf8) {
    std::u16string line = Utf8ToUtf16(utf8);
    if (line.size() > kMaxDebugChars) line.resize(kMaxDebugChars);
    DebugSink::Write(line);
}

// Formats twice, first to measure and then to write. Measuring uses up a va_list, hence the copy.
// An empty result or a format error sends nothing.
void formatAndSend(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed <= 0) return;
    std::string text(size_t(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(size_t(needed));
    sendLine(text);
}

} // namespace

std::string FormatFfmpegLogLine(void* avcl, int level, const char* format, va_list args) {
    char line[1024];
    // Set anew on each call, so a message FFmpeg builds from several calls gets a prefix on each
    // piece.
    int printPrefix = 1;
    va_list copy;
    va_copy(copy, args);
    av_log_format_line2(avcl, level, format, copy, line, sizeof line, &printPrefix);
    va_end(copy);
    return line;
}

void SendFfmpegLogLine(void* avcl, int level, const char* format, va_list args) {
    // FFmpeg hands a custom callback messages of every level, so the filter has to be here.
    if (level > av_log_get_level()) return;
    sendLine(FormatFfmpegLogLine(avcl, level, format, args));
}

void DebugPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    formatAndSend(format, args);
    va_end(args);
}

void DebugPrintError(int32_t code, const char* text) {
    DebugPrintf("오류 %x: %s\n", static_cast<uint32_t>(code), text);
}

void RouteFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(SendFfmpegLogLine);
    });
}
