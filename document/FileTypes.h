#pragma once

#include <string>
#include <string_view>

// The file type code of an extension (lower case, without the dot) from the file-type
// table, -1 for none.
int GetFileTypeFromExtension(std::u16string_view extension);

// The one rule for a name's extension: the text after the last '.' of the file name part
// of a path ('/' separates folders); empty when there is none.
std::u16string GetPathExtension(std::u16string_view path);
// Where callers cut a name before its extension: the position of that same '.', or -1 when
// there is none or it is the path's first character (".jpg" is a name, not an extension).
int FindExtensionDot(std::u16string_view name);
// The type of a path by its extension in any ASCII case, -1 for none.
int GetFileTypeOfPath(std::u16string_view path);
std::u16string LowerAscii(std::u16string_view text);

// Everything up to and including the last '/', and what follows it.
std::u16string_view GetDirectoryPart(std::u16string_view path);
std::u16string_view GetFileNamePart(std::u16string_view path);

// Whether the document can write pictures of this format type.
bool CanSaveType(int formatType);
// The extension of a type's files with its dot (".jpg"); empty for a code without one.
std::u16string GetTypeExtension(int formatType);
// The extension a save appends, with its dot, for the types that can be saved; else empty.
std::u16string GetSaveExtension(int formatType);
