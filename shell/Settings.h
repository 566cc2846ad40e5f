#pragma once

#include "platform/Colour.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// The user settings that the main frame keeps between runs, with the frame's field names.
// Colours are in ColorRef order. The start values are the frame's construction values;
// the shipped default settings file supplies everything else.
struct AppSettings {
    ColorRef m_crForeground = 0;
    ColorRef m_crBackground = 0;
    ColorRef m_crText = 0;
    int32_t m_crPaletteFG = 0;
    int32_t m_crPaletteBG = 0;

    int32_t m_nFgSwatchIndex = 0, m_nFgSwatchX = 0, m_nFgSwatchY = 0;
    int32_t m_nBgSwatchIndex = 0, m_nBgSwatchX = 0, m_nBgSwatchY = 0;
    int32_t m_nTextSwatchIndex = 0, m_nTextSwatchX = 0, m_nTextSwatchY = 0;

    int32_t m_nFontHeight = 0; // at least 2 after reading
    std::u16string m_strFontFace;
    std::u16string m_strFontStyle;
    int32_t m_bFontStrikeOut = 0;
    int32_t m_bFontUnderline = 0;

    int32_t m_nBrushWidth = 0; // at least 1 after reading
    int32_t m_nBrushMode = 0;  // 1 brush, otherwise pencil

    int32_t m_nGridGap = 0; // read positive; the frame negates it while the grid is hidden
    ColorRef m_crGrid = 0;
    int32_t m_nCursorKind = 0;
    int32_t m_nPathPointSize = 0;
    ColorRef m_crPathPoint = 0;
    ColorRef m_crPathLine = 0;
    int32_t m_nFog = 0;
    int32_t m_nTranspPattern = 3;

    int32_t m_nFirstShow = 0;
    int32_t m_bUpdateCheck = 0;
    int32_t m_bSelectionTone = 0;

    uint8_t m_nStartFlags = 0;
    uint8_t m_bOpenAtStart = 0;
    int32_t m_nBrowserKind = 0; // 1 thumbnail browser, 2 standard dialog
    uint8_t m_nStartOption = 0;

    std::u16string m_strLastFolder;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

inline constexpr const char* kSettingsFileName = "DuvoZiv_380.ini";
inline constexpr const char* kFirstShowFileName = "FirstShow.ini";
inline constexpr int kMaxFontNameUnits = 100;
inline constexpr int kMaxFolderUnits = 259;

// Reads "DuvoZiv_380.ini" into the fields it holds; a field that is missing or does not
// parse keeps its value. False only when the file cannot be opened. A null stream reads
// as an empty file.
bool ReadSettingsFile(const std::string& path, AppSettings& settings);
void ReadSettingsStream(FILE* stream, AppSettings& settings);

// Sets the first-show flag and the last folder from "FirstShow.ini" (and the update
// setting, which wins over the first file's); a missing file leaves the flag 0 and the
// folder empty. A first-show flag of 1 sends the open dialogs to startFolder + "/Samples".
// False when the file cannot be opened; a null stream is a missing file.
bool ReadFirstShowFile(const std::string& path, AppSettings& settings,
                       std::u16string_view startFolder);
void ReadFirstShowStream(FILE* stream, AppSettings& settings, std::u16string_view startFolder);

// The files' bytes. Written atomically: false, with the old file intact, on any failure.
std::string FormatSettingsFile(const AppSettings& settings);
std::string FormatFirstShowFile(const AppSettings& settings);
bool WriteSettingsFile(const std::string& path, const AppSettings& settings);
bool WriteFirstShowFile(const std::string& path, const AppSettings& settings);

// Both files in the configuration folder; the default settings file is copied there from
// the resource folder on the first start. False when no settings file exists anywhere:
// the program then shows kMissingSettingsMessage and ends.
bool LoadSettings(AppSettings& settings, std::u16string_view startFolder);
// Writes both files; a file that cannot be written stops the writing (false).
bool SaveSettings(const AppSettings& settings);

inline constexpr const char16_t* kMissingSettingsMessage =
    u"프로그램 실행에 필요한 환경 설정 파일이 없어서 종료합니다(0).";
