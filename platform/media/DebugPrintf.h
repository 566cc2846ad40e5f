#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

// Formats a diagnostic line (printf rules, UTF-8 in) and hands it to the debug sink
// (platform/DebugSink.h): at most 1,023 characters, longer output is cut.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "오류 %x: %s\n" with the code as 32-bit hexadecimal, the form every media failure takes.
void DebugPrintError(int32_t code, const char* text);

// Sends FFmpeg's own log to the debug sink instead of the terminal; once per process, and
// every entry point of this library calls it.
void RouteFfmpegLog();
// The route itself, for code that listens in on FFmpeg's lines for a while and then puts
// the route back.
void SendFfmpegLogLine(void* avcl, int level, const char* format, va_list args);
// One of FFmpeg's lines as the route prints it, with its "[name @ address]" prefix; args is
// left for the caller to use again.
std::string FormatFfmpegLogLine(void* avcl, int level, const char* format, va_list args);
