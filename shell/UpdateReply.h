#pragma once

#include <optional>
#include <string>
#include <string_view>

// The update server's answer: "quorvel_update.txt" under the web root starts with the
// newest version, major version x 100 (490 for 4.90); the rest of the text is ignored.

inline constexpr const char* kUpdateFileName = "quorvel_update.txt";
inline constexpr int kUpdateReplyLimit = 4096; // bytes of the reply that are looked at

// Outcomes of one check, with the codes the start-up knows them by.
enum class UpdateResult : int {
    Newer = 0,      // a newer version is available
    NoTransfer = 2, // no connection, an error status, a bad address or the time-out
    Empty = 3,      // the reply had no bytes
    NotNewer = 6,   // the announced version is not above ours (or is no number)
};

// The announced version x 100: optional blanks, then 1 to 6 ASCII digits that no further
// digit follows. Anything else announces nothing.
std::optional<int> ParseUpdateVersion(std::string_view reply);

// What a finished request means: only status 200 with some bytes announces anything.
UpdateResult EvaluateUpdateReply(int httpStatus, std::string_view body, int ownVersion,
                                 int* remoteVersion);

// The version as the update dialog shows it, with a blank in front: 490 gives " 4.90",
// 405 " 4.05".
std::u16string FormatUpdateVersion(int version);

// An address the program may ask: absolute, http or https, with a host. The web root must
// also end in '/'.
bool IsWebAddress(std::string_view url);
bool IsWebRoot(std::string_view url);
