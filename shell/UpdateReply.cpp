/*
 * Reads the reply to an update check and compares it with the program's own version, and tests web
 * addresses by their form. EvaluateUpdateReply looks at the status, then the body, then the number
 * from ParseUpdateVersion. Versions are ints scaled by 100, which FormatUpdateVersion turns into
 * text.
 */
#include "shell/UpdateReply.h"

#include <cstdio>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Only text is lowered, so prefix must be given in lower case.
bool startsWith(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

} // namespace

std::optional<int> ParseUpdateVersion(std::string_view reply) {
    if (reply.size() > static_cast<size_t>(kUpdateReplyLimit))
        reply = reply.substr(0, kUpdateReplyLimit);
    size_t i = 0;
    while (i < reply.size() && (reply[i] == ' ' || reply[i] == '\t'))
        ++i;
    int value = 0;
    size_t digits = 0;
    while (i < reply.size() && isDigit(reply[i])) {
        // Six digits at most, leading zeros included, keep value * 100 within an int. Whatever
        // follows the digits is ignored: "380" and a line end give 38000.
        if (++digits > 6) return std::nullopt;
        value = value * 10 + (reply[i] - '0');
        ++i;
    }
    if (digits == 0) return std::nullopt;
    return value * 100;
}

UpdateResult EvaluateUpdateReply(int httpStatus, std::string_view body, int ownVersion,
                                 int* remoteVersion) {
    // Cleared first, so every early return leaves 0 there.
    if (remoteVersion) *remoteVersion = 0;
    if (httpStatus != 200) return UpdateResult::NoTransfer;
    if (body.empty()) return UpdateResult::Empty;
    const std::optional<int> remote = ParseUpdateVersion(body);
    if (!remote) return UpdateResult::NotNewer;
    if (remoteVersion) *remoteVersion = *remote;
    return ownVersion < *remote ? UpdateResult::Newer : UpdateResult::NotNewer;
}

std::u16string FormatUpdateVersion(int version) {
    char text[32];
    // 38000 gives " 3.80", with a leading space; the last two digits are not shown.
    std::snprintf(text, sizeof text, " %d.%02d", version / 100 / 100, version / 100 % 100);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

bool IsWebAddress(std::string_view url) {
    size_t rest;
    if (startsWith(url, "https://"))
        rest = 8;
    else if (startsWith(url, "http://"))
        rest = 7;
    else
        return false;
    if (rest >= url.size()) return false;
    const char first = url[rest];
    if (first == '/' || first == ':' || first == '?' || first == '#') return false;
    // The cast keeps bytes from 0x80 up from counting as negative and being refused as control
    // characters.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
    return true;
}

bool IsWebRoot(std::string_view url) {
    // IsWebAddress goes first because it rules out an empty string, on which back() is undefined.
    // A path ending in a slash passes too.
    return IsWebAddress(url) && url.back() == '/';
}
