#pragma once

#include <string>
#include <string_view>
#include <vector>

// The video encoders the media library has, for the maker's compressor box; and the
// remembered choice in "DexCompress.ini" of the configuration folder.
struct CompressorEntry {
    std::string name;     // the encoder's short name, what a binding keeps
    std::string longName; // what the list shows
};

// Every video encoder with a long name, in the library's order; none is opened to probe it
// (opening some hardware encoders hangs).
std::vector<CompressorEntry> ListVideoCompressors();

// The entry at index of list, or null when the index is outside it.
const CompressorEntry* BindCompressor(const std::vector<CompressorEntry>& list, int index);

// "CompressorNumber" of section "DexCompress", read the way the maker always read it:
// "1" without a file, a number's leading digits, 0 for text that is no number.
int ReadCompressorNumber();
// Writes the choice, keeping the rest of the file; false when the file could not be put in
// place (the old one stays).
bool WriteCompressorNumber(int index);

// A private-profile file: "[section]" lines and "key=value" lines. Values are cut to 255
// characters; a missing file, section or key gives fallback.
std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view fallback);
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);
