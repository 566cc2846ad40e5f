/*
 * Lists FFmpeg's video encoders and keeps the number of the chosen one in a small settings file.
 * The number functions are thin layers over a general reader and writer of "[section]" and
 * "key=value" text. Both split the file into lines with readLines and match names without regard
 * to case; the reader stops at the first match, while the writer changes or adds one line and
 * writes the whole list back through SafeFileWriter. No state is held between calls, so each one
 * reads the file afresh.
 */
#include "platform/media/CompressorList.h"

#include "platform/Files.h"
#include "platform/IntegerText.h"
#include "platform/Locations.h"
#include "platform/Utf.h"
#include "platform/media/DebugPrintf.h"
#include "platform/media/MediaCommon.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

constexpr char kSettingsFile[] = "DexCompress.ini";
constexpr char kSection[] = "DexCompress";
constexpr char kKey[] = "CompressorNumber";
constexpr size_t kMaxValueBytes = 255;
// A settings file is a few lines; anything larger is not ours to read.
constexpr long kMaxProfileBytes = 1 << 20;

std::string settingsPath() {
    return Locations::ConfigFolder() + "/" + kSettingsFile;
}

// The carriage return is stripped at the back, so files with CRLF line ends give the same names
// and values.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The casts matter: tolower is undefined for negative values, which the bytes of UTF-8 text can be
// where char is signed.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    FileStream f = OpenFile(path, "rb");
    if (!f) return lines;
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f.Get())) > 0 &&
           text.size() < size_t(kMaxProfileBytes))
        text.append(chunk, n);
    f.Reset();
    if (text.size() > size_t(kMaxProfileBytes)) return lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        lines.emplace_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Text ending in a newline yields one empty piece too many: "a\nb\n" splits into "a", "b" and
    // "", and the last is dropped. An empty file thus gives no lines. Without this, each rewrite
    // would add a blank line at the end.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The section a "[name]" line opens, or nothing.
std::optional<std::string_view> sectionOf(std::string_view line) {
    line = trim(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    return trim(line.substr(1, line.size() - 2));
}

} // namespace

std::vector<CompressorEntry> ListVideoCompressors() {
    RouteFfmpegLog();
    std::vector<CompressorEntry> list;
    void* state = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&state)) {
        if (!av_codec_is_encoder(codec) || codec->type != AVMEDIA_TYPE_VIDEO) continue;
        // The long name is what the user sees, so an encoder without one has nothing to show.
        if (!codec->long_name || !*codec->long_name) continue;
        list.push_back({codec->name, codec->long_name});
    }
    return list;
}

// The result points into the list and is valid as long as the list is neither changed nor
// destroyed.
const CompressorEntry* BindCompressor(const std::vector<CompressorEntry>& list, int index) {
    if (index < 0 || size_t(index) >= list.size()) return nullptr;
    return &list[size_t(index)];
}

// The line is split at its first '=', so "a=b=c" gives "b=c" for key "a". A key that is present
// with nothing after the '=' gives an empty string, not the fallback. Sections of the same name
// that come later are searched too.
std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view fallback) {
    bool inSection = false;
    for (const std::string& line : readLines(path)) {
        if (auto name = sectionOf(line)) {
            inSection = sameName(*name, section);
            continue;
        }
        if (!inSection) continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos ||
            !sameName(trim(std::string_view(line).substr(0, equals)), key))
            continue;
        const std::string_view value = trim(std::string_view(line).substr(equals + 1));
        return std::string(TruncateUtf8(value, kMaxValueBytes));
    }
    return std::string(fallback);
}

// Replaces the key's line in the first section of that name, or adds one. With "[DexCompress]",
// "A=1", "[Other]" and a new key, sectionEnd goes to 1, then 2, and the entry is inserted at index
// 2, before "[Other]". Without the section, header and entry go to the end of the file.
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
    std::vector<std::string> lines = readLines(path);
    const std::string entry =
        std::string(key) + "=" + std::string(TruncateUtf8(value, kMaxValueBytes));
    bool inSection = false;
    bool done = false;
    size_t sectionEnd = std::string::npos;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        if (auto name = sectionOf(lines[i])) {
            // The section ended without the key. A later section of the same name need not be
            // searched, since the reader meets the entry inserted here first.
            if (inSection) break;
            inSection = sameName(*name, section);
            if (inSection) sectionEnd = i + 1;
            continue;
        }
        if (!inSection) continue;
        sectionEnd = i + 1;
        const size_t equals = lines[i].find('=');
        if (equals != std::string::npos &&
            sameName(trim(std::string_view(lines[i]).substr(0, equals)), key)) {
            lines[i] = entry;
            done = true;
        }
    }
    if (!done) {
        if (sectionEnd == std::string::npos) {
            std::string header(1, '[');
            header.append(section).push_back(']');
            lines.push_back(std::move(header));
            lines.push_back(entry);
        } else {
            lines.insert(lines.begin() + long(sectionEnd), entry);
        }
    }
    // Returning before Commit leaves the old file in place.
    SafeFileWriter writer(path);
    if (!writer.Open()) return false;
    for (const std::string& line : lines) {
        if (std::fputs(line.c_str(), writer.Stream()) < 0 ||
            std::fputc('\n', writer.Stream()) == EOF)
            return false;
    }
    return writer.Commit();
}

// A missing file, section or key reads as 1.
int ReadCompressorNumber() {
    return ParseEditInt(Utf8ToUtf16(ReadProfileString(settingsPath(), kSection, kKey, "1")));
}

bool WriteCompressorNumber(int index) {
    return WriteProfileString(settingsPath(), kSection, kKey, std::to_string(index));
}
