#pragma once

#include "document/FrameSettings.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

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
