#include "shell/Settings.h"

#include "platform/Files.h"
#include "platform/Locations.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace {

// A settings file is a few hundred bytes; anything past this is not ours.
constexpr size_t kMaxFileBytes = 1 << 20;

std::vector<uint8_t> readAll(FILE* stream) {
    std::vector<uint8_t> bytes;
    if (!stream) return bytes;
    uint8_t buffer[4096];
    size_t got;
    while (bytes.size() < kMaxFileBytes && (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + std::min(got, kMaxFileBytes - bytes.size()));
    return bytes;
}

bool isSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The files were once written and read as text streams: on disk each line break is CR LF,
// and each 0x0A byte of a UTF-16 name carries a CR before it. This reads them as bytes, so
// no byte (0x1A included) ends the file and no name byte is taken for white space.
class SettingsScanner {
public:
    explicit SettingsScanner(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    // One line by a scanf-like format: white space skips any white space, "%d" (or "%ld")
    // reads a 32-bit number into the next target, other characters must match. The first
    // mismatch ends the line there: the targets after it keep their values.
    void Scan(const char* format, std::initializer_list<int32_t*> targets) {
        auto target = targets.begin();
        for (const char* f = format; *f; ++f) {
            if (isSpace(static_cast<uint8_t>(*f))) {
                skipSpace();
            } else if (*f == '%') {
                if (f[1] == 'l') ++f;
                ++f;
                if (target == targets.end() || !readNumber(**target)) return;
                ++target;
            } else {
                if (m_pos >= m_bytes.size() || m_bytes[m_pos] != static_cast<uint8_t>(*f)) return;
                ++m_pos;
            }
        }
    }

    // The line break that the writer puts before a name: CR LF or LF, once.
    void TakeLineBreak() {
        if (m_pos + 1 < m_bytes.size() && m_bytes[m_pos] == '\r' && m_bytes[m_pos + 1] == '\n')
            m_pos += 2;
        else if (m_pos < m_bytes.size() && m_bytes[m_pos] == '\n')
            ++m_pos;
    }

    // count UTF-16LE units, of which the first `keep` are returned and the rest skipped; a
    // file that ends inside keeps the whole units present.
    std::u16string ReadUnits(int32_t count, int32_t keep) {
        std::u16string text;
        for (int32_t i = 0; i < count; ++i) {
            int low, high;
            if ((low = nameByte()) < 0 || (high = nameByte()) < 0) break;
            if (i < keep) text.push_back(static_cast<char16_t>(low | (high << 8)));
        }
        return text;
    }

private:
    void skipSpace() {
        while (m_pos < m_bytes.size() && isSpace(m_bytes[m_pos]))
            ++m_pos;
    }

    // Numbers wrap to 32 bits, as the old reader's did; the digits stop only at a non-digit.
    bool readNumber(int32_t& value) {
        skipSpace();
        size_t p = m_pos;
        bool negative = false;
        if (p < m_bytes.size() && (m_bytes[p] == '-' || m_bytes[p] == '+'))
            negative = m_bytes[p++] == '-';
        if (p >= m_bytes.size() || m_bytes[p] < '0' || m_bytes[p] > '9') return false;
        uint32_t magnitude = 0;
        while (p < m_bytes.size() && m_bytes[p] >= '0' && m_bytes[p] <= '9')
            magnitude = magnitude * 10u + static_cast<uint32_t>(m_bytes[p++] - '0');
        value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
        m_pos = p;
        return true;
    }

    // A byte of a name, with the CR put before each LF taken out again; -1 at the end.
    int nameByte() {
        if (m_pos >= m_bytes.size()) return -1;
        if (m_bytes[m_pos] == '\r' && m_pos + 1 < m_bytes.size() && m_bytes[m_pos + 1] == '\n') {
            m_pos += 2;
            return '\n';
        }
        return m_bytes[m_pos++];
    }

    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};

// A field of another type read through a 32-bit number that starts with its value.
template <typename T> struct NumberField {
    explicit NumberField(T& field) : field(field), value(static_cast<int32_t>(field)) {}
    ~NumberField() { field = static_cast<T>(value); }
    T& field;
    int32_t value;
};

// Text lines are written with CR LF, each 0x0A byte of a name as CR LF as well.
class SettingsText {
public:
    SettingsText& Line(const std::string& text) {
        m_bytes += text;
        return *this;
    }
    SettingsText& Break() {
        m_bytes += "\r\n";
        return *this;
    }
    SettingsText& Units(std::u16string_view text) {
        for (const char16_t unit : text) {
            byte(static_cast<uint8_t>(unit & 0xFF));
            byte(static_cast<uint8_t>(unit >> 8));
        }
        return *this;
    }
    std::string Take() { return std::move(m_bytes); }

private:
    void byte(uint8_t b) {
        if (b == '\n') m_bytes += '\r';
        m_bytes += static_cast<char>(b);
    }
    std::string m_bytes;
};

std::string num(int64_t value) {
    return std::to_string(value);
}

// Colours go out as the signed 32-bit numbers the old "%ld" wrote.
std::string colour(ColorRef value) {
    return std::to_string(static_cast<int32_t>(value));
}

bool writeAtomically(const std::string& path, const std::string& bytes) {
    SafeFileWriter writer(path);
    if (!writer.Open()) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), writer.Stream()) != bytes.size()) return false;
    return writer.Commit();
}

} // namespace

void ReadSettingsStream(FILE* stream, AppSettings& s) {
    SettingsScanner in(readAll(stream));
    {
        NumberField fg(s.m_crForeground), bg(s.m_crBackground), tx(s.m_crText);
        in.Scan("FG%ld BG%ld TX%ld pFG%ld pBG%ld",
                {&fg.value, &bg.value, &tx.value, &s.m_crPaletteFG, &s.m_crPaletteBG});
    }
    in.Scan("\nFG: %d X%d Y%d", {&s.m_nFgSwatchIndex, &s.m_nFgSwatchX, &s.m_nFgSwatchY});
    in.Scan("\nBG: %d X%d Y%d", {&s.m_nBgSwatchIndex, &s.m_nBgSwatchX, &s.m_nBgSwatchY});
    in.Scan("\nTX: %d X%d Y%d", {&s.m_nTextSwatchIndex, &s.m_nTextSwatchX, &s.m_nTextSwatchY});
    int32_t faceLength = 0;
    int32_t styleLength = 0;
    in.Scan("\nFontSize %d %d %d\n", {&s.m_nFontHeight, &faceLength, &styleLength});
    in.Scan("\nFontStrikeOut %d", {&s.m_bFontStrikeOut});
    in.Scan("\nFontUnderLine %d", {&s.m_bFontUnderline});
    in.Scan("\n%d %d", {&s.m_nBrushWidth, &s.m_nBrushMode});
    {
        NumberField grid(s.m_crGrid), point(s.m_crPathPoint), line(s.m_crPathLine);
        in.Scan("\nGGap%d GClr%ld Cur%d Pnt%d %ld %ld",
                {&s.m_nGridGap, &grid.value, &s.m_nCursorKind, &s.m_nPathPointSize, &point.value,
                 &line.value});
    }
    in.Scan("\nFog %d", {&s.m_nFog});
    in.Scan("\nTranspRep %d", {&s.m_nTranspPattern});
    in.Scan("\nFolder: %d", {&s.m_nFirstShow});
    in.Scan("\nUD %d", {&s.m_bUpdateCheck});
    in.Scan("\nRS %d", {&s.m_bSelectionTone});
    {
        NumberField flags(s.m_nStartFlags), open(s.m_bOpenAtStart), option(s.m_nStartOption);
        in.Scan("\nWS %d %d %d %d", {&flags.value, &open.value, &s.m_nBrowserKind, &option.value});
    }

    s.m_nFontHeight = std::max(s.m_nFontHeight, 2);
    faceLength = std::max(faceLength, 0);
    styleLength = std::max(styleLength, 0);
    in.TakeLineBreak();
    s.m_strFontFace = in.ReadUnits(faceLength, kMaxFontNameUnits);
    in.TakeLineBreak();
    s.m_strFontStyle = in.ReadUnits(styleLength, kMaxFontNameUnits);
    s.m_nBrushWidth = std::max(s.m_nBrushWidth, 1);
}

bool ReadSettingsFile(const std::string& path, AppSettings& settings) {
    const FileStream stream = OpenFile(path, "rb");
    if (!stream) return false;
    ReadSettingsStream(stream.Get(), settings);
    return true;
}

void ReadFirstShowStream(FILE* stream, AppSettings& s, std::u16string_view startFolder) {
    s.m_nFirstShow = 0;
    std::u16string folder;
    if (stream) {
        SettingsScanner in(readAll(stream));
        in.Scan("%d update %d", {&s.m_nFirstShow, &s.m_bUpdateCheck});
        if (s.m_nFirstShow == 0) {
            int32_t length = -1;
            in.Scan("\n%d", {&length});
            if (length >= 0 && length <= kMaxFolderUnits) {
                in.TakeLineBreak();
                folder = in.ReadUnits(length, length);
            }
        }
    }
    s.m_strLastFolder = s.m_nFirstShow == 1 ? std::u16string(startFolder) + u"/Samples" : folder;
}

bool ReadFirstShowFile(const std::string& path, AppSettings& settings,
                       std::u16string_view startFolder) {
    const FileStream stream = OpenFile(path, "rb");
    ReadFirstShowStream(stream.Get(), settings, startFolder);
    return bool(stream);
}

std::string FormatSettingsFile(const AppSettings& s) {
    const int64_t gap = std::min<int64_t>(std::abs(static_cast<int64_t>(s.m_nGridGap)), INT32_MAX);
    SettingsText out;
    out.Line("FG" + colour(s.m_crForeground) + " BG" + colour(s.m_crBackground) + " TX" +
             colour(s.m_crText) + " pFG" + num(s.m_crPaletteFG) + " pBG" + num(s.m_crPaletteBG));
    out.Break().Line("FG: " + num(s.m_nFgSwatchIndex) + " X" + num(s.m_nFgSwatchX) + " Y" +
                     num(s.m_nFgSwatchY));
    out.Break().Line("BG: " + num(s.m_nBgSwatchIndex) + " X" + num(s.m_nBgSwatchX) + " Y" +
                     num(s.m_nBgSwatchY));
    out.Break().Line("TX: " + num(s.m_nTextSwatchIndex) + " X" + num(s.m_nTextSwatchX) + " Y" +
                     num(s.m_nTextSwatchY));
    out.Break().Line("FontSize " + num(s.m_nFontHeight) + " " +
                     num(static_cast<int64_t>(s.m_strFontFace.size())) + " " +
                     num(static_cast<int64_t>(s.m_strFontStyle.size())));
    out.Break();
    out.Break().Line("FontStrikeOut " + num(s.m_bFontStrikeOut));
    out.Break().Line("FontUnderLine " + num(s.m_bFontUnderline));
    out.Break().Line(num(s.m_nBrushWidth) + " " + num(s.m_nBrushMode));
    out.Break().Line("GGap" + num(gap) + " GClr" + colour(s.m_crGrid) + " Cur" +
                     num(s.m_nCursorKind) + " Pnt" + num(s.m_nPathPointSize) + " " +
                     colour(s.m_crPathPoint) + " " + colour(s.m_crPathLine));
    out.Break().Line("Fog " + num(s.m_nFog));
    out.Break().Line("TranspRep " + num(s.m_nTranspPattern));
    // The folder setting moved to "FirstShow.ini"; its old place is kept as 0.
    out.Break().Line("Folder: 0");
    out.Break().Line("UD " + num(s.m_bUpdateCheck));
    out.Break().Line("RS " + num(s.m_bSelectionTone));
    out.Break().Line("WS " + num(s.m_nStartFlags) + " " + num(s.m_bOpenAtStart) + " " +
                     num(s.m_nBrowserKind) + " " + num(s.m_nStartOption));
    out.Break().Units(s.m_strFontFace);
    out.Break().Units(s.m_strFontStyle);
    return out.Take();
}

std::string FormatFirstShowFile(const AppSettings& s) {
    SettingsText out;
    out.Line("0 update " + num(s.m_bUpdateCheck));
    out.Break().Line(num(static_cast<int64_t>(s.m_strLastFolder.size())));
    out.Break().Units(s.m_strLastFolder);
    return out.Take();
}

bool WriteSettingsFile(const std::string& path, const AppSettings& settings) {
    return writeAtomically(path, FormatSettingsFile(settings));
}

bool WriteFirstShowFile(const std::string& path, const AppSettings& settings) {
    return writeAtomically(path, FormatFirstShowFile(settings));
}

bool LoadSettings(AppSettings& settings, std::u16string_view startFolder) {
    if (!Locations::InstallDefaultSettings(kSettingsFileName)) return false;
    const std::string folder = Locations::ConfigFolder() + "/";
    if (!ReadSettingsFile(folder + kSettingsFileName, settings)) return false;
    ReadFirstShowFile(folder + kFirstShowFileName, settings, startFolder);
    return true;
}

bool SaveSettings(const AppSettings& settings) {
    const std::string folder = Locations::ConfigFolder() + "/";
    return WriteSettingsFile(folder + kSettingsFileName, settings) &&
           WriteFirstShowFile(folder + kFirstShowFileName, settings);
}
