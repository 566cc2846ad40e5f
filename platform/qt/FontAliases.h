#pragma once

#include <string>

// Adds the font alias file (fonts.conf in the resource folder, or the one named) to the
// fontconfig configuration, so that the Windows faces the program names (굴림, 돋움, 굴림체,
// "MS Shell Dlg", "Microsoft Sans Serif") find the Korean faces installed here. Call once at
// start-up, before the first font is resolved. False when the file cannot be read.
bool LoadFontAliases();
bool LoadFontAliases(const std::string& path);
