#pragma once

#include <string>
#include <string_view>

// Conversions between the UTF-16 text of documents and file names and the UTF-8 of the
// Linux file system. Unpaired surrogates and malformed bytes become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// The longest prefix of text of at most maxBytes bytes that ends on a character boundary.
std::string_view TruncateUtf8(std::string_view text, size_t maxBytes);
