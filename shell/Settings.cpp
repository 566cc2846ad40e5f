#include "shell/Settings.h"

#include "platform/Files.h"
#include "platform/Locations.h"
#include "platform/Utf.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// The bytes of the shipped settings file, built in (ShippedSettings.cpp in the build tree).
extern const uint8_t kShippedSettings[];
extern const size_t kShippedSettingsSize;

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

std::string systemText(int error) {
    return std::strerror(error != 0 ? error : EIO);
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
    // mismatch ends the line there: the targets after it keep their values. True when the
    // whole line matched.
    bool Scan(const char* format, std::initializer_list<int32_t*> targets) {
        auto target = targets.begin();
        for (const char* f = format; *f; ++f) {
            if (isSpace(static_cast<uint8_t>(*f))) {
                skipSpace();
            } else if (*f == '%') {
                if (f[1] == 'l') ++f;
                ++f;
                if (target == targets.end() || !readNumber(**target)) return false;
                ++target;
            } else {
                if (m_pos >= m_bytes.size() || m_bytes[m_pos] != static_cast<uint8_t>(*f))
                    return false;
                ++m_pos;
            }
        }
        return true;
    }

    // The line break that the writer puts before a name: CR LF or LF, once.
    void TakeLineBreak() {
        if (m_pos + 1 < m_bytes.size() && m_bytes[m_pos] == '\r' && m_bytes[m_pos + 1] == '\n')
            m_pos += 2;
        else if (m_pos < m_bytes.size() && m_bytes[m_pos] == '\n')
            ++m_pos;
    }

    // count UTF-16LE units, of which the first `keep` are returned and the rest skipped; a
    // file that ends inside keeps the whole units present and clears *whole.
    std::u16string ReadUnits(int32_t count, int32_t keep, bool* whole = nullptr) {
        std::u16string text;
        for (int32_t i = 0; i < count; ++i) {
            int low, high;
            if ((low = nameByte()) < 0 || (high = nameByte()) < 0) {
                if (whole) *whole = false;
                break;
            }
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

bool writeAtomically(const std::string& path, const std::string& bytes, std::string* error) {
    SafeFileWriter writer(path);
    bool ok = writer.Open();
    std::string why = writer.ErrorText();
    if (ok && std::fwrite(bytes.data(), 1, bytes.size(), writer.Stream()) != bytes.size()) {
        ok = false;
        why = systemText(errno);
    }
    if (ok && !writer.Commit()) {
        ok = false;
        why = writer.ErrorText();
    }
    if (!ok && error) *error = why;
    return ok;
}

} // namespace

namespace {

bool readSettingsBytes(std::vector<uint8_t> bytes, AppSettings& s) {
    SettingsScanner in(std::move(bytes));
    bool whole = true;
    {
        NumberField fg(s.m_crForeground), bg(s.m_crBackground), tx(s.m_crText);
        whole &= in.Scan("FG%ld BG%ld TX%ld pFG%ld pBG%ld",
                         {&fg.value, &bg.value, &tx.value, &s.m_crPaletteFG, &s.m_crPaletteBG});
    }
    whole &= in.Scan("\nFG: %d X%d Y%d", {&s.m_nFgSwatchIndex, &s.m_nFgSwatchX, &s.m_nFgSwatchY});
    whole &= in.Scan("\nBG: %d X%d Y%d", {&s.m_nBgSwatchIndex, &s.m_nBgSwatchX, &s.m_nBgSwatchY});
    whole &=
        in.Scan("\nTX: %d X%d Y%d", {&s.m_nTextSwatchIndex, &s.m_nTextSwatchX, &s.m_nTextSwatchY});
    int32_t faceLength = -1;
    int32_t styleLength = -1;
    whole &= in.Scan("\nFontSize %d %d %d\n", {&s.m_nFontHeight, &faceLength, &styleLength});
    whole &= in.Scan("\nFontStrikeOut %d", {&s.m_bFontStrikeOut});
    whole &= in.Scan("\nFontUnderLine %d", {&s.m_bFontUnderline});
    whole &= in.Scan("\n%d %d", {&s.m_nBrushWidth, &s.m_nBrushMode});
    {
        NumberField grid(s.m_crGrid), point(s.m_crPathPoint), line(s.m_crPathLine);
        whole &= in.Scan("\nGGap%d GClr%ld Cur%d Pnt%d %ld %ld",
                         {&s.m_nGridGap, &grid.value, &s.m_nCursorKind, &s.m_nPathPointSize,
                          &point.value, &line.value});
    }
    whole &= in.Scan("\nFog %d", {&s.m_nFog});
    whole &= in.Scan("\nTranspRep %d", {&s.m_nTranspPattern});
    whole &= in.Scan("\nFolder: %d", {&s.m_nFirstShow});
    whole &= in.Scan("\nUD %d", {&s.m_bUpdateCheck});
    whole &= in.Scan("\nRS %d", {&s.m_bSelectionTone});
    {
        NumberField flags(s.m_nStartFlags), open(s.m_bOpenAtStart), option(s.m_nStartOption);
        whole &= in.Scan("\nWS %d %d %d %d",
                         {&flags.value, &open.value, &s.m_nBrowserKind, &option.value});
    }

    s.m_nFontHeight = std::max(s.m_nFontHeight, 2);
    // A name the file ends inside keeps the units present; one of which no unit is left
    // keeps the name it had.
    const auto readName = [&](int32_t length, std::u16string& name) {
        bool read = length >= 0;
        if (read) {
            std::u16string units = in.ReadUnits(length, kMaxFontNameUnits, &read);
            if (read || !units.empty()) name = std::move(units);
        }
        whole &= read;
    };
    in.TakeLineBreak();
    readName(faceLength, s.m_strFontFace);
    in.TakeLineBreak();
    readName(styleLength, s.m_strFontStyle);
    s.m_nBrushWidth = std::max(s.m_nBrushWidth, 1);
    return whole;
}

} // namespace

bool ReadSettingsStream(FILE* stream, AppSettings& settings) {
    return readSettingsBytes(readAll(stream), settings);
}

bool ReadSettingsFile(const std::string& path, AppSettings& settings, bool* whole,
                      std::string* error) {
    errno = 0;
    const FileStream stream = OpenFile(path, "rb");
    if (!stream) {
        if (error) *error = systemText(errno);
        return false;
    }
    AppSettings read = settings;
    const bool wholeFile = ReadSettingsStream(stream.Get(), read);
    if (std::ferror(stream.Get())) {
        if (error) *error = systemText(errno);
        return false;
    }
    settings = std::move(read);
    if (whole) *whole = wholeFile;
    return true;
}

namespace {

void readShippedSettings(AppSettings& settings) {
    readSettingsBytes(
        std::vector<uint8_t>(kShippedSettings, kShippedSettings + kShippedSettingsSize), settings);
}

} // namespace

AppSettings ShippedSettings() {
    AppSettings s;
    readShippedSettings(s);
    return s;
}

bool ReadFirstShowStream(FILE* stream, AppSettings& s, std::u16string_view startFolder) {
    const int32_t firstFileUpdate = s.m_bUpdateCheck;
    s.m_nFirstShow = 0;
    std::u16string folder;
    bool whole = true;
    if (stream) {
        SettingsScanner in(readAll(stream));
        whole = in.Scan("%d update %d", {&s.m_nFirstShow, &s.m_bUpdateCheck});
        if (whole && s.m_nFirstShow == 0) {
            int32_t length = -1;
            whole = in.Scan("\n%d", {&length}) && length >= 0 && length <= kMaxFolderUnits;
            if (whole) {
                in.TakeLineBreak();
                folder = in.ReadUnits(length, length, &whole);
            }
        }
    }
    if (!whole) {
        s.m_nFirstShow = 0;
        s.m_bUpdateCheck = firstFileUpdate;
        folder.clear();
    }
    s.m_strLastFolder = s.m_nFirstShow == 1 ? std::u16string(startFolder) + u"/Samples" : folder;
    return whole;
}

bool ReadFirstShowFile(const std::string& path, AppSettings& settings,
                       std::u16string_view startFolder, bool* whole, std::string* error) {
    errno = 0;
    const FileStream stream = OpenFile(path, "rb");
    // A missing file is no failure: the first start has none.
    if (!stream && errno != ENOENT && error) *error = systemText(errno);
    AppSettings read = settings;
    bool wholeFile = ReadFirstShowStream(stream.Get(), read, startFolder);
    if (stream && std::ferror(stream.Get())) {
        // What could be read of a file that cannot be read whole counts for nothing.
        if (error) *error = systemText(errno);
        wholeFile = ReadFirstShowStream(nullptr, settings, startFolder);
        if (whole) *whole = wholeFile;
        return false;
    }
    settings = std::move(read);
    if (whole) *whole = wholeFile;
    return bool(stream);
}

std::string KeepDamagedFileAside(const std::string& path) {
    for (int n = 1; n < 100; ++n) {
        std::string aside = path + ".damaged";
        if (n > 1) aside.append(1, '-').append(std::to_string(n));
        struct stat st {};
        if (::lstat(aside.c_str(), &st) == 0) continue;
        return std::rename(path.c_str(), aside.c_str()) == 0 ? aside : std::string();
    }
    return {};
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

bool WriteSettingsFile(const std::string& path, const AppSettings& settings, std::string* error) {
    return writeAtomically(path, FormatSettingsFile(settings), error);
}

bool WriteFirstShowFile(const std::string& path, const AppSettings& settings, std::string* error) {
    return writeAtomically(path, FormatFirstShowFile(settings), error);
}

SettingsFolders SettingsFolders::Current() {
    return {Locations::ConfigFolder(), Locations::ResourceFolder()};
}

bool LoadSettings(AppSettings& settings, std::u16string_view startFolder, SettingsLoad* load,
                  const SettingsFolders& folders) {
    SettingsLoad record;
    record.startFolder = startFolder;
    const std::string& folder = folders.config;
    record.configFolder = folder;
    const std::string path = folder + "/" + kSettingsFileName;
    const AppSettings start = settings;
    readShippedSettings(settings);
    std::string copyError;
    bool whole = true;
    if (!Locations::InstallFile(kSettingsFileName, folders.resources, folder, &copyError)) {
        const std::string shipped = folders.resources + "/" + kSettingsFileName;
        if (copyError.empty() || !ReadSettingsFile(shipped, settings)) {
            settings = start;
            return false;
        }
        record.unwritableFolder = folder;
        record.folderError = copyError;
    } else if (std::string readError; !ReadSettingsFile(path, settings, &whole, &readError)) {
        if (::access(path.c_str(), F_OK) != 0) {
            settings = start;
            return false;
        }
        // A file that is there but cannot be read is no one's to replace: the shipped values
        // serve, and it stays as it is.
        record.unreadable.push_back({path, readError});
    }
    if (!whole) {
        // What the damaged file could still give stays; the rest is the shipped values.
        if (std::string aside = KeepDamagedFileAside(path); !aside.empty()) {
            record.keptAside.push_back(std::move(aside));
            // A sound file in its place, so that an end without a close still finds one.
            (void)WriteSettingsFile(path, settings);
        }
    }
    const std::string firstShow = folder + "/" + kFirstShowFileName;
    std::string firstShowError;
    if (ReadFirstShowFile(firstShow, settings, startFolder, &whole, &firstShowError) && !whole) {
        if (std::string aside = KeepDamagedFileAside(firstShow); !aside.empty())
            record.keptAside.push_back(std::move(aside));
    }
    if (!firstShowError.empty()) record.unreadable.push_back({firstShow, firstShowError});
    record.loaded = settings;
    if (load) *load = std::move(record);
    return true;
}

namespace {

// Every field of the settings, for a merge field by field.
template <typename Visit> void forEachSetting(Visit&& visit) {
    visit(&AppSettings::m_crForeground), visit(&AppSettings::m_crBackground);
    visit(&AppSettings::m_crText), visit(&AppSettings::m_crPaletteFG);
    visit(&AppSettings::m_crPaletteBG);
    visit(&AppSettings::m_nFgSwatchIndex), visit(&AppSettings::m_nFgSwatchX);
    visit(&AppSettings::m_nFgSwatchY);
    visit(&AppSettings::m_nBgSwatchIndex), visit(&AppSettings::m_nBgSwatchX);
    visit(&AppSettings::m_nBgSwatchY);
    visit(&AppSettings::m_nTextSwatchIndex), visit(&AppSettings::m_nTextSwatchX);
    visit(&AppSettings::m_nTextSwatchY);
    visit(&AppSettings::m_nFontHeight), visit(&AppSettings::m_strFontFace);
    visit(&AppSettings::m_strFontStyle), visit(&AppSettings::m_bFontStrikeOut);
    visit(&AppSettings::m_bFontUnderline);
    visit(&AppSettings::m_nBrushWidth), visit(&AppSettings::m_nBrushMode);
    visit(&AppSettings::m_crGrid), visit(&AppSettings::m_nCursorKind);
    visit(&AppSettings::m_nPathPointSize), visit(&AppSettings::m_crPathPoint);
    visit(&AppSettings::m_crPathLine), visit(&AppSettings::m_nFog);
    visit(&AppSettings::m_nTranspPattern);
    visit(&AppSettings::m_nFirstShow), visit(&AppSettings::m_bUpdateCheck);
    visit(&AppSettings::m_bSelectionTone);
    visit(&AppSettings::m_nStartFlags), visit(&AppSettings::m_bOpenAtStart);
    visit(&AppSettings::m_nBrowserKind), visit(&AppSettings::m_nStartOption);
    visit(&AppSettings::m_strLastFolder);
}

// The values to write: this program's changes since the load over what the files hold now.
AppSettings mergedWithFiles(const AppSettings& settings, const SettingsLoad& load) {
    const std::string folder = load.configFolder + "/";
    AppSettings now = ShippedSettings();
    bool whole = false;
    if (!ReadSettingsFile(folder + kSettingsFileName, now, &whole) || !whole) return settings;
    ReadFirstShowFile(folder + kFirstShowFileName, now, load.startFolder);
    AppSettings merged = settings;
    forEachSetting([&](auto field) {
        if (settings.*field == load.loaded.*field) merged.*field = now.*field;
    });
    // The frame keeps the gap negative while the grid is hidden; the file holds its size.
    if (std::abs(static_cast<int64_t>(settings.m_nGridGap)) ==
        std::abs(static_cast<int64_t>(load.loaded.m_nGridGap)))
        merged.m_nGridGap = now.m_nGridGap;
    return merged;
}

} // namespace

bool SaveSettings(const AppSettings& settings, const SettingsLoad* load,
                  SettingsFileFailure* failure) {
    const std::string folder = (load ? load->configFolder : Locations::ConfigFolder()) + "/";
    const AppSettings merged = load ? mergedWithFiles(settings, *load) : settings;
    const auto unread = [load](const std::string& path) {
        return load && std::any_of(load->unreadable.begin(), load->unreadable.end(),
                                   [&](const SettingsFileFailure& f) { return f.file == path; });
    };
    using Write = bool (*)(const std::string&, const AppSettings&, std::string*);
    const std::pair<const char*, Write> files[] = {{kSettingsFileName, WriteSettingsFile},
                                                   {kFirstShowFileName, WriteFirstShowFile}};
    for (const auto& [name, write] : files) {
        const std::string path = folder + name;
        if (unread(path)) continue;
        if (std::string error; !write(path, merged, &error)) {
            if (failure) *failure = {path, error};
            return false;
        }
    }
    return true;
}

std::u16string SettingsLoadMessage(const SettingsLoad& load,
                                   const std::vector<std::string>& extraKeptAside) {
    std::u16string text;
    std::vector<std::string> aside = load.keptAside;
    aside.insert(aside.end(), extraKeptAside.begin(), extraKeptAside.end());
    if (!aside.empty()) {
        text = kSettingsResetMessage;
        for (const std::string& name : aside)
            text += u"\n" + Utf8ToUtf16(name);
    }
    if (!load.unwritableFolder.empty()) {
        if (!text.empty()) text += u"\n\n";
        text += kSettingsFolderUnwritableMessage;
        text += u"\n" + Utf8ToUtf16(load.unwritableFolder) + u" (" + Utf8ToUtf16(load.folderError) +
                u")";
    }
    if (!load.unreadable.empty()) {
        if (!text.empty()) text += u"\n\n";
        text += kSettingsUnreadableMessage;
        for (const SettingsFileFailure& file : load.unreadable)
            text += u"\n" + Utf8ToUtf16(file.file) + u" (" + Utf8ToUtf16(file.error) + u")";
    }
    return text;
}

std::u16string SettingsWriteMessage(const SettingsFileFailure& failure) {
    return std::u16string(kSettingsNotWrittenMessage) + u"\n" + Utf8ToUtf16(failure.file) + u" (" +
           Utf8ToUtf16(failure.error) + u")";
}
