#pragma once

#include "document/FrameSettings.h"
#include "res/SettingsTexts.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kSettingsFileName = "DuvoZiv_380.ini";
inline constexpr const char* kFirstShowFileName = "FirstShow.ini";
inline constexpr int kMaxFontNameUnits = 100;
inline constexpr int kMaxFolderUnits = 259;

// Reads "DuvoZiv_380.ini" into the fields it holds; a field that is missing or does not
// parse keeps its value. False only when the file cannot be opened or read, with every
// field as it was and *error (when given) in the system's words. A null stream reads
// as an empty file. The stream's reader says whether the file was whole: every line and
// both names as the writer puts them; *whole (when given) gets that from the file's.
bool ReadSettingsFile(const std::string& path, AppSettings& settings, bool* whole = nullptr,
                      std::string* error = nullptr);
bool ReadSettingsStream(FILE* stream, AppSettings& settings);
// The shipped settings file's values over the frame's construction values.
AppSettings ShippedSettings();

// Sets the first-show flag and the last folder from "FirstShow.ini" (and the update
// setting, which wins over the first file's); a missing file leaves the flag 0 and the
// folder empty. A first-show flag of 1 sends the open dialogs to startFolder + "/Samples".
// False when the file cannot be opened or read, which then reads as a missing one; *error
// (when given) says why unless the file is simply not there. A null stream is a missing
// file. The stream's reader returns false for a damaged file, which then reads as a
// missing one.
bool ReadFirstShowFile(const std::string& path, AppSettings& settings,
                       std::u16string_view startFolder, bool* whole = nullptr,
                       std::string* error = nullptr);
bool ReadFirstShowStream(FILE* stream, AppSettings& settings, std::u16string_view startFolder);

// Puts a damaged file aside under a name of its own beside it (path + ".damaged", then
// ".damaged-2" and on), so that nothing writes over it; the new name, or empty when the
// file could not be moved.
std::string KeepDamagedFileAside(const std::string& path);

// The files' bytes. Written atomically: false, with the old file intact and *error (when
// given) in the system's words, on any failure.
std::string FormatSettingsFile(const AppSettings& settings);
std::string FormatFirstShowFile(const AppSettings& settings);
bool WriteSettingsFile(const std::string& path, const AppSettings& settings,
                       std::string* error = nullptr);
bool WriteFirstShowFile(const std::string& path, const AppSettings& settings,
                        std::string* error = nullptr);

// Where the settings are read from: the configuration folder, and the resource folder that
// holds the shipped settings file.
struct SettingsFolders {
    std::string config;
    std::string resources;
    static SettingsFolders Current(); // the program's (Locations)
};

// A settings file that could not be read or written, and why in the system's words.
struct SettingsFileFailure {
    std::string file;
    std::string error;
};

// What LoadSettings found besides the values.
struct SettingsLoad {
    std::string configFolder;
    AppSettings loaded; // the values as read: SaveSettings writes back only what differs
    std::u16string startFolder;
    std::vector<std::string> keptAside; // damaged files, now under these names
    std::string unwritableFolder;       // the configuration folder, when it took no file
    std::string folderError;            // why, in the system's words
    // Files that are there but could not be read: the shipped values served, and nothing
    // writes over them.
    std::vector<SettingsFileFailure> unreadable;
};

// Both files in the configuration folder; the default settings file is copied there from
// the resource folder on the first start. False when no settings file exists anywhere:
// the program then shows kMissingSettingsMessage and ends. Every value that the files
// lack or cannot give takes the shipped one; a damaged file is put aside first, one that
// cannot be read is left as it is. A folder that cannot take the first copy leaves the
// shipped values in use.
bool LoadSettings(AppSettings& settings, std::u16string_view startFolder,
                  SettingsLoad* load = nullptr,
                  const SettingsFolders& folders = SettingsFolders::Current());
// Writes both files; a file that cannot be written stops the writing (false, and *failure,
// when given, names it). With the load's record the files go to its folder, a file it could
// not read is left alone, and a value this program did not change is written as the file
// now holds it, so another program's changes in the meantime stay.
bool SaveSettings(const AppSettings& settings, const SettingsLoad* load = nullptr,
                  SettingsFileFailure* failure = nullptr);

// What the person is told once at the start about the load; empty when all was well.
// extraKeptAside names further damaged files put aside (the profile's).
std::u16string SettingsLoadMessage(const SettingsLoad& load,
                                   const std::vector<std::string>& extraKeptAside = {});

// What the person is told when the close could not write a settings file.
std::u16string SettingsWriteMessage(const SettingsFileFailure& failure);
