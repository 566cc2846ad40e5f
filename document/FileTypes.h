#pragma once

#include <string>
#include <string_view>

// File type codes by extension (lower case, without the dot): jpg and jpeg 0, bmp 1,
// gif 2, tif and tiff 3, pcx 4, vqd 5, zlq 6, mpg and mpeg 10, wav 11, avi 12, mp3 13,
// wmv 14, anything else -1.
int GetFileTypeFromExtension(std::u16string_view extension);

// The text after the last '.' of the file name part of a path ('/' separates folders);
// empty when there is none.
std::u16string GetPathExtension(std::u16string_view path);
std::u16string LowerAscii(std::u16string_view text);

// Everything up to and including the last '/', and what follows it.
std::u16string_view GetDirectoryPart(std::u16string_view path);
std::u16string_view GetFileNamePart(std::u16string_view path);

// Whether the document can write pictures of this format type.
bool CanSaveType(int formatType);
// ".jpg", ".bmp", ".gif", ".tif", ".vqd" for the types that can be saved, else empty.
std::u16string_view GetSaveExtension(int formatType);
